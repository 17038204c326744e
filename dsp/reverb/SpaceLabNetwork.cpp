// SpaceLab's eight-line delay network: its block render, its per-algorithm configuration and clearing its rings.
#include "SpaceLab.h"
#include "SpaceLabCommon.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace vorn::dsp
{

using namespace spacelab;

namespace
{
/** Modulation rate factor of each line: no two lines share a rate, so their pitch wobbles
    never line up into an audible chorus. */
const float* lineRates() noexcept
{
    static const float rates[8] { 1.0f, 0.731f, 1.213f, 0.867f, 1.371f, 0.613f, 1.093f, 0.789f };
    return rates;
}

/** sin (2 pi x) for x in [0, 1): folded to a quarter turn and an odd Taylor polynomial through
    degree 11, within 2e-7 of the true sine. Free of calls, so a loop over the eight lines
    stays in vector registers. */
inline float sinTurns (float x) noexcept
{
    float y = 2.0f * (x - (x >= 0.5f ? 1.0f : 0.0f));  // [-1, 1): sin (pi y)
    const float ay = std::abs (y);
    const float z = std::copysign (std::min (ay, 1.0f - ay), y);  // [-0.5, 0.5], same sine
    const float u = z * z;
    constexpr float c1 = 3.14159265f, c3 = -5.16771278f, c5 = 2.55016404f, c7 = -0.599264530f,
                    c9 = 0.0821458866f, c11 = -0.00737043094f;
    return z * (c1 + u * (c3 + u * (c5 + u * (c7 + u * (c9 + u * c11)))));
}

/** One butterfly stage of the eight-point Hadamard transform: pairs `span` apart in blocks of
    2 span become their sum and difference. */
template <int span>
inline void hadamardStage (float* a) noexcept
{
    for (int j = 0; j < 8; j += 2 * span)
        for (int m = j; m < j + span; ++m)
        {
            const float p = a[m], q = a[m + span];
            a[m] = p + q;
            a[m + span] = p - q;
        }
}

inline void stepTo (float& x, float target, float k) noexcept { x += (target - x) * k; }

inline void stepSnap (float& x, float target, float k, float snap) noexcept
{
    if (x == target)
        return;
    x += (target - x) * k;
    if (std::abs (x - target) < snap)
        x = target;
}
} // namespace

void SpaceLab::clearNetworkRings() noexcept
{
    for (auto& l : net.lines)
        l.clear();
    for (auto& d : net.diffusers)
        d.ring.clear();
    for (auto& a : net.springAllpass)
        a.ring.clear();
}

void SpaceLab::vConfigure() noexcept
{
    shimopen::Tune tank;
    tank.decaySec = 22.0f;
    tank.dampHz = 9500.0f;
    tank.loCutHz = 105.455f;
    tank.lineModMs = 0.0f;
    tank.grainALevel = 0.25f;
    tank.grainBLevel = 0.0f;
    tank.grainHpHz = 150.0f;
    tank.grainLpHz = 6000.0f;
    tank.grainMs = 200.0f;
    tank.width = 1.0f;
    tank.presence = 0.0f;
    tank.lineMs = 70.0f;
    tank.diffusion = 0.85f;
    tank.inputHpHz = 250.0f;
    tank.apModMs = 0.05f;
    tank.lines = 10.523f;
    tank.grainMode = 2.0f;
    tank.mix = 1.0f;
    tank.lowDecaySec = 4.905f;
    tank.lowHz = 340.0f;
    tank.lowBoostDb = 6.0f;
    tank.alignMs = 0.0f;
    tank.lowOrder = 2.0f;
    cfbTank.configure (tank);

    shimopen::StringsTune strings;
    strings.voices = 6.0f;
    strings.driftCents = 0.326f;
    strings.vibCents = 7.0f;
    strings.vibHz = 5.5f;
    strings.drive = 2.5f;
    strings.bowMix = 0.7f;
    strings.bodyGain = 1.0f;
    strings.lpHz = 3000.0f;
    strings.hpHz = 250.0f;
    strings.attackSec = 0.25f;
    strings.delayMs = 6.0f;
    strings.spreadMs = 18.0f;
    cfbStrings.configure (strings);

    const float sr = (float) sampleRate;
    auto step = [sr] (float seconds) { return 1.0f - coefFor (seconds, sr); };
    net.cfbCoefFast = step (0.005f);
    net.cfbCoefSlow = step (0.2f);
    net.cfbCoefRise = step (0.05f);
    net.cfbCoefFall = step (0.08f);
    net.cfbTiltCoef = 1.0f - std::exp (-2.0f * kPiF * 3000.0f / sr);
    net.cfbTiltRise = step (0.3f);
    net.cfbTiltFall = step (1.5f);
    net.cfbLevelRise = step (0.3f);
}

void SpaceLab::processNet (float* const* channels, int numChannels, int numSamples, const ReverbSettings& s) noexcept
{
    auto& n = net;
    const float sr = (float) sampleRate;

    // Wet corner filters: a filter switched on from fully faded out starts from clear states.
    if (s.wetHp != n.wetHpHz)
    {
        if (s.wetHp > 0.0f)
        {
            if (n.wetHpAmount <= 0.0f)
                for (auto& b : n.wetHighPass)
                    b.reset();
            for (auto& b : n.wetHighPass)
                designCorner (b, true, s.wetHp);
        }
        n.wetHpHz = s.wetHp;
    }
    if (s.wetLp != n.wetLpHz)
    {
        if (s.wetLp > 0.0f)
        {
            if (n.wetLpAmount <= 0.0f)
                for (auto& b : n.wetLowPass)
                    b.reset();
            for (auto& b : n.wetLowPass)
                designCorner (b, false, s.wetLp);
        }
        n.wetLpHz = s.wetLp;
    }
    const float lowTarget = s.wetLoDb == 0.0f ? 0.0f : std::pow (10.0f, s.wetLoDb / 20.0f) - 1.0f;

    // IR feed: the whole block through the convolution at once.
    if ((s.algo == kIr || n.algoCur == kIr) && numSamples <= std::min (blockSize, irBuffer.getNumSamples()) && numChannels > 0)
    {
        irBuffer.copyFrom (0, 0, channels[0], numSamples);
        irBuffer.copyFrom (1, 0, channels[numChannels > 1 ? 1 : 0], numSamples);
        if (irLoaded.load (std::memory_order_acquire))
        {
            irSlot.process (irBuffer.getWritePointer (0), irBuffer.getWritePointer (1), numSamples);
        }
        else
        {
            irBuffer.clear();
        }
    }

    if (! n.configured)
    {
        configure (s.algo, s.size, true);
        n.decaySm = s.decay;
        n.preSm = s.pre;
        n.mixSm = s.mix;
        n.dampSm = s.damp;
        n.modSm = s.mod;
        n.shimmerSm = s.shimmer;
        n.freezeSm = s.freeze ? 1.0f : 0.0f;
        n.algoFade = 1.0f;
        n.algoFadeDir = 0;
        n.configured = true;
    }
    else if (s.algo != n.algoCur && n.algoFadeDir == 0)
    {
        n.algoPending = s.algo;
        n.algoFadeDir = -1;
    }
    if (n.algoFadeDir == 0 && s.algo == n.algoCur && std::abs (s.size - n.sizeCur) > 0.002f)
        configure (n.algoCur, s.size, false);

    shimLoopLimit();

    // Reference compensation: a setting whose tail holds more energy than the reference's is
    // brought down to the reference's level.
    float refComp = 1.0f;
    if (s.refDecay > 0.0f && ! s.freeze && n.algoCur >= 0 && n.algoCur <= 3
        && (std::abs (s.decay - s.refDecay) > 0.01f || std::abs (s.size - s.refSize) > 0.002f))
    {
        float sum = 0.0f;
        for (float l : n.targetLen)
            sum += l;
        const float meanT = sum / (8.0f * sr);
        const float base = n.algoCur == 1 ? 0.60f : 0.45f;
        const float meanRef = meanT * (1.1f * s.refSize + base) / std::max (1.1f * s.size + base, 0.001f);
        const float q = 1.0f + n.shimGate * 1.2f * std::pow (n.shimmerSm, 1.6f);
        const float d = std::max (s.decay, 0.1f);
        const float tC = std::min (std::max (20.0f, d), d * q);
        const float gC = std::pow (10.0f, -3.0f * meanT / tC);
        const float dR = std::max (s.refDecay, 0.1f);
        const float tR = std::min (std::max (20.0f, dR), dR * q);
        const float gR = std::pow (10.0f, -3.0f * meanRef / tR);
        refComp = std::min (1.0f, std::sqrt ((1.0f - gC * gC) / std::max (1.0f - gR * gR, 1.0e-6f)));
    }

    const float holdDecay = n.freezeSm > 0.5f
                                ? 1.0f
                                : std::pow (10.0f, -3.0f / ((1.0f + n.shimGate * 1.2f * std::pow (n.shimmerSm, 1.6f))
                                                            * std::max (n.decaySm, 0.1f) * sr));

    shimStyleChange (s.shimStyle);

    const float k20 = 1.0f - coefFor (0.02f, sr);
    const float k400 = 1.0f - coefFor (0.4f, sr);
    const float k80 = 1.0f - coefFor (0.08f, sr);
    const float k35 = 1.0f - coefFor (0.035f, sr);
    const float k50 = 1.0f - coefFor (0.05f, sr);
    const float k30 = 1.0f - coefFor (0.03f, sr);
    const float k500 = 1.0f - coefFor (0.5f, sr);
    const float kPow = 1.0f - coefFor (0.01f, sr);
    const float cPeak = coefFor (0.3f, sr);
    const float kLow = 1.0f - std::exp (-2.0f * kPiF * 200.0f / sr);
    const float fadeStep = 1.0f / (0.04f * sr);
    const float e = n.envCoef > 0.0f ? n.envCoef : 0.02f;
    const float* rates = lineRates();
    const bool stereo = numChannels > 1;
    const float shimTarget = s.shimOn ? 1.0f : 0.0f;
    const float freezeTarget = s.freeze ? 1.0f : 0.0f;
    const float hpTarget = n.wetHpHz > 0.0f ? 1.0f : 0.0f;
    const float lpTarget = n.wetLpHz > 0.0f ? 1.0f : 0.0f;
    const double invSr = 1.0 / sampleRate;
    const float ln10 = 2.302585093f;
    float blockPeak = 0.0f;
    float dampX = -1.0f, cD = 0.0f, dampFreeze = -1.0f;
    const bool legacy = flavour == Flavour::legacy174;
    float lossArgSeen[8], lossGain[8] {};
    std::fill (std::begin (lossArgSeen), std::end (lossArgSeen), std::numeric_limits<float>::quiet_NaN());

    // With no channel there is nothing to run per sample; the block's preparation and the
    // guard still take place.
    const int loopSamples = numChannels > 0 ? numSamples : 0;
    // The shimmer's lengthening power repeats exactly once its control has settled: taken again
    // only when the smoothed value moves (the first sample always takes it: NaN equals nothing).
    float shimmerSeen = std::numeric_limits<float>::quiet_NaN(), shimmerPow = 0.0f;
    for (int i = 0; i < loopSamples; ++i)
    {
        stepTo (n.decaySm, s.decay, k20);
        stepTo (n.preSm, s.pre, k400);
        stepTo (n.mixSm, s.mix, k20);
        stepTo (n.dampSm, s.damp, k20);
        stepTo (n.shimmerSm, s.shimmer, k20);
        stepTo (n.shimGate, shimTarget, k20);
        stepTo (n.modSm, s.mod, k80);
        stepTo (n.freezeSm, freezeTarget, k35);
        if (legacy)
        {
            // Loop hold: counts the samples of a full freeze; leaving it restores the loop gain.
            if (n.freezeSm > 0.999f)
                frozenSamples = std::min (frozenSamples, (1 << 30) - 1) + 1;
            else
            {
                holdGain = 1.0f;
                frozenSamples = 0;
            }
        }

        if (n.algoFadeDir != 0)
        {
            n.algoFade += (float) n.algoFadeDir * fadeStep;
            if (n.algoFadeDir < 0 && n.algoFade <= 0.0f)
            {
                // Halfway through an algorithm change: the new algorithm starts from an empty
                // network; the pre-delay and the wet filters keep their state.
                n.algoFade = 0.0f;
                clearNetworkRings();
                shimReset();
                std::fill (std::begin (n.dampState), std::end (n.dampState), 0.0f);
                configure (n.algoPending, s.size, true);
                n.algoFadeDir = 1;
            }
            else if (n.algoFadeDir > 0 && n.algoFade >= 1.0f)
            {
                n.algoFade = 1.0f;
                n.algoFadeDir = 0;
            }
        }

        const float d = std::max (n.decaySm, 0.1f);
        // The shimmer's lengthening is skipped while its gate is fully shut (it multiplies to 0).
        if (n.shimGate != 0.0f && ! (n.shimmerSm == shimmerSeen))
        {
            shimmerSeen = n.shimmerSm;
            shimmerPow = std::pow (n.shimmerSm, 1.6f);
        }
        const float lengthen = n.shimGate != 0.0f ? n.shimGate * 1.2f * shimmerPow * (1.0f - n.freezeSm) : 0.0f;
        const float tEff = std::min (std::max (20.0f, d), d * (1.0f + lengthen));
        // The older engine opens its damping as it freezes.
        const float open = legacy ? 1.0f - n.freezeSm : 1.0f;
        const float x = (n.algoCur == 2 ? 0.3f : 0.15f + 0.75f * n.dampSm) * open;
        if (x != dampX || open != dampFreeze)
        {
            // The damping corner only moves while the damp control (or the freeze) glides.
            dampX = x;
            dampFreeze = open;
            cD = std::exp (-2.0f * kPiF * (18000.0f - 16500.0f * x) / sr) * open;
        }
        const double rate = 0.3 + 1.2 * (double) n.modSm;
        const float depth = 0.0003f * sr * n.modSm * (legacy ? 1.0f - 0.6f * n.freezeSm : 1.0f);
        stepSnap (n.refCompSm, refComp, k50, 1.0e-6f);
        const float wetGain = 4.0f * n.mixSm * (n.algoCur == 1 ? 0.9f : 0.7f) * n.algoFade * n.refCompSm;
        const float dryGain = 1.0f - 0.5f * n.mixSm;
        stepSnap (n.inputTrimSm, inputTrim, k30, 1.0e-6f);

        const float in0 = channels[0][i];
        const float in1 = stereo ? channels[1][i] : in0;

        if (n.algoCur == kIr)
        {
            float wet[2];
            for (int c = 0; c < 2; ++c)
            {
                n.irDamp[c] = cD * n.irDamp[c] + (1.0f - cD) * irBuffer.getSample (c, i);
                wet[c] = (float) n.outHighPass[c].process (n.irDamp[c]);
            }
            const float g = n.algoFade * n.mixSm * 0.8f;
            if (stereo)
            {
                channels[0][i] = dryGain * in0 + g * wet[0];
                channels[1][i] = dryGain * in1 + g * wet[1];
            }
            else
            {
                channels[0][i] = dryGain * in0 + g * (wet[0] + wet[1]) * 0.5f;
            }
            continue;
        }

        // Mono sum with anti-cancellation: opposite-phase input still drives the network.
        float mono = 0.5f * (in0 + in1);
        n.envL += e * (std::abs (in0) - n.envL);
        n.envR += e * (std::abs (in1) - n.envR);
        n.envSum += e * (std::abs (in0 + in1) - n.envSum);
        const float envTotal = n.envL + n.envR;
        if (envTotal >= 1.0e-8f)
        {
            const float r = n.envSum / envTotal;
            if (r <= 0.995f)
            {
                const float sum = in0 + in1;
                float sign;
                if (sum != 0.0f)
                    sign = sum > 0.0f ? 1.0f : -1.0f;
                else
                {
                    const float pick = std::abs (in1) > std::abs (in0) ? in1 : in0;
                    sign = pick < 0.0f ? -1.0f : 1.0f;
                }
                const float alt = std::sqrt (in0 * in0 + in1 * in1) * 0.70710677f * sign;
                const float wgt = std::max (0.0f, std::min (1.0f, (0.995f - r) * 1.00502515f));
                mono += wgt * (alt - mono);
            }
        }

        const float gate = gateInput (in0, in1, n.freezeSm);

        float netIn = mono * n.algoFade * (1.0f - n.freezeSm) * 0.25f * n.inputTrimSm;
        if (healFade < 1.0f)
        {
            healFade = std::min (healFade + healFadeStep, 1.0f);
            netIn *= 0.5f - 0.5f * std::cos (kPiF * healFade);
        }
        netIn *= gate;

        n.preDelay.write (netIn);
        float D = 0.001f * n.preSm * sr;
        D = D < 1.0f ? 1.0f : std::min (D, 0.25f * sr);
        float preOut = n.preDelay.readCubic (D);

        if (n.algoCur == 3)
            for (auto& a : n.springAllpass)
                preOut = a.process (preOut);

        n.inPeakHold = std::max (std::abs (preOut), holdDecay * n.inPeakHold);
        stepSnap (n.shimLoopScaleSm, n.shimLoopScale, k50, 1.0e-6f);

        if (n.shimGate > 1.0e-4f)
            shimStep (preOut, n.lastStyle);

        float diffOut = preOut;
        for (auto& dfs : n.diffusers)
            diffOut = dfs.process (diffOut);

        // The lines' lengths, wobbles and read positions first, in a loop free of calls and
        // branches that the compiler runs in vector registers; then the reads.
        float a[8], readAt[8], lossArg[8];
        const float lossPerSample = -3.0f * ln10 / (sr * tEff);
        for (int k = 0; k < 8; ++k)
        {
            n.curLen[k] += (n.targetLen[k] - n.curLen[k]) * k500;
            lossArg[k] = n.curLen[k] * lossPerSample;
            double ph = n.linePhase[k] + (double) rates[k] * rate * invSr;
            ph -= ph >= 1.0 ? 1.0 : 0.0;
            n.linePhase[k] = ph;
            const float mod = depth * (1.0f + sinTurns ((float) ph));
            readAt[k] = n.curLen[k] + mod + 1.0f;
        }
        for (int k = 0; k < 8; ++k)
        {
            // Once a line's length and the decay have settled the loss exponent repeats
            // exactly, and so does its gain.
            if (lossArg[k] != lossArgSeen[k])
            {
                lossArgSeen[k] = lossArg[k];
                lossGain[k] = std::min (0.9995f, std::exp (lossArg[k]));
            }
        }
        for (int k = 0; k < 8; ++k)
        {
            const float g = lossGain[k];
            const float tap = n.lines[k].readCubic ((double) readAt[k]);
            n.dampState[k] = cD * n.dampState[k] + (1.0f - cD) * tap;
            a[k] = n.dampState[k] * (legacy ? g * (1.0f - n.freezeSm) + n.freezeSm * holdGain : g);
        }
        if (legacy)
            loopHoldMeasure();

        // Unnormalised Hadamard mix in three butterfly stages (spans 1, 2, 4), written out so
        // the eight values stay in registers.
        hadamardStage<1> (a);
        hadamardStage<2> (a);
        hadamardStage<4> (a);

        for (int k = 0; k < 8; ++k)
        {
            float xk = a[k] * 0.353553385f + (k < 4 ? 0.5f : -0.5f) * diffOut;
            const float mag = std::abs (xk);
            // A NaN compares false and leaves the peak as it was.
            blockPeak = blockPeak < mag ? mag : blockPeak;
            if (mag > 2.0f)
            {
                ++clipCount;
                xk = (xk > 0.0f ? 1.0f : -1.0f) * (2.0f + std::tanh (mag - 2.0f));
            }
            if (xk != xk)
                xk = 0.0f;
            n.lines[k].write ((xk + 1.0e-20f) - 1.0e-20f);
        }

        float wetL = (a[0] + a[2] + a[4] + a[6]) * 0.353553385f;
        float wetR = (a[1] + a[3] + a[5] + a[7]) * 0.353553385f;

        shimReturn (wetL, wetR);

        wetL = (float) n.outHighPass[0].process (wetL);
        wetR = (float) n.outHighPass[1].process (wetR);

        stepSnap (n.wetHpAmount, hpTarget, k50, 1.0e-5f);
        stepSnap (n.wetLpAmount, lpTarget, k50, 1.0e-5f);
        if (n.wetHpAmount > 0.0f)
        {
            wetL += n.wetHpAmount * ((float) n.wetHighPass[0].process (wetL) - wetL);
            wetR += n.wetHpAmount * ((float) n.wetHighPass[1].process (wetR) - wetR);
        }
        if (n.wetLpAmount > 0.0f)
        {
            wetL += n.wetLpAmount * ((float) n.wetLowPass[0].process (wetL) - wetL);
            wetR += n.wetLpAmount * ((float) n.wetLowPass[1].process (wetR) - wetR);
        }

        n.lowState[0] += (wetL - n.lowState[0]) * kLow;
        n.lowState[1] += (wetR - n.lowState[1]) * kLow;
        stepSnap (n.lowGain, lowTarget, k50, 1.0e-6f);
        if (n.lowGain != 0.0f)
        {
            wetL += n.lowGain * n.lowState[0];
            wetR += n.lowGain * n.lowState[1];
        }

        if (! legacy)
            spectralFreeze.processSample (wetL, wetR, s.freeze, n.decaySm);

        if (! stereo)
        {
            channels[0][i] = dryGain * in0 + wetGain * (wetL + wetR) * 0.5f;
            continue;
        }
        if (followAmount > 0.0f || n.followSm > 0.0f)
        {
            // The wet leans toward the side where the dry playing carries more power.
            stepTo (n.followSm, followAmount, k30);
            if (followAmount <= 0.0f && n.followSm < 1.0e-5f)
                n.followSm = 0.0f;
            n.powL += (in0 * in0 - n.powL) * kPow;
            n.powR += (in1 * in1 - n.powR) * kPow;
            const float sum = n.powL + n.powR;
            n.powPeak = std::max (cPeak * n.powPeak, sum);
            if (sum > 1.0e-10f && sum > 0.1f * n.powPeak)
                n.balance = (n.powR - n.powL) / sum;
            stepTo (n.balanceSm, n.balance, k50);
            const float angle = 0.25f * kPiF * (1.0f + 0.8f * n.followSm * n.balanceSm);
            wetL *= 1.41421356f * std::cos (angle);
            wetR *= 1.41421356f * std::sin (angle);
        }
        channels[0][i] = dryGain * in0 + wetGain * wetL;
        channels[1][i] = dryGain * in1 + wetGain * wetR;
    }

    // Runaway guard.
    bool nonFinite = ! std::isfinite (n.shimOutL) || ! std::isfinite (n.shimOutR);
    for (auto& st : n.dampState)
    {
        if (std::abs (st) < 1.0e-15f)
            st = 0.0f;
        if (! std::isfinite (st))
            nonFinite = true;
    }
    float lenSum = 0.0f;
    for (float l : n.curLen)
        lenSum += l;
    const float loopT = lenSum / (8.0f * sr);
    const float tGuard = (1.0f + n.shimGate * 1.2f * std::pow (n.shimmerSm, 1.6f)) * std::max (n.decaySm, 0.1f);
    const float gLoop = std::pow (10.0f, -3.0f * loopT / tGuard);
    const float bound = 8.0f / std::sqrt (std::max (1.0f - gLoop * gLoop, 1.0e-4f)) * std::max (1.0e-6f, n.inPeakHold);
    const bool over = blockPeak > 0.05f && blockPeak > bound && n.freezeSm <= 0.0f;
    n.overSamples = over ? n.overSamples + numSamples : 0;
    const bool hard = blockPeak > 1.5f || clipCount != n.clipCountSeen;
    n.strikes = (hard && blockPeak > bound) ? n.strikes + 1 : 0;
    n.clipCountSeen = clipCount;
    if (n.strikes >= 4 || nonFinite || n.overSamples >= (int) (0.3f * sr))
    {
        // Self-heal: restart the network empty and fade the input back in over 50 ms.
        reset();
        healFade = 0.0f;
        healFadeStep = 1.0f / std::max (0.05f * sr, 1.0f);
        n.strikes = 0;
    }
}

} // namespace vorn::dsp
