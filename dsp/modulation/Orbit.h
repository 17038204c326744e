#pragma once

#include "dsp/core/Biquad.h"
#include "ModDelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn::dsp
{

/** The ORBIT mix law shared by the three chorus voicings: dry gain 1 - m/2 and a normaliser
    that holds the loudness of dry + wet about level as the mix moves (m = 1 gives
    0.9535 (dry/2 + wet)). */
struct OrbitMix
{
    float dry = 1.0f;   // g
    float norm = 1.0f;  // k

    explicit OrbitMix (float m) noexcept
        : dry (1.0f - 0.5f * m),
          norm (1.0f / std::sqrt (std::max (0.25f, dry * dry + 0.9f * m * m - 0.1f * m * dry)))
    {
    }
};

/** ORBIT's MODERN voicing: three delay voices (7, 5.3 and 8.8 ms) swept by sines a third of a
    cycle apart, each with its own slow random drift, summed, softly saturated and band-limited;
    in stereo the right taps sweep a quarter cycle from the left and the wet side signal is
    kept above 250 Hz. Audio thread after `prepare`; allocation-free at an unchanged rate. */
class Orbit
{
public:
    /** Sizes the lines for sampleRate Hz, designs the filters and restarts every smoother. */
    void prepare (double sampleRate);

    /** n samples in place on ch[0] (and ch[1] when nch >= 2); rate, depth, mix are knobs 0..1. */
    void processStereo (float* const* ch, int nch, int n, float rate, float depth, float mix) noexcept;

    /** Writes count samples of earlier input (oldest first) into both lines through their input
        filters, so a pedal switched on starts with a filled line; LFO and smoothers untouched. */
    void prime (const float* samples, int count) noexcept;

    /** Current sweep width in ms (negative before the first block). */
    float sweepWidthMs() const noexcept { return width; }

private:
    ModDelayLine lineL, lineR;
    Biquad inLowL, inLowR;
    Biquad wetLowL, wetLowR;
    Biquad wetHighL, wetHighR;
    Biquad sideHigh;
    double sr = 48000.0;
    double phases[3] { 0.0, 0.0, 0.0 };
    float depth1 = -1.0f, depth2 = 0.0f;
    float mixSmooth = 0.0f;
    float rateSmooth = 0.0f;
    float width = -1.0f;
    float drift[3] {};
    float driftTarget[3] {};
    float driftStage1[3] {};
    int driftCountdown = 0;
    uint32_t randomState = 202374881u;
};

} // namespace vorn::dsp
