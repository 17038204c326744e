#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace vorn::dsp
{

/** The reverb's spectral freeze: while the freeze flag is on it snapshots the spectrum of the
    recent wet signal (4096-point analysis every 1024 samples) and resynthesises it endlessly as a
    slowly animated stereo pad that fades in over 150 ms and dies with the decay time on release.
    `prepare` allocates; `processSample` runs on the audio thread and allocates nothing. */
class SpaceFreeze
{
public:
    static constexpr int kSize = 4096;
    static constexpr int kBins = kSize / 2 + 1;
    static constexpr int kHop = 1024;
    static constexpr int kHistory = 12;
    static constexpr int kMaxPeaks = 1024;  // local maxima in bins 1..2047 are never adjacent

    struct Chan
    {
        std::vector<float> input, lastPhase, measuredAdvance, magnitude, advance, phase, drift,
            lfoPhase, lfoRate, output, phaseOffset;
        std::vector<int> peakOf;
        std::vector<std::vector<float>> history;
        std::vector<int> peaks;  // sized kMaxPeaks at alloc; peakCount entries in use
        int peakCount = 0;
        int historyPos = 0;
        int readPos = 0, writePos = 0;
        uint32_t rng = 0;
        float sampleRate = 48000.0f;

        /** Sizes and zeroes every array (allocates). */
        void alloc();
        /** Freezes this channel's spectrum from its history and phase analysis. */
        void snapshot() noexcept;
        /** One draw of the channel's generator in [0, 1). */
        float draw() noexcept;
    };

    /** Sizes, fills the tables and silences (allocates). */
    void prepare (double sampleRate);

    /** Captures the wet pair and adds the freeze voice to it; freezeOn is the block's freeze
        flag, decaySeconds the smoothed decay time. Audio thread. */
    void processSample (float& wetL, float& wetR, bool freezeOn, float decaySeconds) noexcept;

    /** One synthesis hop for both channels. */
    void synthHop() noexcept;

    bool isPlaying() const noexcept { return playing; }
    bool isLatched() const noexcept { return latched; }
    float currentLevel() const noexcept { return level; }

private:
    void analyse() noexcept;
    /** Puts `work` in bit-reversed order, where the transform's passes start. */
    void bitReverseWork() noexcept;
    /** In-place radix-2 transform of `work`, which must already be in bit-reversed order. */
    void fft (bool inverse) noexcept;

    float sampleRate = 48000.0f;
    std::vector<float> window;
    std::vector<float> passTwiddles;  // re, im pairs, one row per pass after the first
    std::vector<std::complex<float>> twiddles, work;
    std::vector<int> bitReverse;
    Chan chan[2];
    int inputPos = 0, hopCount = 0, synthCount = 0, countdown = -1;
    bool playing = false, latched = false;
    float level = 0.0f, target = 0.0f;
};

} // namespace vorn::dsp
