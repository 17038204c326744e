// The comparison of cab B's response with cab A's on given responses, and the output analysis's
// level target and measuring cycle.

#include "support/ProcessorTestSupport.h"

#include "engine/DualCabAnalysis.h"
#include "engine/DualCabOutputAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace dual_cab_analysis_test
{
using vorn::DualCabAnalysis;

namespace
{
constexpr double kRate = 48000.0;

/** A decaying, coloured 50 ms response: noise through a gentle resonance, seeded. */
juce::AudioBuffer<float> response (int length, unsigned seed)
{
    juce::AudioBuffer<float> ir (1, length);
    juce::Random random ((juce::int64) seed);
    double y1 = 0.0, y2 = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double x = (random.nextDouble() * 2.0 - 1.0) * std::exp (-i / 400.0);
        const double y = x + 1.6 * y1 - 0.8 * y2;
        y2 = y1;
        y1 = y;
        ir.setSample (0, i, (float) (0.2 * y));
    }
    return ir;
}

juce::AudioBuffer<float> delayed (const juce::AudioBuffer<float>& ir, int samples, float gain)
{
    juce::AudioBuffer<float> out (1, ir.getNumSamples() + samples);
    out.clear();
    out.addFrom (0, samples, ir, 0, 0, ir.getNumSamples(), gain);
    return out;
}

juce::AudioBuffer<float> impulses (std::initializer_list<std::pair<int, float>> taps, int length)
{
    juce::AudioBuffer<float> out (1, length);
    out.clear();
    for (auto [at, v] : taps)
        out.setSample (0, at, v);
    return out;
}
} // namespace

