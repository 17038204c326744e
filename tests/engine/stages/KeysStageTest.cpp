// The keys path: the keys fade in over the chain's output, the chain rests while they are fully
// up and is put back to rest once when it plays again, the pedal board plays for the keys with
// its own crossfade, and the rotary speaker fades in under its own switch.

#include "support/ProcessorTestSupport.h"
#include "engine/stages/KeysStage.h"
#include "engine/UnitBypass.h"
#include "support/AllocationCounter.h"
#include "support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace keys_stage_test
{
using vorn::KeysStage;
using vorn::VornProcessor;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

void setPlain (VornProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** Puts the parameters a test touched back on the shared processor. */
struct ParamRestore
{
    std::vector<std::pair<juce::RangedAudioParameter*, float>> saved;
    ParamRestore (VornProcessor& p, std::initializer_list<const char*> ids)
    {
        for (auto* id : ids)
            if (auto* param = p.apvts.getParameter (id))
                saved.emplace_back (param, param->getValue());
    }
    ~ParamRestore()
    {
        for (const auto& [param, v] : saved)
            param->setValueNotifyingHost (v);
    }
};

const std::initializer_list<const char*> kTouched { "keysOn", "inGain", "rtOn", "rtFast", "hzOn", "ncOn", "puOn",
                                                   "quOn", "ecOn", "orOn", "cpOn", "pcap1On", "pcap2On", "pcap3On",
                                                   "pcap4On", "tunerOn" };

/** The shared processor prepared with the keys as given, every board pedal and the rotary off. */
VornProcessor& prepared (bool keysOn, float inGainDb = 0.0f)
{
    auto& p = sharedProcessor();
    for (auto* id : { "hzOn", "ncOn", "puOn", "quOn", "ecOn", "orOn", "cpOn", "pcap1On", "pcap2On", "pcap3On",
                      "pcap4On", "rtOn" })
        setPlain (p, id, 0.0f);
    setPlain (p, "keysOn", keysOn ? 1.0f : 0.0f);
    setPlain (p, "inGain", inGainDb);
    p.prepareToPlay (kRate, kBlock);
    p.unitFade.fill (0.0f);
    return p;
}

/** One chunk of the keys path around a stand-in chain output: a constant input pair in, io
    holding `chain` on both channels unless the chain rests. Returns the plan. */
struct Chunk
{
    juce::AudioBuffer<float> input { 2, kBlock }, out { 2, kBlock };
    bool chainRan = false;

    KeysStage::Plan run (VornProcessor& p, float inL, float inR, float chain)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            input.setSample (0, i, inL);
            input.setSample (1, i, inR);
            out.setSample (0, i, chain);
            out.setSample (1, i, chain);
        }
        float* io[2] { out.getWritePointer (0), out.getWritePointer (1) };
        const auto plan = KeysStage::begin (p, input, 0, kBlock, 2);
        chainRan = ! KeysStage::holdChain (p, plan, io, 2, kBlock);
        KeysStage::finish (p, plan, io, 2, kBlock);
        return plan;
    }
};
} // namespace

TEST (KeysStage, KeysOffLeavesTheChainOutputBitIdentical)
{
    auto& p = sharedProcessor();
    ParamRestore restore (p, kTouched);
    prepared (false);

    juce::AudioBuffer<float> input (2, kBlock), out (2, kBlock);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
        {
            input.setSample (c, i, 0.3f * std::sin (0.01f * (float) (i + 7 * c)));
            out.setSample (c, i, 0.2f * std::cos (0.013f * (float) (i + 3 * c)));
        }
    const juce::AudioBuffer<float> before (out);
    float* io[2] { out.getWritePointer (0), out.getWritePointer (1) };
    for (int chunk = 0; chunk < 3; ++chunk)
    {
        const auto plan = KeysStage::begin (p, input, 0, kBlock, 2);
        EXPECT_FALSE (plan.active);
        EXPECT_FALSE (KeysStage::holdChain (p, plan, io, 2, kBlock));
        KeysStage::finish (p, plan, io, 2, kBlock);
    }
    EXPECT_FALSE (p.keysPedalCopy);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (before.getReadPointer (c), out.getReadPointer (c), sizeof (float) * kBlock));
}

