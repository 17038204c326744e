#pragma once

#include "dsp/core/Biquad.h"

#include <vector>

namespace vorn::dsp
{

/** Palm Tight: shortens the ring-out of palm-muted notes. It watches how far the signal's
    envelope has fallen below a slowly decaying reference taken at each pick attack, and turns
    the band below 300 Hz down from 3 dB of fall and the whole signal from 12 dB of fall, by a
    strength (dB of cut per dB of fall, at most 18 dB each). A held, slowly decaying note keeps
    its level; right after a pick the gains recover within about half a millisecond.

    Audio thread only after prepare(); process() allocates nothing. */
class PalmTight
{
public:
    /** Sets the rate (Hz), sizes the 20 ms history and clears every state. Preparing thread. */
    void prepare (double rate);

    /** Processes n samples in place at a strength; 0 or below counts as 4, and a strength that
        is not a number leaves the block untouched. */
    void process (float* x, int n, float strength) noexcept;

    double sampleRate = 48000.0;
    float env = 0.0f, peak = 0.0f, minEnv = 0.0f, slow = 0.0f, fast = 0.0f, ref = 0.0f;
    int hold = 0, onsetCtr = 0;
    float gainFull = 1.0f, gainLow = 1.0f;
    std::vector<float> history;   // the held envelope over the last 20 ms
    int historyIndex = 0;
    Biquad lows;                  // 300 Hz low-pass splitting off the band that is cut first
};

} // namespace vorn::dsp
