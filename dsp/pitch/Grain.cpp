/*
 * Writes the input to a ring and reads it through four taps a quarter grain apart, whose sweeping
 * delays set the pitch. prepare must size the ring first; until then process returns silence.
 */
#include "Grain.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp::shimopen
{

void Grain::prepare (double sampleRate)
{
    ring.allocate ((int) (0.32 * sampleRate) + 2060);
    clear();
}

void Grain::clear() noexcept
{
    ring.clear();
    grainPhase = 0.0;
}

float Grain::process (float x) noexcept
{
    if (ring.buffer.empty())
        return 0.0f;
    ring.write (x);
    // With ratio 2 and grainLength 2400 the phase falls by 1/2400, so each delay shrinks one
    // sample per sample and the taps read at double speed. floor wraps a negative phase.
    grainPhase += (1.0 - (double) ratio) / (double) grainLength;
    grainPhase -= std::floor (grainPhase);
    const double maxDelay = (double) ring.size() - 2.0;
    // sin^2 (pi (phase + j/4)) for the four taps from one cosine and one sine of 2 pi phase.
    const double theta = 6.283185307179586476925 * grainPhase;
    const float c = (float) std::cos (theta), s = (float) std::sin (theta);
    // A tap's window is 0 where its phase wraps, which hides the jump in its delay.
    const float windows[4] { 0.5f - 0.5f * c, 0.5f + 0.5f * s, 0.5f + 0.5f * c, 0.5f - 0.5f * s };
    float sum = 0.0f;
    for (int j = 0; j < 4; ++j)
    {
        double ph = grainPhase + 0.25 * j;
        if (ph >= 1.0)
            ph -= 1.0;
        const double d = std::min (std::max (1.0, (double) grainLength * ph + 1.0), maxDelay);
        const int di = (int) d;
        const float f = (float) (d - di);
        const float tap = ring.read (di) * (1.0f - f) + ring.read (di + 1) * f;
        sum += windows[j] * tap;
    }
    // The four windows always sum to 2.
    return 0.5f * sum;
}

} // namespace vorn::dsp::shimopen
