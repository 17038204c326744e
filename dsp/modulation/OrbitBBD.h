#pragma once

#include "dsp/core/Biquad.h"
#include "ModDelayLine.h"

namespace vorn::dsp
{

/** ORBIT's CLASSIC voicing: a bucket-brigade chorus. One delay per channel whose length follows
    a modelled clock swept by a rounded triangle (the right channel in antiphase), with
    pre/de-emphasis around a slightly asymmetric input saturator and fourth-order anti-alias
    filtering. At rest the delay is 3.413 ms (512 stages at 150 kHz). Audio thread after
    `prepare`; allocation-free at an unchanged rate. */
class OrbitBBD
{
public:
    /** Sizes the lines for sampleRate Hz, designs the filters and restarts the LFO and smoothers. */
    void prepare (double sampleRate);

    /** n samples in place on ch[0] (and ch[1] when nch >= 2); rate, depth, mix are knobs 0..1. */
    void processStereo (float* const* ch, int nch, int n, float rate, float depth, float mix) noexcept;

    /** Writes earlier input (oldest first) into both lines through the input stage. */
    void prime (const float* samples, int count) noexcept;

    /** The left delay in ms the last sample was read at. */
    float delayMs() const noexcept { return lastDelayMs; }

    /** The bucket-brigade input saturator, shared with the DIMENSION voicing. */
    static float saturate (float y) noexcept;

private:
    float inputStage (int c, float x) noexcept;

    ModDelayLine line[2];
    Biquad inLow[2], outLowA[2], outLowB[2], preEmphasis[2], deEmphasis[2], outHigh[2];
    Biquad sideHigh;
    double sr = 48000.0;
    double phase = 0.0;
    float lfo = 0.0f;
    float depthSmooth = -1.0f;
    float mixSmooth = 0.0f;
    float rateSmooth = 0.0f;
    float amount = -1.0f;
    float lastDelayMs = 0.0f;
};

} // namespace vorn::dsp
