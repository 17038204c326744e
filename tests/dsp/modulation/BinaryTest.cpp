/*
 * Tests the stereo doubler Binary and its loudness compensator WidthComp. A typical case selects
 * an engine in a BinaryVersion, prepares a unit with it and sends a plucked signal through run,
 * which overwrites a Pair in place. The result is then judged by its mid, side, band power or
 * loudness, or compared sample by sample with a reference unit. Units keep their state between
 * calls, so a signal split at a switch point has to be passed on in order, with the same offsets
 * for the reference.
 */
#include "dsp/modulation/Binary.h"
#include "dsp/modulation/WidthComp.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace binary_test
{
using vorn::dsp::Binary;
using vorn::dsp::BinaryVersion;
using vorn::dsp::WidthComp;
using namespace vorntest;

namespace
{

constexpr double kRate = 48000.0;
// Serves both as the size given to prepare and as the default chunk of run, so a chunk fits the
// fade buffer unless a test picks other sizes.
constexpr int kBlock = 128;

enum class Engine { classic, current, legacy };

const char* name (Engine e)
{
    return e == Engine::classic ? "CLASSIC" : e == Engine::current ? "current" : "legacy effects";
}

void select (BinaryVersion& v, Engine e)
{
    // Current and legacy share engine number 2 and differ only in the flag, so both fields must be
    // set to tell the three apart.
    v.engine = e == Engine::classic ? 1 : 2;
    v.legacyEffects = e == Engine::legacy;
}

// Both channels must have the same length: run and sideOf take their bounds from l alone.
struct Pair
{
    std::vector<float> l, r;
};

// Two equal channels have no side signal, so whatever sideOf finds after processing was made by
// the unit.
Pair stereoOf (const std::vector<float>& mono)
{
    return { mono, mono };
}

// Runs the doubler over [from, to) of the pair in chunks, as the chain does.
void run (Binary& db, Pair& p, const Binary::Controls& c, const BinaryVersion& v, size_t from = 0, size_t to = (size_t) -1,
          int block = kBlock)
{
    // The default end is the largest size_t, which this clamp turns into the length of the pair.
    to = std::min (to, p.l.size());
    for (size_t i = from; i < to; i += (size_t) block)
    {
        // The last chunk shrinks to what is left, so a stretch need not be a multiple of block.
        const int n = (int) std::min<size_t> ((size_t) block, to - i);
        float* ch[2] = { p.l.data() + i, p.r.data() + i };
        db.process (ch, 2, n, c, v);
    }
}

Binary::Controls withWidth (float widthPct)
{
    // Everything but the width stays at the defaults of Controls; tests change further fields on
    // the returned copy.
    Binary::Controls c;
    c.widthPct = widthPct;
    return c;
}

// Halving the sum makes mid plus side give back the left channel and mid minus side the right.
std::vector<float> midOf (const Pair& p)
{
    std::vector<float> m (p.l.size());
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = 0.5f * (p.l[i] + p.r[i]);
    return m;
}

std::vector<float> sideOf (const Pair& p, size_t from = 0, size_t to = (size_t) -1)
{
    to = std::min (to, p.l.size());
    // The length is unsigned, so `from` must not lie beyond the clamped end.
    std::vector<float> s (to - from);
    for (size_t i = from; i < to; ++i)
        s[i - from] = 0.5f * (p.l[i] - p.r[i]);
    return s;
}

// Power in [lo, hi] Hz of a Hann-windowed stretch of 2^16 samples from `from`.
double bandPowerDb (const std::vector<float>& x, size_t from, double lo, double hi)
{
    // 65536 samples last about 1.37 s at 48 kHz and give bins 0.73 Hz apart, fine enough for a
    // band of a few hertz. The caller must supply that many samples after `from`.
    const int order = 16;
    const size_t n = (size_t) 1 << order;
    std::vector<float> w (n);
    for (size_t i = 0; i < n; ++i)
        w[i] = x[from + i] * (float) (0.5 - 0.5 * std::cos (2.0 * kPi * (double) i / (double) n));
    const auto db = spectrumDb (w, order);
    double sum = 0.0;
    for (size_t k = 0; k < db.size(); ++k)
    {
        // Bin k lies at k * 48000 / 65536 Hz, so the band from 55 to 68 Hz takes in bins 76 to 92.
        // Their decibels are turned back into power before adding.
        const double f = (double) k * kRate / (double) n;
        if (f >= lo && f <= hi)
            sum += std::pow (10.0, db[k] / 10.0);
    }
    // The tiny offset keeps the logarithm finite when no bin falls in the band or the band is
    // silent.
    return 10.0 * std::log10 (sum + 1e-30);
}

TEST (WidthComp, GainIsExactlyOneAtTheReferenceWidthAndRestoresLoudnessElsewhere)
{
    const auto mid = whiteNoise (96000, 1), side = whiteNoise (96000, 2, 0.15f);
    struct Case
    {
        float width, reference;
    };
    // The first two cases sit at their reference width and must give exactly 1; the others narrow
    // or widen the side against it.
    const Case cases[] = { { 1.0f, 1.0f }, { 1.2f, 1.2f }, { 0.0f, 1.0f }, { 2.0f, 1.0f }, { 0.5f, 1.2f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "width " << c.width << ", reference " << c.reference);
        WidthComp wc;
        wc.prepare (kRate);
        float g = 0.0f;
        for (size_t i = 0; i < mid.size(); ++i)
        {
            g = wc.gain (false, mid[i], side[i], c.width, c.reference);
            if (c.width == c.reference)
            {
                // Checked from the first sample on and without tolerance, so at the reference
                // width not even rounding or a settling phase may show in the gain.
                ASSERT_EQ (g, 1.0f);
            }
        }
        // White mid and side keep their power ratio through the weighting.
        const double ratio = (0.15 * 0.15) / (0.25 * 0.25);
        // The gain that makes the power of mid plus scaled side equal to that at the reference
        // width. With a ratio of 0.36, width 0 against reference 1 gives sqrt (1.36 / 1) = 1.17,
        // and width 2 gives sqrt (1.36 / 2.44) = 0.75. It is compared with the last gain, after
        // two seconds of settling.
        const double expected = std::sqrt ((1.0 + ratio * c.reference * c.reference) / (1.0 + ratio * c.width * c.width));
        EXPECT_NEAR (g, expected, 0.03);
    }
}

TEST (Binary, ReferenceWidthWithStereoOnLeavesTheGainAtExactlyOne)
{
    const auto di = pluckedDi (kRate, 2.0);
    // The reference width depends on the engine: 120 % for the classic one, 100 % for the other
    // two.
    const std::pair<Engine, float> cases[] = { { Engine::classic, 120.0f }, { Engine::current, 100.0f }, { Engine::legacy, 100.0f } };
    for (const auto& [engine, width] : cases)
    {
        SCOPED_TRACE (name (engine));
        BinaryVersion v;
        select (v, engine);
        Binary db;
        db.prepare (kRate, kBlock, v);
        auto p = stereoOf (di);
        const auto c = withWidth (width);
        for (size_t i = 0; i < p.l.size(); i += kBlock)
        {
            // Going one block at a time lets the gain be read after each block, so a brief
            // departure from 1 is caught too.
            run (db, p, c, v, i, i + kBlock);
            ASSERT_EQ (db.outputGain(), 1.0f) << "at sample " << i;
        }
    }
}

TEST (Binary, StereoOffFadesTheSideOutInAbout30msAtTheReferenceLoudness)
{
    const auto di = pluckedDi (kRate, 3.0);
    const size_t switchAt = (size_t) (1.5 * kRate);
    for (Engine engine : { Engine::classic, Engine::current, Engine::legacy })
    {
        SCOPED_TRACE (name (engine));
        BinaryVersion v;
        select (v, engine);
        // Both units get the same input and settings up to the switch; afterwards `on` shows what
        // the side would have been, which cancels the decay of the plucked notes from the ratios.
        Binary on, off;
        on.prepare (kRate, kBlock, v);
        off.prepare (kRate, kBlock, v);
        auto a = stereoOf (di), b = stereoOf (di);
        auto c = withWidth (engine == Engine::classic ? 120.0f : 100.0f);
        run (on, a, c, v);
        run (off, b, c, v, 0, switchAt);
        c.stereo = false;
        run (off, b, c, v, switchAt);

        const auto window = [&] (const Pair& p, double msFrom, double msTo)
        {
            // 48 samples make a millisecond at kRate, so 27 ms after the switch at sample 72000 is
            // sample 73296.
            return rms (sideOf (p, switchAt + (size_t) (msFrom * 48.0), switchAt + (size_t) (msTo * 48.0)));
        };
        // The limits fit an exponential fade with a time constant of 30 ms, which would stand at
        // 0.37 here and under 0.007 from 150 ms on.
        const double at30 = window (b, 27.0, 33.0) / window (a, 27.0, 33.0);
        EXPECT_GT (at30, 0.25);
        EXPECT_LT (at30, 0.55);
        EXPECT_LT (window (b, 150.0, 200.0) / window (a, 150.0, 200.0), 0.01);
        EXPECT_LT (window (b, 400.0, 1000.0), 1e-4 * window (a, 400.0, 1000.0));

        // Half a second after the switch the side is gone, so this compares the mid alone with the
        // full stereo signal.
        const size_t from = switchAt + (size_t) (0.5 * kRate);
        EXPECT_NEAR (kLoudnessDb48k (b.l, b.r, from), kLoudnessDb48k (a.l, a.r, from), 0.5);
    }
}

TEST (Binary, CurrentEnginesKeepTheLowsCentred)
{
    const auto di = pluckedDi (kRate, 3.0);
    for (Engine engine : { Engine::current, Engine::legacy })
    {
        for (bool wide : { false, true })
        {
            SCOPED_TRACE (testing::Message() << name (engine) << (wide ? ", wide" : ""));
            BinaryVersion v;
            select (v, engine);
            Binary db;
            db.prepare (kRate, kBlock, v);
            auto p = stereoOf (di);
            // Full width with spread and drift turned up is a demanding setting for keeping the
            // low band in the middle.
            auto c = withWidth (200.0f);
            c.wide = wide;
            c.spread2 = 30.0f;
            c.drift = 1.0f;
            run (db, p, c, v);
            // Skips the first second; the 96000 samples left are enough for the 65536 that
            // bandPowerDb reads.
            const size_t from = (size_t) kRate;
            const double mid = bandPowerDb (midOf (p), from, 55.0, 68.0);
            const double side = bandPowerDb (sideOf (p), from, 55.0, 68.0);
            EXPECT_LT (side, mid - 30.0);
            // ... while above the split the pair is really wide.
            EXPECT_GT (bandPowerDb (sideOf (p), from, 1000.0, 4000.0), bandPowerDb (midOf (p), from, 1000.0, 4000.0) - 12.0);
        }
    }
}

TEST (Binary, WidthSweepKeepsTheLoudness)
{
    const auto di = pluckedDi (kRate, 5.0);
    for (Engine engine : { Engine::classic, Engine::current, Engine::legacy })
    {
        SCOPED_TRACE (name (engine));
        // Starting values outside the range of real loudness, so the first width replaces both.
        double lo = 1e9, hi = -1e9;
        for (float width : { 0.0f, 50.0f, 100.0f, 150.0f, 200.0f })
        {
            BinaryVersion v;
            select (v, engine);
            // A new unit and a new pair for each width keep one setting from influencing the next
            // measurement.
            Binary db;
            db.prepare (kRate, kBlock, v);
            auto p = stereoOf (di);
            run (db, p, withWidth (width), v);
            const double loud = kLoudnessDb48k (p.l, p.r, (size_t) (1.5 * kRate));
            lo = std::min (lo, loud);
            hi = std::max (hi, loud);
        }
        EXPECT_LT (hi - lo, 0.5);
    }
}

// A version change: the old engine keeps running on a copy while the new one starts from a
// clean state, and the two are blended with a smoothstep over max(1, int(0.02 rate)) samples.
TEST (Binary, VersionChangeCrossfadesAndASecondChangeWaits)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        // Gives 882, 960 and 1920 samples at the three rates; the first two are not multiples of
        // the 128-sample block, so there the fade ends inside a block.
        const int length = std::max (1, (int) (0.02 * rate));
        const auto di = pluckedDi (rate, 1.0);
        const size_t at = 20 * kBlock;
        const Binary::Controls c;

        BinaryVersion v, oldV, newV;
        newV.engine = 1;
        Binary db, oldEngine, newEngine;
        db.prepare (rate, kBlock, v);
        oldEngine.prepare (rate, kBlock, oldV);
        newEngine.prepare (rate, kBlock, newV);
        ASSERT_EQ (db.crossfadeLength(), length);

        auto p = stereoOf (di), pOld = stereoOf (di), pNew = stereoOf (di);
        run (db, p, c, v, 0, at);
        // Plays the old engine through the whole signal, as if no change had come, to stand for
        // the copy that fades out.
        run (oldEngine, pOld, c, oldV);
        // Starts only at the change, because the incoming engine has no memory of earlier samples.
        run (newEngine, pNew, c, newV, at);

        v.engine = 1;
        run (db, p, c, v, at, at + kBlock);
        EXPECT_EQ (db.currentEngine(), 1);
        EXPECT_EQ (db.crossfadeRemaining(), length - kBlock);

        // A request back to version 2 waits for the fade to end.
        v.engine = 2;
        size_t i = at + kBlock;
        // The request for 2 is already in v, yet engine 1 must stay until the countdown reaches
        // zero. At 48 kHz this takes eight blocks in all, so i stops 1024 samples after the
        // change.
        for (; db.crossfadeRemaining() > 0; i += kBlock)
        {
            run (db, p, c, v, i, i + kBlock);
            ASSERT_EQ (db.currentEngine(), 1);
        }
        for (int k = 0; k < length; ++k)
        {
            const size_t s = at + (size_t) k;
            // Equals k / length: the first fade sample is purely old, and sample 240 of 960 has f
            // = 0.25 and w = 0.0625 * 2.5 = 0.156.
            const float f = 1.0f - (float) (length - k) / (float) length;
            const float w = f * f * (3.0f - 2.0f * f);
            ASSERT_NEAR (p.l[s], pOld.l[s] + w * (pNew.l[s] - pOld.l[s]), 1e-6f) << "fade sample " << k;
            ASSERT_NEAR (p.r[s], pOld.r[s] + w * (pNew.r[s] - pOld.r[s]), 1e-6f) << "fade sample " << k;
        }
        // What remains of the block in which the fade ends must match the new engine exactly, so
        // the waiting change cannot start in mid-block.
        for (size_t s = at + (size_t) length; s < i; ++s)
            ASSERT_EQ (p.l[s], pNew.l[s]);

        // The waiting change is taken up by the first block after the fade, which starts a full
        // countdown of its own.
        run (db, p, c, v, i, i + kBlock);
        EXPECT_EQ (db.currentEngine(), 2);
        EXPECT_EQ (db.crossfadeRemaining(), std::max (0, length - kBlock));
    }
}