TEST (DualCabAnalysis, ComparesTwoGivenResponses)
{
    const auto a = response (2400, 3);
    const struct
    {
        const char* name;
        juce::AudioBuffer<float> A, B;
        int lag;
        float gain, correlation;
    } cases[] = {
        { "identical", a, a, 0, 1.0f, 1.0f },
        { "B is A 1 ms later", a, delayed (a, 48, 1.0f), -48, 1.0f, 1.0f },
        { "B 12 dB quieter", a, delayed (a, 0, std::pow (10.0f, -12.0f / 20.0f)), 0, 3.981f, 1.0f },
        { "B 24 dB quieter: gain at its limit", a, delayed (a, 0, std::pow (10.0f, -24.0f / 20.0f)), 0, 8.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = DualCabAnalysis::compare (c.A, c.B, kRate);
        ASSERT_TRUE (r.valid);
        EXPECT_EQ (r.alignSamples, c.lag);
        EXPECT_NEAR (r.levelGain, c.gain, 0.002f);
        EXPECT_NEAR (r.correlation, c.correlation, 1e-3f);
    }

    const auto same = DualCabAnalysis::compare (a, a, kRate);
    EXPECT_EQ (same.notchDb, 0.0f);  // no band of the blend sums below in-phase
    EXPECT_EQ (same.notchHz, 0.0f);

    // A cabinet whose top end is out of phase with cab A's: the level-matched blend cancels
    // there (first difference: +1 low down, -1 near Nyquist; aligned and levelled, it still
    // fights cab A above a few kHz).
    juce::AudioBuffer<float> rough (1, a.getNumSamples() + 1);
    rough.clear();
    rough.addFrom (0, 0, a, 0, 0, a.getNumSamples());
    rough.addFrom (0, 1, a, 0, 0, a.getNumSamples(), -1.0f);
    const auto notched = DualCabAnalysis::compare (a, rough, kRate);
    ASSERT_TRUE (notched.valid);
    EXPECT_LT (notched.notchDb, -1.0f);
    EXPECT_GE (notched.notchHz, 100.0f);
}

TEST (DualCabAnalysis, EqualPeaksGoToTheSmallerShiftAndShortResponsesAreInvalid)
{
    // c[L] = b[10 - L]: two equal correlation peaks at +5 and -3. At 10 kHz the compared band
    // reaches Nyquist, so the peaks stay sharp where the two cabinets put them.
    const auto a = impulses ({ { 10, 1.0f } }, 64);
    const auto b = impulses ({ { 5, 1.0f }, { 13, 1.0f } }, 64);
    const auto tie = DualCabAnalysis::compare (a, b, 10000.0);
    ASSERT_TRUE (tie.valid);
    EXPECT_EQ (tie.alignSamples, -3);

    const auto tiny = DualCabAnalysis::compare (response (5, 1), response (2400, 2), kRate);
    EXPECT_FALSE (tiny.valid);
    EXPECT_EQ (tiny.levelGain, 1.0f);
    EXPECT_EQ (tiny.energyA, 1.0f);
    EXPECT_FALSE (DualCabAnalysis::compare (a, juce::AudioBuffer<float> (1, 0), kRate).valid);
}

// Two Hann-windowed tones of equal energy: cab A at 1 kHz, where the pink weight is 1 and which
// the 200 Hz - 5 kHz band holds whole, so its band energy is the yardstick. Cab B's tone then
// shows the weight 1000 / f inside 70 Hz - 10 kHz and the 60 - 250 Hz extent of the low band.
TEST (DualCabAnalysis, PinkTermsWeighTheLowsAndTheLowBandEndsAt250Hz)
{
    auto tone = [] (double hz)
    {
        const int length = 9600; // 0.2 s: the window's main lobe spans +-10 Hz
        juce::AudioBuffer<float> ir (1, length);
        for (int i = 0; i < length; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (length - 1));
            ir.setSample (0, i, (float) (0.1 * w * std::sin (juce::MathConstants<double>::twoPi * hz * i / kRate)));
        }
        return ir;
    };
    const auto a = tone (1000.0);
    const struct { double hz, pink, low; } cases[] = {
        { 50.0, 0.0, 0.0 },    // below both bands
        { 100.0, 10.0, 1.0 },
        { 200.0, 5.0, 1.0 },
        { 400.0, 2.5, 0.0 },   // above the low band
        { 2000.0, 0.5, 0.0 },
        { 12000.0, 0.0, 0.0 }, // above the pink band
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        const auto r = DualCabAnalysis::compare (a, tone (c.hz), kRate);
        ASSERT_TRUE (r.valid);
        EXPECT_NEAR (r.pinkEnergyA / r.energyA, 1.0, 0.01);
        EXPECT_NEAR (r.lowEnergyA / r.energyA, 0.0, 0.001);
        EXPECT_NEAR (r.pinkEnergyB / r.energyA, c.pink, 0.01 * c.pink + 0.001);
        EXPECT_NEAR (r.lowEnergyB / r.energyA, c.low, 0.01);
    }
}

TEST (DualCabAnalysis, PublishedRecordIsReadWhole)
{
    vorn::dsp::DualCab cab;
    vorn::dsp::DualCab::Analysis r;
    r.alignSamples = -48;
    r.levelGain = 2.0f;
    r.valid = true;
    cab.publish (r);
    vorn::dsp::DualCab::Analysis seen;
    ASSERT_TRUE (cab.readAnalysis (seen));
    EXPECT_EQ (seen.alignSamples, -48);
    EXPECT_EQ (seen.levelGain, 2.0f);
    EXPECT_TRUE (seen.valid);

    // Results published while the audio side reads: every record read is one result, never a
    // mix of two (each result here carries its number in every field).
    auto numbered = [] (int k)
    {
        vorn::dsp::DualCab::Analysis next;
        next.alignSamples = k;
        next.levelGain = next.energyA = next.energyB = next.crossAB = next.correlation = next.notchDb = next.notchHz =
            next.lowEnergyA = next.lowEnergyB = next.lowCross = next.pinkEnergyA = next.pinkEnergyB = next.pinkCross =
                (float) k;
        next.valid = (k % 2) == 0;
        return next;
    };
    cab.publish (numbered (0));
    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        for (int k = 1; ! stop.load(); k = k % 1000 + 1)
        {
            cab.publish (numbered (k));
            std::this_thread::yield(); // the message thread publishes now and then, not without pause
        }
    });
    int whole = 0, torn = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    for (int i = 0; i < 200000 || (whole < 1000 && std::chrono::steady_clock::now() < until); ++i)
    {
        vorn::dsp::DualCab::Analysis r;
        if (! cab.readAnalysis (r))
            continue;
        ++whole;
        const float k = (float) r.alignSamples;
        for (float v : { r.levelGain, r.energyA, r.energyB, r.crossAB, r.correlation, r.notchDb, r.notchHz,
                         r.lowEnergyA, r.lowEnergyB, r.lowCross, r.pinkEnergyA, r.pinkEnergyB, r.pinkCross })
            torn += v != k ? 1 : 0;
        torn += r.valid != ((r.alignSamples % 2) == 0) ? 1 : 0;
    }
    stop = true;
    writer.join();
    EXPECT_GT (whole, 0);
    EXPECT_EQ (torn, 0);
}

