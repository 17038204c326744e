/*
 * Derives a per-sample gain from two power followers and applies it to the block in place.
 * Coefficients that depend on the rate are computed first, then reset() marks knobs and caches as
 * unset, so the next process() or trackIdle() call takes the knob values at once and later calls
 * glide to them. Both calls advance the same followers and smoothed knobs. Inside process(), the
 * modern gain is worked out for each sample, and the OTA path runs on top only while classic mode
 * is selected or still fading out.
 */
#include "Neutron.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{

/** Antiderivative of the OTA shaper tanh(4v)/4: ln(cosh(4v))/16, written so that it cannot
    overflow for large inputs. */
inline double shaperAntiderivative (double v) noexcept
{
    const double a = std::abs (4.0 * v);
    return (std::log1p (std::exp (-2.0 * a)) + a - kLn2) / 16.0;
}
} // namespace

void Neutron::prepareToPlay (double rate) noexcept
{
    sampleRate = rate;
    otaRelease = (float) std::exp (-1.0 / (0.9 * rate));
    otaLowpass = (float) (1.0 - std::exp (-34557.52 / rate)); // one pole at 5.5 kHz
    // Comes after the rate is stored, because reset() invalidates the attack coefficients cached
    // for the old rate.
    reset();
}

void Neutron::reset() noexcept
{
    fastEnv = slowEnv = 0.0f;
    reduction = 0.0f;
    // Knobs run 0..1, so a negative value can serve as the "not set yet" mark that followKnobs()
    // tests.
    squeezeNow = -1.0f;
    classicFade = classic ? 1.0f : 0.0f;
    otaEnv = otaOut = 0.0f;
    lastInput = 0.0;
    // Must stay the antiderivative of lastInput, since process() divides the difference of the two
    // pairs.
    lastAntiderivative = shaperAntiderivative (0.0);
    biasGain = -1.0f;
    sampleCounter = 0;
    cachedAttack = -1.0f;
}

float Neutron::modernReductionDb (float levelDb, float q) noexcept
{
    // At q = 0.5 the threshold is -27 dB, the ratio 3.625 and u about 0.724, so a level of -7 dB
    // is 20 dB over and gives about 14.5 dB of reduction.
    const float T = -10.0f - 34.0f * q;
    const float R = 1.5f + 8.5f * q * q;
    const float u = 1.0f - 1.0f / R;
    const float over = levelDb - T;
    if (over > 5.0f)
        return u * over;
    // The parabola meets the straight line at +5 dB (u * 100 / 20 = 5u) and reaches zero at -5 dB,
    // so the curve has no step at either end.
    if (over > -5.0f)
        return u * (over + 5.0f) * (over + 5.0f) / 20.0f; // 10 dB soft knee
    return 0.0f;
}

float Neutron::makeUpDb (float q) noexcept
{
    const float T = -10.0f - 34.0f * q;
    const float u = 1.0f - 1.0f / (1.5f + 8.5f * q * q);
    // Gives back 30 % of the reduction a 0 dB level would get above the knee: about 5.9 dB at q =
    // 0.5. process() repeats this term inline.
    return -0.3f * u * T;
}

float Neutron::biasGainFor (float q) noexcept
{
    // The OTA's bias point: solve i (1 + (i / 0.12)^3) = d by Newton's method.
    const double d = std::pow (10.0, (30.0 * q + 6.0) / 20.0) * 0.06;
    constexpr double k = 1.0 / (0.12 * 0.12 * 0.12);
    // Both candidates lie at or above the root, and the function is convex for positive i, so
    // Newton's steps descend towards it without overshooting.
    double i = std::min (0.12 * std::cbrt (d / 0.12), d);
    for (int it = 0; it < 12; ++it)
    {
        const double i3 = i * i * i;
        const double f = i + i3 * i * k - d;
        const double df = 1.0 + 4.0 * i3 * k;
        i = std::max (1.0e-9, i - f / df);
    }
    // i is the level where otaEnv would settle in process() for a steady shaper output of 0.06, so
    // the gain brings that level to 0.0522 whatever the squeeze. At q = 0.5, i is about 0.172 and
    // the gain about 0.30.
    return (float) (0.0522 / i);
}

