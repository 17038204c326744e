// The front of the guitar chain: following the guitar between the interface's two inputs, the
// interface trim, the input gain with the rig's capture trim, the level test and the tuner feed.
// The gate and amp are off and the amp's make-up trimmed away, so the output shows the input
// stage alone; the gate's switch is tested on its own.

#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vorn_processor_input_stage_test
{
using vorn::VornProcessor;

namespace
{
struct Front
{
    RuntimeDirScope scope;
    VornProcessor p { false };

    Front()
    {
        startFromLayoutDefaults (p);
        set ("ampOn", 0.0f);
        set ("outGain", -2.0f);
        set ("gateOn", 0.0f);
        set ("cabOn", 0.0f);
        set ("slOn", 0.0f);
        set ("tlOn", 0.0f);   // the start rig's delay would blur the levels measured here
        p.apvts.state.setProperty ("harmWarmth", false, nullptr);   // nor may the warmth's harmonics
        p.syncNonRealtimeState();
        p.prepareToPlay (48000.0, 48);
        // Past the start-up fade-in, with both inputs silent.
        for (int i = 0; i < 200; ++i)
            block (0.0f, 0.0f, 2);
    }

    void set (const char* id, float plainValue)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    /** One millisecond of DC on each input (numIn inputs); returns output channel 0's last sample. */
    float block (float in1, float in2, int numIn)
    {
        juce::AudioBuffer<float> buffer (2, 48);
        buffer.clear();
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), in1, 48);
        if (numIn >= 2)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (1), in2, 48);
        p.setPlayConfigDetails (numIn, 2, 48000.0, 48);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        return buffer.getSample (0, 47);
    }
};
} // namespace

TEST (VornProcessorInputStage, FollowsTheGuitarBetweenTheInputs)
{
    // input 1, input 2 (linear), inputs in use -> mode and what the chain hears
    const struct { float a, b; int numIn; int mode; float heard; } cases[] = {
        { 0.2f, 0.0f, 1, 0, 0.2f },         // a mono interface: input 1, never a mode change
        { 0.0f, 0.2f, 2, 2, 0.2f },         // input 1 silent, the guitar on input 2
        { 0.2f, 0.12f, 2, 1, 0.16f },       // within 6 dB: the equal mix
        { 0.2f, 0.10614f, 2, 1, 0.15307f }, // 5.5 dB apart: still the equal mix
        { 0.2f, 0.08934f, 2, 0, 0.2f },     // 7 dB apart: outside the equal mix, input 1 stays
        { 0.08934f, 0.2f, 2, 0, 0.08934f }, // input 2 7 dB louder: no switch short of 12 dB
        { 0.2f, 0.2f, 2, 1, 0.2f },         // identical channels: input 1 as it is
        { 0.2f, 0.01f, 2, 0, 0.2f },        // 26 dB apart: input 1
    };
    for (const auto& c : cases)
    {
        Front f;
        float out = 0.0f;
        for (int i = 0; i < 50; ++i)
            out = f.block (c.a, c.b, c.numIn);
        EXPECT_EQ (f.p.inputChannelMode, c.mode) << c.a << " " << c.b;
        EXPECT_NEAR (out, c.heard, 1.0e-5f) << c.a << " " << c.b;
    }
}

TEST (VornProcessorInputStage, ChannelSwitchRampsOverTenMillisecondsAndSixToTwelveDecibelsKeepsTheMode)
{
    Front f;
    for (int i = 0; i < 20; ++i)
        f.block (0.2f, 0.2f, 2);
    ASSERT_EQ (f.p.inputChannelMode, 1);
    ASSERT_EQ (f.p.inputChannelWeight, 0.5f); // identical inputs: the weight jumped

    // 8 dB apart: the mode stays as it was.
    for (int i = 0; i < 20; ++i)
        f.block (0.2f, 0.08f, 2);
    EXPECT_EQ (f.p.inputChannelMode, 1);

    // Input 2 gone silent: back to input 1 alone, the weight gliding 0.5 -> 1 in 5 ms.
    f.block (0.2f, 0.000001f, 2);
    EXPECT_EQ (f.p.inputChannelMode, 0);
    EXPECT_NEAR (f.p.inputChannelWeight, 0.5f + 48.0f / 480.0f, 1.0e-4f);
    for (int i = 0; i < 5; ++i)
        f.block (0.2f, 0.000001f, 2);
    EXPECT_EQ (f.p.inputChannelWeight, 1.0f);
}

