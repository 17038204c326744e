/*
 * Plays test signals through the Durevudavev effect at 48 kHz in blocks of 128 and checks both
 * what comes out and the state it leaves behind. Comparisons of sound use a fresh effect for each
 * rendering, so equal knobs and equal input must give equal samples. Checks on the gate, the level
 * glide, reset and circuit changes keep one instance alive across several calls, because that
 * state builds up from block to block. The last test plays nothing and measures the oversampling
 * filter's coefficient table directly.
 */
#include "support/DriveTestSupport.h"

#include "dsp/pedals/Durevudavev.h"
#include "dsp/pedals/DurevudavevTaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace durevudavev_test
{
using namespace drivetest;
using vorn::dsp::Durevudavev;
using vorn::dsp::sing_detail::kFzH;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

// One full set of knob values, with the gate off by default, so a test sets just the knobs it is
// about.
struct Knobs
{
    float circuit = 2.0f, fuzz = 0.7f, tone = 0.5f, level = 0.5f, bias = 0.38f, temp = 0.3f, gate = 0.0f;
};

// Overwrites x with the output. The effect's state carries over, so consecutive calls act as one
// continuous performance.
void play (Durevudavev& d, std::vector<float>& x, const Knobs& k)
{
    inBlocks (x, kBlock, [&] (float* p, int n) { d.process (p, n, k.circuit, k.fuzz, k.tone, k.level, k.bias, k.temp, k.gate); });
}

// Builds a new effect per call and works on a copy of the input, so two renderings share no
// history and can be compared exactly.
std::vector<float> render (const std::vector<float>& in, const Knobs& k)
{
    Durevudavev d;
    d.prepare (kRate);
    auto x = in;
    play (d, x, k);
    return x;
}

double db (double g)
{
    return 20.0 * std::log10 (g);
}
} // namespace

TEST (Durevudavev, SilenceGivesExactSilenceForEveryCircuitAndBias)
{
    for (int circuit = 0; circuit < Durevudavev::numCircuits; ++circuit)
        for (float bias : { 0.0f, 0.38f, 0.7f, 1.0f })
        {
            Knobs k;
            k.circuit = (float) circuit;
            k.bias = bias;
            k.fuzz = 1.0f;
            k.temp = 1.0f;
            const auto out = render (std::vector<float> (4096, 0.0f), k);
            EXPECT_EQ (peakAbs (out.data(), out.size()), 0.0) << "circuit " << circuit << " bias " << bias;
        }
}

TEST (Durevudavev, GateIsOffUpToOneThousandthAndItsThresholdFollowsTheKnob)
{
    EXPECT_NEAR (db (Durevudavev::gateThreshold (1.0f)), -38.0, 1e-4);
    EXPECT_NEAR (db (Durevudavev::gateThreshold (0.5f)), -58.0, 1e-4);

    const auto quiet = sine (kRate, 196.0, -50.0, 24000);
    Knobs k;
    const auto ungated = render (quiet, k);
    // The limit 0.001 itself still counts as off, and off means bit-identical output, not merely a
    // gain near 1.
    for (float g : { 0.0005f, 0.001f })
    {
        k.gate = g;
        EXPECT_EQ (render (quiet, k), ungated) << g;
    }

    // A -50 dB note is below the -38 dB threshold at gate 1 and above the -58 dB one at 0.5.
    struct Case { float gate; bool open; };
    for (const Case c : { Case { 1.0f, false }, Case { 0.5f, true } })
    {
        Durevudavev d;
        d.prepare (kRate);
        auto x = quiet;
        k.gate = c.gate;
        // Half a second of the note gives the gate time to settle before its gain is read.
        play (d, x, k);
        if (c.open)
            EXPECT_GT (d.gateGain(), 0.9f) << c.gate;
        else
            EXPECT_LT (d.gateGain(), 0.1f) << c.gate;
    }
}

