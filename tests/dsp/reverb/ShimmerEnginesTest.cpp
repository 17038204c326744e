// The shimmer engines on their own: the plate's tables and lengths, the VORN_AIR overrides, the
// octave shifter's level weighting and latency, the string section's voice counts and the
// tank's lines, feedback and runaway guard.

#include "dsp/pitch/OctaveShift.h"
#include "dsp/reverb/PlateShim.h"
#include "dsp/reverb/Strings.h"
#include "dsp/reverb/Tank.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"
#include "support/StoredRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vorn::dsp
{
struct PlateShimInspector
{
    static const int* tankLengths (const PlateShim& p) { return p.tankLength; }
};
namespace shimopen
{
struct TankInspector
{
    static const Tank::TankLine& line (const Tank& t, int side, int k) { return t.line[side][k]; }
};
} // namespace shimopen
} // namespace vorn::dsp

namespace shimmer_engines_test
{
namespace
{
using vorn::dsp::OctaveShift;
using vorn::dsp::PlateShim;
using vorn::dsp::PlateTune;
constexpr double kPi = 3.14159265358979323846;

TEST (PlateShim, LengthsAtFortyEightKilohertzFollowTheTableSize)
{
    PlateShim plate;
    plate.prepare (48000.0);
    const int* len = vorn::dsp::PlateShimInspector::tankLengths (plate);
    EXPECT_EQ (len[0], 7182);
    EXPECT_EQ (len[1], 6000);
    EXPECT_EQ (len[2], 6801);
    EXPECT_EQ (len[3], 5101);

    PlateTune bigger = PlateShim::defaultTune();
    PlateShim::applyOverrides (bigger, "size=1.5,shim=0.7");
    PlateShim big;
    big.tuning = &bigger;
    big.prepare (48000.0);
    EXPECT_EQ (vorn::dsp::PlateShimInspector::tankLengths (big)[0], (int) std::lround (48000.0 / 29761.0 * 4453.0 * 1.5));
}

TEST (PlateShim, AirOverridesAreReadAsAFunctionOfTheText)
{
    struct Case
    {
        const char* text;
        int entry;
        float expected;
    };
    const float size = PlateShim::defaultTune()[PlateTune::size];
    const float shim = PlateShim::defaultTune()[PlateTune::shim];
    const Case cases[] {
        { "size=1.5,shim=0.7", PlateTune::size, 1.5f },
        { "size=1.5,shim=0.7", PlateTune::shim, 0.7f },
        { "shim=0.5,shim=0.6", PlateTune::shim, 0.6f },     // later pairs win
        { "shim= 0.4xyz", PlateTune::shim, 0.4f },          // leading space skipped, tail ignored
        { "size", PlateTune::size, size },                  // no "="
        { "Size=2", PlateTune::size, size },                // keys are case-sensitive
        { "shim=abc,size=2", PlateTune::shim, shim },       // not a number: skipped ...
        { "shim=abc,size=2", PlateTune::size, 2.0f },       // ... the rest still applies
        { "shim=nan", PlateTune::shim, shim },
        { "shim=1e99", PlateTune::shim, shim },             // out of float range
        { "lim=0", PlateTune::lim, 0.6f },
        { "vibHz=0", PlateTune::vibHz, 0.23f },
        { "size=5", PlateTune::size, size },
    };
    for (const auto& c : cases)
    {
        PlateTune t = PlateShim::defaultTune();
        PlateShim::applyOverrides (t, c.text);
        EXPECT_FLOAT_EQ (t[c.entry], c.expected) << c.text;
    }

    PlateTune air = PlateShim::defaultTune();
    PlateShim::applyOverrides (air, "bowMs=200,shim=0.7");
    const PlateTune violin = PlateShim::violinFrom (air);
    EXPECT_FLOAT_EQ (air[PlateTune::bowMs], 200.0f);
    EXPECT_FLOAT_EQ (violin[PlateTune::bowMs], 350.0f);
    EXPECT_FLOAT_EQ (violin[PlateTune::shim], 0.7f);  // the other overrides reach VIOLIN too
    EXPECT_FLOAT_EQ (violin[PlateTune::body], 1.0f);
    EXPECT_FLOAT_EQ (violin[PlateTune::vib2Hz], 5.5f);
    EXPECT_FLOAT_EQ (violin[PlateTune::vib2C], 15.0f);
    EXPECT_FLOAT_EQ (PlateShim::tune()[PlateTune::body], 0.0f);
}

TEST (PlateShim, FeedGrowsTheOctaveAndSilenceRingsOut)
{
    const double sr = 48000.0;
    auto run = [sr] (float feed, const PlateTune* tuning)
    {
        PlateShim plate;
        plate.tuning = tuning;
        plate.prepare (sr);
        std::vector<float> out ((size_t) (6 * sr));
        for (size_t i = 0; i < out.size(); ++i)
        {
            const float x = i < (size_t) (3 * sr) ? 0.3f * (float) std::sin (2.0 * kPi * 220.0 * (double) i / sr) : 0.0f;
            float l = 0.0f, r = 0.0f;
            plate.process (x, 3.0f, feed, l, r);
            out[i] = 0.5f * (l + r);
        }
        return out;
    };
    for (const PlateTune* tuning : { (const PlateTune*) nullptr, &PlateShim::violinTune() })
    {
        const auto plain = run (0.0f, tuning), shimmer = run (1.0f, tuning);
        const size_t a = (size_t) (1.5 * sr), b = (size_t) (3 * sr);
        EXPECT_GT (vorntest::toneAmplitude (shimmer, a, b, 440.0, sr), 10.0 * vorntest::toneAmplitude (plain, a, b, 440.0, sr));
        EXPECT_GT (vorntest::toneAmplitude (shimmer, a, b, 880.0, sr), 3.0 * vorntest::toneAmplitude (plain, a, b, 880.0, sr));
        for (size_t i = shimmer.size() - 1000; i < shimmer.size(); ++i)
            ASSERT_TRUE (std::isfinite (shimmer[i]));
    }

    PlateShim plate;
    plate.prepare (sr);
    float l = 1.0f, r = 1.0f;
    for (int i = 0; i < 1000; ++i)
        plate.process (0.0f, 2.0f, 1.0f, l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
}

TEST (OctaveShift, ToneLeavesAnOctaveUpWeightedByTheBand)
{
    const double sr = 48000.0;
    struct Case
    {
        int bin;
        double level;
    };
    // 19 bins = 445 Hz (890 Hz out, nearly unweighted); 64 bins = 1500 Hz (3000 Hz out, 0.41).
    for (const Case c : { Case { 19, 0.98 }, Case { 64, 0.406 } })
    {
        const double hz = c.bin * sr / 2048.0;
        OctaveShift shift;
        shift.prepare (sr);
        std::vector<float> out (48000);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = shift.process (0.5f * (float) std::sin (2.0 * kPi * hz * (double) i / sr));
        const double level = vorntest::toneAmplitude (out, 8192, 8192 + 32 * 1024, 2.0 * hz, sr) / 0.5;
        EXPECT_NEAR (level, c.level, 0.05 * c.level) << hz;
        EXPECT_LT (vorntest::toneAmplitude (out, 8192, 8192 + 32 * 1024, hz, sr), 0.01);
    }
}

TEST (OctaveShift, OutputFollowsTheInputTwoThousandSamplesLate)
{
    const double sr = 48000.0, hz = 19 * sr / 2048.0;
    OctaveShift shift;
    shift.prepare (sr);
    const size_t step = 16384;
    std::vector<float> out (step + 8192);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const float amp = i < step ? 0.1f : 0.5f;
        out[i] = shift.process (amp * (float) std::sin (2.0 * kPi * hz * (double) i / sr));
        if (i < 512)
        {
            ASSERT_EQ (out[i], 0.0f);
        }
    }
    // Where the output's level passes halfway between the two plateaus.
    size_t crossing = 0;
    for (size_t i = step; i + 256 < out.size() && crossing == 0; i += 64)
        if (vorntest::toneAmplitude (out, i - 256, i + 256, 2.0 * hz, sr) > 0.3 * 0.98)
            crossing = i;
    EXPECT_NEAR ((double) crossing, (double) (step + 2048), 300.0);

    OctaveShift quiet;
    quiet.prepare (sr);
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ (quiet.process (i % 2 ? 1.0e-9f : -1.0e-9f), 0.0f);
}

TEST (ShimStrings, VoiceCountsAndSilence)
{
    struct Case
    {
        float voices;
        int count;
    };
    vorn::dsp::shimopen::Strings strings;
    strings.prepare (48000.0);
    for (const Case c : { Case { 6, 6 }, Case { 7, 8 }, Case { 1, 2 }, Case { 0, 2 }, Case { 40, 16 } })
    {
        vorn::dsp::shimopen::StringsTune t;
        t.voices = c.voices;
        strings.configure (t);
        EXPECT_EQ (strings.voiceCount, c.count) << c.voices;
    }

    // A held tone swells in and sounds on every voice; silence empties the ring.
    strings.configure ({});
    float voice[16] {};
    double early = 0.0, late = 0.0;
    for (int i = 0; i < 96000; ++i)
    {
        strings.process (0.3f * (float) std::sin (2.0 * kPi * 660.0 * i / 48000.0), voice);
        if (i >= 480 && i < 2400)
            early = std::max (early, (double) std::abs (voice[0]));
        if (i > 72000)
            late = std::max (late, (double) std::abs (voice[5]));
    }
    EXPECT_GT (late, 3.0 * early);
    for (int i = 0; i < 12000; ++i)
        strings.process (0.0f, voice);
    for (int v = 0; v < strings.voiceCount; ++v)
        EXPECT_LT (std::abs (voice[v]), 1.0e-6f);
}

TEST (ShimTank, LinesFeedbackAndRunaway)
{
    using vorn::dsp::shimopen::Tank;
    using vorn::dsp::shimopen::Tune;
    Tank tank;
    tank.prepare (48000.0);
    struct Case
    {
        float lines;
        int count;
    };
    for (const Case c : { Case { 10.523f, 10 }, Case { 0.0f, 1 }, Case { 20.0f, 12 } })
    {
        Tune t;
        t.lines = c.lines;
        tank.configure (t);
        EXPECT_EQ (tank.lineCount, c.count) << c.lines;
    }

    Tune cfb;
    cfb.decaySec = 22.0f;
    cfb.lineMs = 70.0f;
    tank.configure (cfb);
    for (int k = 0; k < 12; ++k)
    {
        const auto& line = vorn::dsp::shimopen::TankInspector::line (tank, 0, k);
        // Per 70 ms of delay the line keeps about 0.978, so 22 s take it down 60 dB.
        const double perSeventyMs = std::pow ((double) line.feedback, 0.07 * 48000.0 / (double) line.lineDelay);
        EXPECT_NEAR (perSeventyMs, 0.978, 0.0005);
    }

    float l = 1.0f, r = 1.0f;
    for (int i = 0; i < 4800; ++i)
        tank.process (0.0f, l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);

    // A runaway in the lines clears the whole tank, which then stays silent instead of ringing
    // for 22 s.
    for (int k = 0; k < tank.lineCount; ++k)
        tank.voiceBank[0][k] = tank.voiceBank[1][k] = 1000.0f;
    tank.process (0.0f, l, r);
    for (int i = 0; i < 48000; ++i)
    {
        tank.process (0.0f, l, r);
        if (i >= 47000)
        {
            ASSERT_EQ (l, 0.0f);
        }
    }
}

// A clear skips a tank that has not played since its last one, so every way a tank comes to hold
// sound (playing; taking a playing tank's state) must be cleared again: afterwards silence in
// gives silence out, where the uncleared tank still rings.
TEST (ShimTank, ClearAfterPlayingOrTakingAPlayingTankIsSilenceAgain)
{
    using vorn::dsp::shimopen::Tank;
    vorn::dsp::shimopen::Tune tune;
    tune.decaySec = 6.0f;
    // The loudest output sample over `n` samples of the input `in` for the first `burst`.
    const auto loudest = [] (Tank& t, int n, int burst = 0)
    {
        float peak = 0.0f, l = 0.0f, r = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            t.process (i < burst ? 0.5f : 0.0f, l, r);
            peak = std::max ({ peak, std::abs (l), std::abs (r) });
        }
        return peak;
    };
    Tank played, taker, ringing;
    for (auto* t : { &played, &taker, &ringing })
    {
        t->prepare (48000.0);
        t->configure (tune);
    }
    // 12,000 samples reach past the longest line's first return.
    ASSERT_GT (loudest (played, 12000, 64), 1.0e-4f);
    ringing = played;
    taker.clear(); // at rest
    taker = played;
    ASSERT_GT (loudest (ringing, 4800), 1.0e-4f) << "an uncleared tank rings on";

