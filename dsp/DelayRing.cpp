/*
 * Implements the parts of a ring buffer too large to inline: sizing, clearing and fractional
 * reads. A power-of-two size lets "& mask" wrap every index, negative ones included.
 */
#include "DelayRing.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

void DelayRing::allocate (int minSize)
{
    int size = 1;
    while (size < minSize)
        size <<= 1;
    // A minSize of 1000 gives 1024 samples and a mask of 1023.
    buffer.assign ((size_t) size, 0.0f);
    mask = size - 1;
    writeIndex = 0;
}

void DelayRing::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

float DelayRing::readCubic (double d) const noexcept
{
    const double whole = std::floor (d);
    const int i = (int) whole;
    const float f = (float) (d - whole);
    int base;
    float mu;
    if (f > 0.0f)
    {
        // Interpolate from the older neighbour (delay i + 1) toward delay i.
        base = writeIndex - i - 1;
        // For d = 2.25, base sits at delay 3 and mu = 0.75 moves back to 2.25.
        mu = 1.0f - f;
    }
    else
    {
        // A whole delay returns y0 exactly.
        base = writeIndex - i;
        mu = 0.0f;
    }
    const float ym1 = buffer[(size_t) ((base - 1) & mask)];
    const float y0 = buffer[(size_t) (base & mask)];
    const float y1 = buffer[(size_t) ((base + 1) & mask)];
    const float y2 = buffer[(size_t) ((base + 2) & mask)];
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
    return ((c3 * mu + c2) * mu + c1) * mu + y0;
}

} // namespace vorn::dsp