TEST (Durevudavev, CircuitValuesOutsideTheRangePlayTheEndCircuits)
{
    const auto note = sine (kRate, 147.0, -18.0, 8192);
    struct Case { float raw, same; };
    for (const Case c : { Case { 5.5f, 5.0f }, Case { 9.0f, 5.0f }, Case { -0.5f, 0.0f }, Case { -3.0f, 0.0f } })
    {
        Knobs a, b;
        a.circuit = c.raw;
        b.circuit = c.same;
        EXPECT_EQ (render (note, a), render (note, b)) << c.raw;
    }
}

TEST (Durevudavev, LevelHalfTargetsMinusNineDbPlusTheCircuitsMakeup)
{
    // One entry per circuit, indexed by the loop below, so a new circuit needs a new entry here.
    // Circuit 0, for example, must aim at -9 - 12.8 = -21.8 dB.
    const float makeup[] = { -12.8f, -16.7f, -15.6f, -13.3f, -13.3f, -13.0f };
    for (int circuit = 0; circuit < Durevudavev::numCircuits; ++circuit)
    {
        Durevudavev d;
        d.prepare (kRate);
        std::vector<float> x (kBlock, 0.0f);
        Knobs k;
        k.circuit = (float) circuit;
        play (d, x, k);
        EXPECT_NEAR (db (d.levelTarget()), -9.0 + makeup[circuit], 1e-4) << circuit;
    }
}

TEST (Durevudavev, ResetRestsEveryStageAndFadesTheLevelIn)
{
    Durevudavev d;
    d.prepare (kRate);
    auto loud = sine (kRate, 82.0, -6.0, 9600);
    Knobs k;
    k.gate = 1.0f;
    play (d, loud, k);
    std::vector<float> quiet (9600, 0.0f);
    play (d, quiet, k);
    // Both values must have left their reset state first, or the checks after reset would prove
    // nothing.
    ASSERT_LT (d.gateGain(), 0.5f);
    ASSERT_GT (d.levelGain(), 0.01f);

    // expectAd is the integral from 0 to the bias of the curve x / (1 + k|x|) for family 0 and x /
    // sqrt(1 + x²) for family 1. Bias -0.5 with k 1.3 gives (0.65 - ln 1.65) / 1.69, about 0.088;
    // bias 0.4 in family 1 gives about 0.077.
    struct Case { int family; float bias, k; double expectAd; };
    const Case cases[] = {
        { 0, -0.5f, 1.3f, (0.65 - std::log (1.65)) / 1.69 },
        { 0, 0.0f, 1.3f, 0.0 },
        { 1, 0.0f, 1.3f, 0.0 },
        { 1, 0.4f, 1.0f, std::sqrt (1.0 + 0.16) - 1.0 },
    };
    for (const auto& c : cases)
    {
        // A reference into the effect: the operating point is written straight into the stage, and
        // reset must derive the stage's history from it rather than zero it.
        auto& s = d.stage (0);
        s.family = c.family;
        s.bias = c.bias;
        s.negScale = c.k;
        s.envelope = 0.3f;
        d.reset();
        EXPECT_NEAR (s.prevInput, c.bias, 1e-7);
        EXPECT_NEAR (s.prevAd, c.expectAd, 1e-6);
        EXPECT_EQ (s.envelope, 0.0f);
    }

    EXPECT_EQ (d.gateGain(), 1.0f);   // open, whatever the gate knob
    EXPECT_EQ (d.levelGain(), 0.0f);  // and the output fades in from silence
    std::vector<float> x (kBlock, 0.0f);
    play (d, x, k);
    EXPECT_GT (d.levelGain(), 0.0f);
    // At 0.002 per sample, one block covers 1 - 0.998^128, about 23% of the way to the target.
    EXPECT_LT (d.levelGain(), 0.5f * d.levelTarget());
}

