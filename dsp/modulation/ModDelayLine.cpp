/*
 * Sizes, clears and interpolates a ring of samples; one mask wraps the write index and the four
 * read positions alike.
 */
#include "ModDelayLine.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

void ModDelayLine::setSize (int minLength)
{
    int length = 1;
    while (length < std::max (1, minLength))
        length <<= 1;

    if ((int) buffer.size() != length)
        buffer.assign ((size_t) length, 0.0f);

    mask = length - 1;
    clear();
}

void ModDelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

float ModDelayLine::read (double d) const noexcept
{
    const double whole = std::floor (d);
    const double frac = d - whole;
    const int k = (int) whole;
    const bool between = frac > 0.0;
    // A fractional delay starts one sample older and interpolates forward in time: d = 3.25 gives
    // k = 3, p = writeIndex - 4 and t = 0.75, which lands 3.25 samples back.
    const int p = writeIndex - k - (between ? 1 : 0);
    const float t = between ? (float) (1.0 - frac) : 0.0f;

    const float y0 = buffer[(size_t) ((p - 1) & mask)];
    const float y1 = buffer[(size_t) (p & mask)];
    const float y2 = buffer[(size_t) ((p + 1) & mask)];
    const float y3 = buffer[(size_t) ((p + 2) & mask)];

    const float c0 = y1;
    const float c1 = 0.5f * (y2 - y0);
    const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
    return ((c3 * t + c2) * t + c1) * t + c0;
}

} // namespace vorn::dsp
