// Applying a rig tree: the parameters with the older formats' values, the file references and
// what is reported missing, chain B, the state properties, and what comes from a damaged file.

#include "engine/Params.h"
#include "engine/factory/RigParamClasses.h"
#include "engine/rig/PedalOrder.h"
#include "engine/rig/RigTreeApply.h"
#include "support/CabSimTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace rig_tree_apply_test
{
using vorn::RigTreeApply;
using vorn::VornProcessor;

namespace
{
constexpr double kIrRate = 48000.0;

/** One processor for the suite: every apply sets every rig parameter, so each test starts from
    what its own rig says. */
class RigTreeApplyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { processor = std::make_unique<VornProcessor> (false); }
    static void TearDownTestSuite() { processor.reset(); }

    static inline std::unique_ptr<VornProcessor> processor;
    VornProcessor& p = *processor;
    cabtest::TempDir tmp;

    /** A rig of format 4 with the given PARAMS (normalised values) and FILES. */
    static juce::ValueTree rig (std::initializer_list<std::pair<const char*, juce::var>> params = {},
                                std::initializer_list<std::pair<const char*, juce::var>> files = {})
    {
        juce::ValueTree tree ("VORN_RIG");
        tree.setProperty ("fmtV", 4, nullptr);
        tree.setProperty ("brightV", 2, nullptr);
        juce::ValueTree paramTree ("PARAMS"), fileTree ("FILES");
        for (const auto& [id, v] : params)
            paramTree.setProperty (id, v, nullptr);
        for (const auto& [key, v] : files)
            fileTree.setProperty (key, v, nullptr);
        tree.appendChild (paramTree, nullptr);
        tree.appendChild (fileTree, nullptr);
        return tree;
    }

    float plain (const char* id, VornProcessor* chain = nullptr) const
    {
        return (chain != nullptr ? *chain : p).apvts.getRawParameterValue (id)->load();
    }

    double normalisedFor (const char* id, float plainValue) const
    {
        return (double) p.apvts.getParameter (id)->convertTo0to1 (plainValue);
    }

    juce::File ir (const juce::String& name) const { return tmp.wav (name, { cabtest::shortIr (256, 3) }, kIrRate); }
};
} // namespace

TEST_F (RigTreeApplyTest, OnlyARigTreeIsApplied)
{
    ASSERT_EQ (p.applyRigTree (rig ({ { "outGain", 0.5 } })), "");
    for (const auto& tree : { juce::ValueTree ("VORN_PRESET"), juce::ValueTree() })
    {
        p.reprepareRequest = false;
        EXPECT_EQ (p.applyRigTree (tree), "Not a VORN rig file");
        EXPECT_TRUE (p.reprepareRequest.load()); // raised before the check
        EXPECT_FLOAT_EQ (p.apvts.getParameter ("outGain")->getValue(), 0.5f);
    }
}

TEST_F (RigTreeApplyTest, UnlistedParametersReturnToTheirDefaultsButThePlayersSetUpStays)
{
    auto* inCal = p.apvts.getParameter ("inCal");
    ASSERT_NE (inCal, nullptr);
    inCal->setValueNotifyingHost (inCal->getValue() > 0.5f ? 0.0f : 1.0f);
    const float setUp = inCal->getValue();
    p.apvts.getParameter ("fxLoop")->setValueNotifyingHost (1.0f);

    juce::ValueTree bare ("VORN_RIG");
    EXPECT_EQ (p.applyRigTree (bare), "");
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->getParameterID();
        if (id == "inCal" || vorn::isPresetGlobal (id))
            continue;
        if (id == "ptOn")
            continue; // follows the rig's tightness, tested below
        EXPECT_FLOAT_EQ (param->getValue(), param->getDefaultValue()) << id;
    }
    EXPECT_EQ (inCal->getValue(), setUp);
    EXPECT_EQ (plain ("fxLoop"), 0.0f);
}

