// The NEUTRON compressor: its gain computer at the ends of the squeeze knob, the continuous
// knee, attack times, level and blend, the meter, the 20 ms classic crossfade, and the OTA
// path's output pole, gain-cell knee, bias normalisation and release.

#include "dsp/pedals/Neutron.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace neutron_test
{
using vorn::dsp::Neutron;

namespace
{
constexpr double kRate = 48000.0;

double db (double g)
{
    return 20.0 * std::log10 (g);
}

void prepare (Neutron& c, bool classic = false)
{
    c.classic = classic;
    c.prepareToPlay (kRate);
}
} // namespace

TEST (Neutron, GainComputerAtTheEndsOfSqueeze)
{
    struct Case { float squeeze; float thresholdDb; float u; double makeUpDb; };
    const Case cases[] = {
        { 0.0f, -10.0f, 1.0f - 1.0f / 1.5f, 1.0 },    // 1.5:1 above -10 dB, 1 dB make-up
        { 1.0f, -44.0f, 1.0f - 1.0f / 10.0f, 11.88 }, // 10:1 above -44 dB, about 11.9 dB
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.squeeze);
        EXPECT_NEAR (Neutron::makeUpDb (c.squeeze), c.makeUpDb, 1e-4);
        // The knee is continuous: 5 dB over gets u x 5 from both formulas, 5 dB under gets 0.
        const float T = c.thresholdDb;
        EXPECT_NEAR (Neutron::modernReductionDb (T + 5.0f, c.squeeze), c.u * 5.0f, 1e-5);
        EXPECT_NEAR (Neutron::modernReductionDb (T + 5.0001f, c.squeeze), c.u * 5.0001f, 1e-4);
        EXPECT_EQ (Neutron::modernReductionDb (T - 5.0f, c.squeeze), 0.0f);
        EXPECT_NEAR (Neutron::modernReductionDb (T, c.squeeze), c.u * 25.0f / 20.0f, 1e-5);
        EXPECT_NEAR (Neutron::modernReductionDb (T + 20.0f, c.squeeze), c.u * 20.0f, 1e-4);
    }
}

TEST (Neutron, SteadyToneSettlesOnTheGainComputer)
{
    // A steady -6 dBFS sine, fully compressed: the output level is the input level plus the
    // make-up, less the reduction at the detector's level (the louder of the fast follower of
    // x^2 and 0.3 of the slow one).
    for (float squeeze : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (squeeze);
        Neutron c;
        prepare (c);
        auto x = vorntest::sineWave (220.0, kRate, 48000, 0.5f);
        const auto in = x;
        c.process (x.data(), (int) x.size(), squeeze, 0.2f, 0.5f, 1.0f);
        const double levelDb = 10.0 * std::log10 (std::max (0.3f * c.slowEnv, c.fastEnv) + 1e-12);
        EXPECT_NEAR (levelDb, -6.5, 1.0);
        const double expectDb = Neutron::makeUpDb (squeeze) - Neutron::modernReductionDb ((float) levelDb, squeeze);
        const double gotDb = db (vorntest::rms (x, 24000) / vorntest::rms (in, 24000));
        EXPECT_NEAR (gotDb, expectDb, 0.5);
        EXPECT_GT (c.meter.load(), 0.0f);
    }
}

