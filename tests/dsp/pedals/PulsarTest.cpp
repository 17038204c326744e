/*
 * Checks the control laws of the Pulsar pedal as static functions and, for several of them, in the
 * filter sections and gain that a played pedal ends up with. playedAt supplies such a pedal: it
 * has run one short block, so its smoothed controls and sections already match the knobs. Other
 * tests send audio through process, which works in place, to check the level law, silence and a
 * restart after reset. The oversampling filter is judged from its coefficients alone, without
 * audio.
 */
#include "support/DriveTestSupport.h"

#include "dsp/pedals/Pulsar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pulsar_test
{
using namespace drivetest;
using vorn::dsp::Biquad;
using vorn::dsp::Pulsar;

namespace
{
constexpr double kRate = 48000.0;

// g is an amplitude ratio and has to be above 0, since zero gives minus infinity.
double db (double g)
{
    return 20.0 * std::log10 (g);
}

// A block at constant knobs on a fresh pedal: the smoothed controls start at the knobs.
Pulsar playedAt (float drive, float tone, float level, float tight, bool comp = false, int n = 256)
{
    Pulsar p;
    p.prepare (kRate);
    p.setCompensate (comp);
    auto x = sine (kRate, 220.0, -20.0, (size_t) n);
    p.process (x.data(), n, drive, tone, level, tight);
    // Returned by value with its state, so a test can go on playing it from settled controls.
    return p;
}
} // namespace

TEST (Pulsar, DriveSetsPreGainMidBoostAndBias)
{
    struct Case { float drive; double preDb, midDb, bias; };
    // Pre-gain and mid boost share the curve drive^1.6. At 0.7 that is about 0.565, which gives 6
    // + 20.3 = 26.3 dB and 3 + 4.0 = 7.0 dB. The bias does not follow this curve: at 0.7 it is
    // still at its lowest value, 0.12.
    const Case cases[] = { { 0.0f, 6.0, 3.0, 0.12 }, { 1.0f, 42.0, 10.0, 0.45 }, { 0.7f, 6.0 + 36.0 * std::pow (0.7, 1.6), 3.0 + 7.0 * std::pow (0.7, 1.6), 0.12 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drive);
        EXPECT_NEAR (db (Pulsar::preGain (c.drive)), c.preDb, 1e-5);
        EXPECT_NEAR (Pulsar::bias (c.drive), c.bias, 1e-9);
        // The mid section the pedal designs from its smoothed drive boosts 720 Hz by that much.
        const auto p = playedAt (c.drive, 0.5f, 0.8f, 0.5f);
        // 720 Hz is the centre of the peak filter, where its gain equals the full boost.
        EXPECT_NEAR (db (sectionGain (p.midSection(), kRate, 720.0)), c.midDb, 0.05);
    }
}

TEST (Pulsar, CompensationOnlyWithPuComp)
{
    struct Case { float drive; bool comp; double expectDb; };
    // With compensation off the gain stays at 0 dB whatever the drive. Drive 0.45 lies halfway
    // between 8.37 and 11.61, so the last case is -(0.85 x 9.99 + 0.5), about -9.0 dB.
    const Case cases[] = {
        { 0.5f, false, 0.0 }, { 1.0f, false, 0.0 }, { 0.0f, true, 0.0 },
        { 0.5f, true, -(0.85 * 11.61 + 0.7) },   // about -10.6 dB
        { 1.0f, true, -(0.85 * 22.96 + 5.0) },   // about -24.5 dB
        { 0.45f, true, -(0.85 * (8.37 + 0.5 * (11.61 - 8.37)) + 0.5) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.drive << (c.comp ? " on" : " off"));
        EXPECT_NEAR (db (Pulsar::compensationGain (c.drive, c.comp)), c.expectDb, 1e-4);
        EXPECT_NEAR (db (playedAt (c.drive, 0.5f, 0.8f, 0.5f, c.comp).currentCompensation()), c.expectDb, 1e-4);
    }
    EXPECT_NEAR (db (Pulsar::compensationGain (0.5f, true)), -10.6, 0.05);
    EXPECT_NEAR (db (Pulsar::compensationGain (1.0f, true)), -24.5, 0.05);
}

TEST (Pulsar, TightAndToneCornersSpanTheirRanges)
{
    struct Case { float knob; double tightHz, toneHz; };
    // One knob value serves both controls, since tight and tone are set alike in each case.
    const Case cases[] = { { 0.0f, 80.0, 900.0 }, { 1.0f, 250.0, 8021.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        EXPECT_NEAR (Pulsar::tightCornerHz (c.knob), c.tightHz, 1e-9);
        EXPECT_NEAR (Pulsar::toneCornerHz (c.knob), c.toneHz, 0.5);

        const auto p = playedAt (0.5f, c.knob, 0.8f, c.knob);
        Biquad tight, tone;
        tight.highPass (kRate, (float) c.tightHz, 0.6);
        // The corner comes from the law itself because 8021 is rounded to the nearest hertz, too
        // coarse for a match of coefficients within 1e-6.
        tone.lowPass (kRate, (float) Pulsar::toneCornerHz (c.knob), 0.6);
        EXPECT_TRUE (sameDesign (p.tightSection(), tight, 1e-6));
        EXPECT_TRUE (sameDesign (p.toneSection(), tone, 1e-6));
    }
}

TEST (Pulsar, LevelPointEightIsUnityAndTheLawIsThirtyDbWide)
{
    EXPECT_NEAR (Pulsar::levelDb (0.8), 0.0, 1e-12);

    // Same input and drive, two levels: the outputs differ by exactly the level law.
    auto a = playedAt (0.6f, 0.5f, 0.8f, 0.3f);
    auto b = playedAt (0.6f, 0.5f, 0.3f, 0.3f);
    // Each pedal plays on with the knobs it was made with, so no control glides during the
    // comparison.
    auto x = sine (kRate, 330.0, -12.0, 4096);
    auto y = x;
    a.process (x.data(), (int) x.size(), 0.6f, 0.5f, 0.8f, 0.3f);
    b.process (y.data(), (int) y.size(), 0.6f, 0.5f, 0.3f, 0.3f);
    // The expected difference is 30 x (0.3 - 0.8) = -15 dB. Both pedals distort the signal alike,
    // so the ratio holds even where it clips.
    EXPECT_NEAR (db (rms (y.data() + 2048, 2048) / rms (x.data() + 2048, 2048)), -15.0, 0.01);
}

TEST (Pulsar, OversamplingFilterMatchesItsDescription)
{
    const auto& s = Pulsar::oversamplingFilter();
    // Multiplies the responses of the cascaded second-order sections at one frequency, with zi
    // standing for a delay of one sample on the unit circle. The leading 1.0 in the denominator
    // means that the coefficients are already divided by a0.
    auto gainAt = [&s] (double cyclesPerSample)
    {
        std::complex<double> h (1.0, 0.0);
        const auto zi = std::polar (1.0, -2.0 * kPi * cyclesPerSample);
        for (const auto& c : s)
            h *= (c.b0 + c.b1 * zi + c.b2 * zi * zi) / (1.0 + c.a1 * zi + c.a2 * zi * zi);
        return std::abs (h);
    };
    // Frequencies in cycles per sample of the doubled rate.
    EXPECT_NEAR (gainAt (0.0), 0.994, 0.0005);
    // Ripple is measured against the gain at 0 Hz, which is 0.994 and not 1. For a 48 kHz host the
    // doubled rate is 96 kHz, so 0.2 reaches up to 19.2 kHz.
    double ripple = 0.0;
    for (double f = 0.0; f <= 0.2; f += 0.001)
        ripple = std::max (ripple, std::abs (db (gainAt (f) / gainAt (0.0))));
    EXPECT_LT (ripple, 0.06);
    EXPECT_NEAR (db (gainAt (0.25)), -60.0, 1.0);   // the host Nyquist frequency
    // From 0.27 upwards, 25.9 kHz for a 48 kHz host, whatever the filter lets through folds back
    // below the host's Nyquist frequency when the rate is halved.
    for (double f = 0.27; f <= 0.5; f += 0.0005)
        EXPECT_LT (db (gainAt (f)), -99.0) << f;
}

TEST (Pulsar, SilenceStaysSilentAtEveryDrive)
{
    for (float drive : { 0.0f, 0.75f, 1.0f })
    {
        Pulsar p;
        p.prepare (kRate);
        p.setCompensate (true);
        // The bias is above zero at these drives even without input, so the output is exactly 0
        // only if the constant it leaves is cancelled from the first sample on.
        std::vector<float> x (2048, 0.0f);
        p.process (x.data(), (int) x.size(), drive, 0.5f, 1.0f, 0.5f);
        EXPECT_EQ (peakAbs (x.data(), x.size()), 0.0) << drive;
    }
}

TEST (Pulsar, ResetStartsFromTheKnobsWithoutAClick)
{
    Pulsar p;
    p.prepare (kRate);
    auto loud = sine (kRate, 110.0, -6.0, 4800);
    // Every knob is at 1 here and far lower, or at 0, after the reset, so old settings that
    // survived would stand out.
    p.process (loud.data(), (int) loud.size(), 1.0f, 1.0f, 1.0f, 1.0f);

    p.reset();
    auto x = sine (kRate, 220.0, -40.0, 4810);
    x.erase (x.begin(), x.begin() + 10);   // the note is already sounding
    p.process (x.data(), (int) x.size(), 0.0f, 0.0f, 0.8f, 0.0f);

    // The sections come back designed for the new knobs at once, not gliding from the old ones.
    Biquad mid, tight;
    // Drive 0 means a 3 dB boost and tight 0 an 80 Hz corner, the lower ends of the two laws
    // tested above.
    mid.peak (kRate, 720.0, 0.8, 3.0);
    tight.highPass (kRate, 80.0, 0.6);
    EXPECT_TRUE (sameDesign (p.midSection(), mid, 1e-6));
    EXPECT_TRUE (sameDesign (p.tightSection(), tight, 1e-6));

    // The clipper restarts from its resting point: the first samples are no louder than the
    // settled signal.
    EXPECT_LT (peakAbs (x.data(), 64), 2.0 * peakAbs (x.data() + 2400, 2400));
}
} // namespace pulsar_test
