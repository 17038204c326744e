/*
 * Tests the flanger Magnetar: its rate law, base delay, through-zero null, mode fade, sweep speed,
 * stability, stored render and freedom from allocations. The helper run cuts a stereo signal into
 * blocks, processes it in place and hands over the whole Settings on each call, so a changed field
 * takes effect with the next call. The unit keeps its delay and sweep state in between; tests use
 * that to settle it first and then observe a change. Positions, delays and the active mode are
 * read from the unit itself.
 */
#include "dsp/modulation/Magnetar.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"
#include "support/StoredRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

namespace magnetar_test
{
using namespace vorn::dsp;

namespace
{
constexpr double kSr = 48000.0;

// Mirrors the arguments of process; rate is in hertz here, not the knob value that rateHz takes.
struct Settings
{
    float rate = 0.5f, depth = 0.5f, manual = 0.3f, regen = 0.3f;
    bool neg = false;
    float mix = 0.5f, width = 0.5f;
    int mode = Magnetar::normal, shape = Magnetar::triangle;
};

std::vector<float> sine (double hz, size_t n, float amp = 0.5f)
{
    return vorntest::sineWave (hz, kSr, n, amp);
}

// r must be as long as l even when nch is 1, because a pointer into it is formed for each block.
void run (Magnetar& mg, std::vector<float>& l, std::vector<float>& r, int nch, const Settings& s, int block = 128)
{
    for (size_t at = 0; at < l.size(); at += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, l.size() - at);
        float* ch[2] = { l.data() + at, r.data() + at };
        mg.process (ch, nch, n, s.rate, s.depth, s.manual, s.regen, s.neg, s.mix, s.width, s.mode, s.shape);
    }
}
} // namespace

TEST (Magnetar, RateLawFreeAndSynced)
{
    struct Case { float knob; bool sync; double bpm; float hz; };
    // When synced, the rate follows from beats per second: 120 bpm is 2 beats a second, so 32
    // beats last 16 s and give 1/16 Hz. At 90 bpm four beats take 2.67 s, which is 0.375 Hz.
    const Case cases[] = {
        { 0.0f, false, 120.0, 0.03f },
        { 1.0f, false, 120.0, 9.0f },
        { 0.0f, true, 120.0, 1.0f / 16.0f },  // one cycle per 32 beats
        { 1.0f, true, 120.0, 4.0f },          // one cycle per half beat
        { 0.5f, true, 90.0, 1.5f / 4.0f },    // index 3: four beats
    };
    // The tolerance scales with the expected rate, so 0.03 Hz is held as tightly as 9 Hz.
    for (const auto& c : cases)
        EXPECT_NEAR (Magnetar::rateHz (c.knob, c.sync, c.bpm), c.hz, c.hz * 1.0e-5f) << c.knob << " sync " << c.sync;
}

TEST (Magnetar, ManualSetsTheBaseDelayOfTheStaticComb)
{
    struct Case { float manual; double ms; };
    for (const Case& c : { Case { 0.0f, 0.25 }, Case { 1.0f, 12.0 } })
    {
        Magnetar mg;
        mg.prepare (kSr);
        // Three seconds of silence give the delay time to reach its target; only the delay and the
        // position are read afterwards.
        std::vector<float> l (3 * 48000, 0.0f), r = l;
        Settings s;
        s.manual = c.manual;
        // In this mode the comb stands still, so the delay shows the manual setting without any
        // sweep.
        s.mode = Magnetar::filterMatrix;
        run (mg, l, r, 2, s);
        // 48 samples make a millisecond: 0.25 ms is 12 samples and 12 ms is 576, each held to 1 %.
        EXPECT_NEAR (mg.delaySamples (0), c.ms * 48.0, 0.01 * c.ms * 48.0) << c.manual;
        EXPECT_NEAR (mg.position(), c.manual, 1.0e-3f);
    }
}