    played.clear();
    played.clear();
    EXPECT_EQ (loudest (played, 4800), 0.0f) << "played, then cleared";
    taker.clear();
    EXPECT_EQ (loudest (taker, 4800), 0.0f) << "took a playing tank's state, then cleared";
}

TEST (ShimmerEngines, ProcessAllocatesNothing)
{
    PlateShim plate;
    plate.tuning = &PlateShim::violinTune();
    plate.prepare (48000.0);
    vorn::dsp::shimopen::Tank tank;
    tank.prepare (48000.0);
    tank.configure ({});
    vorn::dsp::shimopen::Strings strings;
    strings.prepare (48000.0);
    strings.configure ({});
    PlateShim copy;
    copy.prepare (48000.0);
    vorn::dsp::shimopen::Tank tank2;
    tank2.prepare (48000.0);
    testalloc::Scope scope;
    float l, r, voice[16];
    for (int i = 0; i < 4096; ++i)
    {
        const float x = 0.2f * (float) std::sin (0.05 * i);
        plate.process (x, 3.0f, 1.0f, l, r);
        strings.process (x, voice);
        tank.process (x, l, r);
    }
    copy.copyAudioFrom (plate);
    tank2 = tank;
    EXPECT_EQ (scope.allocations(), 0);
}

} // namespace
} // namespace shimmer_engines_test

