/*
 * Sums up to seven detuned oscillator copies into one stereo sample. prepare() seeds the
 * generators and ends in layout(), which turns voices, detune and spread into offsets and pan
 * gains for the copies. setFreq() writes the phase increments that tick() adds for each sample, so
 * the wave stands still until it has run. trigger() sets a note's delays and pitch offsets, which
 * tick() and setFreq() then work off. After a change of voices layout() has to run again, because
 * the other methods use that count as their array bound.
 */
#include "UnisonStack.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp::voduru
{
namespace
{

// Xorshift generator: zero maps to zero for good, so a state has to start nonzero, which nonZero()
// ensures.
unsigned int draw (unsigned int& s) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

float unit (unsigned int& s) noexcept { return (float) (draw (s) >> 8) * (1.0f / 16777216.0f); }
// Rounding to float can turn the largest draws into exactly 1, so the range is -1 to 1 with both
// ends included.
float signedUnit (unsigned int& s) noexcept { return (float) (int) draw (s) * (1.0f / 2147483648.0f); }

unsigned int nonZero (unsigned int s) noexcept { return s == 0 ? 0x01234567u : s; }

// Band-limited step correction for a discontinuity at phase 0.
float polyBlep (float x, float dt) noexcept
{
    if (x < dt)
    {
        // Just after the step the correction climbs from -1 to 0. For a saw at phase 0 that gives
        // -1 - (-1) = 0, the middle of the jump.
        const float t = x / dt;
        return 2.0f * t - t * t - 1.0f;
    }
    if (x > 1.0f - dt)
    {
        const float t = (x - 1.0f) / dt;
        return t * t + 2.0f * t + 1.0f;
    }
    return 0.0f;
}
} // namespace

void UnisonStack::prepare (double rate, unsigned int seed, const WavetableBank* sharedBank) noexcept
{
    sampleRate = rate;
    bank = sharedBank;
    rng = nonZero (seed);
    // Vibrato and trigger draws have their own generators, so that using them does not shift the
    // drift sequence.
    vibRng = nonZero (seed ^ 0x9E3779B9u);
    trigRng = nonZero (seed ^ 0x85EBCA6Bu);
    gainCoef = (float) (1.0 - std::exp (-1.0 / (0.045 * rate)));
    // Drift moves once per 32 samples, hence the divided rate: at 96000 Hz that is 3000 steps a
    // second, or 540 steps for the 0.18 s time constant.
    driftCoef = (float) (1.0 - std::exp (-1.0 / ((rate / 32.0) * 0.18)));
    for (int i = 0; i < kMax; ++i)
    {
        vibPhase[i] = unit (vibRng);
        vibRateMul[i] = 1.0f + 0.18f * signedUnit (vibRng);
        vibDepthMul[i] = vibDepthTarget[i] = 1.0f;
        oscGain[i] = 1.0f;
    }
    for (int i = 0; i < kMax; ++i)
        phase[i] = unit (rng);
    for (int i = 0; i < kMax; ++i)
    {
        drift[i] = driftTarget[i] = pitchOffset[i] = scatterOffset[i] = scoopEnv[i] = 0.0f;
        startDelay[i] = 0;
    }
    ctrlCount = 0;
    layout();
}

void UnisonStack::layout() noexcept
{
    voices = std::clamp (voices, 1, kMax);
    const int n = voices;
    if (n == 1)
    {
        detuneOffset[0] = 0.0f;
        gainL[0] = gainR[0] = std::cos (kPiF * 0.25f);
    }
    else
        for (int i = 0; i < n; ++i)
        {
            // With 5 copies p runs -1, -0.5, 0, 0.5, 1. At 12 cents the second copy gets 12 * -0.5
            // * 0.6625 = -3.975 cents instead of -6.
            const float p = 2.0f * (float) i / (float) (n - 1) - 1.0f;
            // Inner copies sit closer to the centre pitch than a linear spread would put them.
            detuneOffset[i] = detuneCents * p * (0.55f + 0.45f * p * p);
            // Neighbours go to opposite sides.
            const float q = (i % 2) == 0 ? p : -p;
            const float angle = std::clamp (0.5f + 0.5f * spread * q, 0.0f, 1.0f) * kPiF * 0.5f;
            gainL[i] = std::cos (angle);
            gainR[i] = std::sin (angle);
        }
    norm = 1.0f / std::sqrt ((float) n);
}

void UnisonStack::setFreq (float hz, int samples, float detuneScale, float vibratoAmount) noexcept
{
    const int n = voices;
    ctrlCount += samples;
    // Drift follows elapsed samples, not calls: with 48 samples per call from zero, the first call
    // makes one step and carries 16, the next makes two.
    while (ctrlCount >= 32)
    {
        for (int i = 0; i < n; ++i)
        {
            if (unit (rng) < 0.02f)
                driftTarget[i] = signedUnit (rng);
            drift[i] += (driftTarget[i] - drift[i]) * driftCoef;
        }
        ctrlCount -= 32;
    }
    const bool offsets = scatterCents > 0.0f || scoopCents > 0.0f;
    if (offsets)
    {
        const float decay = (float) std::exp (-(double) samples / (0.06 * sampleRate));
        for (int i = 0; i < n; ++i)
        {
            scoopEnv[i] *= decay;
            pitchOffset[i] = scoopEnv[i] + scatterOffset[i];
        }
    }
    const bool vibrato = vibratoAmount > 0.0f && vibDepthCents > 0.0f;
    const float phaseStep = (float) (samples * vibRateHz / sampleRate);
    for (int i = 0; i < n; ++i)
    {
        float vib = 0.0f;
        if (vibrato)
        {
            vibPhase[i] += phaseStep * vibRateMul[i];
            vibPhase[i] -= std::floor (vibPhase[i]);
            if (unit (vibRng) < 0.002f)
                vibDepthTarget[i] = 1.0f + signedUnit (vibRng) * vibJitter;
            vibDepthMul[i] += (vibDepthTarget[i] - vibDepthMul[i]) * 0.002f;
            vib = std::sin (2.0f * kPiF * vibPhase[i]) * vibDepthMul[i] * vibratoAmount * vibDepthCents;
        }
        float cents = vib + detuneScale * (detuneOffset[i] + driftCents * drift[i]);
        if (offsets)
            cents += pitchOffset[i];
        // The cap of 0.45 lets tick() wrap the phase with one subtraction and keeps the two zones
        // of polyBlep() apart.
        inc[i] = std::min (0.45f, std::exp2 (cents / 1200.0f) * hz / (float) sampleRate);
    }
}

void UnisonStack::trigger() noexcept
{
    if (strumMs <= 0.0f && scatterCents <= 0.0f && scoopCents <= 0.0f)
        return;
    for (int i = 0; i < voices; ++i)
    {
        if (strumMs > 0.0f)
        {
            startDelay[i] = (int) (unit (trigRng) * strumMs * 0.001f * (float) sampleRate);
            oscGain[i] = 0.0f;
        }
        scatterOffset[i] = signedUnit (trigRng) * scatterCents;
        // Starts 40 to 100 percent of scoopCents flat; setFreq() lets it decay towards zero with a
        // 60 ms time constant.
        scoopEnv[i] = -(0.4f + 0.6f * unit (trigRng)) * scoopCents;
        pitchOffset[i] = scatterOffset[i] + scoopEnv[i];
    }
}

void UnisonStack::tick (float& left, float& right) noexcept
{
    float l = 0.0f, r = 0.0f;
    const int n = voices;
    const bool table = wave != 0 && wave != 1;
    const float* ta = nullptr;
    const float* tb = nullptr;
    float blend = 0.0f;
    if (table && bank != nullptr && bank->built)
    {
        const float pos = std::clamp (tablePos, 0.0f, 8.0f);
        // Stopping at 7 keeps a + 1 within table 8: position 8 becomes table 7 with a blend of 1.
        const int a = std::min ((int) pos, 7);
        blend = pos - (float) a;
        ta = bank->table (a, 0);
        tb = bank->table (a + 1, 0);
    }
    for (int i = 0; i < n; ++i)
    {
        float p = phase[i] + inc[i];
        if (p >= 1.0f)
            p -= 1.0f;
        phase[i] = p;
        const float dt = inc[i];
        float y;
        if (wave == 0)
            y = dt > 0.0f ? 2.0f * p - 1.0f - polyBlep (p, dt) : 2.0f * p - 1.0f;
        else if (wave == 1)
        {
            // q wraps to 0 where p passes pulseWidth, so the same correction, subtracted, smooths
            // the falling edge.
            float q = p + 1.0f - pulseWidth;
            q -= std::floor (q);
            y = p < pulseWidth ? 1.0f : -1.0f;
            if (dt > 0.0f)
                y += polyBlep (p, dt) - polyBlep (q, dt);
        }
        else if (ta != nullptr)
        {
            // The band limit keeps every harmonic of the table below half the stack's rate.
            const float h = 0.5f / std::max (dt, 1e-7f);
            // An increment of 0.01 leaves room for h = 50 harmonics; 1024 >> 4 is 64, still too
            // many, so level 5 with 32 is taken.
            int level = 0;
            if (h < 2.0f)
                level = WavetableBank::kLevels - 1;
            else if (h < 1024.0f)
                while ((1024 >> level) > h)
                    ++level;
            const int offset = level * WavetableBank::kStride;
            const float xf = 2048.0f * p;
            const int j = std::min ((int) xf, 2047);
            const float x = xf - (float) j;
            const float* a = ta + offset;
            const float* b = tb + offset;
            const float ya = a[j] + (a[j + 1] - a[j]) * x;
            const float yb = b[j] + (b[j + 1] - b[j]) * x;
            y = ya + (yb - ya) * blend;
        }
        else
            y = 0.0f;
        if (strumMs > 0.0f)
        {
            float target = 1.0f;
            if (startDelay[i] > 0)
            {
                --startDelay[i];
                target = 0.0f;
            }
            oscGain[i] += (target - oscGain[i]) * gainCoef;
            y *= oscGain[i];
        }
        l += y * gainL[i];
        r += y * gainR[i];
    }
    left = l * norm;
    right = r * norm;
}

} // namespace vorn::dsp::voduru
