/*
 * Plays the Plasma pedal in both of its voicings, chosen by the last argument of each process
 * call. Tests that judge the sound go through render, which runs a copy of the input through a
 * newly prepared pedal, so no state passes between renders and two of them differ just by their
 * settings. Tests of the gliding controls keep one pedal instead and read its smoothed values
 * between calls, so there the order of prepare, process and reset matters. The last test compares
 * three renders with stored samples and therefore depends on the exact input formula and knob
 * values given here.
 */
#include "support/DriveTestSupport.h"
#include "support/StoredRender.h"

#include "dsp/pedals/Plasma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

namespace plasma_test
{
using namespace drivetest;
using vorn::dsp::Plasma;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

// The stored-render cases fill this struct by position, so the order fuzz, tone, level, starve,
// bass must stay. Other tests start from the defaults and set the knobs they are about.
struct Knobs
{
    float fuzz = 0.65f, tone = 0.6f, level = 0.5f, starve = 0.0f;
    bool bass = false;
};

std::vector<float> render (const std::vector<float>& in, const Knobs& k, bool firstVoicing, double rate = kRate)
{
    Plasma p;
    p.prepare (rate);
    auto x = in;
    inBlocks (x, kBlock, [&] (float* b, int n) { p.process (b, n, k.fuzz, k.tone, k.level, k.starve, k.bass, firstVoicing); });
    return x;
}

const char* name (bool firstVoicing)
{
    return firstVoicing ? "first voicing" : "current voicing";
}
} // namespace

TEST (Plasma, SilenceGivesSilenceInBothVoicings)
{
    for (bool firstVoicing : { true, false })
        for (float starve : { 0.0f, 1.0f })
        {
            // Full fuzz with the bass keep on gives a stray offset in either path the best chance
            // to show, and the peak must be exactly 0, not merely small.
            Knobs k;
            k.fuzz = 1.0f;
            k.starve = starve;
            k.bass = true;
            const auto out = render (std::vector<float> (9600, 0.0f), k, firstVoicing);
            EXPECT_EQ (peakAbs (out.data(), out.size()), 0.0) << name (firstVoicing) << " starve " << starve;
        }
}

TEST (Plasma, StarveZeroTurnsTheFirstVoicingsDeadZoneOff)
{
    // A whisper well inside the widest dead zone (0.045): with starve 0 it comes through,
    // with full starve the dead zone swallows it.
    const auto whisper = sine (kRate, 440.0, -70.0, 24000);
    // -70 dB is a factor of about 0.0003, far below the dead zone's 0.045.
    Knobs open, starved;
    open.starve = 0.0f;
    starved.starve = 1.0f;
    const auto a = render (whisper, open, true);
    const auto b = render (whisper, starved, true);
    // The first quarter of a second is left out, so the start of the tone does not count. The
    // floor of 1e-4 proves that the open render carries the tone, and the starved one must then
    // lie at least 40 dB lower.
    const double passed = rms (a.data() + 12000, 12000);
    EXPECT_GT (passed, 1e-4);
    EXPECT_LT (rms (b.data() + 12000, 12000), 0.01 * passed);
}

TEST (Plasma, ToneCornerSpansSevenHundredToSevenThousandHertz)
{
    EXPECT_NEAR (Plasma::toneCornerHz (0.0), 700.0, 1e-9);
    EXPECT_NEAR (Plasma::toneCornerHz (1.0), 7000.0, 1e-9);
}

TEST (Plasma, BassKeepAddsTwiceTheDryLowPassAtTheOutputLaw)
{
    // With everything else equal, switching the bass keep on adds exactly 2 x LP4_110(dry) x
    // the output level; a 40 Hz tone passes the 110 Hz low-pass almost whole.
    const auto low = sine (kRate, 40.0, -30.0, 48000);
    // Magnitude of a fourth-order Butterworth low-pass at 110 Hz: (40/110)^8 is about 0.0003, so
    // the tone keeps about 0.99985 of its level.
    const double lp4At40 = 1.0 / std::sqrt (1.0 + std::pow (40.0 / 110.0, 8.0));
    // k is the number of dB that full starve adds to the output, m a plain factor on top.
    struct Case { bool firstVoicing; double k, m; float level, starve; };
    const Case cases[] = {
        { true, 5.0, 0.066, 0.5f, 0.0f }, { true, 5.0, 0.066, 0.8f, 1.0f },
        { false, 9.0, 0.0901, 0.5f, 0.0f }, { false, 9.0, 0.0901, 0.3f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << name (c.firstVoicing) << " level " << c.level << " starve " << c.starve);
        const auto law = Plasma::outputLaw (c.firstVoicing);
        EXPECT_EQ (law.k, c.k);
        EXPECT_EQ (law.m, c.m);

        Knobs off;
        off.level = c.level;
        off.starve = c.starve;
        Knobs on = off;
        on.bass = true;
        const auto a = render (low, off, c.firstVoicing);
        const auto b = render (low, on, c.firstVoicing);
        // Both renders share input, fuzz, tone, level and starve, so the distorted signal cancels
        // in the difference and the bass path alone remains.
        std::vector<float> diff (a.size());
        for (size_t i = 0; i < a.size(); ++i)
            diff[i] = b[i] - a[i];
        // For the first case this is 30 x 0.5 - 22 = -7 dB, or 0.447, times 0.066, which gives
        // about 0.0295. Full starve at level 0.8 gives 24 - 22 + 5 = 7 dB before the same factor.
        const double gain = std::pow (10.0, (30.0 * c.level - 22.0 + c.k * c.starve) / 20.0) * c.m;
        const double expected = 2.0 * lp4At40 * gain * rms (low.data(), low.size());
        EXPECT_NEAR (rms (diff.data() + 24000, 24000) / expected, 1.0, 0.01);
    }
}