TEST (Binary, AChunkLongerThanTheFadeBufferPlaysTheNewEngineAndKeepsTheCountdown)
{
    BinaryVersion v;
    Binary db;
    // Prepared for 64 samples, so the 128-sample chunk below does not fit. The engine still
    // changes at once, but no fade sample is played and the countdown stays at its full length.
    db.prepare (kRate, 64, v);
    auto p = stereoOf (pluckedDi (kRate, 0.1));
    v.engine = 1;
    run (db, p, Binary::Controls(), v, 0, 128, 128);
    EXPECT_EQ (db.currentEngine(), 1);
    EXPECT_EQ (db.crossfadeRemaining(), db.crossfadeLength());
}

TEST (Binary, LegacyEffectsChangeRestartsCleanWithoutACrossfade)
{
    const auto di = pluckedDi (kRate, 1.0);
    const size_t at = 40 * kBlock;
    const Binary::Controls c;
    for (bool toLegacy : { true, false })
    {
        SCOPED_TRACE (toLegacy ? "to the legacy variant" : "back to the current engine");
        // Both versions keep the same default engine number; only the legacy flag differs.
        BinaryVersion v, after;
        v.legacyEffects = ! toLegacy;
        after.legacyEffects = toLegacy;
        Binary db, fresh;
        db.prepare (kRate, kBlock, v);
        fresh.prepare (kRate, kBlock, after);
        auto p = stereoOf (di), q = stereoOf (di);
        run (db, p, c, v, 0, at);
        v.legacyEffects = toLegacy;
        run (db, p, c, v, at);
        // The fresh unit hears nothing before the change, so exact equality shows that the first
        // 40 blocks leave no trace in the output.
        run (fresh, q, c, after, at);
        EXPECT_FALSE (db.isCrossfading());
        for (size_t s = at; s < p.l.size(); ++s)
            ASSERT_EQ (p.l[s], q.l[s]) << "sample " << s - at;
    }
}

