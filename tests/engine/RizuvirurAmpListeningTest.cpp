// Listening-style checks of the gain-ladder amp: what a player would hear while turning the knob.

#include "dsp/core/RadixTwoFft.h"
#include "engine/RizuvirurLoader.h"
#include "support/RizuvirurTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace rizuvirur_amp_listening_test
{
using vorn::RizuvirurAmp;
using vorn::test::LadderFixture;

namespace
{
/** Mean power per frequency band (Hz edges), from Hann-windowed 4096-point spectra with half overlap. */
std::vector<double> bandPowers (const std::vector<float>& x, const std::vector<double>& edges, double rate)
{
    constexpr int order = 12, size = 1 << order;
    vorn::dsp::RadixTwoFft fft;
    fft.prepare (order);
    std::vector<std::complex<float>> in ((size_t) size), out ((size_t) size);
    std::vector<double> power (edges.size() - 1, 0.0);
    for (size_t start = 0; start + size <= x.size(); start += size / 2)
    {
        for (int i = 0; i < size; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size);
            in[(size_t) i] = { (float) (w * x[start + (size_t) i]), 0.0f };
        }
        fft.perform (in.data(), out.data());
        for (int k = 1; k < size / 2; ++k)
        {
            const double f = k * rate / size;
            for (size_t b = 0; b + 1 < edges.size(); ++b)
                if (f >= edges[b] && f < edges[b + 1])
                    power[b] += std::norm (out[(size_t) k]);
        }
    }
    return power;
}

double rmsDb (const float* x, int n)
{
    double e = 0.0;
    for (int i = 0; i < n; ++i)
        e += (double) x[i] * x[i];
    return 10.0 * std::log10 (e / n + 1e-30);
}
} // namespace

TEST (RizuvirurAmpListening, CrossfadeKeepsTheCapturesMeanPowerPerBand)
{
    struct Case
    {
        const char* what;
        float louder;      // gain of the g050 capture (g025 plays at 1)
        int delay;         // samples by which g050 lags
        double fromHz;     // bands checked from here up
        double power;      // output power over the input's at t = 0.5: the captures' mean power, when in reach
    };
    const Case cases[] = {
        // In phase, 12 dB apart: a plain crossfade would sit 1.3 dB under the mean power.
        { "in phase, levels 1 and 4", 4.0f, 0, 20.0, 0.5 * (1.0 + 16.0) },
        // A 20-sample lag comb-filters a plain crossfade (notches from 1.2 kHz up, about 3 dB lost per
        // band). Below 300 Hz the captures barely differ, but the middle band's correction reaches down
        // there (its split is complementary, not steep), so the bass is left out of this check.
        { "one 20 samples late", 1.0f, 20, 300.0, 1.0 },
        // Opposite polarity at half the level: the plain crossfade keeps 0.5 - 0.25 of the input
        // (-12 dB), ten times under the captures' mean power (0.625). The correction stops at
        // +6 dB, so the output sits at 4 x 0.0625 and no band is pushed further.
        { "opposite polarity, levels 1 and -0.5: lift held to +6 dB", -0.5f, 0, 20.0, 4.0 * 0.25 * 0.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LadderFixture f (128);
        f.install (0, 2, std::make_unique<vorn::test::FakeModel> (f.log, 1.0f));
        f.install (0, 3, std::make_unique<vorn::test::DelayModel> (f.log, c.louder, c.delay));
        f.adoptAndSettle();
        f.amp.legacyTrims = true;

        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
        const int blocks = 48000 * 2 / 128;
        std::vector<float> input, output;
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<float> x (128);
            for (auto& v : x)
                v = noise (rng);
            auto y = x;
            // The knob keeps moving by a hair around 3.75 (t = 0.5), so the blend never settles.
            f.amp.process (y.data(), 128, LadderFixture::knob (b % 2 == 0 ? 3.75f : 3.7502f), 0, false);
            if (b >= blocks / 4)
            {
                input.insert (input.end(), x.begin(), x.end());
                output.insert (output.end(), y.begin(), y.end());
            }
        }
        ASSERT_NEAR (f.amp.weights[1], 0.5f, 0.001f);
        ASSERT_NEAR (f.amp.weights[2], 0.5f, 0.001f);

        // The blend's own bands: below 300 Hz, 300-1200 Hz, 1200-4000 Hz and above.
        const std::vector<double> edges { 20, 300, 1200, 4000, 20000 };
        const auto in = bandPowers (input, edges, 48000.0);
        const auto out = bandPowers (output, edges, 48000.0);
        for (size_t b = 0; b < in.size(); ++b)
            EXPECT_TRUE (edges[b] < c.fromHz || std::abs (10.0 * std::log10 (out[b] / in[b] / c.power)) <= 0.75)
                << edges[b] << " to " << edges[b + 1] << " Hz: " << 10.0 * std::log10 (out[b] / in[b] / c.power) << " dB";
    }
}

