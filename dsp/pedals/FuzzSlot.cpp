/*
 * Chooses which fuzz engine plays and hides its switching with a crossfade against the dry input.
 * process() settles the engine and any reset first, then either runs the chunk straight through,
 * returns it untouched, or fades it in runs that fit the dry copy. position and engine persist
 * between calls, so a fade can span several chunks.
 */
#include "FuzzSlot.h"

#include <algorithm>
#include <cstring>

namespace vorn::dsp
{

void FuzzSlot::prepare (double sampleRate, int maxBlock)
{
    sing.prepare (sampleRate);
    plasmaEngine.prepare (sampleRate);
    // At least one element, since a run length of 0 would keep the fading loop from advancing.
    dry.assign ((size_t) std::max (maxBlock, 1), 0.0f);
    // 720 steps for a full fade at 48 kHz.
    fadeStep = (float) (1.0 / (0.015 * sampleRate));
    position = 0.0f;
    engine = Engine::none;
}

void FuzzSlot::runEngine (float* x, int n, const Controls& c) noexcept
{
    if (engine == Engine::plasma)
        plasmaEngine.process (x, n, c.fzFuzz, c.fzTone, c.fzLevel, c.fzStarve, c.fzBass, c.fuzzV < 2);
    else if (engine == Engine::durevudavev)
        sing.process (x, n, c.syCircuit, c.syFuzz, c.syTone, c.syLevel, c.syBias, c.syTemp, c.syGate);
}

void FuzzSlot::process (float* x, int n, const Controls& c) noexcept
{
    if (c.fuzzV != lastFuzzV)
    {
        lastFuzzV = c.fuzzV;
        plasmaEngine.reset();
    }

    bool active = false;
    if (c.fzOn)
    {
        // Only a start from full bypass resets; switching on again during a fade continues from
        // the present state.
        if (position <= 0.0f)
            plasmaEngine.reset();
        active = true;
        engine = Engine::plasma;
    }
    else if (c.syOn)
    {
        if (position <= 0.0f)
            sing.reset();
        active = true;
        engine = Engine::durevudavev;
    }
    // Switched off: the engine that was playing fades out as itself.

    if (active && position >= 1.0f)
    {
        runEngine (x, n, c);
        return;
    }
    if (! active && position <= 0.0f)
    {
        engine = Engine::none;
        return;
    }

    // Fading: in runs no longer than the dry copy.
    for (int done = 0; done < n;)
    {
        const int m = std::min (n - done, (int) dry.size());
        float* p = x + done;
        std::memcpy (dry.data(), p, sizeof (float) * (size_t) m);
        runEngine (p, m, c);
        for (int i = 0; i < m; ++i)
        {
            position = active ? std::min (position + fadeStep, 1.0f) : std::max (position - fadeStep, 0.0f);
            // Smoothstep weight, flat at both ends so the fade has no corners: position 0.25 gives
            // 0.0625 x 2.5 = 0.156.
            const float w = position * position * (3.0f - 2.0f * position);
            p[i] = dry[(size_t) i] + w * (p[i] - dry[(size_t) i]);
        }
        done += m;
    }
    if (position <= 0.0f)
        engine = Engine::none;
}

} // namespace vorn::dsp