TEST (DualCabOutputAnalysis, LevelTargetKeepsThePeakBetweenMinus3AndMinus2Db)
{
    auto& p = sharedProcessor();
    p.prepareToPlay (kRate, 128);
    const struct { float peak, target; } cases[] = { { 0.9f, 0.8826f }, { 0.75f, 1.0f }, { 0.5f, 1.0f }, { 2.0f, 0.5f } };
    float silence[1] { 0.0f };
    const float* io[1] { silence };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peak);
        p.dualCabActive = p.dualCabMatch = true;
        p.dualCabDirty = false;
        p.dualCabMeasureLeft = 0;
        p.cabB.q1 = 0.0f; // no blend measured yet: the expected level is 1
        p.dualGainTarget = 1.0f;
        p.dualCabPeak = c.peak;
        vorn::DualCabOutputAnalysis::run (p, io, 1, 1, kRate);
        EXPECT_NEAR (p.dualGainTarget, c.target, 1e-4f);
    }

    // Cab B gone: the target rests at 1 and the analysis forgets, the last ratios stay.
    p.dualCabRatios[3] = 2.0f;
    p.dualCabActive = false;
    vorn::DualCabOutputAnalysis::run (p, io, 1, 1, kRate);
    EXPECT_EQ (p.dualGainTarget, 1.0f);
    EXPECT_EQ (p.dualCabPeak, 0.0f);
    EXPECT_EQ (p.dualCabRatios[3], 2.0f);
    p.prepareToPlay (kRate, 128);
}

TEST (DualCabOutputAnalysis, SettingChangeMeasuresThePeakFrom1_5To3SecondsOfA6SecondCycle)
{
    auto& p = sharedProcessor();
    p.prepareToPlay (kRate, 128);
    const int n = 480; // 10 ms
    std::vector<float> loud ((size_t) n, 0.6f);
    const float* io[2] { loud.data(), loud.data() };
    p.dualCabActive = p.dualCabMatch = true;
    p.dualCabDirty = true;
    bool opened = false;
    double openedAt = -1.0, closedAt = -1.0;
    for (int chunk = 0; chunk < 700; ++chunk)
    {
        vorn::DualCabOutputAnalysis::run (p, io, 2, n, kRate);
        const double t = (chunk + 1) * 0.01;
        if (p.dualCabMeasuring && ! opened)
            opened = true, openedAt = t;
        if (opened && ! p.dualCabMeasuring && closedAt < 0.0)
            closedAt = t;
    }
    // Counted from the chunk that took the change (it ends at 0.01 s).
    EXPECT_NEAR (openedAt, 1.51, 0.0051);
    EXPECT_NEAR (closedAt, 3.01, 0.0051);
    EXPECT_LE (p.dualCabMeasureLeft, 0);
    EXPECT_NEAR (p.dualCabPeak, 0.6f, 1e-3f);
    p.prepareToPlay (kRate, 128);
}
} // namespace dual_cab_analysis_test
