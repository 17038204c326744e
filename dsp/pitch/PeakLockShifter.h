#pragma once

#include <complex>
#include <functional>
#include <vector>

namespace vorn::dsp
{

/** Our own pitch shifter: a phase vocoder that moves each
    spectral peak, with the bins around it phase-locked to it, to its transposed frequency.
    Frames are the smallest power of two holding the configured block; the hop is the
    configured interval rounded so the frame is 4, 8, 16 ... hops long, which keeps the squared
    Hann windows summing flat. The output follows the input by one frame.

    Threads: `configure` allocates and runs while no audio runs; `setTransposeFactor`, `reset`
    and `process` run on the audio thread without allocating, locking or waiting. */
class PeakLockShifter
{
public:
    /** Maps an input frequency (Hz) to the frequency it should leave at. */
    using FrequencyMap = std::function<float (float)>;

    /** Sizes everything for `channels` channels, a block (frame) of at least `blockSamples` and a
        hop near `intervalSamples`; clears the state and the frequency map. */
    void configure (int channels, int blockSamples, int intervalSamples, double sampleRate = 48000.0);

    /** Transposes by `factor` (2 = an octave up). `tonalityRatio` (0..1 of the rate) is kept for
        callers that shape tonal content; frequencies are moved by the factor alone. */
    void setTransposeFactor (float factor, float tonalityRatio = 1.0f) noexcept;

    /** A map that replaces the factor while set; an empty map returns to the factor. */
    FrequencyMap frequencyMap;

    /** Silences the rings and phase memories. */
    void reset() noexcept;

    /** Runs inputCount samples of each channel in and writes outputCount samples of each out;
        beyond the shorter count the output is silence. */
    void process (const float* const* inputs, int inputCount, float* const* outputs, int outputCount) noexcept;

    int frameSize() const noexcept { return size; }
    int hopSize() const noexcept { return hop; }
    float transposeFactor() const noexcept { return factor; }
    float tonality() const noexcept { return tonalityLimit; }

private:
    struct Channel
    {
        std::vector<float> in, out, lastPhase, synthPhase;
    };

    void frame (Channel& c) noexcept;
    void transform (std::complex<float>* data, bool inverse) const noexcept;

    double rate = 48000.0;
    int size = 0, hop = 0, bins = 0, writeIndex = 0, hopCount = 0;
    float factor = 1.0f, tonalityLimit = 1.0f;
    std::vector<Channel> channelState;
    std::vector<float> window, magnitude, phase, trueFreq, newPhase;
    std::vector<std::complex<float>> work, spectrum, twiddle;
    std::vector<int> reversed, peaks;
};

} // namespace vorn::dsp
