/*
 * Shapes a block according to the load ratio, using a peak envelope that jumps up at once and
 * falls slowly. Above 1 it soft-limits samples relative to that peak; below 1 it lowers the gain
 * as a second, slower-rising envelope nears the peak.
 */
#include "LoadReflect.h"

#include "dsp/core/StateFlush.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

void LoadReflect::prepare (double rate) noexcept
{
    peakRelease = (float) std::exp (-1.0 / (3.0 * rate));
    attack = (float) std::exp (-1.0 / (0.02 * rate));
    release = (float) std::exp (-1.0 / (0.15 * rate));
    reset();
}

void LoadReflect::reset() noexcept
{
    peak = 0.0f;
    level = 0.0f;
}

void LoadReflect::process (float* block, int numSamples, float loadRatio, float exponent) noexcept
{
    // The envelopes are left as they were, not cleared.
    if (loadRatio == 1.0f)
        return;

    // A NaN ratio passes both clamps and both tests below: only the peak envelope runs.
    float load = loadRatio;
    if (load < 0.25f)
        load = 0.25f;
    if (load > 4.0f)
        load = 4.0f;

    const float ceilingDiv = load > 1.0f ? std::pow (load, exponent) : 1.0f;
    // Ratio 0.25 with exponent 0.5 gives (2 - 1) x 0.5 = 0.5, a gain of 1 / 1.5 at full sag.
    const float sagDepth = load < 1.0f ? (std::pow (1.0f / load, exponent) - 1.0f) * 0.5f : 0.0f;
    const bool clipPeaks = ceilingDiv > 1.0f;
    const bool sag = sagDepth > 0.0f;

    float p = peak, e = level;

    for (int i = 0; i < numSamples; ++i)
    {
        float x = block[i];
        const float ax = std::abs (x);
        p = ax > p ? ax : peakRelease * p + (1.0f - peakRelease) * ax;
        // The floor keeps the divisions by m and room away from zero in silence.
        const float m = std::max (p, 0.0001f);

        if (clipPeaks)
        {
            const float ceiling = m / ceilingDiv;
            const float knee = 0.6f * ceiling;
            if (ax > knee)
            {
                const float room = ceiling - knee;
                x = std::copysign (knee + room * std::tanh ((ax - knee) / room), x);
            }
        }
        else if (sag)
        {
            const float c = ax > e ? attack : release;
            e = c * e + (1.0f - c) * ax;
            x = x / (1.0f + sagDepth * std::min (e / m, 1.0f));
        }

        block[i] = x;
    }

    flushTinyState (p);
    flushTinyState (e);
    peak = p;
    level = e;
}

} // namespace vorn::dsp
