// Whole rigs by other roads than a picked file: factory rigs with their captures, IRs and pedal
// capture (and what is reported when the factory content is missing), the player's default rig
// at start-up, and rigs from the player's store.

#include "engine/factory/RigApply.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "engine/rig/RigLoading.h"
#include "store/ContentFolders.h"
#include "store/RigStore.h"
#include "support/CabSimTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

namespace rig_loading_test
{
using vorn::RigLoading;
using vorn::VornProcessor;

namespace
{
int rigIndex (const char* name)
{
    const auto& rigs = vorn::rigPresets();
    for (size_t i = 0; i < rigs.size(); ++i)
        if (juce::String (rigs[i].name) == name)
            return (int) i;
    ADD_FAILURE() << name;
    return 0;
}

juce::File testCapture()
{
    return juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/wavenet.nam");
}

/** A stand-in for the factory content: the given captures (copies of a test capture) and IRs
    under their factory names, for as long as it lives. */
struct FactoryContent
{
    cabtest::TempDir root;
    juce::File saved = vorn::ContentFolders::fallbackForTests;

    FactoryContent (std::initializer_list<const char*> captures, std::initializer_list<const char*> irs)
    {
        vorn::ContentFolders::fallbackForTests = root.dir;
        const auto captureDir = root.dir.getChildFile ("captures");
        captureDir.createDirectory();
        for (auto* name : captures)
            testCapture().copyFileTo (captureDir.getChildFile (name));
        root.dir.getChildFile ("irs").createDirectory();
        for (auto* name : irs)
            root.wav ("irs/" + juce::String (name), { cabtest::shortIr (256, 7) }, 48000.0);
    }
    ~FactoryContent() { vorn::ContentFolders::fallbackForTests = saved; }
};

constexpr const char* kIicCapture = "High Gain - Tolvane IIC+ (CANDIDATE).nam";
constexpr const char* kV30Mic1 = "Brutal 4x12 01 - V30 SM57 (Harrowick, CC0).wav";
constexpr const char* kV30Mic2 = "Brutal 4x12 09 - V30 PDMIC75 (Harrowick, CC0).wav";

class RigLoadingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { processor = std::make_unique<VornProcessor> (false); }
    static void TearDownTestSuite() { processor.reset(); }
    static inline std::unique_ptr<VornProcessor> processor;
    VornProcessor& p = *processor;
};
} // namespace

TEST_F (RigLoadingTest, FactoryRigBringsItsFilesAndLeavesNoOtherFactoryCaptureBehind)
{
    FactoryContent content ({ kIicCapture }, { kV30Mic1, kV30Mic2 });
    cabtest::TempDir mine;
    const auto ownCapture = mine.dir.getChildFile ("Mine.nam");
    ASSERT_TRUE (testCapture().copyFileTo (ownCapture));

    // Whatever the player had: the match switched off, three capture pedals, a reverb IR.
    p.apvts.state.setProperty ("matchOn", false, nullptr);
    for (int n = 1; n < 4; ++n)
    {
        ASSERT_EQ (p.loadPedalCapture (n, ownCapture), "");
        p.apvts.getParameter ("pcap" + juce::String (n + 1) + "On")->setValueNotifyingHost (1.0f);
    }
    p.spaceIrPath = "/somewhere/Hall.wav";

    EXPECT_EQ (p.loadFactoryRigFull (rigIndex ("IIC+ RHYTHM")), "");
    EXPECT_EQ (juce::File (p.ampCapturePath).getFileName(), kIicCapture);
    EXPECT_EQ (juce::roundToInt (plainValue (p, "ampModel")), 3);
    EXPECT_EQ (juce::File (p.irPaths[0]).getFileName(), kV30Mic1);
    EXPECT_EQ (juce::File (p.irPaths[1]).getFileName(), kV30Mic2);
    EXPECT_FALSE (p.apvts.state.hasProperty ("matchOn"));
    EXPECT_EQ (p.spaceIrPath, "");
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_EQ (p.pedalCaptureFiles[(size_t) n], juce::File()) << n;
        EXPECT_EQ (plainValue (p, ("pcap" + juce::String (n + 1) + "On").toRawUTF8()), 0.0f) << n;
    }

    // A rig on a built-in amp takes the factory capture away, not one of the player's own.
    const int blues = vorn::startRigIndex();
    EXPECT_EQ (p.loadFactoryRigFull (blues), "");
    EXPECT_EQ (p.ampCapturePath, "");
    EXPECT_EQ (p.irPaths[0], ""); // no IRs and no stereo cabinet: the built-in cabinet
    ASSERT_EQ (p.loadAmpCapture (ownCapture, true), "");
    EXPECT_EQ (p.loadFactoryRigFull (blues), "");
    EXPECT_EQ (p.ampCapturePath, ownCapture.getFullPathName());
}

