#pragma once

#include <cstddef>
#include <vector>

namespace vorn::dsp
{

/** A power-of-two delay line indexed by mask. After a write, delay 1 is the sample just written;
    delay n is the sample written n - 1 writes before it. Audio thread after `allocate`. */
struct DelayRing
{
    std::vector<float> buffer;
    int writeIndex = 0;  // next write position
    int mask = 0;        // size - 1

    /** Sizes the ring to the smallest power of two not below minSize and clears it (allocates). */
    void allocate (int minSize);

    /** Zeroes the contents and the write position. */
    void clear() noexcept;

    int size() const noexcept { return mask + 1; }

    /** Writes one sample and advances. */
    inline void write (float x) noexcept
    {
        buffer[(std::size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    /** The sample n writes back (n >= 1 after a write; before this sample's write n counts one more). */
    inline float read (int n) const noexcept { return buffer[(std::size_t) ((writeIndex - n) & mask)]; }

    /** Four-point Catmull-Rom read at a fractional delay d >= 1 samples. */
    float readCubic (double d) const noexcept;
};

} // namespace vorn::dsp
