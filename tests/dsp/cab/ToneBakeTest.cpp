/*
 * Checks how CabSim reshapes a cabinet impulse response for a microphone tone: distance, angle,
 * EQ, speaker swap and amplifier load. Most response tests bake a unit impulse, so the spectrum of
 * the result is the applied filter itself, and compare it in dB with sections designed here or
 * with the curve functions of CabSim. Where a bake also shifts the overall level, only differences
 * between frequencies are compared. Loudness tests use decaying, band-limited noise instead and
 * compare its pink power before and after. The curve filter, the Fourier transform and the pink
 * power measure are also called directly.
 */
#include "dsp/cab/CabSim.h"
#include "dsp/cab/CabFft.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <tuple>

namespace tone_bake_test
{
using vorn::dsp::Biquad;
using vorn::dsp::CabSim;
using vorn::dsp::MicTone;
using vorntest::impulseResponseDb;

namespace
{
constexpr double kSr = 48000.0;

// A single 1.0 at sample 0 has a flat 0 dB spectrum, so whatever a bake does to it can be read off
// directly.
juce::AudioBuffer<float> impulse (int length, int channels = 1)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    for (int c = 0; c < channels; ++c)
        b.setSample (c, 0, 1.0f);
    return b;
}

// A cabinet-like IR: decaying noise, band-limited by two sections.
juce::AudioBuffer<float> cabIr (int length, unsigned seed = 3)
{
    // The decay has a time constant of 0.004 x 48000 = 192 samples, so the noise has died away
    // well before the end of the 2400 to 4800 samples used here. The two sections keep their state
    // from sample to sample, so the loop must run in order.
    auto noise = vorntest::whiteNoise ((size_t) length, seed, 1.0f);
    Biquad hp, lp;
    hp.highPass (kSr, 90.0, 0.8);
    lp.lowPass (kSr, 5000.0, 0.7);
    juce::AudioBuffer<float> b (1, length);
    for (int i = 0; i < length; ++i)
        b.setSample (0, i, (float) lp.process (hp.process (noise[(size_t) i] * std::exp (-i / (0.004 * kSr)))));
    return b;
}

std::vector<float> channel (const juce::AudioBuffer<float>& b, int c = 0)
{
    return { b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples() };
}

// Reads channel 0 only, which is enough because the IRs passed in are mono. The double copy is
// what pinkOf and the in-place curve functions work on.
std::vector<double> asDoubles (const juce::AudioBuffer<float>& b)
{
    return { b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples() };
}

// Sections in series multiply their magnitudes, so their dB values add. The rate is fixed at kSr,
// and the sections must have been designed for it.
double chainDb (const Biquad* s, int count, double hz)
{
    double db = 0.0;
    for (int k = 0; k < count; ++k)
        db += vorntest::sectionDb (s[k], kSr, hz);
    return db;
}
} // namespace

