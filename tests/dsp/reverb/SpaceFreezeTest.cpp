/*
 * Feeds a steady synthetic pad through the freeze one sample at a time and checks its timing: when
 * the snapshot latches, how fast the level rises, how evenly it holds and how long it releases.
 * Each test plays unfrozen sound first, so there is something to capture, and then raises the
 * flag. The pad keeps its phase between calls, so several short runs equal one long run.
 */
#include "dsp/reverb/SpaceFreeze.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace space_freeze_test
{
using vorn::dsp::SpaceFreeze;

namespace
{
constexpr double kRate = 48000.0;

/** A steady stereo pad: a few partials, slightly different per side. */
struct Pad
{
    long n = 0;
    void next (float& l, float& r)
    {
        const double t = (double) n++ / kRate;
        l = (float) (0.1 * std::sin (2 * M_PI * 220 * t) + 0.05 * std::sin (2 * M_PI * 330.5 * t) + 0.03 * std::sin (2 * M_PI * 881 * t));
        r = (float) (0.1 * std::sin (2 * M_PI * 221 * t + 1) + 0.05 * std::sin (2 * M_PI * 440 * t));
    }
};

/** Runs n samples; returns the voice the freeze added to the left channel. */
std::vector<float> run (SpaceFreeze& f, Pad& pad, long n, bool on, float decay = 2.4f)
{
    std::vector<float> voice ((size_t) n);
    for (long i = 0; i < n; ++i)
    {
        float l, r;
        pad.next (l, r);
        const float inL = l;
        f.processSample (l, r, on, decay);
        voice[(size_t) i] = l - inL;
    }
    return voice;
}
} // namespace

TEST (SpaceFreeze, SnapshotComesAtTheFifthHopAfterTheFlag)
{
    for (long offset : { 0L, 1L, 500L, 1022L, 1023L })
    {
        SpaceFreeze f;
        f.prepare (kRate);
        Pad pad;
        run (f, pad, 8192 + offset, false);
        // Samples counted after the one that first carried the flag.
        long latchedAfter = -1;
        // Index 0 is the sample that first carries the flag. With hops 1024 samples apart, the
        // fifth falls 4 x 1024 + 1 = 4097 to 5 x 1024 = 5120 samples later, depending on the
        // offset. A latch that never comes leaves -1, which fails the lower bound.
        for (long i = 0; i <= 6000 && latchedAfter < 0; ++i)
        {
            run (f, pad, 1, true);
            if (f.isLatched())
                latchedAfter = i;
        }
        EXPECT_GE (latchedAfter, 4097) << offset;
        EXPECT_LE (latchedAfter, 5120) << offset;
    }
}

TEST (SpaceFreeze, PadRisesIn150MsAndHoldsForTwentySeconds)
{
    SpaceFreeze f;
    f.prepare (kRate);
    Pad pad;
    run (f, pad, 20000, false);
    while (! f.isLatched())
        run (f, pad, 1, true);
    // 0.15 x 48000 = 7200 samples: after 7198 the level must still be short of full, and two more
    // must bring it to exactly 1.
    run (f, pad, (long) (0.15 * kRate) - 2, true);
    EXPECT_LT (f.currentLevel(), 1.0f);
    run (f, pad, 2, true);
    EXPECT_EQ (f.currentLevel(), 1.0f);

    const auto voice = run (f, pad, (long) (20.0 * kRate), true);
    const size_t window = (size_t) (0.5 * kRate);
    std::vector<double> rmsDb;
    for (size_t w = 0; w + window <= voice.size(); w += window)
    {
        double e = 0;
        for (size_t i = w; i < w + window; ++i)
            e += (double) voice[i] * voice[i];
        rmsDb.push_back (10.0 * std::log10 (e / (double) window + 1e-30));
    }
    EXPECT_GT (rmsDb.front(), -40.0);  // the pad really sounds
    for (size_t k = 0; k < rmsDb.size(); ++k)
        EXPECT_NEAR (rmsDb[k], rmsDb.front(), 2.0) << "window " << k;
}

TEST (SpaceFreeze, ReleaseFallsSixtyDecibelsPerClampedDecay)
{
    // The fall takes 100 / 60 of the clamped decay: 3 s gives 5 s, 0.5 s is raised to 1.5 and
    // gives 2.5 s, and 12 s is cut to 8 and gives 13.333 s.
    struct Case { float decay; double seconds; };
    // 100 dB from full level to silence; decay clamped to 1.5 .. 8 s.
    for (const auto& c : { Case { 3.0f, 5.0 }, Case { 0.5f, 2.5 }, Case { 12.0f, 13.333 } })
    {
        SpaceFreeze f;
        f.prepare (kRate);
        Pad pad;
        run (f, pad, 20000, false);
        while (f.currentLevel() < 1.0f)
            run (f, pad, 1, true);
        long n = 0;
        while (f.isPlaying() && n < (long) (20 * kRate))
        {
            run (f, pad, 1, false, c.decay);
            ++n;
        }
        EXPECT_NEAR ((double) n / kRate, c.seconds, 0.01) << c.decay;
    }
}

TEST (SpaceFreeze, FlagOnAndOffWithinFiveHopsStartsNothing)
{
    SpaceFreeze f;
    f.prepare (kRate);
    Pad pad;
    run (f, pad, 10000, false);
    // 4000 flagged samples end before the earliest snapshot at 4097, so the pending capture must
    // be dropped and the input pass through unchanged.
    run (f, pad, 4000, true);
    const auto voice = run (f, pad, 20000, false);
    EXPECT_FALSE (f.isPlaying());
    for (float v : voice)
        ASSERT_EQ (v, 0.0f);
}
} // namespace space_freeze_test
