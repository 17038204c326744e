/*
 * Checks the two-band peak filter PeakBands on noise, silence and impulses. Tests that process
 * audio prepare the filter for a sample rate, snap it to starting values, then pass the targets
 * again with every block, because the filter glides towards what the latest call asks for.
 * Expected results come from PeakBands::design, from the glide formula or from a copy of the input
 * taken before filtering.
 */
#include "dsp/eq/PeakBands.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace peak_bands_test
{
using vorn::dsp::PeakBands;
using namespace vorntest;

namespace
{

// Filters both channels in place in blocks of 128, the last one shorter if need be: 300 samples
// run as 128, 128 and 44. Only the length of l is looked at, so r must be at least as long.
void runBlocks (PeakBands& pk, std::vector<float>& l, std::vector<float>& r, const float* f, const float* g, const float* q)
{
    for (size_t i = 0; i < l.size(); i += 128)
    {
        const int n = (int) std::min<size_t> (128, l.size() - i);
        float* ch[2] = { l.data() + i, r.data() + i };
        pk.process (ch, 2, n, f, g, q);
    }
}

// Compares without a tolerance: equal design inputs give equal results, so any difference points
// to a different input.
bool sameCoefficients (const PeakBands::Coefficients& a, const PeakBands::Coefficients& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

TEST (PeakBands, BandsWithinATenThousandthOfADecibelOfFlatAreNotRun)
{
    struct Case
    {
        float gain1, gain2;
        bool untouched;
    };
    // The limit itself already counts as a gain: 9e-5 dB leaves a band out, while 1e-4 dB on
    // either band, up or down, runs it.
    const Case cases[] = { { 0.0f, 0.0f, true }, { 9e-5f, -9e-5f, true }, { 1e-4f, 0.0f, false }, { 0.0f, -1e-4f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.gain1 << " dB, " << c.gain2 << " dB");
        PeakBands pk;
        pk.prepare (48000.0);
        const float f[2] = { 1600.0f, 3000.0f }, g[2] = { c.gain1, c.gain2 }, q[2] = { 2.0f, 2.0f };
        pk.snap (f, g, q);
        auto l = whiteNoise (4096, 1), r = whiteNoise (4096, 2);
        const auto l0 = l;
        runBlocks (pk, l, r, f, g, q);
        EXPECT_EQ (std::memcmp (l.data(), l0.data(), l.size() * sizeof (float)) == 0, c.untouched);
    }
}

TEST (PeakBands, FrequencyIsHeldBetween20HzAndFortyFivePercentOfTheRate)
{
    struct Case
    {
        double sr, asked, used;
    };
    // 45 % of 48000 is 21600 and of 32000 is 14400. The 8000 Hz row is inside the range, so it
    // adds only the check of the gain at the centre.
    const Case cases[] = { { 48000.0, 10.0, 20.0 }, { 48000.0, 19.99, 20.0 }, { 48000.0, 30000.0, 21600.0 },
                           { 32000.0, 15000.0, 14400.0 }, { 48000.0, 8000.0, 8000.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.asked << " Hz at " << c.sr);
        const auto asked = PeakBands::design (c.sr, c.asked, 6.0, 2.0);
        const auto used = PeakBands::design (c.sr, c.used, 6.0, 2.0);
        EXPECT_TRUE (sameCoefficients (asked, used));
        // The bilinear peak reaches its gain exactly at the (held) centre.
        EXPECT_NEAR (sectionDb (used.b0, used.b1, used.b2, used.a1, used.a2, c.sr, c.used), 6.0, 0.01);
    }
}

TEST (PeakBands, GlideTakesTwentyMillisecondStepsOfSixteenSamples)
{
    const double sr = 48000.0;
    PeakBands pk;
    pk.prepare (sr);
    float f[2] = { 1600.0f, 3000.0f }, g[2] = { 0.0f, 0.0f }, q[2] = { 2.0f, 2.0f };
    pk.snap (f, g, q);
    // Changed after the snap, so these are targets to glide to. Band 0 moves only in gain and band
    // 1 only in frequency, which keeps the two glides apart.
    g[0] = 12.0f;
    f[1] = 6000.0f;

    std::vector<float> l (16), r (16);
    runBlocks (pk, l, r, f, g, q);
    // One step is 16 samples of a 960-sample time constant, so keep is about 0.9835: the gain has
    // reached about 0.198 dB and the frequency about 3049.6 Hz.
    const double keep = std::exp (-16.0 / (0.02 * sr));
    EXPECT_NEAR (pk.currentGain (0), 12.0 * (1.0 - keep), 1e-4);
    EXPECT_NEAR (pk.currentFreq (1), 6000.0 - 3000.0 * keep, 1e-2);

    // A quarter of a second is 12.5 time constants, which leaves about 0.00005 dB of the 12 dB
    // still to go.
    std::vector<float> l2 ((size_t) (0.25 * sr)), r2 (l2.size());
    runBlocks (pk, l2, r2, f, g, q);
    EXPECT_NEAR (pk.currentGain (0), 12.0, 1e-3);
    // Band 1 is flat and therefore not run, yet its coefficients must still follow its frequency.
    EXPECT_TRUE (sameCoefficients (pk.coefficients (1), PeakBands::design (sr, pk.currentFreq (1), 0.0, 2.0)));
}

// Impulse through both settled bands against their designed float sections.
TEST (PeakBands, MeasuredResponseEqualsItsSections)
{
    const double sr = 48000.0;
    PeakBands pk;
    pk.prepare (sr);
    const float f[2] = { 400.0f, 5000.0f }, g[2] = { 9.0f, -7.5f }, q[2] = { 0.7f, 4.0f };
    pk.snap (f, g, q);

    std::vector<float> l (1 << 15, 0.0f), r (l.size(), 0.0f);
    l[0] = 1.0f;
    runBlocks (pk, l, r, f, g, q);
    const auto measured = spectrumDb (l, 15);
    const auto& a = pk.coefficients (0);
    const auto& b = pk.coefficients (1);
    for (size_t k = 1; k < measured.size(); ++k)
    {
        const double hz = (double) k * sr / (double) (1 << 15);
        if (hz < 20.0 || hz > 20000.0)
            continue;
        // The bands run in series, so their gains multiply and their decibels add.
        const double designed = sectionDb (a.b0, a.b1, a.b2, a.a1, a.a2, sr, hz) + sectionDb (b.b0, b.b1, b.b2, b.a1, b.a2, sr, hz);
        ASSERT_NEAR (measured[k], designed, 0.05) << hz << " Hz";
    }
    EXPECT_NEAR (impulseResponseDb (l, sr, 400.0), 9.0, 0.1);
}

TEST (PeakBands, OnlyTheFirstTwoChannelsAreProcessed)
{
    PeakBands pk;
    pk.prepare (48000.0);
    const float f[2] = { 1000.0f, 3000.0f }, g[2] = { 12.0f, 0.0f }, q[2] = { 1.0f, 1.0f };
    pk.snap (f, g, q);
    auto a = whiteNoise (256, 3), b = whiteNoise (256, 4), c = whiteNoise (256, 5);
    const auto c0 = c, b0 = b;
    float* ch[3] = { a.data(), b.data(), c.data() };
    pk.process (ch, 3, 256, f, g, q);
    EXPECT_EQ (c, c0);
    // Shows that the call did filter; a call that ignored three-channel input altogether would
    // also leave c unchanged.
    EXPECT_NE (b, b0);
}

} // namespace
} // namespace peak_bands_test