TEST (ToneBake, ANeutralToneIsAnExactCopyAndABakedOneIsMonoAnd40MsLonger)
{
    // The two channels carry different signals, so swapping or mixing them would show in the
    // comparisons below.
    const auto stereo = [] {
        juce::AudioBuffer<float> b (2, 600);
        for (int i = 0; i < 600; ++i)
        {
            b.setSample (0, i, std::sin (0.1f * (float) i) * std::exp (-0.01f * (float) i));
            b.setSample (1, i, 0.3f * std::cos (0.07f * (float) i));
        }
        return b;
    }();

    // A distance of 1.0005 still counts as neutral while 1.002 below already bakes, so the
    // switch-over lies between the two.
    for (const float dist : { 1.0f, 1.0005f })
    {
        MicTone t;
        t.distIn = dist;
        const auto same = CabSim::bakeTone (stereo, kSr, t);
        ASSERT_EQ (same.getNumChannels(), 2);
        ASSERT_EQ (same.getNumSamples(), 600);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 600; ++i)
                ASSERT_EQ (same.getSample (c, i), stereo.getSample (c, i));
    }

    // Each entry changes a single figure of a default tone, and that alone must be enough to leave
    // the exact-copy path.
    const std::function<void (MicTone&)> bakes[] = {
        [] (MicTone& t) { t.distIn = 1.002f; },
        [] (MicTone& t) { t.angleDeg = 30.0f; },
        [] (MicTone& t) { t.lowDb = 3.0f; },
        [] (MicTone& t) { t.speaker = 1; },
        [] (MicTone& t) { t.ampTapOhms = 16; },
    };
    for (const double sr : { 44100.0, 48000.0 })
        for (const auto& change : bakes)
        {
            MicTone t;
            change (t);
            const auto baked = CabSim::bakeTone (stereo, sr, t);
            EXPECT_EQ (baked.getNumChannels(), 1);
            // The added tail is cut to whole samples: 600 + 1764 = 2364 at 44.1 kHz and 600 + 1920
            // = 2520 at 48 kHz.
            EXPECT_EQ (baked.getNumSamples(), 600 + (int) (0.04 * sr));
            EXPECT_EQ (baked.getSample (0, baked.getNumSamples() - 1), 0.0f); // faded tail
        }

    // Only the left channel is baked: the right one does not leak into it.
    MicTone eq;
    eq.lowDb = 3.0f;
    auto leftOnly = stereo;
    leftOnly.clear (1, 0, 600);
    // Both inputs share the left channel and differ only in the right one, so any sample that
    // differs must have come from the right.
    const auto a = CabSim::bakeTone (stereo, kSr, eq), b = CabSim::bakeTone (leftOnly, kSr, eq);
    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
}

TEST (ToneBake, DistanceShapesTheAirShelfAndKeepsLoudness)
{
    // Proximity 0 leaves only the air shelf, whose shape must be a 6.7 kHz shelf of the given gain.
    for (const auto& [inches, airDb] : { std::pair { 4.0f, 4.85 }, std::pair { 12.0f, 9.24 } })
    {
        MicTone t;
        t.distIn = inches;
        t.proximity = 0.0f;
        const auto ir = impulse (2048);
        const auto baked = channel (CabSim::bakeTone (ir, kSr, t));
        Biquad shelf;
        shelf.highShelf (kSr, 6700.0, airDb, 0.6);
        // The bake also applies a gain to hold the loudness, which moves the whole curve up or
        // down. Its size is measured at 200 Hz, and the other frequencies must show the same
        // offset from the plain shelf.
        const double offset = impulseResponseDb (baked, kSr, 200.0) - vorntest::sectionDb (shelf, kSr, 200.0);
        for (double hz : { 100.0, 1000.0, 4000.0, 8000.0, 12000.0, 18000.0 })
            EXPECT_NEAR (impulseResponseDb (baked, kSr, hz) - vorntest::sectionDb (shelf, kSr, hz), offset, 0.03)
                << inches << " in, " << hz << " Hz";
    }

    // With proximity a far mic loses lows against a near one; the pink loudness stays.
    const auto ir = cabIr (4800);
    const double before = vorn::dsp::pinkOf (asDoubles (ir), kSr);
    MicTone near, far;
    near.distIn = 0.0f;
    far.distIn = 12.0f;
    const auto n = CabSim::bakeTone (ir, kSr, near), f = CabSim::bakeTone (ir, kSr, far);
    // pinkOf measures power, so a ratio within 0.001 of 1 means the level moved by less than about
    // 0.005 dB.
    EXPECT_NEAR (vorn::dsp::pinkOf (asDoubles (n), kSr) / before, 1.0, 1e-3);
    EXPECT_NEAR (vorn::dsp::pinkOf (asDoubles (f), kSr) / before, 1.0, 1e-3);
    const auto ni = channel (n), fi = channel (f);
    // Taking 100 Hz relative to 3 kHz cancels any overall gain, so the loudness correction cannot
    // hide or imitate the change in the lows.
    const double tiltNear = impulseResponseDb (ni, kSr, 100.0) - impulseResponseDb (ni, kSr, 3000.0);
    const double tiltFar = impulseResponseDb (fi, kSr, 100.0) - impulseResponseDb (fi, kSr, 3000.0);
    EXPECT_GT (tiltNear - tiltFar, 10.0);
}

