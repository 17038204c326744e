/*
 * Tests the Cepheid unit, a pulsing-lamp modulation effect with chorus and vibrato settings. The
 * helper run passes a buffer through in blocks and overwrites it, with the knob values handed over
 * on each call, while DEEP is set on the unit itself. The tests measure the lamp rate from the
 * published light, bound the output, feed in an infinity, count allocations and compare a render
 * with stored data.
 */
#include "dsp/modulation/Cepheid.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"
#include "support/StoredRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <vector>

namespace cepheid_test
{
using namespace vorn::dsp;

namespace
{
constexpr double kSr = 48000.0;

// The defaults are a slow chorus setting with the expression pedal off; expr matters once exprOn
// is set.
struct Knobs
{
    float speed = 0.35f, intensity = 0.928f, volume = 0.75f;
    bool vibrato = false, exprOn = false;
    float expr = 0.0f;
};

void run (Cepheid& c, std::vector<float>& x, const Knobs& k, int block = 128)
{
    for (size_t at = 0; at < x.size(); at += (size_t) block)
        c.process (x.data() + at, (int) std::min<size_t> ((size_t) block, x.size() - at), k.speed, k.intensity,
                   k.volume, k.vibrato, k.exprOn, k.expr);
}

// The lamp's pulse rate from the published light, read every 48 samples.
double lampHz (Cepheid& c, const Knobs& k, double seconds)
{
    // One reading per 48 samples gives 1000 readings a second, ample for rates below 10 Hz.
    std::vector<float> block (48, 0.0f), light;
    for (int b = 0; b < (int) (seconds * kSr / 48); ++b)
    {
        // The unit writes its output into the block, so it has to be cleared to keep the input
        // silent.
        std::fill (block.begin(), block.end(), 0.0f);
        run (c, block, k, 48);
        light.push_back (c.light());
    }
    // The first quarter is dropped to let the lamp settle before the mean and the crossings are
    // taken.
    const size_t from = light.size() / 4;
    double mean = 0.0;
    for (size_t i = from; i < light.size(); ++i)
        mean += light[i];
    mean /= (double) (light.size() - from);
    int first = -1, last = -1, count = 0;
    // Counts upward crossings of the mean, one per pulse. It starts one past `from` because it
    // looks back at the previous reading.
    for (size_t i = from + 1; i < light.size(); ++i)
        if (light[i - 1] < mean && light[i] >= mean)
        {
            if (first < 0)
                first = (int) i;
            last = (int) i;
            ++count;
        }
    // Crossings enclose one cycle fewer than their count: 18 of them with 28333 readings between
    // first and last give 17 / 28.333 s = 0.6 Hz. At least two are needed, or the span is zero.
    return (count - 1) / ((last - first) * 48.0 / kSr);
}
} // namespace

TEST (Cepheid, LampPulsesAtTheSpeedLaw)
{
    struct Case { Knobs k; double hz; double seconds; };
    Knobs slow, fast, pedal;
    slow.speed = 0.0f;
    fast.speed = 1.0f;
    // With the knob at the slow end, 9.6 Hz can only come from the pedal.
    pedal.speed = 0.0f;
    pedal.exprOn = true;
    pedal.expr = 1.0f;  // the expression pedal overrides the speed knob
    // The slow case runs for 40 s, so that about 18 pulses remain after the settling quarter.
    for (const Case& c : { Case { slow, 0.6, 40.0 }, Case { fast, 9.6, 6.0 }, Case { pedal, 9.6, 6.0 } })
    {
        Cepheid ceph;
        ceph.prepare (kSr);
        EXPECT_NEAR (lampHz (ceph, c.k, c.seconds), c.hz, 0.01 * c.hz) << c.hz << " expression " << c.k.exprOn;
    }
}

TEST (Cepheid, OutputStaysUnderTheLimiterCeilingAndSettlesToSilence)
{
    for (bool vibrato : { false, true })
        for (float deep : { 0.0f, 1.0f })
        {
            Cepheid c;
            c.prepare (kSr);
            c.setDeep (deep);
            Knobs k;
            k.vibrato = vibrato;
            k.volume = 1.0f;
            k.intensity = 1.0f;
            k.speed = 1.0f;
            // Noise at level 8 drives the unit far beyond the ceiling of 0.98 * 0.7762471, about
            // 0.761.
            auto loud = vorntest::whiteNoise (48000, 3, 8.0f);
            run (c, loud, k);
            for (float v : loud)
            {
                ASSERT_TRUE (std::isfinite (v));
                ASSERT_LE (std::abs (v), 0.98f * 0.7762471f) << "vibrato " << vibrato << " deep " << deep;
            }

            // After the noise, silence: the lamp keeps pulsing but the output dies away.
            std::vector<float> quiet ((size_t) (4.0 * kSr), 0.0f);
            run (c, quiet, k);
            // Looks at the last 0.1 s of the four quiet seconds, when the tail must have died
            // away.
            EXPECT_LT (vorntest::rms (quiet, quiet.size() - 4800), 1.0e-5) << "vibrato " << vibrato << " deep " << deep;
            EXPECT_GT (c.light(), 0.0f);
        }
}

TEST (Cepheid, NonFiniteInputPlaysZeroAndClearsTheUnit)
{
    Cepheid c;
    c.prepare (kSr);
    auto x = vorntest::whiteNoise (4800, 2);
    // Fills the unit with signal first, so the infinity meets a running state and not an empty
    // one.
    run (c, x, Knobs {});
    std::vector<float> y (64, 0.1f);
    y[20] = std::numeric_limits<float>::infinity();
    run (c, y, Knobs {}, 64);
    EXPECT_EQ (y[20], 0.0f);
    // The samples after the infinity pass through the same state, so their being finite shows that
    // nothing of it was kept.
    for (float v : y)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (Cepheid, AllocatesNothing)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    Cepheid c;
    c.prepare (kSr);
    c.setDeep (1.0f);
    auto x = vorntest::whiteNoise (4800, 7);
    // Opened after the buffer and the first prepare, so it counts only processing and a repeated
    // prepare.
    testalloc::Scope scope;
    run (c, x, Knobs {});
    c.prepare (kSr);
    EXPECT_EQ (scope.allocations(), 0);
#endif
}
// The chorus, the vibrato with DEEP all in at a fast speed, and the expression pedal with DEEP
// half in, over a plucked chord and its quiet tail, against the same renders stored from the
// unit with each stage's photocell laws taken by the library one stage at a time.
std::vector<float> vibeRender()
{
    struct Case
    {
        Knobs knobs;
        float deep;
    };
    Knobs vibrato;
    vibrato.speed = 0.7f;
    vibrato.intensity = 0.6f;
    vibrato.vibrato = true;
    Knobs pedal;
    pedal.exprOn = true;
    pedal.expr = 0.9f;
    pedal.intensity = 1.0f;
    // The order has to match the stored file, in which the renders follow one another.
    const Case cases[] = { { Knobs {}, 0.0f }, { vibrato, 1.0f }, { pedal, 0.5f } };
    constexpr size_t kLength = 12000;
    std::vector<float> out;
    for (const auto& c : cases)
    {
        std::vector<float> x (kLength);
        for (size_t i = 0; i < kLength; ++i)
        {
            const double t = (double) i / kSr;
            // The note is struck every 0.12 s, so the 0.25 s hold three strikes: the first at 0.7,
            // the later ones at 0.04 as the quiet tail. The first has fallen to 0.7 * exp (-0.6) =
            // 0.38 when the second begins.
            const double env = (t < 0.12 ? 0.7 : 0.04) * std::exp (-5.0 * std::fmod (t, 0.12));
            x[i] = (float) (env * (std::sin (2 * M_PI * 110.0 * t) + 0.5 * std::sin (2 * M_PI * 277.2 * t + 0.4)));
        }
        // A new unit per case keeps lamp phase and filter state from carrying over.
        Cepheid unit;
        unit.prepare (kSr);
        unit.setDeep (c.deep);
        run (unit, x, c.knobs);
        out.insert (out.end(), x.begin(), x.end());
    }
    return out;
}

TEST (Cepheid, RenderStaysWithinFloatRoundingOfTheStoredOne)
{
    const auto out = vibeRender();
    // The last argument is the length of one render, 36000 / 3 = 12000 samples.
    storedrender::expectWithinRounding (out, storedrender::read (VORN_TESTDATA_DIR "/vibe/render.f32", out.size()), out.size() / 3);
}
} // namespace cepheid_test
