// SpaceLab's feedback and string tanks: the CLASSIC FB loop, the older engine's string tank and the loop hold's level measure.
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
// CLASSIC FB: tank return, direct strings level (16 / 3), swell and attack times,
// sustain threshold (18.474 dB under the held peak), onset shrink, level boost and its ramp.
constexpr float kCfbTankReturn = 0.307f;
constexpr float kCfbDirect = 5.33333349f;
constexpr float kCfbSwellMs = 1170.73096f;
constexpr float kCfbAttackMs = 392.13f;
constexpr float kCfbSustainRatio = 0.11920651f;
constexpr float kCfbOnsetShrink = 0.413f;
constexpr float kCfbLevelDb = 0.468f;
constexpr float kCfbLevelMs = 2735.0f;

// The older engine's string tank: its tank return, the string return (7.5 over the return gain
// of 3), the gate floor 24 dB under the held peak and the gate's hold, s.
constexpr float kTankReturn = 0.3f;
constexpr float kTankStrings = 2.5f;
constexpr float kTankGateFloor = 0.0630957f;
constexpr float kTankGateHold = 0.3f;
} // namespace

// Runs one sample of the feedback loop and leaves the stereo result in shimOutL and shimOutR. It
// steps the same three send filters and writes the same outputs as stringTankStep, so both in one
// sample would advance those filters twice.
void SpaceLab::cfbStep (float send) noexcept
{
    auto& n = net;
    const float sr = (float) sampleRate;
    float y = (float) n.cfbSendLp1.process (send);
    y = (float) n.cfbSendLp2.process (y);
    y = (float) n.cfbSendHp.process (y);
    const float a = std::abs (y);

    // The slow envelope follows the fast one, not the input, so the gap between them opens only
    // while the level is moving.
    n.cfbEnvFast += (a - n.cfbEnvFast) * n.cfbCoefFast;
    n.cfbEnvSlow += (n.cfbEnvFast - n.cfbEnvSlow) * n.cfbCoefSlow;

    // The counter has three states: above 0 it is a dead time after an onset, 0 waits for the fast
    // envelope to settle below 1.1 times the slow one, and -1 is armed. Without the settling step
    // one long rise could count as several onsets. The dead time is 0.08 s, or 3840 samples at 48
    // kHz.
    if (n.cfbRefractory > 0)
        --n.cfbRefractory;
    if (n.cfbRefractory == 0 && n.cfbEnvFast < 1.1f * n.cfbEnvSlow)
        n.cfbRefractory = -1;
    else if (n.cfbRefractory == -1 && n.cfbEnvFast > 1.0e-5f && n.cfbEnvFast > 2.0f * n.cfbEnvSlow)
    {
        // An onset: the swell and the level boost fall back part of the way.
        n.cfbSustain *= kCfbOnsetShrink;
        n.cfbActive *= kCfbOnsetShrink;
        n.cfbPeakHold = n.cfbEnvFast;
        n.cfbRefractory = (int) (0.08f * sr);
        n.cfbSinceOnset = 0.0f;
    }
    n.cfbPeakHold = std::max (n.cfbPeakHold, n.cfbEnvFast);
    // Sustain is counted in seconds and stands still, without being lost, while the envelope is
    // under the threshold. The held peak only grows between onsets, so a decaying note soon stops
    // adding to it.
    if (n.cfbEnvFast > kCfbSustainRatio * n.cfbPeakHold)
        n.cfbSustain += 1.0f / sr;
    if (n.cfbEnvFast > 1.0e-4f)
        n.cfbActive += 1.0f / sr;

    // The time since the onset is read before it advances, so the onset sample itself gets u = 0
    // and the lowest attack gain, 0.4. Halfway, at about 196 ms, the raised cosine gives 0.7.
    const float u = 1000.0f * n.cfbSinceOnset / kCfbAttackMs;
    n.cfbSinceOnset += 1.0f / sr;
    const float v = 1000.0f * n.cfbSustain / kCfbSwellMs;

    // The target starts at 0.08 and bends up to 1. After 585 ms of sustain v is 0.5 and the target
    // is about 0.65.
    const float swellTarget = v < 1.0f ? 0.08f + 0.92f * std::pow (v, 0.69f) : 1.0f;
    n.cfbSwell += (swellTarget - n.cfbSwell) * (swellTarget > n.cfbSwell ? n.cfbCoefRise : n.cfbCoefFall);
    const float attack = u < 1.0f ? 0.4f + 0.6f * (0.5f - 0.5f * std::cos (kPiF * u)) : 1.0f;

    // A full freeze takes the send to zero, so the tank gets no new input while its lines keep
    // circulating.
    const float sendGain = n.shimmerSm * n.shimGate * (1.0f - n.freezeSm) * n.shimLoopScaleSm;
    cfbTank.returnGain = kCfbTankReturn;
    cfbTank.shimmerGain = n.cfbSwell;

    float voice[16] {};
    // shimmerOut still holds the value from the previous sample here, because the tank runs
    // further down. That one-sample delay is what lets the strings and the tank feed each other.
    cfbStrings.process (cfbTank.shimmerOut, voice);
    const int count = cfbStrings.voiceCount, lines = cfbTank.lineCount;
    float sum[2] {};
    if (count > 0)
    {
        // Scales the voices to the power of six uncorrelated ones: six voices give 1, sixteen give
        // about 0.61.
        const float k = std::sqrt (6.0f / (float) count);
        for (int i = 0; i < count; ++i)
        {
            cfbTank.voiceBank[i % 2][(i / 2) % lines] += 0.5f * k * n.cfbSwell * std::tanh (2.4f * voice[i]);
            sum[i % 2] += k * voice[i];
        }
    }
    cfbTank.process (sendGain * y * attack, n.shimOutL, n.shimOutR);

    float o[2] { n.shimOutL + kCfbDirect * n.cfbSwell * sum[0], n.shimOutR + kCfbDirect * n.cfbSwell * sum[1] };

    // The boost waits for 1171 ms of activity, then ramps over 2735 ms to 0.468 dB, a gain of
    // about 1.055.
    const float lx = (1000.0f * n.cfbActive - kCfbSwellMs) / kCfbLevelMs;
    const float levelTarget = lx < 0.0f ? 1.0f : std::pow (10.0f, kCfbLevelDb * std::min (1.0f, lx) / 20.0f);
    n.cfbLevel += (levelTarget - n.cfbLevel) * (levelTarget > n.cfbLevel ? n.cfbLevelRise : n.cfbCoefFall);
    o[0] *= n.cfbLevel;
    o[1] *= n.cfbLevel;

    n.cfbTiltEnv += (a - n.cfbTiltEnv) * (a > n.cfbTiltEnv ? n.cfbTiltRise : n.cfbTiltFall);
    const float dB = 20.0f * std::log10 (n.cfbTiltEnv + 1.0e-9f);
    // Level steers brightness: a send envelope at -58.04 dB leaves the highs alone, and 5.454 dB
    // above or below it reaches the limit of 9.173 dB boost or cut. gT is the gain minus one,
    // since it scales only the part above the one-pole low-pass.
    const float xr = (dB + 58.04f) / 5.454f;
    const float gT = std::pow (10.0f, std::clamp (xr, -1.0f, 1.0f) * 9.173f / 20.0f) - 1.0f;
    for (int c = 0; c < 2; ++c)
    {
        n.cfbTiltLp[c] += (o[c] - n.cfbTiltLp[c]) * n.cfbTiltCoef;
        o[c] += gT * (o[c] - n.cfbTiltLp[c]);
    }

    n.shimOutL = 1.2f * std::tanh (o[0] / 1.2f);
    n.shimOutR = 1.2f * std::tanh (o[1] / 1.2f);
    // A non-finite value would circulate in the feedback state for good, so the state is reset and
    // this sample is silent.
    if (! std::isfinite (n.shimOutL) || ! std::isfinite (n.shimOutR))
    {
        shimReset();
        n.shimOutL = n.shimOutR = 0.0f;
    }
}