TEST_F (RigLoadingTest, MissingFactoryContentIsOneLineEachAndTheRigStillLoads)
{
    FactoryContent content ({}, {});
    const int iic = rigIndex ("IIC+ RHYTHM");
    const auto lines = juce::StringArray::fromLines (p.loadFactoryRigFull (iic));
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("|");
    EXPECT_TRUE (lines[0].startsWith ("Rig needs the factory captures: ")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("Rig needs the factory IRs: ")) << lines[1];
    EXPECT_TRUE (lines[2].startsWith ("Rig needs the factory IRs: ")) << lines[2];
    EXPECT_EQ (p.ampCapturePath, "");
    EXPECT_EQ (p.irPaths[0], "");
    for (const auto& [id, value] : vorn::factoryRigTargets (p.apvts, iic, false))
        if (auto* q = p.apvts.getParameter (id); q != nullptr && id != "ampModel")
            EXPECT_NEAR (q->getValue(), q->convertTo0to1 (value), 1.0e-6f) << id;

    // A pedal capture that fails is the pedal's to show: the line is the amp capture's alone,
    // and the pedal is on all the same.
    const auto session = juce::StringArray::fromLines (p.loadFactoryRigFull (rigIndex ("NASHVILLE SESSION LEAD")));
    ASSERT_EQ (session.size(), 1) << session.joinIntoString ("|");
    EXPECT_EQ (plainValue (p, "pcap1On"), 1.0f);
    EXPECT_EQ (p.pedalCaptureFiles[0], juce::File());
}

TEST_F (RigLoadingTest, StereoCabinetUnderAFactoryIr)
{
    FactoryContent content ({}, { kV30Mic2 });
    vorn::RigPreset row;
    row.defaultCab = true;
    row.mic2Ir = kV30Mic2;
    juce::StringArray problems;
    RigLoading::loadFactoryCabinet (p, row, problems);
    EXPECT_TRUE (problems.isEmpty());
    EXPECT_EQ (juce::File (p.irPaths[0]).getFileName(), "VORN 4x12 Left.wav");
    EXPECT_EQ (juce::File (p.irPaths[1]).getFileName(), kV30Mic2);

    RigLoading::loadFactoryCabinet (p, vorn::RigPreset(), problems);
    EXPECT_EQ (p.irPaths[0], "");
    EXPECT_EQ (p.irPaths[1], "");
}

TEST_F (RigLoadingTest, VoicingStampsComeFromTheVoiceBaseRig)
{
    // The unused-pedal stamp adds 1 for NEUTRON, 4 for CRESCENT, 8 for ORBIT and 16 for the
    // ECHO pedal when off, and with the PULSAR flag it is read from the rig whose voicing a
    // rig shares (a pedal it does not set counts as off), else from the rig as loaded.
    for (int n = 0; n < (int) vorn::rigPresets().size(); ++n)
    {
        const int base = vorn::voiceBaseIndex (n);
        p.loadFactoryRigFull (n);
        const auto targets = vorn::factoryRigTargets (p.apvts, base, false);
        const auto value = [&] (const char* id)
        {
            if (base < 0)
                return plainValue (p, id);
            const auto found = targets.find (id);
            return found != targets.end() ? found->second : 0.0f;
        };
        const int expected = (value ("ncOn") < 0.5f ? 1 : 0) + (value ("quOn") < 0.5f ? 4 : 0)
                             + (value ("orOn") < 0.5f ? 8 : 0) + (value ("ecOn") < 0.5f ? 16 : 0);
        SCOPED_TRACE (vorn::rigPresets()[(size_t) n].name);
        EXPECT_EQ ((int) p.apvts.state["pedU"], expected);
        EXPECT_EQ ((bool) p.apvts.state["puComp"], ! (value ("puOn") > 0.5f && value ("puDrive") > 0.0f));
    }
}

