/*
 * Tests the Mira modulation unit at 48 kHz: its rate and division tables, then its audio through
 * process(). The audio tests prepare their own instance and pass buffers through run(), which
 * overwrites them, so a test that compares against its input keeps a copy. Modulation speed is
 * recovered from the output alone, by modulationHz(). The phase, filters and mode blend belong to
 * the instance and carry over between blocks, so most measurements skip the start of the output.
 */
#include "dsp/modulation/Mira.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace mira_test
{
using namespace vorn::dsp;

namespace
{
constexpr double kSr = 48000.0;

std::vector<float> sine (double hz, size_t n, float amp = 0.5f)
{
    return vorntest::sineWave (hz, kSr, n, amp);
}

// Both vectors need the same length even when nch is 1, because the right pointer is formed for
// each block either way. The last block is cut to what remains: 4800 samples in blocks of 128 end
// with one of 64.
void run (Mira& mira, std::vector<float>& l, std::vector<float>& r, int nch, int mode, float rate, float depth,
          float shape, bool stereo = false, int block = 128)
{
    for (size_t at = 0; at < l.size(); at += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, l.size() - at);
        float* ch[2] = { l.data() + at, r.data() + at };
        mira.process (ch, nch, n, mode, rate, depth, shape, stereo, -1.0);
    }
}

// Modulation rate of a tremolo'd 1 kHz tone: the RMS of each carrier cycle (48 samples) as the
// envelope, its upward crossings of its mean counted over the settled part.
double modulationHz (const std::vector<float>& x, size_t from)
{
    std::vector<double> env;
    for (size_t at = from; at + 48 <= x.size(); at += 48)
        env.push_back (vorntest::rms (x, at, at + 48));
    double mean = 0.0;
    for (double e : env)
        mean += e;
    mean /= (double) env.size();
    // Counting from the first to the last crossing leaves out the partial periods at both ends. At
    // 2 Hz the 1 ms windows put crossings 500 apart, so 20 crossings span 19 x 500 windows, or 9.5
    // s, and 19 / 9.5 gives 2 Hz. With fewer than two crossings the result is not finite and the
    // caller's comparison fails.
    int first = -1, last = -1, crossings = 0;
    for (size_t k = 1; k < env.size(); ++k)
        if (env[k - 1] < mean && env[k] >= mean)
        {
            if (first < 0)
                first = (int) k;
            last = (int) k;
            ++crossings;
        }
    return (crossings - 1) / ((last - first) * 48.0 / kSr);
}
} // namespace

TEST (Mira, SyncDivisionsAndRateLaw)
{
    const char* names[9] = { "1/1", "1/2", "1/4.", "1/4", "1/4T", "1/8.", "1/8", "1/8T", "1/16" };
    const double beats[9] = { 4, 2, 1.5, 1, 2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.25 };
    for (int k = 0; k < 9; ++k)
    {
        EXPECT_EQ (std::string (Mira::divName (k)), names[k]);
        EXPECT_DOUBLE_EQ (Mira::divBeats (k), beats[k]);
    }
    // Division 4 is 1/4T, two thirds of a beat. At 120 BPM a beat lasts 0.5 s, so one cycle takes
    // a third of a second: 3 Hz.
    EXPECT_NEAR (Mira::rateHz (0.0f, true, 4, 120.0), 3.0f, 1.0e-5f);
    EXPECT_NEAR (Mira::rateHz (0.0f, false, 0, 120.0), 0.5f, 1.0e-6f);
    EXPECT_NEAR (Mira::rateHz (1.0f, false, 0, 120.0), 12.0f, 1.0e-4f);
    // A control below 0 is held at the bottom of the range, the same 0.5 Hz as control 0.
    EXPECT_NEAR (Mira::rateHz (-1.0f, false, 0, 120.0), 0.5f, 1.0e-6f);
}