TEST (Magnetar, ThroughZeroNullsAtTheReferenceTap)
{
    Magnetar mg;
    mg.prepare (kSr);
    auto l = sine (440.0, 96000), r = l;
    const auto in = l;
    Settings s;
    // Without depth the delayed tap stays put, and manual at 0.5 lays it on the reference tap.
    // Equal mix and inversion then make the two cancel, while regeneration would add a signal that
    // has no counterpart.
    s.depth = 0.0f;
    s.manual = 0.5f;
    s.regen = 0.0f;
    s.neg = true;
    s.mix = 0.5f;
    s.mode = Magnetar::throughZero;
    run (mg, l, r, 2, s);
    // The first second is left out while the unit settles; after that less than a thousandth of
    // the input level may remain.
    EXPECT_LT (vorntest::rms (l, 48000), 0.001 * vorntest::rms (in, 48000));

    // Without the inversion the two taps add.
    Magnetar plain;
    // A second unit starts without the state of the inverted run, and l and r are refilled because
    // run has overwritten them.
    plain.prepare (kSr);
    l = in;
    r = in;
    s.neg = false;
    run (plain, l, r, 2, s);
    EXPECT_GT (vorntest::rms (l, 48000), 0.5 * vorntest::rms (in, 48000));
}

TEST (Magnetar, ModeChangeFadesOutFortyAndInEightyMillisecondsWithoutAClick)
{
    Magnetar mg;
    mg.prepare (kSr);
    auto l = sine (220.0, 48000), r = l;
    Settings s;
    s.regen = 0.6f;
    run (mg, l, r, 2, s);

    // Sample by sample, so the switch point is exact.
    auto tone = sine (220.0, 12000);
    // The first run held 220 whole cycles, so this tone, starting at phase zero, continues it
    // without a jump of its own.
    std::vector<float> right = tone;
    s.mode = Magnetar::filterMatrix;
    int switchedAt = -1, settledAt = -1;
    // Starts from the last sample of the first run, so a step at the moment of the request is
    // measured as well.
    float largestStep = 0.0f, previous = l.back();
    for (int i = 0; i < (int) tone.size(); ++i)
    {
        float* ch[2] = { tone.data() + i, right.data() + i };
        mg.process (ch, 2, 1, s.rate, s.depth, s.manual, s.regen, s.neg, s.mix, s.width, s.mode, s.shape);
        if (switchedAt < 0 && mg.activeMode() == Magnetar::filterMatrix)
            switchedAt = i;
        // Waits for the switch, since a fade position of 1 before it would not mark the end of the
        // fade-in.
        if (switchedAt >= 0 && settledAt < 0 && mg.fadePosition() >= 1.0f)
            settledAt = i;
        largestStep = std::max (largestStep, std::abs (tone[(size_t) i] - previous));
        previous = tone[(size_t) i];
    }
    // 40 ms are 1920 samples and 80 ms are 3840. Had either event not come, its index would still
    // be -1 and the checks would fail.
    EXPECT_NEAR (switchedAt, 1920, 2);
    EXPECT_NEAR (settledAt - switchedAt, 3840, 2);
    // A 220 Hz tone at 0.5 moves by at most 0.0144 a sample; the flanged one somewhat more, a
    // click far more.
    EXPECT_LT (largestStep, 0.06f);
}

TEST (Magnetar, SweepRunsAtTheRateLaw)
{
    for (int shape : { Magnetar::triangle, Magnetar::sine })
    {
        Magnetar mg;
        mg.prepare (kSr);
        Settings s;
        s.rate = 2.0f;
        s.shape = shape;
        auto l = sine (300.0, 16), r = l;
        // Count upward crossings of the page position through the middle, once a block of 16.
        int crossings = 0, first = -1, last = -1;
        float before = 0.0f;
        // 30000 blocks, or ten seconds, hold about 20 cycles at 2 Hz.
        const int blocks = 10 * 48000 / 16;
        for (int b = 0; b < blocks; ++b)
        {
            run (mg, l, r, 1, s, 16);
            const float now = mg.position();
            // The first block has no earlier reading to compare with; `before` still holds its
            // starting value.
            if (b > 0 && before < 0.5f && now >= 0.5f)
            {
                if (first < 0)
                    first = b;
                last = b;
                ++crossings;
            }
            before = now;
        }
        // Crossings less one are the full cycles: 19 of them over 28500 blocks give 19 * 48000 /
        // (16 * 28500) = 2 Hz.
        const double measured = (crossings - 1) * kSr / (16.0 * (last - first));
        EXPECT_NEAR (measured, 2.0, 0.02) << "shape " << shape;
    }
}

