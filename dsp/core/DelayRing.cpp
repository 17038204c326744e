/*
 * Sizes and clears the delay line; sizing doubles from 1, so minSize 1000 gives 1024 samples and
 * mask 1023.
 */
#include "DelayRing.h"

#include <algorithm>

namespace vorn::dsp
{

void DelayRing::allocate (int minSize)
{
    int size = 1;
    while (size < minSize)
        size <<= 1;
    buffer.assign ((size_t) size, 0.0f);
    mask = size - 1;
    writeIndex = 0;
}

void DelayRing::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

} // namespace vorn::dsp
