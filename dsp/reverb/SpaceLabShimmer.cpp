// SpaceLab's shimmer: resetting its engines, the loop-gain limit, the style change, the per-sample step and its return into the wet.
#include "SpaceLab.h"
#include "SpaceLabCommon.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

using namespace spacelab;

namespace
{
// Shimmer loop: the loop-gain weight per algorithm and the largest loop gain allowed.
constexpr float kShimAlgoK[5] { 1.0f, 0.3f, 0.3f, 0.3f, 1.0f };
constexpr float kShimLoopMax = 1.6179169f;
constexpr float kPlateReturnGain = 3.0f;
} // namespace

void SpaceLab::shimReset() noexcept
{
    net.cfbSendLp1.reset();
    net.cfbSendLp2.reset();
    net.cfbSendHp.reset();
    net.shimOutL = net.shimOutR = 0.0f;
    airPlate.reset();
    violinPlate.reset();
    cfbTank.clear();
    cfbStrings.clear();
    if (flavour == Flavour::legacy174)
    {
        tankA.clear();
        stringsA.clear();
        tankEnvFast = tankEnvHold = 0.0f;
        tankGate = 1.0f;
        tankQuietCount = 0;
    }
    net.cfbEnvFast = net.cfbEnvSlow = net.cfbPeakHold = net.cfbSustain = 0.0f;
    net.cfbSwell = 0.08f;
    net.cfbRefractory = 0;
    net.cfbSinceOnset = 1.0e9f;
    net.cfbTiltEnv = 0.0f;
    net.cfbTiltLp[0] = net.cfbTiltLp[1] = 0.0f;
    net.cfbLevel = 1.0f;
    net.cfbActive = 0.0f;
}

void SpaceLab::shimLoopLimit() noexcept
{
    auto& n = net;
    n.shimLoopScale = 1.0f;
    if (! (n.shimGate > 1.0e-4f && n.freezeSm < 0.999f && n.algoCur >= 0 && n.algoCur <= 3))
        return;
    const float p = std::pow (n.shimmerSm, 1.6f);
    const float t = std::max (n.decaySm, 0.1f) * (1.0f + 1.2f * p);
    const float x = (t - 1.0f) / 9.0f;
    float k = x < 0.0f ? 0.42f : 0.42f + 0.22f * std::min (1.0f, x);
    k *= kShimAlgoK[n.algoCur];
    float lenSum = 0.0f;
    for (float l : n.curLen)
        lenSum += l;
    const float L = lenSum / (8.0f * (float) sampleRate);
    const float g = std::pow (10.0f, -3.0f * L / t);
    const float loop = k * p / std::sqrt (std::max (1.0f - g * g, 1.0e-6f));
    if (loop > kShimLoopMax)
        n.shimLoopScale = kShimLoopMax / loop;
}

void SpaceLab::shimStyleChange (int style) noexcept
{
    if (style == net.lastStyle)
        return;
    net.lastStyle = style;
    if (flavour == Flavour::legacy174)
    {
        // The string tank keeps its state across a change to it; CLASSIC FB starts clear.
        if (style == 6)
        {
            vConfigure();
            shimReset();
        }
        return;
    }
    if (style == 0)
        violinPlate.reset();
    else if (style == 9)
        airPlate.reset();
    else if (style == 6)
    {
        vConfigure();
        shimReset();
    }
}

void SpaceLab::shimStep (float send, int style) noexcept
{
    auto& n = net;
    if (flavour == Flavour::legacy174)
    {
        if (style == 6)
            cfbStep (send);
        else
            stringTankStep (send);
        n.shimRan = true;
        return;
    }
    if (style == 0 || style == 9)
    {
        const float feed = n.shimmerSm * n.shimGate * (1.0f - n.freezeSm);
        (style == 0 ? violinPlate : airPlate).process (send, n.decaySm, feed, n.shimOutL, n.shimOutR);
        n.shimRan = true;
    }
    else if (style == 6)
    {
        cfbStep (send);
        n.shimRan = true;
    }
}

void SpaceLab::shimReturn (float& wetL, float& wetR) noexcept
{
    auto& n = net;
    if (! (n.shimGate > 1.0e-4f))
    {
        if (n.shimRan)
        {
            // The gate has shut: every shimmer engine starts the next switch-on from silence.
            shimReset();
            n.shimFade = 0.0f;
            n.shimRan = false;
        }
        return;
    }
    if (n.shimFade < 1.0f)
        n.shimFade = std::min (1.0f, n.shimFade + 1.0f / (0.3f * (float) sampleRate));
    const float shape = n.shimFade < 1.0f ? 0.5f - 0.5f * std::cos (kPiF * n.shimFade) : 1.0f;
    const int style = n.lastStyle;
    float wetScale = 1.0f;
    if (flavour == Flavour::legacy174)
        wetScale = style == 6 ? 1.0f - 0.65f * n.shimGate : 1.0f;
    else if (style == 0 || style == 9)
    {
        // The plate's own wet steps down as far as the gate is open: a jump to the plate's
        // share at once would cut the ringing network's tail in one sample, an audible click.
        const float hall = (style == 0 ? PlateShim::violinTune() : PlateShim::tune())[PlateTune::hall];
        wetScale = 1.0f + (hall - 1.0f) * n.shimGate;
    }
    else if (style == 6)
        wetScale = 1.0f - 0.65f * n.shimGate;
    wetL *= wetScale;
    wetR *= wetScale;
    const float r = (style == 6 ? kCfbReturnGain : kPlateReturnGain) * n.shimmerSm * n.shimGate * (1.0f - n.freezeSm) * shape;
    wetL += n.shimOutL * r;
    wetR += n.shimOutR * r;
}

} // namespace vorn::dsp