TEST_F (RigTreeApplyTest, NumbersOfOlderFormatsAndOfDamagedFiles)
{
    struct Case
    {
        const char* what;
        juce::var fmtV;
        juce::var outGain;
        float expectedDb;
    };
    auto* outGain = p.apvts.getParameter ("outGain");
    const float position075 = outGain->convertFrom0to1 (0.75f);
    const Case cases[] = {
        { "format 3 keeps a position on -36..12 dB", 3, 0.75, 0.0f },
        { "below the old range", 3, -1.0, -36.0f },
        { "above the old range", 2, 2.0, 12.0f },
        { "format 4 is the normalised value", 4, 0.75, position075 },
        { "no format counts as 1", juce::var(), 0.75, 0.0f },
        { "a position past 1 is held at 1", 4, 7.0, outGain->convertFrom0to1 (1.0f) },
        { "not a number takes the default", 4, std::numeric_limits<double>::quiet_NaN(),
          outGain->convertFrom0to1 (outGain->getDefaultValue()) },
        { "nor does infinity", 3, std::numeric_limits<double>::infinity(),
          outGain->convertFrom0to1 (outGain->getDefaultValue()) },
    };
    for (const auto& c : cases)
    {
        auto tree = rig ({ { "outGain", c.outGain } });
        if (c.fmtV.isVoid())
            tree.removeProperty ("fmtV", nullptr);
        else
            tree.setProperty ("fmtV", c.fmtV, nullptr);
        p.applyRigTree (tree);
        EXPECT_NEAR (plain ("outGain"), c.expectedDb, 0.01f) << c.what;
        for (auto* param : p.getParameters())
            EXPECT_TRUE (std::isfinite (param->getValue()) && param->getValue() >= 0.0f && param->getValue() <= 1.0f)
                << c.what;
    }
}

TEST_F (RigTreeApplyTest, TempoIsHeldToItsRangeAndOnlyAValidOneIsTaken)
{
    const std::pair<juce::var, double> cases[] = {
        { 10.0, 30.0 }, { 1000.0, 300.0 }, { 97.5, 97.5 }, { juce::var(), 97.5 },
        { std::numeric_limits<double>::quiet_NaN(), 97.5 }, { "fast", 30.0 },
    };
    for (const auto& [bpm, expected] : cases)
    {
        auto tree = rig();
        if (! bpm.isVoid())
            tree.setProperty ("bpm", bpm, nullptr);
        p.applyRigTree (tree);
        EXPECT_EQ (p.tempoBpm.load(), expected) << bpm.toString();
    }
}

TEST_F (RigTreeApplyTest, BrightSwitchOfOlderRigsGoesOffForCapturesAndTheMultiCaptureAmp)
{
    struct Case
    {
        float ampModel;
        double anOn;
        bool brightV;
        bool brightAfter;
    };
    const Case cases[] = {
        { 3.0f, 0.0f, false, false }, // CAPTURE
        { 2.0f, 1.0f, false, false }, // a built-in amp under the multi-capture amp
        { 2.0f, 0.0f, false, true },  // a built-in amp alone
        { 3.0f, 0.0f, true, true },   // a current rig keeps what it says
    };
    for (const auto& c : cases)
    {
        auto tree = rig ({ { "ampBright", 1.0 }, { "ampModel", normalisedFor ("ampModel", c.ampModel) },
                           { "anOn", c.anOn } });
        if (! c.brightV)
            tree.removeProperty ("brightV", nullptr);
        p.applyRigTree (tree);
        EXPECT_EQ (plain ("ampBright") > 0.5f, c.brightAfter) << c.ampModel << " " << c.anOn << " " << c.brightV;
    }
}