TEST (KeysStage, KeysFadeInOverThirtyMsThenTheChainRestsAndIsResetOnceOnReturn)
{
    auto& p = sharedProcessor();
    ParamRestore restore (p, kTouched);
    prepared (false, 6.0f);
    const float g = std::pow (10.0f, 6.0f / 20.0f);
    Chunk chunk;
    EXPECT_FALSE (chunk.run (p, 0.1f, 0.2f, -0.05f).active);
    setPlain (p, "keysOn", 1.0f);

    // 30 ms at 48 kHz is 1440 samples: 5.625 chunks.
    std::vector<float> left;
    for (int k = 0; k < 6; ++k)
    {
        const auto plan = chunk.run (p, 0.1f, 0.2f, -0.05f);
        EXPECT_TRUE (plan.active);
        EXPECT_FALSE (plan.full);
        EXPECT_TRUE (chunk.chainRan);
        for (int i = 0; i < kBlock; ++i)
            left.push_back (chunk.out.getSample (0, i));
    }
    // Linear in k from the chain's -0.05 to the keys' 0.1 g.
    for (int i : { 0, 359, 719, 1079, 1439 })
    {
        const float k = (float) (i + 1) / 1440.0f;
        EXPECT_NEAR (left[(size_t) i], -0.05f + k * (0.1f * g + 0.05f), 1.0e-4f) << i;
    }
    EXPECT_NEAR (left.back(), 0.1f * g, 1.0e-6f);

    // Fully up: the chain rests and the output is the keys input with the input gain.
    auto plan = chunk.run (p, 0.1f, 0.2f, -0.05f);
    EXPECT_TRUE (plan.full);
    EXPECT_FALSE (chunk.chainRan);
    EXPECT_TRUE (p.keysChainIdle);
    for (int i : { 0, kBlock - 1 })
    {
        EXPECT_FLOAT_EQ (chunk.out.getSample (0, i), 0.1f * g);
        EXPECT_FLOAT_EQ (chunk.out.getSample (1, i), 0.2f * g);
    }

    // Back to the guitar: the first chunk resets the chain's filters, the next leaves them.
    setPlain (p, "keysOn", 0.0f);
    p.inputHp70.z1 = 0.5;
    plan = chunk.run (p, 0.1f, 0.2f, -0.05f);
    EXPECT_TRUE (plan.active);
    EXPECT_TRUE (chunk.chainRan);
    EXPECT_FALSE (p.keysChainIdle);
    EXPECT_EQ (p.inputHp70.z1, 0.0);
    p.inputHp70.z1 = 0.5;
    chunk.run (p, 0.1f, 0.2f, -0.05f);
    EXPECT_EQ (p.inputHp70.z1, 0.5);
    p.inputHp70.z1 = 0.0;
}

