#pragma once

#include "VoduruSvf.h"

#include <cstdint>
#include <vector>

namespace vorn::dsp::voduru
{

/** The synth's grain cloud: records the guitar (levelled), some of the synth and its own output
    into a ring of at least eight seconds and plays up to 64 windowed grains out of it, some
    transposed, some reversed, each panned at random. Material is usable per 256-sample block:
    onsets, the moments a melody starts and notes foreign to the adopted chord are kept out.
    Only prepare() allocates; the rest runs on the audio thread. */
class GrainCloud
{
public:
    struct Grain
    {
        bool active = false, fading = false;
        double pos = 0.0;
        float rate = 1.0f, invLen = 1.0f, gainL = 0.0f, gainR = 0.0f, fade = 1.0f;
        int elapsed = 0, length = 2;
    };

    static constexpr int kGrains = 64;
    static constexpr int kBlock = 256;

    // Settings (copied from the patch every control tick).
    float lengthMs = 120.0f, lengthRand = 0.5f, density = 20.0f, intervalRand = 0.5f, scatterMs = 150.0f;
    float scanRate = 1.0f, reverseProb = 0.3f;
    float weights[6] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }; // 0, +12, +24, -12, +7, +19 semitones
    float panSpread = 1.0f, detuneCents = 0.0f, noteLow = 40.0f, noteHigh = 100.0f, minMs = 15.0f, lowCutHz = 60.0f;
    bool spawnEnabled = true;

    // State.
    std::vector<std::uint8_t> blockClean;
    std::int64_t holdUntil = 0, freezePos = 0;
    bool frozen = false;
    double sampleRate = 48000.0;
    std::vector<float> buffer, window;
    std::int64_t writePos = 0, segmentStart = 0;
    int mask = 0;
    double readCentre = 0.0;
    float countdown = 0.0f;
    float fadeCoef = 0.0f;
    float norm = 1.0f;
    int pitchClasses = 0;
    int rootNote = -1;
    std::uint32_t rng = 0x3C6EF372u;
    Grain pool[kGrains];
    Svf lowCut, antiAlias[2];
    float lowCutDesigned = -1.0f;

    /** Sizes the ring for `rate`, designs the input filters and resets. Allocates. */
    void prepare (double rate);

    /** Empties the ring and the pool; settings stay. */
    void reset() noexcept;

    /** Tries to start one grain. */
    void spawn() noexcept;

    /** Whether a grain transposed by t semitones fits the note range and the adopted chord. */
    bool allowed (int t) const noexcept;

    /** Marks the blocks from `start` up to the write head usable (1) or not (0). */
    void markBlocks (std::int64_t start, std::uint8_t value) noexcept;

    /** Designs the input high-pass at hz. */
    void designLowCut (float hz) noexcept;

    /** Records one sample and renders the grains into gl, gr (before normalisation). */
    void step (float rec, float& gl, float& gr) noexcept;

private:
    float unit() noexcept;
    float signedUnit() noexcept;
    bool spanClean (double lo, double hi) const noexcept;
};

} // namespace vorn::dsp::voduru
