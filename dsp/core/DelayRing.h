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
    inline float readCubic (double d) const noexcept
    {
        const int i = (int) d;  // d >= 1, so truncation is the floor
        const float f = (float) (d - (double) i);
        int base;
        float mu;
        if (f > 0.0f)
        {
            // Interpolate from the older neighbour (delay i + 1) toward delay i.
            base = writeIndex - i - 1;
            mu = 1.0f - f;
        }
        else
        {
            base = writeIndex - i;
            mu = 0.0f;
        }
        const float ym1 = buffer[(std::size_t) ((base - 1) & mask)];
        const float y0 = buffer[(std::size_t) (base & mask)];
        const float y1 = buffer[(std::size_t) ((base + 1) & mask)];
        const float y2 = buffer[(std::size_t) ((base + 2) & mask)];
        const float c1 = 0.5f * (y1 - ym1);
        const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
        return ((c3 * mu + c2) * mu + c1) * mu + y0;
    }
};

} // namespace vorn::dsp