TEST (Binary, GeneratorsKeepRunningAcrossPreparations)
{
    const auto di = pluckedDi (kRate, 4.0);
    const Binary::Controls c;
    for (Engine engine : { Engine::classic, Engine::current })
    {
        SCOPED_TRACE (name (engine));
        BinaryVersion v;
        select (v, engine);
        Binary played, twice, fresh;
        played.prepare (kRate, kBlock, v);
        auto warm = stereoOf (di);
        run (played, warm, c, v);
        // Preparing again after four seconds of playing must not rewind the generators; `twice`
        // separates this from the effect of merely preparing a second time.
        played.prepare (kRate, kBlock, v);
        twice.prepare (kRate, kBlock, v);
        twice.prepare (kRate, kBlock, v);
        fresh.prepare (kRate, kBlock, v);

        auto a = stereoOf (di), b = stereoOf (di), d = stereoOf (di);
        run (played, a, c, v);
        run (twice, b, c, v);
        run (fresh, d, c, v);
        EXPECT_EQ (b.l, d.l);  // preparing draws nothing
        EXPECT_NE (a.l, d.l);  // the drift goes on where it was
    }
}

TEST (Binary, OneChannelIsLeftAlone)
{
    BinaryVersion v;
    Binary db;
    db.prepare (kRate, kBlock, v);
    auto x = pluckedDi (kRate, 0.05);
    const auto x0 = x;
    float* ch[1] = { x.data() };
    // Hands over 2400 samples in one call, far above the prepared block, and they must come back
    // bit for bit.
    db.process (ch, 1, (int) x.size(), Binary::Controls(), v);
    EXPECT_EQ (x, x0);
}

} // namespace
} // namespace binary_test