void Neutron::updateAttack (float a) noexcept
{
    // An exact compare is enough: once the smoothed knob stops moving, both exponentials are
    // skipped.
    if (a == cachedAttack)
        return;
    cachedAttack = a;
    // Attack times run from 0.5 to 30 ms here, with the square giving finer control at the short
    // end, and from 1 to 8 ms for the OTA envelope.
    attackCoef = (float) std::exp (-1.0 / ((0.0005 + 0.0295 * (double) a * a) * sampleRate));
    otaAttackCoef = (float) std::exp (-1.0 / ((0.001 + 0.007 * (double) a) * sampleRate));
}

void Neutron::followKnobs (float squeeze, float attack, float level, float blend) noexcept
{
    if (squeezeNow < 0.0f)
    {
        squeezeNow = squeeze;
        attackNow = attack;
        levelNow = level;
        blendNow = blend;
    }
}

void Neutron::trackIdle (const float* x, int n, float squeeze, float attack, float level, float blend) noexcept
{
    followKnobs (squeeze, attack, level, blend);
    const float c = (float) std::exp (-1.0 / (0.02 * sampleRate));
    const float fastRelease = (float) std::exp (-1.0 / (0.06 * sampleRate));
    const float slowRelease = (float) std::exp (-1.0 / (0.25 * sampleRate));
    for (int i = 0; i < n; ++i)
    {
        // Same smoothing and follower steps as in process(); the two must stay in step or
        // switching on would start from a different state.
        squeezeNow = c * squeezeNow + (1.0f - c) * squeeze;
        attackNow = c * attackNow + (1.0f - c) * attack;
        levelNow = c * levelNow + (1.0f - c) * level;
        blendNow = c * blendNow + (1.0f - c) * blend;
        updateAttack (attackNow);
        const float p = x[i] * x[i];
        fastEnv = p > fastEnv ? attackCoef * fastEnv + (1.0f - attackCoef) * p : fastRelease * fastEnv + (1.0f - fastRelease) * p;
        slowEnv = p > slowEnv ? attackCoef * slowEnv + (1.0f - attackCoef) * p : slowRelease * slowEnv + (1.0f - slowRelease) * p;
    }
}