TEST (Magnetar, SilenceAndLoudNoiseAtExtremes)
{
    // Runs the nine pairs of mode and shape with depth, mix and regeneration at 1; the inverted
    // feedback is tried with shape 1.
    for (int mode = 0; mode < 3; ++mode)
        for (int shape = 0; shape < 3; ++shape)
        {
            Magnetar mg;
            mg.prepare (kSr);
            Settings s;
            s.mode = mode;
            s.shape = shape;
            s.regen = 1.0f;
            s.neg = shape == 1;
            s.depth = 1.0f;
            s.mix = 1.0f;
            s.rate = 20.0f;
            std::vector<float> quietL (24000, 0.0f), quietR = quietL;
            run (mg, quietL, quietR, 2, s);
            // Exactly zero, so even full regeneration may not create a signal out of silence.
            EXPECT_EQ (vorntest::rms (quietL) + vorntest::rms (quietR), 0.0);

            // The same unit goes on with noise, using different seeds so that the channels are not
            // alike.
            auto l = vorntest::whiteNoise (48000, 3, 4.0f), r = vorntest::whiteNoise (48000, 4, 4.0f);
            run (mg, l, r, 2, s);
            for (size_t i = 0; i < l.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << mode << shape;
                ASSERT_LT (std::abs (l[i]) + std::abs (r[i]), 40.0f) << mode << shape;
            }
        }
}

// A plucked chord and its quiet tail in stereo through NORMAL with a sine sweep and resonance,
// THROUGH-ZERO with the regeneration inverted, and FILTER MATRIX, against the same renders
// stored from the unit with each channel's feedback saturation taken by the library: the unit
// may differ from them by float rounding only.
TEST (Magnetar, RenderStaysWithinFloatRoundingOfTheStoredOne)
{
    Settings resonant;
    resonant.rate = 1.5f;
    resonant.depth = 0.8f;
    resonant.regen = 0.7f;
    resonant.shape = Magnetar::sine;
    Settings zero;
    zero.rate = 0.7f;
    zero.regen = 0.5f;
    zero.neg = true;
    zero.mode = Magnetar::throughZero;
    Settings matrix;
    matrix.manual = 0.6f;
    matrix.regen = 0.6f;
    matrix.mix = 0.7f;
    matrix.mode = Magnetar::filterMatrix;
    // The order of the cases must agree with that of the stored file.
    const Settings cases[] = { resonant, zero, matrix };
    constexpr size_t kLength = 24000;
    std::vector<float> out;
    for (const Settings& c : cases)
    {
        std::vector<float> l (kLength), r (kLength);
        for (size_t i = 0; i < kLength; ++i)
        {
            l[i] = storedrender::chord (i, kSr);
            r[i] = storedrender::chord (i, kSr, true);
        }
        Magnetar mg;
        mg.prepare (kSr);
        run (mg, l, r, 2, c);
        // Left and right follow each other as separate stretches, so three cases make six of 24000
        // samples, and kLength is passed as the length of one.
        out.insert (out.end(), l.begin(), l.end());
        out.insert (out.end(), r.begin(), r.end());
    }
    storedrender::expectWithinRounding (out, storedrender::read (VORN_TESTDATA_DIR "/magnetar/render.f32", out.size()), kLength);
}

TEST (Magnetar, ResetAndModeChangesAllocateNothing)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    Magnetar mg;
    mg.prepare (kSr);
    auto l = vorntest::whiteNoise (48000, 8), r = l;
    // Opened after prepare and the buffers, so memory taken for them is not counted.
    testalloc::Scope scope;
    Settings s;
    // One index steps through the modes and shapes together. Each pass lasts 48000 samples, well
    // over the 5760 of a complete mode fade.
    for (int mode = 0; mode < 3; ++mode)
    {
        s.mode = mode;
        s.shape = mode;
        run (mg, l, r, 2, s);
        mg.reset();
    }
    EXPECT_EQ (scope.allocations(), 0);
#endif
}
} // namespace magnetar_test