TEST (KeysStage, ABoardPedalPutsTheKeysThroughTheBoardWithATenMsCrossfade)
{
    auto& p = sharedProcessor();
    ParamRestore restore (p, kTouched);
    prepared (true);
    setPlain (p, "hzOn", 1.0f);

    Chunk chunk;
    p.gateLevel.store (0.3f);   // what a closing gate published before the keys took over
    auto plan = chunk.run (p, 0.25f, 0.25f, 0.0f);
    ASSERT_TRUE (plan.full);
    EXPECT_TRUE (plan.pedals);
    EXPECT_FALSE (chunk.chainRan);
    EXPECT_EQ (p.gateLevel.load(), 1.0f) << "the board's pass for the keys runs no gate";
    // 10 ms is 480 samples.
    EXPECT_NEAR (p.keysPedalMix, 256.0f / 480.0f, 1.0e-5f);
    for (int k = 0; k < 3; ++k)
        chunk.run (p, 0.25f, 0.25f, 0.0f);
    EXPECT_EQ (p.keysPedalMix, 1.0f);
    EXPECT_FALSE (p.keysPedalCopy);

    // Fully through the board: the output is what the board left for the keys.
    const float* pedal = p.keysPedalBuffer.getReadPointer (0);
    float diff = 0.0f;
    for (int i = 0; i < kBlock; ++i)
    {
        EXPECT_NEAR (chunk.out.getSample (0, i), pedal[i], 1.0e-6f);
        diff = std::max (diff, std::abs (pedal[i] - 0.25f));
    }
    EXPECT_GT (diff, 1.0e-4f) << "the board left the keys untouched";

    // The pedal off (and faded out): the keys leave the board over the same 10 ms.
    setPlain (p, "hzOn", 0.0f);
    p.unitFade[(size_t) vorn::fadeHorizon] = 0.0f;
    plan = chunk.run (p, 0.25f, 0.25f, 0.0f);
    EXPECT_TRUE (plan.pedals);
    EXPECT_NEAR (p.keysPedalMix, 1.0f - 256.0f / 480.0f, 1.0e-5f);
    chunk.run (p, 0.25f, 0.25f, 0.0f);
    EXPECT_EQ (p.keysPedalMix, 0.0f);
    plan = chunk.run (p, 0.25f, 0.25f, 0.0f);
    EXPECT_FALSE (plan.pedals);
    EXPECT_FLOAT_EQ (chunk.out.getSample (0, 10), 0.25f);
}

TEST (KeysStage, TheRotaryFadesInOverFifteenMsAndMovesTheKeys)
{
    auto& p = sharedProcessor();
    ParamRestore restore (p, kTouched);
    prepared (true);
    setPlain (p, "rtOn", 1.0f);
    setPlain (p, "rtFast", 1.0f);

    juce::AudioBuffer<float> input (2, kBlock), out (2, kBlock);
    float* io[2] { out.getWritePointer (0), out.getWritePointer (1) };
    float moved = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        for (int i = 0; i < kBlock; ++i)
            for (int c = 0; c < 2; ++c)
                input.setSample (c, i, 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) (k * kBlock + i) / 48000.0f));
        const auto plan = KeysStage::begin (p, input, 0, kBlock, 2);
        KeysStage::holdChain (p, plan, io, 2, kBlock);
        KeysStage::finish (p, plan, io, 2, kBlock);
        if (k == 0)
        {
            EXPECT_NEAR (p.unitFade[(size_t) vorn::fadeRotary], 256.0f / 720.0f, 1.0e-4f); // 15 ms: 720 samples
        }
        for (int i = 0; i < kBlock; ++i)
            moved = std::max (moved, std::abs (out.getSample (0, i) - input.getSample (0, i)));
    }
    EXPECT_EQ (p.unitFade[(size_t) vorn::fadeRotary], 1.0f);
    EXPECT_GT (moved, 0.01f);
}

TEST (KeysStage, ProcessBlockWithKeysPedalsAndRotaryNeverAllocates)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
    auto& p = sharedProcessor();
    ParamRestore restore (p, kTouched);
    prepared (false);
    for (auto* id : { "hzOn", "puOn", "rtOn", "keysOn" })
        setPlain (p, id, 1.0f);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    long allocations = 0;
    for (int k = 0; k < 20; ++k)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample (c, i, 0.2f * std::sin (0.03f * (float) (k * kBlock + i)));
        testalloc::Scope counter;
        p.processBlock (buffer, midi);
        allocations += counter.allocations();
    }
    EXPECT_EQ (allocations, 0);
    // Wired into the chunk: the keys are fully up through the board, the chain resting.
    EXPECT_TRUE (p.keysChainIdle);
    EXPECT_EQ (p.keysPedalMix, 1.0f);
    EXPECT_EQ (p.unitFade[(size_t) vorn::fadeRotary], 1.0f);
    setPlain (p, "keysOn", 0.0f);
    for (int k = 0; k < 8; ++k)
        p.processBlock (buffer, midi);
    EXPECT_FALSE (p.keysChainIdle);
}
} // namespace keys_stage_test