TEST (ToneBake, OffAxisAt90DegreesIsTheThreeSectionsWithoutLoudnessCorrection)
{
    // The gains do not shrink by one common factor: at 45 degrees the shelf and the 11.5 kHz cut
    // keep about 0.48 of their 90 degree depth, the 4153 Hz cut only about 0.09.
    for (const auto& [angle, shelfDb, peakDb, presenceDb] :
         { std::tuple { 90.0f, -5.30, -7.19, -3.60 }, std::tuple { 45.0f, -2.553, -3.466, -0.34 } })
    {
        MicTone t;
        t.angleDeg = angle;
        const auto baked = channel (CabSim::bakeTone (impulse (1024), kSr, t));
        Biquad s[3];
        s[0].highShelf (kSr, 6500.0, shelfDb, 0.8);
        s[1].peak (kSr, 11500.0, 1.5, peakDb);
        s[2].peak (kSr, 4153.0, 1.0, presenceDb);
        // No offset is taken out here, unlike in the distance test. Matching the absolute level is
        // what shows that an angle change is not compensated for loudness.
        for (double hz : { 100.0, 1000.0, 4153.0, 6500.0, 11500.0, 16000.0 })
            EXPECT_NEAR (impulseResponseDb (baked, kSr, hz), chainDb (s, 3, hz), 0.02) << angle << " deg " << hz;
    }
}

TEST (ToneBake, IrEqSectionsAndTheirDrawnResponse)
{
    // A change to a default tone and the number of sections designEq must then produce.
    struct Case
    {
        const char* what;
        std::function<void (MicTone&)> change;
        int sections;
    };
    // The values come in pairs on either side of each switch-on point: a low cut works at 20.6 Hz
    // but not at 20.5, a high cut at 19949 Hz but not at 19950, and a band gain from 0.05 dB. In
    // the last case eqOn overrides the bands that are set.
    const Case cases[] = {
        { "neutral", [] (MicTone&) {}, 0 },
        { "low cut 20.5", [] (MicTone& t) { t.lowCutHz = 20.5f; }, 0 },
        { "low cut 20.6", [] (MicTone& t) { t.lowCutHz = 20.6f; }, 1 },
        { "high cut 19950", [] (MicTone& t) { t.highCutHz = 19950.0f; }, 0 },
        { "high cut 19949", [] (MicTone& t) { t.highCutHz = 19949.0f; }, 1 },
        { "mid 0.049", [] (MicTone& t) { t.midDb = 0.049f; }, 0 },
        { "mid 0.05", [] (MicTone& t) { t.midDb = 0.05f; }, 1 },
        { "every band", [] (MicTone& t) { t.lowCutHz = 80; t.lowDb = 2; t.midDb = -3; t.highDb = 4; t.highCutHz = 9000; }, 5 },
        { "switched off", [] (MicTone& t) { t.eqOn = false; t.lowCutHz = 80; t.highDb = 4; }, 0 },
    };
    for (const auto& c : cases)
    {
        MicTone t;
        c.change (t);
        std::vector<Biquad> out (3); // cleared first
        CabSim::designEq (t, kSr, out);
        EXPECT_EQ ((int) out.size(), c.sections) << c.what;
        if (c.sections == 0)
        {
            // With no sections the drawn response must be exactly 0.0, not just close to it.
            for (double hz : { 30.0, 1000.0, 15000.0 })
                EXPECT_EQ (CabSim::eqResponseDb (t, hz), 0.0) << c.what;
        }
    }

    MicTone t;
    t.lowDb = 6.0f;
    t.highDb = -6.0f;
    // 25 Hz and 20 kHz lie far out on the two shelves, where the gain has nearly reached its set
    // value; 1 kHz lies between them, where both have almost faded out.
    EXPECT_NEAR (CabSim::eqResponseDb (t, 25.0), 6.0, 0.3);
    EXPECT_NEAR (CabSim::eqResponseDb (t, 20000.0), -6.0, 0.5);
    EXPECT_NEAR (CabSim::eqResponseDb (t, 1000.0), 0.0, 0.5);

    // The baked IR carries the same EQ (at the drawing rate).
    const auto baked = channel (CabSim::bakeTone (impulse (2048), kSr, t));
    for (double hz : { 50.0, 500.0, 3000.0, 12000.0 })
        EXPECT_NEAR (impulseResponseDb (baked, kSr, hz), CabSim::eqResponseDb (t, hz), 0.02) << hz;
}

