#pragma once

// A cabinet-like test IR for the cabinet benchmarks: decaying white noise (50 ms time constant,
// a unit first tap), written as a 32-bit WAV to a temporary file that is removed afterwards.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace benchir
{

inline std::vector<float> decayingNoise (int n, unsigned seed, double rate)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = dist (rng) * std::exp (-(float) i / (0.05f * (float) rate));
    v[0] = 1.0f;
    return v;
}

/** An IR of `seconds` (300 ms unless asked) at `rate` in a private temporary file. */
struct IrFile
{
    IrFile (unsigned seed, double rate, double seconds = 0.3)
    {
        const auto ir = decayingNoise ((int) (seconds * rate), seed, rate);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.getFile().createOutputStream().release(), rate, 1, 32, {}, 0));
        const float* ch[] = { ir.data() };
        writer->writeFromFloatArrays (ch, 1, (int) ir.size());
    }
    juce::TemporaryFile file { ".wav" };
};

} // namespace benchir