TEST (VornProcessorInputStage, TrimsGainAndFeeds)
{
    Front f;
    // The interface trim glides multiplicatively over 80 ms and is published.
    f.p.interfaceTrimDb = 6.0f;
    float out = f.block (0.1f, 0.0f, 1);
    EXPECT_GT (out, 0.1f);
    EXPECT_LT (out, 0.1f * std::pow (10.0f, 6.0f / 20.0f));
    for (int i = 0; i < 80; ++i)
        out = f.block (0.1f, 0.0f, 1);
    EXPECT_NEAR (out, 0.1f * std::pow (10.0f, 6.0f / 20.0f), 1.0e-5f);
    EXPECT_NEAR (f.p.interfaceTrimGain.load(), std::pow (10.0f, 6.0f / 20.0f), 1.0e-5f);
    f.p.interfaceTrimDb = 0.0f;

    // The input gain adds the rig's capture trim in chain A; chain B never takes it.
    f.p.capTrimDb = -6.0f;
    f.p.chainB->capTrimDb = -6.0f;
    f.set ("inGain", 3.0f);
    for (int i = 0; i < 120; ++i)
        out = f.block (0.1f, 0.0f, 1);
    EXPECT_NEAR (out, 0.1f * std::pow (10.0f, -3.0f / 20.0f), 1.0e-5f);
    EXPECT_NEAR (f.p.conditionedInput.getSample (0, 47), out, 1.0e-6f);
    f.p.chainB->apvts.getParameter ("inGain")->setValueNotifyingHost (
        f.p.chainB->apvts.getParameter ("inGain")->convertTo0to1 (3.0f));
    juce::AudioBuffer<float> b (2, 48);
    juce::MidiBuffer midi;
    for (int i = 0; i < 120; ++i)
    {
        juce::FloatVectorOperations::fill (b.getWritePointer (0), 0.1f, 48);
        b.clear (1, 0, 48);
        f.p.chainB->processBlock (b, midi);
    }
    EXPECT_NEAR (f.p.chainB->conditionedInput.getSample (0, 47), 0.1f * std::pow (10.0f, 3.0f / 20.0f), 1.0e-5f);

    // The level test: one peak per 20 ms window of the input as it arrives (before the trims),
    // stopping by itself after the length asked for.
    f.p.levelTestLength = 3;
    f.p.levelTestCount = 0;
    f.p.levelTestReset = true;
    f.p.levelTestArmed = true;
    for (int i = 0; i < 100; ++i)
        f.block (0.1f, 0.0f, 1);
    EXPECT_FALSE (f.p.levelTestArmed.load());
    EXPECT_EQ (f.p.levelTestCount.load(), 3);
    EXPECT_EQ (f.p.levelTestPeaks[2], 0.1f);

    // The tuner hears the chain's input while it is on.
    const int write = f.p.tunerRingWrite.load();
    f.block (0.1f, 0.0f, 1);
    EXPECT_EQ (f.p.tunerRingWrite.load(), write);
    f.set ("tunerOn", 1.0f);
    f.block (0.1f, 0.0f, 1);
    EXPECT_EQ (f.p.tunerRingWrite.load(), (write + 48) % 16384);
    EXPECT_NEAR (f.p.tunerRing[(size_t) write].load(), 0.1f * std::pow (10.0f, -3.0f / 20.0f), 1.0e-5f);

    // A new preparation starts the ring over.
    f.p.prepareToPlay (48000.0, 48);
    EXPECT_EQ (f.p.tunerRingWrite.load(), 0);
}

TEST (VornProcessorInputStage, GateSwitchesAtOnceWhileSilentAndCrossfadesWhileHeard)
{
    Front f; // audible: past the start-up fade-in
    f.set ("gateOn", 1.0f);
    f.block (0.1f, 0.0f, 1);
    EXPECT_NEAR (f.p.gateFade, 48.0f / 720.0f, 1.0e-5f); // 15 ms for the whole way
    for (int i = 0; i < 15; ++i)
        f.block (0.1f, 0.0f, 1);
    EXPECT_EQ (f.p.gateFade, 1.0f);
    EXPECT_EQ (f.p.gateLevel.load(), f.p.inputGate.trackGain); // the tracking gate's gain, published

    f.set ("gateOn", 0.0f);
    f.block (0.1f, 0.0f, 1);
    EXPECT_NEAR (f.p.gateFade, 1.0f - 48.0f / 720.0f, 1.0e-5f);
    for (int i = 0; i < 15; ++i)
        f.block (0.1f, 0.0f, 1);
    EXPECT_EQ (f.p.gateFade, 0.0f);
    EXPECT_EQ (f.p.gateLevel.load(), 1.0f); // the gate did not run

    // While a swap holds the output silent the switch is immediate.
    f.p.reprepareRequest = true;
    for (int i = 0; i < 20 && ! (f.p.swapGain <= 0.0f && ! f.p.swapFading); ++i)
        f.block (0.1f, 0.0f, 1);
    ASSERT_LE (f.p.swapGain, 0.0f);
    f.set ("gateOn", 1.0f);
    f.block (0.1f, 0.0f, 1);
    EXPECT_EQ (f.p.gateFade, 1.0f);
}
} // namespace vorn_processor_input_stage_test