TEST (ToneBake, SpeakerSwapsWithoutAKnownDifferenceLeaveTheIrAlone)
{
    const auto ir = asDoubles (cabIr (2400));
    for (const auto& [from, to] : { std::pair { -1, 0 }, std::pair { -2, 0 }, std::pair { 3, 3 }, std::pair { 1, 15 },
                                    std::pair { 500, 2 }, std::pair { 1, -1 } })
    {
        // applySpeaker edits its argument in place, so each pair starts from a fresh copy.
        auto x = ir;
        CabSim::applySpeaker (x, kSr, from, to);
        // Comparing the vectors checks every sample and the length, so a swap that does nothing
        // must not pass the IR through a filter at all.
        EXPECT_EQ (x, ir) << from << " -> " << to;
    }
}

TEST (ToneBake, ASwapBakeChangesTheResponseByTheCurveDifference)
{
    // A long flat-ish IR so the 40 ms filter's response is measured whole.
    const auto ir = impulse (4096);
    // The two figures count differently: irSpeaker is the row itself, while speaker is one above
    // its row. Both being 1 therefore means a swap from row 1 to row 0, and the expected change is
    // curve 0 minus curve 1.
    MicTone t;
    t.irSpeaker = 1;
    t.speaker = 1; // row 0
    const auto baked = channel (CabSim::bakeTone (ir, kSr, t));

    std::vector<double> diff;
    // The steps are equal ratios, so the points spread evenly over the octaves: 32 of them, from
    // 100 Hz to about 7.6 kHz.
    for (double hz = 100.0; hz <= 8000.0; hz *= 1.15)
        diff.push_back (impulseResponseDb (baked, kSr, hz)
                        - (CabSim::speakerCurveDb (0, hz) - CabSim::speakerCurveDb (1, hz)));
    // The swap may also shift the overall level, so the mean difference is taken as that shift and
    // only the shape around it is judged.
    const double mean = std::accumulate (diff.begin(), diff.end(), 0.0) / (double) diff.size();
    for (size_t k = 0; k < diff.size(); ++k)
        EXPECT_NEAR (diff[k], mean, 1.0) << 100.0 * std::pow (1.15, (double) k) << " Hz";

    // A blend IR swaps from the blend's mean curve.
    auto x = asDoubles (ir);
    // bakeTone adds the 40 ms tail itself, but applySpeaker is called directly here, so the test
    // appends the 0.04 x 48000 = 1920 zeros that give the filter room to ring out.
    x.resize (x.size() + 1920, 0.0);
    // 1000 + 32 * 9 + 1 is 1289, the number passed to speakerCurveDb below for the source curve.
    CabSim::applySpeaker (x, kSr, 1000 + 32 * 9 + 1, 7);
    std::vector<float> xf (x.begin(), x.end());
    const double ref = impulseResponseDb (xf, kSr, 1000.0)
                       - (CabSim::speakerCurveDb (7, 1000.0) - CabSim::speakerCurveDb (1289, 1000.0));
    for (double hz : { 200.0, 3000.0, 6000.0 })
        EXPECT_NEAR (impulseResponseDb (xf, kSr, hz) - (CabSim::speakerCurveDb (7, hz) - CabSim::speakerCurveDb (1289, hz)),
                     ref, 1.0) << hz;
}