TEST_F (RigLoadingTest, AFactoryNumberOutsideTheTableChangesNothing)
{
    p.loadFactoryRigFull (vorn::startRigIndex());
    const auto before = p.stateFingerprint();
    const auto tree = p.makeRigTree ("x");
    for (int n : { -1, (int) vorn::rigPresets().size() })
    {
        EXPECT_EQ (p.loadFactoryRigFull (n), "");
        EXPECT_EQ (p.stateFingerprint(), before) << n;
        EXPECT_TRUE (p.makeRigTree ("x").isEquivalentTo (tree)) << n;
    }
}

TEST (RigLoading, DefaultRigAtStartUpAndFromTheRigBar)
{
    UserDirScope scope;
    const auto folder = vorn::RigStore::rootDir().getChildFile ("Default");

    // No setting: the factory start rig stays; a setting without its file changes nothing either.
    {
        VornProcessor p (false);
        EXPECT_EQ (VornProcessor::defaultRigName(), "");
        EXPECT_FALSE (p.loadStartupDefault());
        vorn::RigStore::setUiSetting ("defaultRig", "MY SOUND");
        EXPECT_FALSE (p.loadStartupDefault());
        EXPECT_EQ (p.apvts.state["rigName"].toString(), "BLUES CRUNCH");
        EXPECT_EQ (p.pendingNotice, ""); // the start rig brings no files

        // A preset file in its place is not a rig.
        ASSERT_EQ (vorn::RigStore::save (folder, "DefaultRig", ".vornrig", juce::ValueTree ("VORN_PRESET"), true), "");
        EXPECT_FALSE (p.loadStartupDefault());

        auto* outGain = p.apvts.getParameter ("outGain");
        outGain->setValueNotifyingHost (outGain->convertTo0to1 (-7.0f));
        ASSERT_EQ (vorn::RigStore::save (folder, "DefaultRig", ".vornrig", p.makeRigTree ("DefaultRig"), true), "");
    }

    // Without its own name and kind the default rig shows the setting's name as a user rig.
    {
        VornProcessor p (false);
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("outGain")->load(), -7.0f);
        EXPECT_EQ (p.apvts.state["rigName"].toString(), "MY SOUND");
        EXPECT_EQ (p.apvts.state["rigKind"].toString(), "user");
        EXPECT_FALSE ((bool) p.apvts.state["rigEdited"]);

        auto tree = p.makeRigTree ("DefaultRig");
        tree.setProperty ("defaultName", "SHOWN", nullptr);
        tree.setProperty ("defaultKind", "factory", nullptr);
        ASSERT_EQ (vorn::RigStore::save (folder, "DefaultRig", ".vornrig", tree, true), "");
        p.apvts.state.setProperty ("rigEdited", true, nullptr);
        EXPECT_TRUE (p.loadStartupDefault());
        EXPECT_EQ (p.apvts.state["rigName"].toString(), "SHOWN");
        EXPECT_EQ (p.apvts.state["rigKind"].toString(), "factory");
        EXPECT_FALSE ((bool) p.apvts.state["rigEdited"]);

        // A user rig turns the match switch back on; a tree of another kind changes nothing.
        p.apvts.state.setProperty ("matchOn", false, nullptr);
        EXPECT_EQ (p.loadUserRigTree (juce::ValueTree ("VORN_PRESET")), "Not a VORN rig file");
        EXPECT_FALSE ((bool) p.apvts.state["matchOn"]);
        EXPECT_EQ (p.loadUserRigTree (tree), "");
        EXPECT_FALSE (p.apvts.state.hasProperty ("matchOn"));
    }
}
} // namespace rig_loading_test
