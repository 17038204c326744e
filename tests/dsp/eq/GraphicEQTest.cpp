/*
 * Drives a nine-band equaliser with a low and a high cut, and checks both the samples it plays and
 * the filters it designs. The shared harness writes the current gains and corners before each
 * block and then processes two channels in place, so a test moves a target by assigning a field
 * and running on. Tests that need steady filters first run silence until the glides land; others
 * step one sample at a time to catch where a gain, weight or flag changes. Expected values come
 * from formulas recomputed here, from the designed sections, or from a second unit that designs
 * every sample.
 */
#include "dsp/eq/GraphicEQ.h"
#include "engine/Params.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace graphic_eq_test
{
using vorn::dsp::Biquad;
using vorn::dsp::GraphicEQ;
using namespace vorntest;

namespace
{

// The unit as the chain drives it: targets written before every block, stereo, in place.
struct Rig
{
    GraphicEQ eq;
    std::array<float, 9> gains {};
    // These defaults are the stops, where both cuts are out of the path; a test brings a cut in by
    // moving its corner inwards.
    float lowCut = 20.0f, highCut = 20000.0f;

    // An interval of 1 designs the filters on every sample, which the glide comparison uses as its
    // reference.
    explicit Rig (double sr, int designInterval = GraphicEQ::kDefaultDesignInterval)
    {
        eq.prepare (sr);
        eq.setDesignInterval (designInterval);
    }

    void run (float* l, float* r, int n, int block = 128)
    {
        for (int i = 0; i < n; i += block)
        {
            // The last block may be short: 20000 samples in blocks of 77 end with one of 57.
            const int len = std::min (block, n - i);
            eq.setTargets (gains.data(), lowCut, highCut, vorn::kEqFreqs);
            float* ch[2] = { l + i, r + i };
            eq.process (ch, 2, len);
        }
    }

    void run (std::vector<float>& l, std::vector<float>& r, int block = 128)
    {
        run (l.data(), r.data(), (int) l.size(), block);
    }

    // Half a second is over thirty of the 15 ms glide's time constants, so gains have landed on
    // their targets. The input is silence, so the filters hold no signal when the test's own input
    // starts.
    void settle (double sr)
    {
        std::vector<float> l ((size_t) (0.5 * sr)), r (l.size());
        run (l, r);
    }
};

bool bitEqual (const std::vector<float>& a, const std::vector<float>& b)
{
    // Comparing bytes is stricter than comparing values, since it tells -0 from +0. The size test
    // comes first so that memcmp cannot read past the shorter vector.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

double bilinearPeakB0 (double sr, double fc, double q, double dB)
{
    // Dividing by 40 gives the square root of the linear gain, because A acts once in the
    // numerator and once in the denominator. For 6 dB, A is 1.4125 and the gain at the centre is A
    // * A = 1.995.
    const double A = std::pow (10.0, dB / 40.0);
    const double w0 = 2.0 * kPi * fc / sr;
    const double alpha = std::sin (w0) / (2.0 * q);
    return (1.0 + alpha * A) / (1.0 + alpha / A);
}

// Bit equality asks for more than a flat response: a filter of unity gain that still ran could
// round the samples.
TEST (GraphicEQ, FlatWithCutsAtTheirStopsPassesInputBitForBit)
{
    Rig rig (48000.0);
    auto l = whiteNoise (9000, 1), r = whiteNoise (9000, 2);
    const auto l0 = l, r0 = r;
    rig.run (l, r, 100);  // uneven blocks, including the seeding one
    EXPECT_TRUE (bitEqual (l, l0));
    EXPECT_TRUE (bitEqual (r, r0));
}

TEST (GraphicEQ, BandFadesInOver10msAndLandsExactlyOnItsGain)
{
    const double sr = 48000.0;
    Rig rig (sr);
    rig.settle (sr);
    rig.gains[4] = 6.0f;  // eq5, 1 kHz

    // One-sample buffers make each run a block of one sample, so the gain and weight can be read
    // after every sample.
    std::vector<float> l (1), r (1);
    // -1 means not seen yet. An event that never comes leaves it there, far outside the tolerances
    // below, so the test fails.
    int weightFull = -1, landed = -1;
    float previous = 0.0f;
    for (int i = 0; i < (int) (0.3 * sr); ++i)
    {
        rig.run (l, r);
        const float g = rig.eq.currentGainDb (4);
        // Together these two require a glide that never turns back and never overshoots.
        ASSERT_GE (g, previous);
        ASSERT_LE (g, 6.0f);
        if (landed < 0 && std::abs (g - 6.0f) < 0.01f)
        {
            landed = i;
            EXPECT_EQ (g, 6.0f) << "the first value within 0.01 dB is the target itself";
        }
        if (weightFull < 0 && rig.eq.bandWeight (4) == 1.0f)
            weightFull = i;
        previous = g;
    }
    // 10 ms of fade at 48 kHz is 480 samples; the 15 ms glide needs ln(600) time constants.
    EXPECT_NEAR (weightFull, 480, 2);
    // Going from 0 to 6 dB, the remainder is 0.01 dB when it has shrunk by 6 / 0.01 = 600. That
    // takes 6.4 time constants of 720 samples, about 4606, and the allowance is 480.
    EXPECT_NEAR (landed, std::log (600.0) * 0.015 * sr, 0.01 * sr);
}

TEST (GraphicEQ, CutStopsAndPriming)
{
    // A constant input makes the priming visible: a primed high-pass starts at its steady
    // state (nothing at DC), so the output is exactly the input faded by the cut's weight.
    const double sr = 48000.0;
    struct Case
    {
        const char* name;
        float lowCut, highCut;
        bool lowActive, highActive;
    };
    const Case cases[] = {
        { "low cut at 20.5 Hz is out", 20.5f, 20000.0f, false, false },
        { "low cut at 21 Hz is in", 21.0f, 20000.0f, true, false },
        { "high cut at 19900 Hz is out", 20.0f, 19900.0f, false, false },
        { "high cut at 19899 Hz is in", 20.0f, 19899.0f, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (sr);
        std::vector<float> l (4800, 0.5f), r (4800, 0.5f);
        rig.run (l, r);  // settled flat on the DC input
        rig.lowCut = c.lowCut;
        rig.highCut = c.highCut;

        // The corner glides toward its new value; the cut comes in once it crosses its stop.
        std::vector<float> out;
        int activeAt = -1;
        for (int i = 0; i < 4800; ++i)
        {
            float x = 0.5f, y = 0.5f;
            rig.run (&x, &y, 1);
            out.push_back (x);
            // Only the first active sample is kept, since the fade expected below is counted from
            // it.
            if (activeAt < 0 && (rig.eq.isLowCutActive() || rig.eq.isHighCutActive()))
                activeAt = i;
        }
        EXPECT_EQ (rig.eq.isLowCutActive(), c.lowActive);
        EXPECT_EQ (rig.eq.isHighCutActive(), c.highActive);
        if (! c.lowActive && ! c.highActive)
        {
            EXPECT_TRUE (bitEqual (out, std::vector<float> (out.size(), 0.5f)));
            continue;
        }
        ASSERT_GE (activeAt, 0);
        // A matched low-pass passes DC with the fit's own small error, not exactly 1.
        double dcGain = 1.0;
        // The loop condition leaves the gain at 1 for the low cut. For the high cut it multiplies
        // both sections' gains at DC, where each delay term equals 1; they are read once, after
        // the glide, not per sample.
        for (int s = 0; s < 2 && c.highActive; ++s)
        {
            const Biquad& co = rig.eq.highCutSection (s);
            dcGain *= (co.b0 + co.b1 + co.b2) / (1.0 + co.a1 + co.a2);
        }
        for (int i = 0; i < activeAt; ++i)
            ASSERT_EQ (out[(size_t) i], 0.5f);
        // 960 samples cover the 480 of the fade and as many again at full weight.
        for (int i = activeAt; i < activeAt + 960 && i < (int) out.size(); ++i)
        {
            // The first active sample already carries 1/480, so the weight reaches 1 on the 480th.
            // The cubic below flattens both ends: w = 0.25 fades by 0.156, w = 0.5 by exactly
            // half.
            const float w = std::min (1.0f, (float) (i - activeAt + 1) / 480.0f);
            const float fade = w * w * (3.0f - 2.0f * w);
            // The low cut removes DC; the high cut passes it.
            const float expected = c.lowActive ? 0.5f * (1.0f - fade) : 0.5f + fade * 0.5f * (float) (dcGain - 1.0);
            ASSERT_NEAR (out[(size_t) i], expected, 2e-4f) << "sample " << i - activeAt << " after the cut came in";
        }
    }
}

TEST (GraphicEQ, LowCutLeavingFadesOutOver10msThenIsBitExact)
{
    const double sr = 48000.0;
    Rig rig (sr);
    rig.lowCut = 100.0f;
    rig.settle (sr);
    ASSERT_TRUE (rig.eq.isLowCutActive());
    rig.lowCut = 20.0f;

    std::vector<float> l (1), r (1);
    // Two separate events: the flag drops when the gliding corner crosses its stop, and only then
    // does the weight fade to 0. Measuring between them keeps the glide's own length out of the
    // 480 samples.
    int inactiveAt = -1, silentAt = -1;
    for (int i = 0; i < (int) sr && silentAt < 0; ++i)
    {
        rig.run (l, r);
        if (inactiveAt < 0 && ! rig.eq.isLowCutActive())
            inactiveAt = i;
        if (inactiveAt >= 0 && rig.eq.lowCutWeight() == 0.0f)
            silentAt = i;
    }
    ASSERT_GE (inactiveAt, 0);
    EXPECT_NEAR (silentAt - inactiveAt, 480, 2);

    auto a = whiteNoise (2048, 3), b = whiteNoise (2048, 4);
    const auto a0 = a;
    rig.run (a, b);
    EXPECT_TRUE (bitEqual (a, a0));
}

TEST (GraphicEQ, DesignMethodFollowsTheBandAndTheRate)
{
    // Bands at or above a 24th of the rate take the analog-matched design; the others, and
    // those the matched design refuses near Nyquist, the bilinear peak at the clamped corner.
    struct Case
    {
        double sr;
        int band;
        bool matched;
        // The corner expected of the bilinear design; 0 and unused where the matched design
        // applies.
        double bilinearHz;
    };
    // A 24th of the rate is 2000 Hz at 48 kHz and 1333 Hz at 32 kHz, so the 1 kHz band is bilinear
    // at both. 15680 Hz is 0.49 of 32 kHz, the clamped corner.
    const Case cases[] = {
        { 48000.0, 4, false, 1000.0 },  { 48000.0, 5, true, 0.0 },    { 48000.0, 8, true, 0.0 },
        { 44100.0, 5, true, 0.0 },      { 32000.0, 4, false, 1000.0 }, { 32000.0, 7, true, 0.0 },
        { 32000.0, 8, false, 15680.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sr << " Hz, band " << c.band);
        Rig rig (c.sr);
        rig.gains[(size_t) c.band] = 6.0f;
        rig.settle (c.sr);
        const Biquad& s = rig.eq.bandSection (c.band);
        if (c.matched)
        {
            Biquad m;
            const double f = vorn::kEqFreqs[c.band], A = std::pow (10.0, 6.0 / 40.0);
            // At the centre the squared terms cancel and the middle terms leave (f * A / 1.3) / (f
            // / (1.3 * A)) = A * A, which is 6 dB.
            const double num[3] = { 1.0, f * A / 1.3, f * f };
            ASSERT_TRUE (m.matched (c.sr, Biquad::general, num, f, 1.3 * A));
            EXPECT_DOUBLE_EQ (s.b0, m.b0);
            EXPECT_DOUBLE_EQ (s.a1, m.a1);
            EXPECT_DOUBLE_EQ (s.a2, m.a2);
        }
        else
        {
            EXPECT_NEAR (s.b0, bilinearPeakB0 (c.sr, c.bilinearHz, 1.3, 6.0), 1e-12);
            EXPECT_NEAR (sectionDb (s, c.sr, c.bilinearHz), 6.0, 1e-9);
        }
    }
}

// Impulse through the settled EQ against the product of the sections it designed.
TEST (GraphicEQ, MeasuredResponseEqualsItsSections)
{
    const double sr = 48000.0;
    struct Case
    {
        const char* name;
        std::array<float, 9> gains;
        float lowCut, highCut;
    };
    const Case cases[] = {
        { "+6 dB at 1 kHz", { 0, 0, 0, 0, 6, 0, 0, 0, 0 }, 20.0f, 20000.0f },
        { "every band and both cuts", { 4, -3, 6, -12, 2.5f, 9, -6, 12, -4 }, 90.0f, 7000.0f },
        { "top bands boosted", { 0, 0, 0, 0, 0, 0, 5, 10, 12 }, 20.0f, 20000.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (sr);
        rig.gains = c.gains;
        rig.lowCut = c.lowCut;
        rig.highCut = c.highCut;
        rig.settle (sr);

        // 32768 samples put the bins about 1.46 Hz apart. The rig has settled on silence, so the
        // output is the impulse response alone.
        std::vector<float> l (1 << 15, 0.0f), r (l.size(), 0.0f);
        l[0] = r[0] = 1.0f;
        rig.run (l, r);
        const auto measured = spectrumDb (l, 15);

        for (size_t k = 1; k < measured.size(); ++k)
        {
            const double f = (double) k * sr / (double) (1 << 15);
            if (f < 20.0 || f > 20000.0)
                continue;
            double designed = 0.0;
            // Sections in series multiply, so their decibels add. Inactive ones are skipped
            // because they do not shape the output.
            for (int b = 0; b < 9; ++b)
                if (rig.eq.isBandActive (b))
                    designed += sectionDb (rig.eq.bandSection (b), sr, f);
            for (int s = 0; s < 2; ++s)
            {
                if (rig.eq.isLowCutActive())
                    designed += sectionDb (rig.eq.lowCutSection (s), sr, f);
                if (rig.eq.isHighCutActive())
                    designed += sectionDb (rig.eq.highCutSection (s), sr, f);
            }
            if (designed < -40.0)
                continue;  // deep in a cut the float signal path is only noise
            ASSERT_NEAR (measured[k], designed, 0.05) << f << " Hz";
        }

        // Only the first case matches; it gets a second check of its peak, measured straight from
        // the impulse response.
        if (c.gains[4] == 6.0f && c.lowCut == 20.0f)
        {
            EXPECT_NEAR (impulseResponseDb (l, sr, 1000.0), 6.0, 0.05);
        }
    }
}

// The interpolated glide against a strict design every sample, on a long sequence of moves:
// bands out and back, both cuts sweeping in, out and across the design switch-over.
void checkGlideAgainstStrictDesign (double sr)
{
    Rig fast (sr), strict (sr, 1);
    auto l = whiteNoise ((size_t) (2.4 * sr), 5), r = whiteNoise (l.size(), 6);
    auto l2 = l, r2 = r;

    struct Move
    {
        std::array<float, 9> gains;
        float lowCut, highCut;
    };
    const Move moves[] = {
        { { 12, -12, 12, -12, 12, -12, 12, -12, 12 }, 300.0f, 2000.0f },
        { { -12, 12, -12, 12, -12, 12, -12, 12, -12 }, 20.0f, 20000.0f },
        { { 0, 3, 0, -6, 0, 9, 0, 1.5f, 0 }, 45.0f, 12000.0f },
        { { 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 20.0f, 20000.0f },
    };
    // Each move gets 0.6 s, and both rigs carry their filter state into the next one, so every
    // move starts from where the last ended.
    const size_t segment = l.size() / 4;
    double worst = 0.0, refPower = 0.0;
    for (int m = 0; m < 4; ++m)
    {
        for (Rig* rig : { &fast, &strict })
        {
            rig->gains = moves[m].gains;
            rig->lowCut = moves[m].lowCut;
            rig->highCut = moves[m].highCut;
        }
        const size_t from = (size_t) m * segment;
        fast.run (l.data() + from, r.data() + from, (int) segment);
        strict.run (l2.data() + from, r2.data() + from, (int) segment);
    }
    for (size_t i = 0; i < l.size(); ++i)
    {
        worst = std::max ({ worst, std::abs ((double) l[i] - l2[i]), std::abs ((double) r[i] - r2[i]) });
        refPower += (double) l2[i] * l2[i];
    }
    const double refRms = std::sqrt (refPower / (double) l.size());
    // The largest single error on either channel is set against the RMS of the strict left output,
    // so -80 dB allows no sample to stray by more than a ten-thousandth of that level.
    EXPECT_LT (20.0 * std::log10 (worst / refRms), -80.0);

    // Settled, both hold exactly the designs at their targets.
    for (int m = 0; m < 3; ++m)
    {
        for (Rig* rig : { &fast, &strict })
        {
            rig->gains = moves[m].gains;
            rig->lowCut = moves[m].lowCut;
            rig->highCut = moves[m].highCut;
            rig->settle (sr);
        }
        for (int b = 0; b < 9; ++b)
        {
            // Exact equality: interpolation may differ on the way, but must end on the target's
            // design and not on a value merely close to it.
            EXPECT_EQ (fast.eq.bandSection (b).b0, strict.eq.bandSection (b).b0);
            EXPECT_EQ (fast.eq.bandSection (b).a2, strict.eq.bandSection (b).a2);
        }
        for (int s = 0; s < 2; ++s)
        {
            EXPECT_EQ (fast.eq.lowCutSection (s).a1, strict.eq.lowCutSection (s).a1);
            EXPECT_EQ (fast.eq.highCutSection (s).b1, strict.eq.highCutSection (s).b1);
        }
    }

    // A settled EQ plays the same samples whichever way it glides.
    Rig settledFast (sr), settledStrict (sr, 1);
    // Nothing is settled first: the targets are in place before the first block, which seeds both
    // units there, so neither glides and the outputs must agree from the first sample.
    for (Rig* rig : { &settledFast, &settledStrict })
    {
        rig->gains = moves[2].gains;
        rig->lowCut = moves[2].lowCut;
        rig->highCut = moves[2].highCut;
    }
    auto a = whiteNoise (20000, 7), b = whiteNoise (20000, 8);
    auto a2 = a, b2 = b;
    settledFast.run (a, b, 77);
    settledStrict.run (a2, b2, 77);
    EXPECT_TRUE (bitEqual (a, a2));
    EXPECT_TRUE (bitEqual (b, b2));
}

TEST (GraphicEQ, InterpolatedGlideStaysWithin80dBOfPerSampleDesignAndSettlesIdentically)
{
    // The rates shift the design switch-over, a 24th of each: 1837.5, 2000 and 4000 Hz.
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << sr << " Hz");
        checkGlideAgainstStrictDesign (sr);
    }
}

TEST (GraphicEQ, OnlyTheFirstTwoChannelsAreProcessedAndResetReseeds)
{
    const double sr = 48000.0;
    GraphicEQ eq;
    eq.prepare (sr);
    float gains[9] = { 0, 0, 0, 0, 12, 0, 0, 0, 0 };
    eq.setTargets (gains, 20.0f, 20000.0f, vorn::kEqFreqs);

    auto a = whiteNoise (512, 9), b = whiteNoise (512, 10), c = whiteNoise (512, 11);
    const auto c0 = c, a0 = a;
    float* ch[3] = { a.data(), b.data(), c.data() };
    eq.process (ch, 3, 512);
    EXPECT_TRUE (bitEqual (c, c0));
    // Without this, a unit that processed nothing would pass the check on the third channel.
    EXPECT_FALSE (bitEqual (a, a0));

    // After a reset (the fault heal) the next block snaps to the targets again.
    eq.reset();
    EXPECT_FALSE (eq.isSeeded());
    // setTargets is not called again, so the targets must outlive the reset. One sample is enough
    // to tell a snap from a glide, which would need thousands to reach 12 dB.
    eq.process (ch, 2, 1);
    EXPECT_TRUE (eq.isSeeded());
    EXPECT_EQ (eq.currentGainDb (4), 12.0f);
    EXPECT_EQ (eq.bandWeight (4), 1.0f);
}

} // namespace
} // namespace graphic_eq_test