TEST (ToneBake, LoadCurvesAreZeroAt400HzAndFlatWhenMatched)
{
    // With tap and cabinet at the same ohms the result must be exactly 0.0 at every frequency, not
    // only at the 400 Hz reference.
    for (double hz : { 20.0, 90.0, 400.0, 3000.0, 15000.0 })
        for (int ohms : { 4, 8, 16 })
            EXPECT_EQ (CabSim::impedanceDeltaDb2 (1, ohms, ohms, 1.0, hz, 1, 0, false), 0.0);

    struct Load
    {
        int row, tap, cab;
        double zout;
        int other, otherOhms;
        bool series;
    };
    // The cases mix mismatches in both directions, several output impedances, a second cabinet and
    // series wiring. Rows such as -3 and 40 must also give a finite 0 at 400 Hz, since a NaN would
    // fail the comparison.
    const Load loads[] = {
        { 1, 8, 16, 1.0, 1, 0, false }, { 7, 16, 4, 2.0, 1, 0, false }, { 6, 4, 8, 0.25, 1, 0, false },
        { 1, 8, 8, 1.0, 7, 8, false },  { 0, 16, 8, 2.0, 6, 16, true }, { -3, 8, 16, 1.0, 40, 4, true },
    };
    for (const auto& l : loads)
        EXPECT_NEAR (CabSim::impedanceDeltaDb2 (l.row, l.tap, l.cab, l.zout, 400.0, l.other, l.otherOhms, l.series), 0.0, 1e-12);

    // Against 400 Hz, a cabinet above the tap's impedance already takes most of the voltage, so its
    // impedance peak at the boxed resonance gains less; one below the tap gains more there.
    EXPECT_LT (CabSim::impedanceDeltaDb2 (1, 8, 16, 1.0, 1.35 * 75.0, 1, 0, false), -1.0);
    // The same 8 and 16 ohms as in the line above, with tap and cabinet exchanged, must turn the
    // sign around at 1.35 x 75 = 101.25 Hz.
    EXPECT_GT (CabSim::impedanceDeltaDb2 (1, 16, 8, 1.0, 1.35 * 75.0, 1, 0, false), 0.0);

    // Baking a load mismatch keeps the IR's pink loudness.
    const auto ir = cabIr (4800);
    MicTone t;
    t.ampTapOhms = 4;
    t.cabOhms = 16;
    const auto baked = CabSim::bakeTone (ir, kSr, t);
    EXPECT_NEAR (vorn::dsp::pinkOf (asDoubles (baked), kSr) / vorn::dsp::pinkOf (asDoubles (ir), kSr), 1.0, 1e-3);
}

TEST (ToneBake, EveryFigureOfTheLoadAndSwapShapesTheBakeAndTheSameToneBakesTheSame)
{
    // The curve filters are kept between bakes by what shapes them: a figure left out of that
    // would hand one tone's filter to another.
    const auto ir = cabIr (2400);
    // The base already has a mismatch, a second cabinet and a swap, so each change below alters
    // something that is in play.
    MicTone base;
    base.ampTapOhms = 4;
    base.cabOhms = 16;
    base.otherCabOhms = 8;
    base.otherCabRow = 1;
    base.speaker = 3;
    base.irSpeaker = 1;
    const auto first = channel (CabSim::bakeTone (ir, kSr, base));

    const std::function<void (MicTone&)> changes[] = {
        [] (MicTone& t) { t.ampTapOhms = 8; },   [] (MicTone& t) { t.cabOhms = 8; },
        [] (MicTone& t) { t.ampZoutPct = 200; }, [] (MicTone& t) { t.otherCabRow = 6; },
        [] (MicTone& t) { t.otherCabOhms = 16; }, [] (MicTone& t) { t.seriesWiring = true; },
        [] (MicTone& t) { t.speaker = 8; },      [] (MicTone& t) { t.irSpeaker = 0; },
    };
    for (size_t i = 0; i < std::size (changes); ++i)
    {
        // Each change starts from the base again, so the changes do not add up and a failure
        // points to one figure.
        auto t = base;
        changes[i] (t);
        const auto baked = channel (CabSim::bakeTone (ir, kSr, t));
        // The second bake of the same tone may reuse a kept filter and must match the first sample
        // for sample.
        EXPECT_EQ (baked, channel (CabSim::bakeTone (ir, kSr, t))) << "change " << i;
        EXPECT_NE (baked, first) << "change " << i;
    }
    // After eight other tones the base must still get its own filter back.
    EXPECT_EQ (channel (CabSim::bakeTone (ir, kSr, base)), first);
    // The tail alone makes the lengths differ: 2400 + 1764 = 4164 samples against 2400 + 1920 =
    // 4320.
    EXPECT_NE (channel (CabSim::bakeTone (ir, 44100.0, base)).size(), first.size());
}

