#pragma once

#include <array>

namespace vorn::dsp
{

/** Tracks the level of a signal's steady background noise (hum, hiss, pickup noise) from the
    signal itself, so a gate can close just above the noise instead of at a fixed level.

    Fed sample by sample; works on frames of 50 ms and keeps the last 40 (two seconds). The
    estimate falls at once to a quieter frame and rises slowly; a floor is confirmed only when the
    recent frames are steady noise with little spread inside each frame. Owners set `ceiling`
    before they push and read `estimate` and `confirmed` between pushes. Levels in dB of mean
    square; -200 means none. Audio thread only after prepareToPlay(); nothing here allocates. */
class NoiseFloor
{
public:
    static constexpr int kFrames = 40;

    /** Sets the frame length for the rate and restarts with an empty history. */
    void prepareToPlay (double rate) noexcept;

    /** Feeds one sample. `gated`: the owner considered it silence; `steady`: it may count
        towards a confirmed floor. */
    void push (float x, bool gated, bool steady) noexcept;

    double sampleRate = 48000.0;
    std::array<float, kFrames> frameLevels {};
    std::array<float, kFrames> frameSpreads {};
    std::array<bool, kFrames> frameSteady {};
    int writePos = 0;
    int framesFilled = 0;
    int sampleCount = 0;
    int frameLength = 2400;
    double frameEnergy = 0.0;
    double thirdEnergy = 0.0;
    bool frameGated = true;
    bool frameSteadyFlag = true;
    float thirdMin = 1.0e9f, thirdMax = -1.0e9f;
    float estimate = -200.0f;
    float confirmed = -200.0f;
    float ceiling = -200.0f;

private:
    void completeFrame() noexcept;
};

} // namespace vorn::dsp
