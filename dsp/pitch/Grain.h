#pragma once

#include "dsp/core/DelayRing.h"

namespace vorn::dsp::shimopen
{

/** A grain pitch shifter: four overlapping sin²-windowed taps slide through a ring at the speed
    that shifts by `ratio`. Threads: `prepare` allocates; `process` and `clear` run on the audio
    thread. */
struct Grain
{
    DelayRing ring;
    float grainLength = 2400.0f;  // samples
    float ratio = 2.0f;
    double grainPhase = 0.0;      // 0..1
    bool fourTap = true;          // the records all ask for four taps; no other mode sounds

    /** Sizes the ring for a rate (allocates) and clears. */
    void prepare (double sampleRate);
    void clear() noexcept;
    float process (float x) noexcept;
};

} // namespace vorn::dsp::shimopen