TEST (RizuvirurAmpListening, KnobSweepOverTheEmbeddedCapturesHasNoLevelJumps)
{
    RizuvirurAmp amp;
    for (auto& bank : amp.slots)
        for (auto& slot : bank)
        {
            // Only the level matters here: no saturation probes, no oversampling twins.
            slot.hissLimit = false;
            slot.maxTwins = 0;
        }
    amp.prepare (48000.0, 128);

    auto copies = juce::File::createTempFile ("rizuvirur-copies");
    ASSERT_TRUE (copies.createDirectory());
    std::atomic<bool> stop { false };
    const auto loaded = vorn::loadRizuvirurModels (amp, { copies, {} }, stop);
    copies.deleteRecursively();
    ASSERT_EQ (amp.loadedCount.load(), 25) << loaded.message;
    amp.applyPending (true);

    // A sustained DI note (100 Hz with a few harmonics, peaks near -12 dBFS) while the knob sweeps
    // from 0 to 10 in 2 s; the level measured over 20 ms windows never jumps by more than 1 dB.
    for (int bank = 0; bank < RizuvirurAmp::kBanks; ++bank)
    {
        SCOPED_TRACE (vorn::rizuvirurBankName (bank));
        const int n = 128, window = 960;
        const int settle = 48000 / 2 / n, sweep = 48000 * 2 / n;
        std::vector<float> out;
        long t = 0;
        for (int b = 0; b < settle + sweep; ++b)
        {
            std::vector<float> x ((size_t) n);
            for (auto& v : x)
            {
                const double ph = 2.0 * juce::MathConstants<double>::pi * 100.0 * (double) (t++) / 48000.0;
                v = (float) (0.15 * std::sin (ph) + 0.06 * std::sin (2 * ph + 0.3) + 0.03 * std::sin (3 * ph + 1.1));
            }
            const float gain = b < settle ? 0.0f : 10.0f * (float) (b - settle + 1) / (float) sweep;
            amp.process (x.data(), n, LadderFixture::knob (gain), bank, false);
            if (b >= settle)
                out.insert (out.end(), x.begin(), x.end());
        }
        // Below knob 1 one capture plays while the input comes up 12 dB (0.2 s of this sweep): the
        // level rises steadily by the law, near 1 dB a window. From knob 1 up the ladder crossfades
        // captures, and there no window may jump by more than 1 dB.
        const int lawWindows = 48000 / 5 / window;
        double previous = rmsDb (out.data(), window), largest = 0.0, largestOnLaw = 0.0;
        for (size_t at = window; at + window <= out.size(); at += window)
        {
            const double level = rmsDb (out.data() + at, window);
            if ((int) (at / window) <= lawWindows)
            {
                EXPECT_GT (level, previous) << "the level only rises while the input comes up";
                largestOnLaw = std::max (largestOnLaw, level - previous);
            }
            else
            {
                largest = std::max (largest, std::abs (level - previous));
            }
            previous = level;
        }
        EXPECT_LE (largest, 1.0);
        EXPECT_LE (largestOnLaw, 1.3);
        RecordProperty (("largestStepDb" + std::to_string (bank)).c_str(), std::to_string (largest));
        RecordProperty (("largestLawStepDb" + std::to_string (bank)).c_str(), std::to_string (largestOnLaw));
    }
}
} // namespace rizuvirur_amp_listening_test
