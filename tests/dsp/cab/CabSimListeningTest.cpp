/*
 * Plays white noise through one mic of a CabSim and checks the spectrum of the settled output
 * against the impulse response that was loaded. The measure helper loads a file, lets the cabinet
 * settle and returns matching stretches of input and output, which spectrumPower turns into power
 * per FFT bin. The first test predicts each band's level from the raw response and the gain
 * conditionIr returns, and the second compares the overall loudness of two files.
 */
#include "support/CabSimTestSupport.h"

#include <gtest/gtest.h>

namespace cab_sim_listening_test
{
using namespace cabtest;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr int kOrder = 17; // 2.7 s analysis window

std::vector<float> spectrumPower (const std::vector<float>& x)
{
    juce::dsp::FFT fft (kOrder);
    // The transform works in place and needs twice its 131072 points as workspace; shorter input
    // stays zero-padded and longer input is cut.
    std::vector<float> data ((size_t) 2 << kOrder, 0.0f);
    std::copy (x.begin(), x.begin() + std::min (x.size(), (size_t) 1 << kOrder), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    data.resize (((size_t) 1 << kOrder) / 2 + 1);
    for (auto& v : data)
        v *= v;
    return data;
}

/** White noise through mic 0 alone, mono, flat position, user IR on; the settled output. */
struct Measured
{
    std::vector<float> in, out;
};

Measured measure (const juce::File& irFile)
{
    CabSim cab;
    cab.prepare (kRate, kBlock);
    EXPECT_EQ (cab.loadIr (0, irFile), "");
    Settings s;
    settle (cab, kBlock, s, 0.3);
    const size_t n = ((size_t) 1 << kOrder) + 24000;
    Measured m;
    m.in = noise (n, 42);
    m.out = run (cab, m.in, s, kBlock);
    // Dropping the same 24000 samples from both leaves 131072 of each, exactly one transform, with
    // the start-up left out.
    m.in.erase (m.in.begin(), m.in.begin() + 24000);
    m.out.erase (m.out.begin(), m.out.begin() + 24000);
    return m;
}
} // namespace

// What the player hears through one mic is the IR's own response at its matched loudness.
TEST (CabSimListening, OneMicPlaysTheIrResponseTimesItsLoudnessGain)
{
    TempDir tmp;
    const auto ir = shortIr (480, 31);
    const auto file = tmp.wav ("cab.wav", ir, kRate);

    juce::AudioBuffer<float> conditioned (1, (int) ir.size());
    conditioned.copyFrom (0, 0, ir.data(), (int) ir.size());
    const float gain = CabSim::conditionIr (conditioned, kRate);

    const auto m = measure (file);
    const auto X = spectrumPower (m.in), Y = spectrumPower (m.out), H = spectrumPower (ir);
    const double bin = kRate / (1 << kOrder);

    // Third-octave bands, 150 Hz - 8 kHz.
    for (double lo = 150.0; lo * 1.26 <= 8000.0; lo *= 1.26)
    {
        double x = 0.0, y = 0.0, h = 0.0;
        int count = 0;
        for (int k = (int) std::ceil (lo / bin); k * bin < lo * 1.26; ++k, ++count)
        {
            x += X[(size_t) k];
            y += Y[(size_t) k];
            h += H[(size_t) k];
        }
        // The noise power divides out in y / x, while h sums the response's own power per bin, so
        // only h needs averaging over count.
        const double heard = 10.0 * std::log10 (y / x);
        const double expected = 10.0 * std::log10 (h / count) + 20.0 * std::log10 (gain);
        EXPECT_NEAR (heard, expected, 0.5) << lo << " Hz";
    }
}

// Two different IRs recorded 12 dB apart come out equally loud.
TEST (CabSimListening, DifferentIrsComeOutEquallyLoud)
{
    TempDir tmp;
    const auto a = measure (tmp.wav ("a.wav", shortIr (480, 32), kRate));
    const auto b = measure (tmp.wav ("b.wav", shortIr (1500, 33, 0.25f), kRate));

    auto pinkLoudness = [] (const std::vector<float>& y)
    {
        const auto Y = spectrumPower (y);
        const double bin = kRate / (1 << kOrder);
        double p = 0.0;
        // Dividing by frequency gives each octave of a flat spectrum equal weight, as pink noise
        // would.
        for (int k = (int) std::ceil (80.0 / bin); k * bin <= 5000.0; ++k)
            p += Y[(size_t) k] / (k * bin);
        return 10.0 * std::log10 (p);
    };
    EXPECT_NEAR (pinkLoudness (a.out), pinkLoudness (b.out), 0.5);
}
} // namespace cab_sim_listening_test
