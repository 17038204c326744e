/*
 * Shifts pitch by reading a delay line through four overlapping taps whose delays sweep steadily
 * while the input is written.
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
    // With ratio 2 each delay shrinks by one sample per sample written, so the tap reads at double
    // speed, an octave up.
    grainPhase += (1.0 - (double) ratio) / (double) grainLength;
    grainPhase -= std::floor (grainPhase);
    // Leaves room for the read at di + 1.
    const double maxDelay = (double) ring.size() - 2.0;
    float sum = 0.0f;
    for (int j = 0; j < 4; ++j)
    {
        double ph = grainPhase + 0.25 * j;
        if (ph >= 1.0)
            ph -= 1.0;
        // The window is zero where ph wraps, hiding the tap's jump.
        const float s = (float) std::sin (3.14159265358979323846 * ph);
        const double d = std::min (std::max (1.0, (double) grainLength * ph + 1.0), maxDelay);
        const int di = (int) d;
        const float f = (float) (d - di);
        const float tap = ring.read (di) * (1.0f - f) + ring.read (di + 1) * f;
        sum += s * s * tap;
    }
    // The four windows always sum to 2.
    return 0.5f * sum;
}

} // namespace vorn::dsp::shimopen
