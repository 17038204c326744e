#pragma once

#include <cstddef>
#include <vector>

namespace vorn::dsp
{

/** The modulated delay line of the chorus, flanger and rotary units: a float ring whose length
    is a power of two, indexed by masking, read at a fractional delay with a four-point
    Catmull-Rom cubic.

    `read (d)` returns the point d samples before the current write index. A unit that writes
    first and reads after (the chorus, the rotary) therefore hears its input d - 1 samples late;
    one that reads before writing (the flanger) hears it exactly d samples late. Audio thread
    only after `setSize`. */
class ModDelayLine
{
public:
    /** Sizes the ring to the smallest power of two of at least minLength samples, clears it and
        rewinds the write index. Allocates only when the length changes. */
    void setSize (int minLength);

    /** Zeroes the ring and rewinds the write index; no allocation. */
    void clear() noexcept;

    /** Stores x at the write index and advances it. */
    inline void write (float x) noexcept
    {
        buffer[(std::size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    /** The Catmull-Rom value d samples (d >= 0, fractional) before the write index. */
    float read (double d) const noexcept;

    int length() const noexcept { return (int) buffer.size(); }

private:
    std::vector<float> buffer;
    int writeIndex = 0;
    int mask = 0;
};

} // namespace vorn::dsp
