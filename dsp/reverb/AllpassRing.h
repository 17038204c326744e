#pragma once

#include "dsp/core/DelayRing.h"

namespace vorn::dsp
{

/** A Schroeder allpass on a `DelayRing`: v is the sample `length` back, w = x + g v is written,
    and v - g w comes out. Audio thread after the ring is allocated. */
struct AllpassRing
{
    DelayRing ring;
    int length = 1;     // samples, shorter than the ring
    float gain = 0.0f;

    /** One sample through the allpass. */
    inline float process (float x) noexcept
    {
        const float v = ring.read (length);
        const float w = x + gain * v;
        ring.write (w);
        return v - gain * w;
    }
};

} // namespace vorn::dsp
