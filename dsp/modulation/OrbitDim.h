#pragma once

#include "dsp/core/Biquad.h"
#include "ModDelayLine.h"

namespace vorn::dsp
{

/** ORBIT's DIMENSION voicing: two delays fed from one mono input, swept in opposite directions
    around 3.5 ms by a rounded triangle (at least +-0.15 ms, +-1 ms at full depth) and
    cross-mixed into the two outputs, each of which keeps its own dry signal. Audio thread after
    `prepare`; allocation-free at an unchanged rate. */
class OrbitDim
{
public:
    /** Sizes the lines for sampleRate Hz, designs the filters and restarts the LFO and smoothers. */
    void prepare (double sampleRate);

    /** n samples in place on ch[0] (and ch[1] when nch >= 2); rate, depth, mix are knobs 0..1. */
    void processStereo (float* const* ch, int nch, int n, float rate, float depth, float mix) noexcept;

    /** Writes earlier input (oldest first) into both lines through the input stage. */
    void prime (const float* samples, int count) noexcept;

    /** The sweep excursion a (ms) of the last sample: line A reads at 3.5 + a lfo ms. */
    float sweepMs() const noexcept { return lastSweepMs; }

private:
    ModDelayLine lineA, lineB;
    Biquad inLowA, inLowB, outLowA1, outLowB1, outLowA2, outLowB2, outHighA, outHighB;
    double sr = 48000.0;
    double phase = 0.0;
    float lfo = 0.0f;
    float depthSmooth = -1.0f;
    float mixSmooth = 0.0f;
    float lastSweepMs = 0.0f;
};

} // namespace vorn::dsp
