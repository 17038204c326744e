// After the cabinet: the bass recombination's levels and latency alignment, DIVEZI DO's Ultra
// filters fading in with the input level and out on another amp, and the amp/speaker load ratio.

#include "support/ProcessorTestSupport.h"

#include "engine/stages/CabOutputCorrections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace cab_output_corrections_test
{
using vorn::CabOutputCorrections;
using vorn::VornProcessor;

namespace
{
float fromDb (float dB) { return std::pow (10.0f, dB / 20.0f); }

struct Fixture
{
    RuntimeDirScope scope;
    VornProcessor p { false };

    Fixture() { p.prepareToPlay (48000.0, 480); }

    void set (const char* id, float plainValue)
    {
        auto* param = p.apvts.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }
};
} // namespace

TEST (CabOutputCorrections, BassLevelsAndDelay)
{
    const struct { const char* name; float value; bool follow; float followGain; float low, di; } cases[] = {
        { "off at 0", 0.0f, false, 1.0f, 0.0f, 0.0f },
        { "silent at 0.005", 0.005f, false, 1.0f, 0.0f, 0.0f },
        { "middle", 0.5f, false, 1.0f, fromDb (-12.0f), fromDb (-12.0f) },
        { "full: +6 dB", 1.0f, false, 1.0f, fromDb (6.0f), fromDb (6.0f) },
        { "following the bass amp", 1.0f, true, 0.5f, fromDb (17.5f) * 0.5f, fromDb (6.0f) * 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (CabOutputCorrections::bassLowGain (c.value, c.follow, c.followGain), c.low, 1e-5f);
        EXPECT_NEAR (CabOutputCorrections::bassDiGain (c.value, c.follow, c.followGain), c.di, 1e-5f);
    }
    EXPECT_EQ (CabOutputCorrections::bassDelay (20000), 8191);
    EXPECT_EQ (CabOutputCorrections::bassDelay (-3), 0);
    EXPECT_EQ (CabOutputCorrections::bassDelay (100), 100);
}

TEST (CabOutputCorrections, BassBandsReturnAlignedWithTheAmp)
{
    Fixture f;
    auto& p = f.p;
    f.set ("bxLow", 1.0f);
    f.set ("bxDi", 0.0f);
    p.bassAmount.setCurrentAndTargetValue (1.0f);
    p.ampLatency = 37;
    const int n = 480;
    std::vector<float> left ((size_t) n), right ((size_t) n);
    auto chunk = [&] (float low)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        juce::FloatVectorOperations::fill (p.bassSplit.getWritePointer (0), low, n);
        juce::FloatVectorOperations::fill (p.bassSplit.getWritePointer (1), 0.5f, n);
        // As the split stage marks its block: written while bass mode is on or fading.
        p.bassSplitWritten = p.bassAmount.getTargetValue() > 0.0f || p.bassAmount.isSmoothing()
                          || p.bassAmount.getCurrentValue() > 0.0f;
        CabOutputCorrections::run (p, left.data(), right.data(), n);
    };
    for (int i = 0; i < 5; ++i)
        chunk (1.0f); // the 30 ms level ramp settles
    EXPECT_NEAR (left[0], fromDb (6.0f), 1e-4f);
    EXPECT_EQ (left[0], right[0]);

    // A step in the low band arrives ampLatency samples later; the DI stays silent.
    chunk (0.0f);
    EXPECT_NEAR (left[36], fromDb (6.0f), 1e-4f);
    EXPECT_EQ (left[37], 0.0f);

    // Bass mode over: nothing is added.
    p.bassAmount.setCurrentAndTargetValue (0.0f);
    chunk (1.0f);
    EXPECT_EQ (left[100], 0.0f);
}

TEST (CabOutputCorrections, UltraFollowsTheInputLevelAndLeavesWithTheBassAmp)
{
    Fixture f;
    auto& p = f.p;
    f.set ("qbUltraLo", 1.0f);
    f.set ("qbUltraHi", 0.0f);
    p.ampModelActive = 4;
    p.swapGain = 1.0f; // audible: no jumps, only the 20 ms glides
    p.swapFading = false;
    const int n = 480;
    std::vector<float> x ((size_t) n);
    auto chunk = [&] (float inputPeak)
    {
        p.inputPeak = inputPeak;
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = 0.3f * (float) std::sin (0.02 * i);
        CabOutputCorrections::run (p, x.data(), nullptr, n);
    };

    const struct { float peak, amount; } levels[] = { { 0.0004f, 0.0f }, { 0.00125f, 0.5f }, { 0.002f, 1.0f }, { 0.01f, 1.0f } };
    for (const auto& c : levels)
    {
        SCOPED_TRACE (c.peak);
        chunk (c.peak);
        chunk (c.peak);
        chunk (c.peak);
        EXPECT_NEAR (p.ultraLoAmount, c.amount, 1e-5f);
        EXPECT_EQ (p.ultraHiAmount, 0.0f);
    }
    // No input: the amount rests at 0 and the signal passes unchanged.
    p.ultraLoAmount = 0.0f;
    chunk (0.0f);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (x[(size_t) i], 0.3f * (float) std::sin (0.02 * i));

    // Another amp: out within 20 ms, then the step is skipped altogether.
    chunk (0.01f);
    chunk (0.01f);
    chunk (0.01f);
    ASSERT_EQ (p.ultraLoAmount, 1.0f);
    p.ampModelActive = 0;
    chunk (0.01f);
    chunk (0.01f);
    EXPECT_EQ (p.ultraLoAmount, 0.0f);
    const auto before = p.ultraLo[0][2].z1;
    chunk (0.01f);
    EXPECT_EQ (p.ultraLo[0][2].z1, before);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (x[(size_t) i], 0.3f * (float) std::sin (0.02 * i));
}

TEST (CabOutputCorrections, AmpLoadRatio)
{
    Fixture f;
    // Choices: 0 = 4 ohms, 1 = 8, 2 = 16; wiring 0 parallel, 1 series.
    const struct { const char* name; float tap, cabA, cabBOn, cabB, wiring, bass, ratio; } cases[] = {
        { "8-ohm tap into 16", 1, 2, 0, 0, 0, 0, 2.0f },
        { "16 into two 8s in parallel", 2, 1, 1, 1, 0, 0, 0.25f },
        { "16 into two 8s in series", 2, 1, 1, 1, 1, 0, 1.0f },
        { "cab B off: its load is ignored", 2, 1, 0, 0, 0, 0, 0.5f },
        { "bass mode models no load", 1, 2, 1, 1, 0, 1, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        f.set ("ampTap", c.tap);
        f.set ("cabOhms", c.cabA);
        f.set ("cabBOn", c.cabBOn);
        f.set ("cabBOhms", c.cabB);
        f.set ("cabWiring", c.wiring);
        f.set ("bassOn", c.bass);
        EXPECT_FLOAT_EQ (f.p.ampLoadRatio(), c.ratio);
    }
}
} // namespace cab_output_corrections_test