void SpaceLab::stringTankStep (float send) noexcept
{
    auto& n = net;
    const float amt = n.shimmerSm * n.shimGate;
    float y = (float) n.cfbSendLp1.process (send);
    y = (float) n.cfbSendLp2.process (y);
    y = (float) n.cfbSendHp.process (y);

    // The held envelope jumps to each new peak and then sinks towards the fast one, so the gate's
    // threshold follows the material down.
    tankEnvFast += tankEnvFastCoef * (std::abs (y) - tankEnvFast);
    if (tankEnvFast > tankEnvHold)
        tankEnvHold = tankEnvFast;
    else
        tankEnvHold += tankEnvHoldCoef * (tankEnvFast - tankEnvHold);
    float target = 1.0f;
    if (tankEnvFast < kTankGateFloor * tankEnvHold)
    {
        // More than 24 dB under the held peak: after 0.3 s the strings let go.
        ++tankQuietCount;
        target = (float) tankQuietCount < kTankGateHold * (float) sampleRate ? 1.0f : 0.0f;
    }
    else
    {
        // Any return above the floor restarts the wait, so only an unbroken quiet stretch, 14400
        // samples at 48 kHz, closes the gate.
        tankQuietCount = 0;
    }
    tankGate += (tankGate <= target ? tankGateRiseCoef : tankGateFallCoef) * (target - tankGate);

    const float sendGain = amt * (1.0f - n.freezeSm) * n.shimLoopScaleSm;
    tankA.returnGain = kTankReturn;
    tankA.shimmerGain = tankGate;
    float voice[16] {};
    stringsA.process (tankA.shimmerOut, voice);
    const int count = stringsA.voiceCount, lines = tankA.lineCount;
    float sum[2] {};
    if (count > 0)
    {
        const float k = std::sqrt (6.0f / (float) count);
        for (int v = 0; v < count; ++v)
        {
            tankA.voiceBank[v % 2][(v / 2) % lines] += 0.5f * k * tankGate * std::tanh (2.4f * voice[v]);
            sum[v % 2] += k * voice[v];
        }
    }
    tankA.process (y * sendGain, n.shimOutL, n.shimOutR);
    const float r = kTankStrings * tankGate;
    // The tanh keeps each output inside 0.6, however many voices add up.
    n.shimOutL = 0.6f * std::tanh ((n.shimOutL + r * sum[0]) / 0.6f);
    n.shimOutR = 0.6f * std::tanh ((n.shimOutR + r * sum[1]) / 0.6f);
    if (! std::isfinite (n.shimOutL) || ! std::isfinite (n.shimOutR))
    {
        shimReset();
        n.shimOutL = n.shimOutR = 0.0f;
    }
}

void SpaceLab::loopHoldMeasure() noexcept
{
    if (frozenSamples <= 0)
        return;
    float e = 0.0f;
    for (float st : net.dampState)
        e += st * st;
    // The first frozen sample takes the measured energy as it is; smoothing it in would mix in the
    // level of an earlier freeze.
    if (frozenSamples != 1)
        e = holdEnergy + (1.0f - coefFor (0.3f, (float) sampleRate)) * (e - holdEnergy);
    holdEnergy = e;
    if (frozenSamples < (int) (0.5 * sampleRate))
    {
        // The first half second of a full freeze sets the level the loop then keeps.
        holdRefEnergy = e;
        holdGain = 1.0f;
    }
    else if (holdRefEnergy > 1.0e-12f)
    {
        // The correction is slow and bounded. If the energy has halved, r is about 0.0014 and the
        // gain aims at 1.0014; the clamp takes over once the ratio passes about 2.1 either way.
        const float r = 0.002f * std::log ((holdRefEnergy + 1.0e-20f) / (e + 1.0e-20f));
        const float target = 1.0f + std::clamp (r, -0.0015f, 0.0015f);
        holdGain += 0.0005f * (target - holdGain);
    }
}

} // namespace vorn::dsp
