#include "dsp/modulation/Eclipse.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"
#include "support/StoredRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <vector>

namespace eclipse_test
{
using namespace vorn::dsp;

namespace
{
constexpr double kSr = 48000.0;

// Runs the phaser over silence-sized blocks and records the published LFO position per block.
std::vector<float> positions (Eclipse& e, float speed, double seconds, int block = 48)
{
    std::vector<float> x ((size_t) block, 0.0f), out;
    for (int b = 0; b < (int) (seconds * kSr / block); ++b)
    {
        e.process (x.data(), block, speed, false);
        out.push_back (e.position());
    }
    return out;
}
} // namespace

TEST (Eclipse, LfoRunsAtTheSpeedLawWithAnAsymmetricRamp)
{
    struct Case { float speed; double hz; };
    for (const Case& c : { Case { 0.0f, 0.1 }, Case { 1.0f, 10.0 }, Case { 0.35f, 0.1 * std::pow (100.0, 0.35) } })
    {
        Eclipse e;
        e.prepare (kSr);
        const auto pos = positions (e, c.speed, 30.0);
        // Falls through 0.5 once a cycle (on the short 35 % ramp).
        int first = -1, last = -1, count = 0;
        for (size_t k = 1; k < pos.size(); ++k)
            if (pos[k - 1] >= 0.5f && pos[k] < 0.5f)
            {
                if (first < 0)
                    first = (int) k;
                last = (int) k;
                ++count;
            }
        const double measured = (count - 1) / ((last - first) * 48.0 / kSr);
        EXPECT_NEAR (measured, c.hz, 0.01 * c.hz) << c.speed;
    }

    // 0.1 Hz: a 10 s cycle rising for 6.5 s and falling for 3.5 s, from the bottom at start.
    Eclipse e;
    e.prepare (kSr);
    const auto pos = positions (e, 0.0f, 9.5);
    const auto at = [&] (double s) { return pos[(size_t) (s * 1000.0) - 1]; };
    EXPECT_NEAR (pos.front(), 0.0f, 0.001f);
    EXPECT_NEAR (at (3.25), 0.5f, 0.002f);
    EXPECT_NEAR (at (6.5), 1.0f, 0.002f);
    EXPECT_NEAR (at (8.25), 0.5f, 0.002f);
}

TEST (Eclipse, NonFiniteInputPlaysZeroAndClearsTheUnit)
{
    Eclipse e;
    e.prepare (kSr);
    auto x = vorntest::whiteNoise (4800, 2);
    e.process (x.data(), 4800, 0.8f, true);
    ASSERT_GT (e.lfoPhase(), 0.05);

    std::vector<float> y (64, 0.1f);
    y[10] = std::numeric_limits<float>::quiet_NaN();
    e.process (y.data(), 64, 0.8f, true);
    EXPECT_EQ (y[10], 0.0f);
    for (float v : y)
        EXPECT_TRUE (std::isfinite (v));
    EXPECT_LT (e.lfoPhase(), 0.001) << "the LFO restarts at the bottom";
}

TEST (Eclipse, SilenceStaysSilentAndLoudNoiseStaysBounded)
{
    for (bool block : { false, true })
        for (float scoop : { 0.0f, 1.0f })
        {
            Eclipse e;
            e.prepare (kSr);
            e.setScoop (scoop);
            std::vector<float> quiet (9600, 0.0f);
            e.process (quiet.data(), 9600, 1.0f, block);
            EXPECT_EQ (vorntest::rms (quiet), 0.0);

            // +-10 is limited to about +-3.5 before the stages; the all-pass chain and the
            // coupling filter (with BLOCK's regeneration) peak at about 25, but nothing runs away.
            auto loud = vorntest::whiteNoise (48000, 5, 10.0f);
            for (size_t at = 0; at < loud.size(); at += 128)
                e.process (loud.data() + at, 128, 1.0f, block);
            for (float v : loud)
            {
                ASSERT_TRUE (std::isfinite (v));
                ASSERT_LT (std::abs (v), 40.0f) << "block " << block << " scoop " << scoop;
            }
        }
}

TEST (Eclipse, StereoLoopPhaseFollowsAQuarterCycleASecond)
{
    Eclipse lead, follow;
    lead.prepare (kSr);
    follow.prepare (kSr);
    follow.followPhase (0.0, 0.0, 128);
    EXPECT_EQ (follow.lfoPhase(), 0.0);

    // Asked a quarter cycle ahead: it moves 0.25 n / sr per block until it gets there.
    follow.followPhase (0.0, 0.25, 4800);
    EXPECT_NEAR (follow.lfoPhase(), 0.025, 1.0e-12);
    for (int k = 0; k < 20; ++k)
        follow.followPhase (0.0, 0.25, 4800);
    EXPECT_NEAR (follow.lfoPhase(), 0.25, 1.0e-12);
}

// A plucked chord and its quiet tail through three settings (slow with SCOOP off, fast with the
// regeneration block and SCOOP all in, half SCOOP at the slowest speed), in host blocks of 128,
// against the same renders stored from the unit with every stage's tangent and the rate's
// power taken by the library: the unit may differ from them by float rounding only.
TEST (Eclipse, RenderStaysWithinFloatRoundingOfTheStoredOne)
{
    struct Case
    {
        float speed;
        bool block;
        float scoop;
    };
    const Case cases[] = { { 0.3f, false, 0.0f }, { 0.8f, true, 1.0f }, { 0.0f, false, 0.5f } };
    constexpr size_t kLength = 24000;
    std::vector<float> out;
    for (const Case& c : cases)
    {
        std::vector<float> x (kLength);
        for (size_t i = 0; i < kLength; ++i)
            x[i] = storedrender::chord (i, kSr);
        Eclipse e;
        e.prepare (kSr);
        e.setScoop (c.scoop);
        for (size_t at = 0; at < kLength; at += 128)
            e.process (x.data() + at, (int) std::min<size_t> (128, kLength - at), c.speed, c.block);
        out.insert (out.end(), x.begin(), x.end());
    }
    storedrender::expectWithinRounding (out, storedrender::read (VORN_TESTDATA_DIR "/eclipse/render.f32", out.size()), kLength);
}

TEST (Eclipse, AllocatesNothing)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    Eclipse e;
    e.prepare (kSr);
    e.setScoop (1.0f);
    auto x = vorntest::whiteNoise (4800, 7);
    testalloc::Scope scope;
    e.process (x.data(), 4800, 0.5f, true);
    e.prepare (kSr);
    EXPECT_EQ (scope.allocations(), 0);
#endif
}
} // namespace eclipse_test