TEST (Mira, DepthZeroIsUnityExceptTheOpticalScale)
{
    struct Case { int mode; float gain; };
    for (const Case& c : { Case { Mira::optical, 0.87f }, Case { Mira::bias, 1.0f }, Case { Mira::harmonic, 1.0f } })
    {
        Mira mira;
        mira.prepare (kSr);
        auto l = sine (1000.0, 48000), r = l;
        const auto in = l;
        run (mira, l, r, 2, c.mode, 5.0f, 0.0f, 0.7f);
        EXPECT_NEAR (vorntest::rms (l, 24000) / vorntest::rms (in, 24000), c.gain, 0.002) << c.mode;
        EXPECT_NEAR (vorntest::rms (r, 24000) / vorntest::rms (in, 24000), c.gain, 0.002) << c.mode;
    }
}

TEST (Mira, ModulatesAtTheRateLaw)
{
    for (int mode = 0; mode < 3; ++mode)
        for (float hz : { 2.0f, 7.0f })
        {
            Mira mira;
            mira.prepare (kSr);
            auto l = sine (1000.0, 10 * 48000), r = l;
            run (mira, l, r, 1, mode, hz, 0.8f, 0.3f);
            EXPECT_NEAR (modulationHz (l, 4800), hz, 0.01 * hz) << "mode " << mode;
        }
}

TEST (Mira, HarmonicStereoSwapsTheBandsOnTheRight)
{
    // DC lives in the low band and a Nyquist tone in the high band, so with the swap the left's
    // low-band gain shows on the right's high band at every instant.
    Mira mira;
    mira.prepare (kSr);
    std::vector<float> l (48000, 0.5f), r (48000);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = (i & 1) ? -0.5f : 0.5f;
    run (mira, l, r, 2, Mira::harmonic, 3.0f, 1.0f, 0.0f, true);
    // The odd step of 97 lands on even and odd samples in turn, so both signs of the Nyquist tone
    // are checked. The first half second is left out as settling time.
    for (size_t i = 24000; i < l.size(); i += 97)
        ASSERT_NEAR (std::abs (r[i]), std::abs (l[i]), 0.01f) << i;
}

TEST (Mira, FirstCallAdoptsTheModeAndLaterChangesBlendOver1200Samples)
{
    Mira mira;
    mira.prepare (kSr);
    std::vector<float> l (100, 0.1f), r = l;
    run (mira, l, r, 1, Mira::bias, 4.0f, 0.5f, 0.5f);
    EXPECT_EQ (mira.modeFade(), 1.0f);

    int samples = 0;
    // The break skips the loop's increment, so samples is one block short when the blend ends.
    // Finishing in the twelfth block leaves 1100, hence the 100 added below; a blend that never
    // ends leaves 5000 and fails.
    for (; samples < 5000; samples += 100)
    {
        std::vector<float> b (100, 0.1f), c = b;
        run (mira, b, c, 1, Mira::harmonic, 4.0f, 0.5f, 0.5f);
        if (mira.modeFade() >= 1.0f)
            break;
    }
    EXPECT_NEAR (samples + 100, 1200, 1);
}

TEST (Mira, SilenceAndLoudNoiseAtExtremes)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        Mira mira;
        mira.prepare (kSr);
        std::vector<float> ql (9600, 0.0f), qr = ql;
        run (mira, ql, qr, 2, mode, 12.0f, 1.0f, 1.0f, true);
        EXPECT_EQ (vorntest::rms (ql) + vorntest::rms (qr), 0.0);

        auto l = vorntest::whiteNoise (48000, 1, 4.0f), r = vorntest::whiteNoise (48000, 2, 4.0f);
        run (mira, l, r, 2, mode, 12.0f, 1.0f, 1.0f, true);
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]));
            ASSERT_LT (std::abs (l[i]) + std::abs (r[i]), 60.0f) << mode;
        }
    }
}

TEST (Mira, AllocatesNothing)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    Mira mira;
    mira.prepare (kSr);
    auto l = vorntest::whiteNoise (4800, 1), r = l;
    testalloc::Scope scope;
    for (int mode = 0; mode < 3; ++mode)
        run (mira, l, r, 2, mode, 5.0f, 0.7f, 0.4f, true);
    // Preparing again at the same rate falls inside the counted scope too, so it must reuse the
    // memory it already has.
    mira.prepare (kSr);
    run (mira, l, r, 2, 1, 5.0f, 0.7f, 0.4f, true);
    EXPECT_EQ (scope.allocations(), 0);
#endif
}
} // namespace mira_test
