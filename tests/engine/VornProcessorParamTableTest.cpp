// The processor's parameter access table: every slot points at its own instance's parameter, in
// the fixed order the chain indexes, and a freeze holds the values while a model swap fades.

#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace vorn_processor_param_table_test
{
using vorn::VornProcessor;

namespace rp = vorn::rp;

TEST (VornProcessorParamTable, FixedSlotsPointAtTheirParameters)
{
    auto& p = sharedProcessor();
    // Literal slot numbers, so that a shifted run shows up even where the names still match.
    const struct { int slot; int named; const char* id; } cases[] = {
        { 0, rp::inGain, "inGain" },            { 6, rp::gateOn, "gateOn" },
        { 10, rp::oversample, "oversample" },   { 34, rp::rtBal, "rtBal" },
        { 38, rp::bassOn, "bassOn" },           { 102, rp::ncClassic, "ncClassic" },
        { 135, rp::ampModel, "ampModel" },      { 149, rp::cabStereo, "cabStereo" },
        { 178, rp::dualOn, "dualOn" },          { 185, rp::pcapOn, "pcap1On" },
        { 190, rp::pcapIn + 1, "pcap2In" },     { 196, rp::pcapLevel + 3, "pcap4Level" },
        { 198, rp::micOn + 1, "mic2On" },       { 211, rp::cabAutoAlign, "cabAutoAlign" },
        { 213, rp::micDist + 1, "mic2Dist" },   { 214, rp::micEq + rp::eqOnOff, "mic1EqOn" },
        { 227, rp::micEq + 7 + rp::eqHc, "mic2EqHc" }, { 228, rp::cabTimeAlign, "cabTimeAlign" },
        { 230, rp::micAngle + 1, "mic2Angle" }, { 249, rp::cabWiring, "cabWiring" },
        { 259, rp::micBEq + rp::eqLc, "cabBm1EqLc" }, { 277, rp::micBEqHz + 3 + rp::eqQ, "cabBm2EqQ" },
        { 278, rp::micBPos, "cabBPos" },        { 279, rp::micBPos + 1, "cabBm2Pos" },
        { 293, rp::micBSpkSrc + 1, "cabBm2SpkSrc" }, { 294, rp::cabBSpeaker, "cabBSpeaker" },
        { 297, rp::teqG, "teqG1" },             { 346, rp::teqThr + 9, "teqThr10" },
        { 353, rp::teqOut, "teqOut" },          { 356, rp::micEqHz + rp::eqQ, "mic1EqQ" },
        { 357, rp::micEqHz + 3, "mic2EqLowHz" }, { 371, rp::eqBand + 8, "eq9" },
        { 381, rp::voiceLevel + 1, "v2Level" }, { 387, rp::voicePan + 3, "v4Pan" },
        { 394, rp::qbEq, "qbEq1" },             { 403, rp::qbChannel, "qbChannel" },
        { 415, rp::auSustain, "auSustain" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.slot, c.named) << c.id;
        EXPECT_EQ (p.rawParams[(size_t) c.slot], p.apvts.getRawParameterValue (c.id)) << c.id;
    }
}

TEST (VornProcessorParamTable, CoversAllButNineParametersAndDoublesCabBsFirstMicrophone)
{
    auto& p = sharedProcessor();
    std::set<std::atomic<float>*> pointed;
    for (auto* slot : p.rawParams)
    {
        ASSERT_NE (slot, nullptr);
        pointed.insert (slot);
    }
    EXPECT_EQ (pointed.size(), 411u);

    std::set<juce::String> without;
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->getParameterID();
        if (pointed.count (p.apvts.getRawParameterValue (id)) == 0)
            without.insert (id);
    }
    EXPECT_EQ (without, (std::set<juce::String> { "dualLink", "tunerRef", "mic1Voice", "mic2Voice", "cabSpk2", "ampTap",
                                                   "cabOhms", "cabSpkSrc", "cabSpkSrc2" }));

    const std::pair<int, int> doubled[] = { { rp::cabBVoice, rp::micBVoice }, { rp::cabBPos, rp::micBPos },
                                            { rp::cabBDist, rp::micBDist }, { rp::cabBAngle, rp::micBAngle },
                                            { rp::cabBIrOn, rp::micBIrOn } };
    for (auto [own, perMic] : doubled)
        EXPECT_EQ (p.rawParams[(size_t) own], p.rawParams[(size_t) perMic]) << own;
}

TEST (VornProcessorParamTable, ChainBReadsItsOwnParameters)
{
    auto& a = sharedProcessor();
    auto& b = *a.chainB;
    for (size_t i = 0; i < a.rawParams.size(); ++i)
        ASSERT_NE (a.rawParams[i], b.rawParams[i]) << i;

    auto* gateA = a.apvts.getParameter ("gateOn");
    const float before = gateA->getValue();
    const float bBefore = b.raw (rp::gateOn);
    gateA->setValueNotifyingHost (before < 0.5f ? 1.0f : 0.0f);
    EXPECT_EQ (a.raw (rp::gateOn), before < 0.5f ? 1.0f : 0.0f);
    EXPECT_EQ (b.raw (rp::gateOn), bBefore);
    gateA->setValueNotifyingHost (before);
}

TEST (VornProcessorParamTable, FrozenDuringASwapFadeThenLiveAgain)
{
    RuntimeDirScope scope;
    VornProcessor p (false);
    p.prepareToPlay (48000.0, 64);
    p.chainB->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    auto* thresh = p.apvts.getParameter ("gateThresh");
    auto* gain = p.apvts.getParameter ("ampGain");
    const float threshBefore = p.raw (rp::gateThresh);

    // The live and frozen tables are built with the processor: the audio thread never writes
    // them, so other threads can read live values through them while it re-points its own.
    EXPECT_TRUE (p.rawParamsReady);
    p.processBlock (buffer, midi);
    EXPECT_FALSE (p.paramsFrozen);

    // A swap is requested while audio sounds: the table holds the last unfrozen values.
    p.swapGain = 1.0f;
    p.reprepareRequest = true;
    p.processBlock (buffer, midi);
    ASSERT_TRUE (p.paramsFrozen);
    thresh->setValueNotifyingHost (thresh->getValue() < 0.5f ? 0.9f : 0.1f);
    gain->setValueNotifyingHost (0.77f);
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.raw (rp::gateThresh), threshBefore);
    EXPECT_NE (p.raw (rp::gateThresh), p.apvts.getRawParameterValue ("gateThresh")->load());
    EXPECT_EQ (p.liveRaw (rp::gateThresh), p.apvts.getRawParameterValue ("gateThresh")->load());

    // Chain B follows its owner while frozen.
    p.chainB->processBlock (buffer, midi);
    EXPECT_TRUE (p.chainB->paramsFrozen);

    // Silent and nothing fading: live again at the end of the block.
    p.swapGain = 0.0f;
    p.processBlock (buffer, midi);
    EXPECT_FALSE (p.paramsFrozen);
    EXPECT_EQ (p.raw (rp::gateThresh), p.apvts.getRawParameterValue ("gateThresh")->load());
    EXPECT_EQ (p.raw (rp::ampGain), p.apvts.getRawParameterValue ("ampGain")->load());
}
} // namespace vorn_processor_param_table_test