TEST (Plasma, BassKeepGlidesInAboutTwentyFiveMilliseconds)
{
    for (bool firstVoicing : { true, false })
    {
        SCOPED_TRACE (name (firstVoicing));
        Plasma p;
        p.prepare (kRate);
        std::vector<float> x (1200, 0.0f);   // 25 ms
        // One sample with the bass keep off pins the start of the glide at 0. Without it the next
        // call would be the first block, which starts at the knobs.
        p.process (x.data(), 1, 0.5f, 0.5f, 0.5f, 0.0f, false, firstVoicing);
        EXPECT_EQ (p.bassAmount (firstVoicing), 0.0);
        p.process (x.data(), 1200, 0.5f, 0.5f, 0.5f, 0.0f, true, firstVoicing);
        // 1200 samples at 48 kHz are one time constant, which leaves the glide at 1 - 1/e, about
        // 0.632. The six further blocks make seven time constants, about 0.999.
        EXPECT_NEAR (p.bassAmount (firstVoicing), 1.0 - std::exp (-1.0), 0.01);
        for (int i = 0; i < 6; ++i)
            p.process (x.data(), 1200, 0.5f, 0.5f, 0.5f, 0.0f, true, firstVoicing);
        EXPECT_GT (p.bassAmount (firstVoicing), 0.99);
    }
}

TEST (Plasma, InterpolationCornerFollowsTheRate)
{
    // The corner is 0.4 times the rate, capped at 20 kHz: 96 kHz would give 38.4 kHz and so meets
    // the cap.
    struct Case { double rate, corner; };
    for (const Case c : { Case { 44100.0, 17640.0 }, Case { 48000.0, 19200.0 }, Case { 96000.0, 20000.0 } })
    {
        Plasma p;
        p.prepare (c.rate);
        EXPECT_NEAR (p.interpolationCornerHz(), c.corner, 1e-9) << c.rate;
    }
}

TEST (Plasma, FirstBlockAfterAClearStartsAtTheKnobs)
{
    for (bool firstVoicing : { true, false })
    {
        SCOPED_TRACE (name (firstVoicing));
        Plasma p;
        p.prepare (kRate);
        auto x = sine (kRate, 220.0, -20.0, 4800);
        p.process (x.data(), (int) x.size(), 1.0f, 0.5f, 0.5f, 0.0f, false, firstVoicing);
        EXPECT_GT (p.smoothedFuzz (firstVoicing), 0.99);

        p.reset();
        // A negative value, which no knob can have, marks the smoothing as unset; the next block
        // then takes the knob value itself instead of gliding from the old 1.0.
        EXPECT_LT (p.smoothedFuzz (firstVoicing), 0.0);
        // With only 16 samples, a third of a millisecond, the value read back shows where the
        // smoothing started.
        p.process (x.data(), 16, 0.2f, 0.5f, 0.5f, 0.0f, false, firstVoicing);
        EXPECT_FLOAT_EQ ((float) p.smoothedFuzz (firstVoicing), 0.2f);

        // After the clear, the engine plays exactly like a freshly prepared one.
        Plasma fresh;
        fresh.prepare (kRate);
        auto a = sine (kRate, 220.0, -20.0, 4800);
        auto b = a;
        // The short block above has left new state behind, so the pedal is cleared again. The
        // comparison is exact for every sample, so anything a reset failed to clear and that
        // reaches the output would fail it.
        p.reset();
        p.process (a.data(), (int) a.size(), 0.8f, 0.5f, 0.5f, 0.3f, true, firstVoicing);
        fresh.process (b.data(), (int) b.size(), 0.8f, 0.5f, 0.5f, 0.3f, true, firstVoicing);
        EXPECT_EQ (a, b);
    }
}
// Three settings (both voicings, starve and bass on and off) played over a loud plucked chord
// and its quiet tail, against the same render stored from the engine with every exponential
// taken by the library: the fast exponentials change the output by float rounding only.
TEST (Plasma, RenderStaysWithinFloatRoundingOfTheStoredOne)
{
    struct Case
    {
        Knobs knobs;
        bool firstVoicing;
    };
    const Case cases[] = {
        { { 0.8f, 0.6f, 0.5f, 0.6f, true }, false },
        { { 0.3f, 0.2f, 0.7f, 0.0f, false }, false },
        { { 0.7f, 0.5f, 0.5f, 0.4f, false }, true },
    };
    constexpr size_t kLength = 12000;
    std::vector<float> in (kLength);
    for (size_t i = 0; i < kLength; ++i)
    {
        const double t = (double) i / kRate;
        // The envelope falls from 0.8 to about 0.33 by 0.15 s, then drops to 0.05 and decays again
        // to about 0.03 at the end, so one input covers both loud and quiet playing.
        const double env = (t < 0.15 ? 0.8 : 0.05) * std::exp (-6.0 * std::fmod (t, 0.15));
        in[i] = (float) (env * (std::sin (2 * kPi * 82.4 * t) + 0.6 * std::sin (2 * kPi * 246.9 * t + 0.3)
                                + 0.3 * std::sin (2 * kPi * 659.3 * t)));
    }

    std::vector<float> out;
    for (const Case& c : cases)
    {
        const auto rendered = render (in, c.knobs, c.firstVoicing);
        // The renders are joined in the order of the cases, 3 x 12000 = 36000 samples. Reordering
        // or adding cases, or changing the input, calls for a new stored file.
        out.insert (out.end(), rendered.begin(), rendered.begin() + (std::ptrdiff_t) kLength);
    }
    storedrender::expectWithinRounding (out, storedrender::read (VORN_TESTDATA_DIR "/plasma/render.f32", out.size()), kLength, 1.0e-7);
}
} // namespace plasma_test