TEST (Neutron, AttackTimeFollowsTheKnob)
{
    struct Case { float attack; double ms; };
    const Case cases[] = { { 0.0f, 0.5 }, { 1.0f, 30.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        Neutron n;
        prepare (n);
        const int tau = (int) std::lround (c.ms / 1000.0 * kRate);
        std::vector<float> step ((size_t) tau, 1.0f);
        n.process (step.data(), tau, 0.5f, c.attack, 0.5f, 1.0f);
        EXPECT_NEAR (n.fastEnv, 1.0 - std::exp (-1.0), 0.01);
    }
}

TEST (Neutron, LevelAndBlendWithoutCompression)
{
    // Blend 0 gives only the level-adjusted input; level 0.5 is unity, so the bass compressor
    // at `bxComp` 0 (blend 0) leaves the DI exactly as it was.
    struct Case { float level; double gainDb; };
    const Case cases[] = { { 0.5f, 0.0 }, { 1.0f, 12.0 }, { 0.0f, -12.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        Neutron n;
        prepare (n);
        auto x = vorntest::pluckedDi (kRate, 0.5);
        const auto in = x;
        n.process (x.data(), (int) x.size(), 0.15f, 0.3f, c.level, 0.0f);
        const float g = (float) std::pow (10.0, c.gainDb / 20.0);
        for (size_t i = 0; i < x.size(); i += 97)
            ASSERT_NEAR (x[i], g * in[i], 1e-6f * (1.0f + std::abs (in[i]))) << i;
        if (c.level == 0.5f)
        {
            EXPECT_EQ (x, in);
        }
    }
}

TEST (Neutron, MeterReadsZeroForSilence)
{
    Neutron n;
    prepare (n);
    n.meter.store (5.0f);
    std::vector<float> silence (512, 0.0f);
    n.process (silence.data(), 512, 1.0f, 0.5f, 0.5f, 1.0f);
    EXPECT_EQ (n.meter.load(), 0.0f);
    n.meter.store (5.0f);
    n.process (silence.data(), 0, 1.0f, 0.5f, 0.5f, 1.0f);
    EXPECT_EQ (n.meter.load(), 0.0f);
}

TEST (Neutron, ClassicModeCrossfadesInTwentyMilliseconds)
{
    Neutron n;
    prepare (n);
    auto x = vorntest::sineWave (330.0, kRate, 9600, 0.3f);
    n.process (x.data(), 4800, 0.6f, 0.3f, 0.5f, 1.0f);
    // Modern only: the OTA path has not run.
    EXPECT_EQ (n.classicFade, 0.0f);
    EXPECT_EQ (n.otaEnv, 0.0f);
    EXPECT_EQ (n.sampleCounter, 0);

    n.classic = true;
    const float before = x[4799];
    n.process (x.data() + 4800, 480, 0.6f, 0.3f, 0.5f, 1.0f);
    EXPECT_NEAR (n.classicFade, 0.5f, 1e-3f);
    n.process (x.data() + 5280, 4320, 0.6f, 0.3f, 0.5f, 1.0f);
    EXPECT_EQ (n.classicFade, 1.0f);
    // No jump where the mode changes: the step stays within what the tone itself moves.
    EXPECT_LT (std::abs (x[4800] - before), 0.05f);
    float worst = 0.0f;
    for (size_t i = 4801; i < 9600; ++i)
        worst = std::max (worst, std::abs (x[i] - x[i - 1]));
    EXPECT_LT (worst, 0.1f);
    for (float v : x)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (Neutron, ClassicPathNormalisesItsBiasPoint)
{
    // The bias gain is the inverse of the solved operating current, which grows with the drive.
    EXPECT_LT (Neutron::biasGainFor (1.0f), Neutron::biasGainFor (0.0f));
    for (float q : { 0.0f, 0.5f, 1.0f })
    {
        const double d = std::pow (10.0, (30.0 * q + 6.0) / 20.0) * 0.06;
        const double i = 0.0522 / Neutron::biasGainFor (q);
        EXPECT_NEAR (i * (1.0 + std::pow (i / 0.12, 3.0)), d, 1e-6 * d);
    }
    // A loud tone in classic mode stays bounded and is compressed.
    Neutron n;
    prepare (n, true);
    auto x = vorntest::sineWave (220.0, kRate, 24000, 0.5f);
    n.process (x.data(), (int) x.size(), 1.0f, 0.3f, 0.5f, 1.0f);
    EXPECT_EQ (n.classicFade, 1.0f);
    EXPECT_LT (vorntest::rms (x, 12000), 2.0);
    EXPECT_GT (n.meter.load(), 3.0f);
}

namespace
{
// One second of a steady sine through the OTA path alone (classic from the start, blend 1,
// level 0.5 = unity), attack 0 (the OTA envelope's 1 ms); the pedal keeps its state and meter.
std::vector<float> classicTone (Neutron& c, double hz, float peak, float squeeze)
{
    prepare (c, true);
    auto x = vorntest::sineWave (hz, kRate, (size_t) kRate, peak);
    c.process (x.data(), (int) x.size(), squeeze, 0.0f, 0.5f, 1.0f);
    return x;
}

double classicToneDb (double hz, float peak, float squeeze)
{
    Neutron c;
    const auto y = classicTone (c, hz, peak, squeeze);
    return db (vorntest::toneAmplitude (y, 24000, y.size(), hz, kRate) / peak);
}
} // namespace

TEST (Neutron, ClassicOutputRollsOffAtItsFiveAndAHalfKilohertzPole)
{
    // A quiet tone (the gain cell wide open) against 500 Hz. The one pole at 5.5 kHz is, as
    // sampled at 48 kHz, 0.9, 2.8 and 6.2 dB down at 2.75, 5.5 and 11 kHz; the shaper's
    // antiderivative averages two samples, a further 0.1, 0.6 and 2.5 dB.
    const double at500 = classicToneDb (500.0, 0.001f, 0.0f);
    struct Case { double hz, db; };
    for (const Case& c : { Case { 2750.0, -1.05 }, Case { 5500.0, -3.4 }, Case { 11000.0, -8.7 } })
        EXPECT_NEAR (classicToneDb (c.hz, 0.001f, 0.0f) - at500, c.db, 0.3) << c.hz;
}

TEST (Neutron, ClassicGainCellHalvesItsGainAtTheKnee)
{
    // The OTA cell's gain is 1 / (1 + (e / 0.12)^3) at envelope e, and the envelope settles on
    // the peak of the cell's output. A tone whose driven shaper peak D tanh(4x)/4 is 0.24 thus
    // settles with e at the knee, 0.12, where the gain is one half: the meter reads 6 dB at
    // every squeeze (the drive D = 10^((30 squeeze + 6)/20) only moves the tone's level).
    for (float squeeze : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (squeeze);
        const double drive = std::pow (10.0, (30.0 * squeeze + 6.0) / 20.0);
        Neutron c;
        classicTone (c, 110.0, (float) (std::atanh (4.0 * 0.24 / drive) / 4.0), squeeze);
        EXPECT_NEAR (c.meter.load(), 6.02, 0.3);
    }
}

TEST (Neutron, ClassicBiasPointBringsTheReferenceLevelOutAtTheSameLevel)
{
    // The bias gain normalises the OTA path so that a tone of 0.06 peak, which drives the cell to
    // its solved operating point i, comes out at 0.0522 peak whatever the squeeze.
    for (float squeeze : { 0.0f, 0.5f, 1.0f })
        EXPECT_NEAR (classicToneDb (220.0, 0.06f, squeeze), db (0.0522 / 0.06), 0.3) << squeeze;
}

TEST (Neutron, ClassicReductionReleasesOverNineTenthsOfASecond)
{
    // A loud tone drives the OTA envelope far past the knee, then the input stops. The reduction
    // is 20 log10(1 + (e / knee)^3), so the cube root of 10^(R/20) - 1 is proportional to
    // the envelope, which decays with a 0.9 s time constant.
    Neutron c;
    classicTone (c, 220.0, 0.5f, 1.0f);
    std::vector<float> silence (480);
    std::vector<double> envelope;
    for (int block = 0; block < 100; ++block)  // one second in 10 ms blocks
    {
        std::fill (silence.begin(), silence.end(), 0.0f);
        c.process (silence.data(), 480, 1.0f, 0.0f, 0.5f, 1.0f);
        envelope.push_back (std::cbrt (std::pow (10.0, c.meter.load() / 20.0) - 1.0));
    }
    for (size_t from : { 0u, 40u })
        EXPECT_NEAR (0.5 / std::log (envelope[from] / envelope[from + 50]), 0.9, 0.03) << from;
}
} // namespace neutron_test