TEST (Durevudavev, CircuitChangeRestartsTheStagesAtTheNewOperatingPoints)
{
    // In silence a restarted stage sits exactly at rest, so a change of circuit (and with it
    // of every operating point) must not make a sound; a stage left at the old bias would.
    for (int from = 0; from < Durevudavev::numCircuits; ++from)
        for (int to = 0; to < Durevudavev::numCircuits; ++to)
        {
            if (from == to)
                continue;
            Durevudavev d;
            d.prepare (kRate);
            Knobs k;
            k.circuit = (float) from;
            k.bias = 0.9f;
            std::vector<float> x (1024, 0.0f);
            play (d, x, k);
            const float level = d.levelGain();
            k.circuit = (float) to;
            play (d, x, k);
            EXPECT_EQ (peakAbs (x.data(), x.size()), 0.0) << from << " -> " << to;
            EXPECT_EQ (d.lastConfiguredCircuit(), to);
            // The output level carries on gliding to the new circuit's level instead of
            // starting over from 0.
            const double expect = d.levelTarget() + (level - d.levelTarget()) * std::pow (1.0 - 0.002, 1024.0);
            EXPECT_NEAR (d.levelGain(), expect, 1e-3 * expect);
        }

    // While playing, the change keeps the output bounded by what the two circuits play.
    const auto note = sine (kRate, 110.0, -12.0, 48000);
    Knobs a;
    a.circuit = 0;
    Knobs b = a;
    b.circuit = 2;
    const auto steadyA = render (note, a), steadyB = render (note, b);
    Durevudavev d;
    d.prepare (kRate);
    auto x = note;
    // Cutting one note in two keeps its phase continuous, so a jump in the output can't come from
    // the input.
    std::vector<float> first (x.begin(), x.begin() + 24000), second (x.begin() + 24000, x.end());
    play (d, first, a);
    play (d, second, b);
    // The peaks are taken from the last quarter second of each half, past the fade-in. The larger
    // one plus 20% limits the first 50 ms after the change.
    const double bound = std::max (peakAbs (steadyA.data() + 12000, 12000), peakAbs (steadyB.data() + 36000, 12000));
    EXPECT_LT (peakAbs (second.data(), 2400), 1.2 * bound);
}

TEST (Durevudavev, OversamplingFilterMeetsItsResponse)
{
    double sum = 0.0, branch[4] = {};
    for (int i = 0; i < 128; ++i)
    {
        sum += kFzH[i];
        // Every fourth coefficient serves the same output phase in 4x oversampling. Equal sums of
        // 0.25 keep a constant input constant across the four phases, where unequal ones would add
        // a ripple.
        branch[i % 4] += kFzH[i];
    }
    EXPECT_NEAR (sum, 1.0, 1e-6);
    for (double b : branch)
        EXPECT_NEAR (b, 0.25, 1e-6);

    // Frequencies in cycles per oversampled sample (R = 1).
    auto gainDb = [] (double f)
    {
        std::complex<double> h;
        for (int i = 0; i < 128; ++i)
            h += (double) kFzH[i] * std::polar (1.0, -2.0 * kPi * f * i);
        return 20.0 * std::log10 (std::abs (h));
    };
    for (double f = 0.0; f <= 0.11; f += 0.0005)
        EXPECT_LT (std::abs (gainDb (f)), 0.1) << f;
    EXPECT_NEAR (gainDb (0.12), -3.0103, 0.1);
    // The fine step puts about 39 points in each 1/128 of the frequency axis, so a narrow stopband
    // peak isn't skipped.
    for (double f = 0.15; f <= 0.5; f += 0.0002)
        EXPECT_LT (gainDb (f), -97.0) << f;

    // Minimum phase: the energy arrives early, the DC delay is a few samples where a linear
    // phase filter of this length would wait 63.5.
    double weighted = 0.0;
    // As the coefficients sum to 1, this index-weighted sum is the delay at DC in oversampled
    // samples.
    for (int i = 0; i < 128; ++i)
        weighted += i * (double) kFzH[i];
    EXPECT_LT (weighted, 16.0);
}
} // namespace durevudavev_test
