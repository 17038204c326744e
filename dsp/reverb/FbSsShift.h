#pragma once

#include "dsp/pitch/PeakLockShifter.h"

#include <vector>

namespace vorn::dsp::legacy174
{

/** The older reverb engine's spectral octave shifter, on our peak-locked pitch shifter. The engine
    prepares it with its rate; nothing sends audio through it.

    Threads: `prepare` allocates while no audio runs; `reset` runs on the audio thread. */
class FbSsShift
{
public:
    /** One channel; frames of t2 ms with a quarter of that as hop, or 120 ms and 30 ms when t2
        is 0; an octave up; the tonality limit (t1 / rate) / sqrt 2 when positive, else 1. */
    void prepare (double sampleRate, float t1 = 0.0f, float t2 = 0.0f);

    void reset() noexcept;

    PeakLockShifter stretch;
    std::vector<float> inScratch, outScratch;
};

} // namespace vorn::dsp::legacy174