void Neutron::process (float* x, int n, float squeeze, float attack, float level, float blend) noexcept
{
    if (n <= 0)
    {
        meter.exchange (0.0f);
        return;
    }
    followKnobs (squeeze, attack, level, blend);

    const double sr = sampleRate;
    const float c = (float) std::exp (-1.0 / (0.02 * sr));
    const float fastRelease = (float) std::exp (-1.0 / (0.06 * sr));
    const float slowRelease = (float) std::exp (-1.0 / (0.25 * sr));
    const float biasSmooth = (float) (1.0 - std::exp (-1.0 / (0.01 * sr)));
    const float fadeStep = (float) (1.0 / (0.02 * sr));

    float maxReduction = 0.0f;
    // Out-of-range start values force the gains to be computed on the first sample.
    float lastSqueeze = -1.0f, T = 0.0f, u = 0.0f, D = 1.0f;
    float lastLevel = -100.0f, Y = 1.0f;

    for (int i = 0; i < n; ++i)
    {
        squeezeNow = c * squeezeNow + (1.0f - c) * squeeze;
        attackNow = c * attackNow + (1.0f - c) * attack;
        levelNow = c * levelNow + (1.0f - c) * level;
        blendNow = c * blendNow + (1.0f - c) * blend;
        const float q = squeezeNow;
        if (q != lastSqueeze)
        {
            lastSqueeze = q;
            T = -10.0f - 34.0f * q;
            u = 1.0f - 1.0f / (1.5f + 8.5f * q * q);
            D = std::pow (10.0f, (30.0f * q + 6.0f) / 20.0f);
        }
        if (levelNow != lastLevel)
        {
            lastLevel = levelNow;
            // Level 0.5 is unity; 0 and 1 give -12 and +12 dB.
            Y = std::pow (10.0f, 24.0f * (levelNow - 0.5f) / 20.0f);
        }
        updateAttack (attackNow);

        // Modern gain computer.
        const float in = x[i];
        const float p = in * in;
        fastEnv = p > fastEnv ? attackCoef * fastEnv + (1.0f - attackCoef) * p : fastRelease * fastEnv + (1.0f - fastRelease) * p;
        slowEnv = p > slowEnv ? attackCoef * slowEnv + (1.0f - attackCoef) * p : slowRelease * slowEnv + (1.0f - slowRelease) * p;
        // The slow follower counts about 5 dB less, so a short peak releases with the 60 ms
        // follower, while sustained playing hands over to the 250 ms one. The small constant keeps
        // the logarithm finite in silence.
        const float L = 10.0f * std::log10 (std::max (0.3f * slowEnv, fastEnv) + 1.0e-12f);
        const float over = L - T;
        const float V = over > 5.0f ? u * over : over > -5.0f ? u * (over + 5.0f) * (over + 5.0f) / 20.0f : 0.0f;
        const float X = std::pow (10.0f, (24.0f * (levelNow - 0.5f) - 0.3f * u * T - V) / 20.0f);
        float wet = X * in;
        float red = V;

        if (classic)
            classicFade = std::min (classicFade + fadeStep, 1.0f);
        else if (classicFade > 0.0f)
            classicFade = std::max (classicFade - fadeStep, 0.0f);

        if (classic || classicFade > 0.0f)
        {
            // OTA path.
            if ((sampleCounter & 15) == 0)
                biasTarget = biasGainFor (q);
            ++sampleCounter;
            // The first value is taken whole; later targets, refreshed every 16 samples to spare
            // the solver, are approached over 10 ms.
            biasGain = biasGain < 0.0f ? biasTarget : biasGain + (biasTarget - biasGain) * biasSmooth;

            const double xd = (double) in;
            const double F = shaperAntiderivative (xd);
            // Averages the shaper between the two inputs to reduce aliasing. For tiny steps the
            // quotient would lose its precision or divide by zero, so the shaper is evaluated at
            // the midpoint instead.
            const double s = std::abs (xd - lastInput) > 1.0e-5 ? (F - lastAntiderivative) / (xd - lastInput)
                                                               : std::tanh (2.0 * (lastInput + xd)) / 4.0;
            lastInput = xd;
            lastAntiderivative = F;

            // Uses the envelope of the previous output, which closes the feedback loop: an
            // envelope of 0.12 gives c3 = 2, a 6 dB cut.
            const float e = otaEnv / 0.12f;
            const float c3 = 1.0f + e * e * e;
            const float o = D * (float) s / c3;
            const float ao = std::abs (o);
            otaEnv = ao > otaEnv ? otaAttackCoef * otaEnv + (1.0f - otaAttackCoef) * ao : otaEnv * otaRelease;
            otaOut += (o - otaOut) * otaLowpass;

            // Smoothstep, flat at both ends: a fade of 0.25 weighs about 0.16.
            const float w = classicFade * classicFade * (3.0f - 2.0f * classicFade);
            red = V + w * (20.0f * std::log10 (c3) - V);
            wet = wet + w * (Y * biasGain * otaOut - wet);
        }

        reduction = red;
        maxReduction = std::max (maxReduction, red);
        const float dry = Y * in;
        // The dry part carries the level gain too, so the level knob works at any blend.
        x[i] = dry + blendNow * (wet - dry);
    }
    meter.exchange (maxReduction);
}

} // namespace vorn::dsp