TEST (ToneBake, CurveFilterOfAConstantCurveIsTheIdentity)
{
    const auto ir = asDoubles (cabIr (3000));
    // The IR must come back at its old level even for 6 or -20 dB, so applyCurve uses only the
    // shape of a curve and drops its constant part.
    for (double db : { 0.0, 6.0, -20.0 })
    {
        auto x = ir;
        CabSim::applyCurve (x, kSr, [db] (double) { return db; });
        ASSERT_EQ (x.size(), ir.size());
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (x[i], ir[i], 1e-4) << db << " dB, sample " << i;
    }
    // An empty IR must stay empty instead of being padded to a transform length.
    std::vector<double> empty;
    CabSim::applyCurve (empty, kSr, [] (double) { return 6.0; });
    EXPECT_TRUE (empty.empty());
}

TEST (ToneBake, TransformsAgreeWithTheirDefinitions)
{
    // cfft against a direct DFT, and back.
    std::vector<std::complex<double>> v (64);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = { std::sin (0.3 * (double) i), std::cos (1.7 * (double) i * i) };
    // cfft works in place, so the input is kept for the direct sum and for the way back.
    const auto original = v;
    vorn::dsp::cfft (v, false);
    for (size_t k = 0; k < v.size(); ++k)
    {
        std::complex<double> acc = 0.0;
        // This fixes the convention: the forward transform has a negative exponent and no scaling.
        for (size_t n = 0; n < v.size(); ++n)
            acc += original[n] * std::polar (1.0, -2.0 * vorntest::kPi * (double) (n * k) / 64.0);
        ASSERT_NEAR (std::abs (v[k] - acc), 0.0, 1e-9) << k;
    }
    // Getting the original values back means the inverse includes the division by 64.
    vorn::dsp::cfft (v, true);
    for (size_t i = 0; i < v.size(); ++i)
        ASSERT_NEAR (std::abs (v[i] - original[i]), 0.0, 1e-12) << i;
    // A transform of length one changes nothing, so the result is compared exactly.
    std::vector<std::complex<double>> one { { 2.0, 1.0 } };
    vorn::dsp::cfft (one, true);
    EXPECT_EQ (one[0], std::complex<double> (2.0, 1.0));

    // pinkOf: an impulse has unit power in every bin; a gain of 2 is 4x the power; a rate too low
    // for the 80 Hz - 5 kHz band has no qualifying bin.
    std::vector<double> x (100, 0.0);
    // The impulse sits at sample 10 because a delay changes only the phase; the power in each bin
    // stays 1.
    x[10] = 1.0;
    EXPECT_NEAR (vorn::dsp::pinkOf (x, kSr), 1.0, 1e-5);
    x[10] = 2.0;
    EXPECT_NEAR (vorn::dsp::pinkOf (x, kSr), 4.0, 4e-5);
    // Half of 150 Hz is 75 Hz, just under the lower edge of the band.
    EXPECT_EQ (vorn::dsp::pinkOf (x, 150.0), 0.0);
    // With no samples the result must be 0.0, not the NaN that dividing zero by zero would give.
    EXPECT_EQ (vorn::dsp::pinkOf ({}, kSr), 0.0);
}
} // namespace tone_bake_test