TEST_F (RigTreeApplyTest, MissingFilesAreNamedOnceAndTheirSlotsEmptied)
{
    const auto missingIr = tmp.dir.getChildFile ("gone").getChildFile ("Gone Cab.wav").getFullPathName();
    const auto mic2 = ir ("Mic Two.wav");

    // A capture the search cannot find while the amp is on CAPTURE: the closest built-in amp plays.
    auto tree = rig ({ { "ampModel", normalisedFor ("ampModel", 3.0f) }, { "pcap2On", 1.0 } },
                     { { "ampCapture", "x.nam" },
                       { "pedalCapture1", tmp.dir.getChildFile ("Old Pedal.nam").getFullPathName() },
                       { "ir0", missingIr },
                       { "ir1", juce::var (mic2.getFullPathName()) },
                       { "spaceIr", "relative/Hall.wav" } });
    EXPECT_EQ (p.applyRigTree (tree), "Rig loaded, but these files were not found: x.nam (amp switched to RIVAVOVORA), "
                                      "Old Pedal.nam, Gone Cab.wav, Hall.wav");
    EXPECT_EQ (juce::roundToInt (plain ("ampModel")), 2);
    EXPECT_EQ (p.ampCapturePath, "");
    EXPECT_EQ (plain ("pcap2On"), 0.0f);
    EXPECT_EQ (p.pedalCaptureFiles[1], juce::File());
    EXPECT_EQ (p.irPaths[0], "");
    EXPECT_EQ (p.irPaths[1], mic2.getFullPathName());
    EXPECT_EQ (p.spaceIrPath, "");
    EXPECT_FALSE (p.spaceLab.irLoaded.load());

    // The same missing capture under a built-in amp says nothing; a folder is not a file.
    tree = rig ({ { "ampModel", normalisedFor ("ampModel", 1.0f) } },
                { { "ampCapture", "x.nam" }, { "ir0", tmp.dir.getFullPathName() } });
    EXPECT_EQ (p.applyRigTree (tree), juce::String ("Rig loaded, but these files were not found: ")
                                          + tmp.dir.getFileName());
    EXPECT_EQ (juce::roundToInt (plain ("ampModel")), 1);
}

TEST_F (RigTreeApplyTest, CabBIrsAndChainBsOwnRig)
{
    auto& b = *p.chainB;
    const auto irB = ir ("Cab B.wav");
    const auto gone = tmp.dir.getChildFile ("Gone B.wav").getFullPathName();

    // A missing cab B IR where the mic had none is reported and changes nothing of cab B.
    ASSERT_EQ (p.applyRigTree (rig()), "");
    ASSERT_EQ (p.irBPath, "");
    p.reprepareRequest = false;
    EXPECT_EQ (p.applyRigTree (rig ({}, { { "irB", gone } })), "Rig loaded, but these files were not found: Gone B.wav");
    EXPECT_EQ (p.irBPath, "");
    EXPECT_EQ (p.applyRigTree (rig ({}, { { "irB2", irB.getFullPathName() } })), "");
    EXPECT_EQ (p.irB2Path, irB.getFullPathName());
    EXPECT_EQ (p.applyRigTree (rig()), "");
    EXPECT_EQ (p.irB2Path, ""); // a rig without it takes it away

    // Chain B's missing files make one entry; its own gain settings are the routing's.
    auto tree = rig();
    auto inner = rig ({ { "inGain", 1.0 }, { "outGain", 1.0 }, { "ampGain", 0.9 } },
                      { { "ir0", tmp.dir.getChildFile ("B one.wav").getFullPathName() },
                        { "ir1", tmp.dir.getChildFile ("B two.wav").getFullPathName() } });
    juce::ValueTree holder ("CHAIN_B");
    holder.appendChild (inner, nullptr);
    tree.appendChild (holder, nullptr);
    tree.getChildWithName ("FILES").setProperty ("ir0", gone, nullptr);
    EXPECT_EQ (p.applyRigTree (tree), "Rig loaded, but these files were not found: Gone B.wav, (B) B one.wav, B two.wav");
    EXPECT_NEAR (b.apvts.getParameter ("ampGain")->getValue(), 0.9f, 0.01f);
    for (auto* id : { "inGain", "outGain" })
        EXPECT_NE (b.apvts.getParameter (id)->getValue(), 1.0f) << id;

    // Without CHAIN_B, chain B keeps its rig; the routing is still held.
    b.apvts.getParameter ("gateOn")->setValueNotifyingHost (1.0f);
    EXPECT_EQ (p.applyRigTree (rig()), "");
    EXPECT_NEAR (b.apvts.getParameter ("ampGain")->getValue(), 0.9f, 0.01f);
    EXPECT_EQ (b.apvts.getRawParameterValue ("gateOn")->load(), 0.0f);
}