namespace shimmer_engines_test
{
namespace
{
// Both tables' plates over a loud plucked chord and its tail, fed back at 0.9 while the decay
// glides from 2 s to 4 s and then holds: left and right of each, one after the other.
std::vector<float> plateRender()
{
    constexpr double sr = 48000.0;
    constexpr size_t kLength = 20000;
    std::vector<float> out;
    for (const PlateTune* tuning : { (const PlateTune*) nullptr, &PlateShim::violinTune() })
    {
        PlateShim plate;
        plate.tuning = tuning;
        plate.prepare (sr);
        std::vector<float> left (kLength), right (kLength);
        for (size_t i = 0; i < kLength; ++i)
        {
            const double t = (double) i / sr;
            const double env = t < 0.15 ? 0.8 * std::exp (-6.0 * t) : 0.0;
            const float x = (float) (env * (std::sin (2 * kPi * 82.4 * t) + 0.6 * std::sin (2 * kPi * 246.9 * t + 0.3)));
            const float decay = 2.0f + 2.0f * (float) std::min<size_t> (i, 6000) / 6000.0f;
            plate.process (x, decay, 0.9f, left[i], right[i]);
        }
        out.insert (out.end(), left.begin(), left.end());
        out.insert (out.end(), right.begin(), right.end());
    }
    return out;
}
} // namespace

// The plate's per-sample powers and read lengths are taken once where they repeat: the render
// stays the stored one of the plate that took them every sample.
TEST (PlateShim, RenderStaysWithinFloatRoundingOfTheStoredOne)
{
    const auto out = plateRender();
    storedrender::expectWithinRounding (out, storedrender::read (VORN_TESTDATA_DIR "/shimmer/plate.f32", out.size()), out.size());
}
} // namespace shimmer_engines_test