TEST_F (RigTreeApplyTest, StateProperties)
{
    auto& state = p.apvts.state;
    state.setProperty ("pcapLite", true, nullptr);
    state.setProperty ("pedalOrder", "3,2,1", nullptr);

    // Written with their defaults when the rig lacks them; markers implied by an older rig's contents.
    auto tree = rig ({ { "wmMode", 0.0 } });
    tree.removeProperty ("brightV", nullptr);
    EXPECT_EQ (p.applyRigTree (tree), "");
    EXPECT_EQ ((int) state["matchV"], 1);
    EXPECT_FALSE (state.hasProperty ("pcapLite"));
    EXPECT_EQ (state["pedalOrder"].toString(), vorn::pedalorder::toString (vorn::pedalorder::parse ({})));
    EXPECT_EQ ((int) state["cabMatchV"], 2);
    EXPECT_EQ ((int) state["fxV"], 2);
    EXPECT_EQ ((int) state["fuzzV"], 1);
    EXPECT_EQ ((int) state["anTrimV"], 1);
    EXPECT_EQ ((int) state["soundV"], 0);
    EXPECT_FALSE ((bool) state["harmWarmth"]);
    EXPECT_EQ ((double) state["rigTrimDb"], 0.0);
    EXPECT_DOUBLE_EQ ((double) state["slRefDecay"], (double) plain ("slDecay"));

    // A current rig's own values; the shimmer styles that exist stay, any other is none.
    for (const auto& [style, kept] : { std::pair { 3.0, 0.0 }, std::pair { 6.0, 6.0 }, std::pair { 9.0, 9.0 } })
    {
        tree = rig();
        tree.setProperty ("soundV", 2, nullptr);
        tree.setProperty ("shimStyle", style, nullptr);
        tree.setProperty ("matchV", 2, nullptr);
        tree.setProperty ("matchDb", 1.25, nullptr);
        tree.setProperty ("pcapLite", false, nullptr);
        tree.setProperty ("pmTight", 4.0, nullptr);
        EXPECT_EQ (p.applyRigTree (tree), "");
        EXPECT_EQ ((double) state["shimStyle"], kept) << style;
        EXPECT_EQ ((int) state["matchV"], 2);
        EXPECT_EQ ((double) state["matchDb"], 1.25);
        EXPECT_TRUE (state.hasProperty ("pcapLite"));
        EXPECT_FALSE ((bool) state["pcapLite"]);
        EXPECT_TRUE ((bool) state["harmWarmth"]);
        EXPECT_EQ ((int) state["fxV"], 2);
        EXPECT_EQ (plain ("ptOn"), 1.0f); // the rig has tightness and no switch of its own
    }
}

TEST_F (RigTreeApplyTest, OlderShimmerMovesToTheReverb)
{
    // Format 2: the ORBIT pedal's shimmer becomes the reverb's, and an ORBIT that only shimmered goes off.
    auto tree = rig ({ { "orOn", 1.0 }, { "orShimOn", 1.0 }, { "orMix", 0.0 }, { "slOn", 0.0 } });
    tree.setProperty ("fmtV", 2, nullptr);
    p.applyRigTree (tree);
    EXPECT_EQ (plain ("orOn"), 0.0f);
    EXPECT_EQ (plain ("orShimOn"), 0.0f);
    EXPECT_EQ (plain ("slShimOn"), 1.0f);
    EXPECT_EQ (plain ("slOn"), 1.0f);

    tree.getChildWithName ("PARAMS").setProperty ("orMix", 0.35, nullptr);
    p.applyRigTree (tree);
    EXPECT_EQ (plain ("orOn"), 1.0f);

    // Format 1: the retired shimmer algorithm without an IR becomes the hall with shimmer.
    tree = rig ({ { "slAlgo", normalisedFor ("slAlgo", 4.0f) } });
    tree.setProperty ("fmtV", 1, nullptr);
    p.applyRigTree (tree);
    EXPECT_EQ (plain ("slAlgo"), 0.0f);
    EXPECT_EQ (plain ("slShimOn"), 1.0f);
}
} // namespace rig_tree_apply_test
