// Whole rigs by other roads than a picked file: factory rigs with their captures, IRs and pedal
// capture (and what is reported when the factory content is missing), the player's default rig
// at start-up, and rigs from the player's store. A factory rig sounds the same whatever the
// processor held before it.

#include "engine/factory/RigApply.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "engine/rig/RigLoading.h"
#include "engine/rig/RigLoudness.h"
#include "engine/rig/RigMeasurement.h"
#include "store/ContentFolders.h"
#include "store/PlayedDi.h"
#include "store/RigStore.h"
#include "support/CabSimTestSupport.h"
#include "support/FactoryRigHearing.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace rig_loading_test
{
using factoryrighearing::differenceDb;
using factoryrighearing::rigIndex;
using factoryrighearing::Stereo;
using vorn::RigLoading;
using vorn::VornProcessor;

namespace
{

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

namespace
{
// A rig is heard as the offline probe hears it: loaded, brought to rest, then the DI through it.
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr double kPlayedSeconds = 0.1; // the DI heard through each rig
constexpr double kFromSeconds = 1.0;   // where in the DI, past its first strum's attack
constexpr double kPredecessorSeconds = 0.15; // the DI through the predecessor, its load's swap and fade-in
// The two hearings are the same sample for sample; a modulated unit that started from another
// phase would be the one thing allowed to differ, and only far under what any unit left behind
// makes of a render (a pedal trim gliding from the rig before reads near -50 dB).
constexpr double kLeakFloorDb = -100.0;
// A tone bake takes well under a second: a rig still not at rest after this long has a cabinet
// or a model that never rests, which no rig on a new processor has.
constexpr double kRestLimitMs = 3000.0;


std::unique_ptr<VornProcessor> preparedProcessor()
{
    auto p = std::make_unique<VornProcessor> (VornProcessor::Options { false, false });
    p->setPlayConfigDetails (2, 2, kRate, kBlock);
    p->prepareToPlay (kRate, kBlock);
    return p;
}

Stereo play (VornProcessor& p, double fromSeconds, double seconds)
{
    const bool bass = vorn::RigLoudness::isBassRig (p);
    static const auto guitar = vorn::loud::makePlayedDi (kRate);
    static const auto bassDi = vorn::loud::makePlayedBassDi (kRate);
    const auto& di = bass ? bassDi : guitar;
    const int from = (int) (fromSeconds * kRate), length = (int) (seconds * kRate);
    juce::AudioBuffer<float> out (2, length);
    out.copyFrom (0, 0, di, 0, from, length);
    out.clear (1, 0, length);
    juce::MidiBuffer midi;
    for (int first = 0; first < length; first += kBlock)
    {
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, first, std::min (kBlock, length - first));
        midi.clear();
        p.processBlock (block, midi);
    }
    return { { out.getReadPointer (0), out.getReadPointer (0) + length },
             { out.getReadPointer (1), out.getReadPointer (1) + length } };
}

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** The cabinets of p that run and still bake or swap (chain B's while the dual rig plays). A
    cabinet that does not run never finishes a swap: a rig without one (FX ONLY) after a rig with
    one would be waited for to the limit, so only those that play count. */
juce::StringArray busyCabinets (const VornProcessor& p)
{
    juce::StringArray busy;
    const auto on = [] (const VornProcessor& chain, const char* id) { return plainValue (chain, id) > 0.5f; };
    for (const VornProcessor* chain : { &p, (const VornProcessor*) p.chainB.get() })
    {
        if (chain == nullptr || (chain != &p && ! on (p, "dualOn")))
            continue;
        const bool runs[] { on (*chain, "cabOn") || chain->cabMix > 0.0f, on (*chain, "cabBOn") };
        const vorn::dsp::CabSim* cabs[] { &chain->cabA, &chain->cabB.cab };
        for (int c = 0; c < 2; ++c)
            // The request flags first: a bake hands its response to a convolver before they drop.
            if (runs[c]
                && (cabs[c]->toneWorkPending()
                    || std::any_of (std::begin (cabs[c]->toneConv), std::end (cabs[c]->toneConv),
                                    [] (const auto& conv) { return conv.state.load() != vorn::dsp::ToneConv::kIdle; })))
                busy.add (juce::String (chain == &p ? "chain A" : "chain B") + (c == 0 ? " cab A" : " cab B"));
    }
    return busy;
}

/** What keeps p from resting: the swap fading or holding its silence, the multi-capture amp's
    captures on their way, or a cabinet that runs and still bakes or swaps. Empty at rest. */
juce::String stillMoving (const VornProcessor& p)
{
    auto parts = busyCabinets (p);
    if (p.swapGain < 1.0f || p.swapFading)
        parts.add ("the swap fade at " + juce::String (p.swapGain));
    if (p.rizuvirur.anyPending())
        parts.add ("the multi-capture amp's captures");
    return parts.joinIntoString (", ");
}

/** The load's messages delivered and the chain brought to rest as the offline probe brings it
    (waiting only for the cabinets that run): the swap faded through, the models and IRs in, the
    cabinets' tones baked, prepared once more and faded in, so the DI meets every rig from the
    same point. False when the rig does not come to rest within kRestLimitMs. */
bool settle (VornProcessor& p)
{
    p.runDeferredWork();
    p.dispatchPendingMessages();
    juce::AudioBuffer<float> silence (2, kBlock);
    juce::MidiBuffer midi;
    const auto playSilence = [&]
    {
        silence.clear();
        p.processBlock (silence, midi);
    };
    playSilence(); // takes the load's request: the swap starts
    const auto start = nowMs();
    // The loader turns 2 when done, or back to 0 when its thread could not start.
    while (p.rizuvirurLoader.state() == 1 && nowMs() - start < kRestLimitMs)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    // A preparation completes every convolver's swap at once; one that asked for another bake
    // settles again, and the third goes on with whatever rests.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // Silence moves the swaps along while the tone threads bake; the short sleep leaves
        // them the core when there is only one, and a longer one spares the CPU while only a
        // bake is awaited (a swap advances with the blocks played, a bake with time).
        while (stillMoving (p).isNotEmpty())
        {
            if (nowMs() - start > kRestLimitMs)
                return false;
            playSilence();
            const bool swapping = p.swapGain < 1.0f || p.swapFading;
            std::this_thread::sleep_for (std::chrono::microseconds (swapping ? 500 : 2000));
        }
        p.prepareToPlay (kRate, kBlock);
        if (busyCabinets (p).isEmpty())
            break;
    }
    vorn::RigMeasurement::Timings timings;
    return vorn::RigMeasurement::fadeIn (p, [] { return false; }, timings);
}

double balanceDb (const Stereo& a)
{
    double l = 0.0, r = 0.0;
    for (size_t i = 0; i < a.l.size(); ++i)
    {
        l += (double) a.l[i] * a.l[i];
        r += (double) a.r[i] * a.r[i];
    }
    return 10.0 * std::log10 ((r + 1.0e-30) / (l + 1.0e-30));
}

void setPlain (VornProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::File factoryFile (const char* folder, const char* name)
{
    return juce::File (VORN_SOURCE_DIR).getChildFile ("assets/content").getChildFile (folder).getChildFile (name);
}

/** A rig of the player's own, edited away from every default a factory rig sets and carrying
    files of every kind: a pedal capture played lite, both of cab B's microphones, its own unit
    orders, the doubler and the stereo trims of AMBIENT CHUG under it. */
juce::ValueTree editedUserRig (VornProcessor& p)
{
    p.loadFactoryRigFull (rigIndex ("AMBIENT CHUG"));
    EXPECT_EQ (p.loadPedalCapture (0, factoryFile ("captures", "Crunch - Bassman Jumped G4 (Dravik).nam")), "");
    EXPECT_EQ (p.loadIrB (factoryFile ("irs", kV30Mic1), 0), "");
    EXPECT_EQ (p.loadIrB (factoryFile ("irs", kV30Mic2), 1), "");
    for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
             { "pcap1On", 1.0f }, { "cabBOn", 1.0f }, { "cabBm2On", 1.0f }, { "dbOn", 1.0f }, { "mgOn", 1.0f },
             { "transpose", 3.0f }, { "stereo", 1.0f } })
        setPlain (p, id, value);
    auto& state = p.apvts.state;
    state.setProperty ("postOrder", "sd,sg,mi,mg", nullptr);
    state.setProperty ("pedalOrder", "pc0,cp,or,ec,qu,pu,nc,hz,fz,rs,pc1,pc2,pc3", nullptr);
    state.setProperty ("pcapLite", "0", nullptr);
    state.setProperty ("cabMirrorA", true, nullptr);
    state.setProperty ("headroomGuard", true, nullptr);
    state.setProperty ("quOc2", true, nullptr);
    state.setProperty ("cabVoice", true, nullptr);
    p.syncNonRealtimeState();
    return p.makeRigTree ("MINE");
}

/** What the processor held before the rig: each a road by which a player gets there. */
struct Predecessor
{
    const char* name;
    std::function<void (VornProcessor&)> load;
};

/** The player's own rig and the session, each made once on the first processor that takes it
    (with the rigs and files that make them) and then only loaded or restored. */
struct OwnRigs
{
    static inline juce::ValueTree userRig;
    static inline juce::MemoryBlock session;

    static const juce::ValueTree& rig (VornProcessor& p)
    {
        if (! userRig.isValid())
            userRig = editedUserRig (p);
        return userRig;
    }
    static const juce::MemoryBlock& chunk (VornProcessor& p)
    {
        if (session.isEmpty())
        {
            // The player's own rig in dual with chain B on its own voicing, saved.
            editedUserRig (p);
            setPlain (p, "dualOn", 1.0f);
            setPlain (*p.chainB, "ampModel", 2.0f);
            setPlain (*p.chainB, "dbOn", 1.0f);
            p.getStateInformation (session);
        }
        return session;
    }
    static void forget()
    {
        userRig = {};
        session.reset();
    }
};

const std::vector<Predecessor>& predecessors()
{
    static const std::vector<Predecessor> list {
        { "FX ONLY", [] (VornProcessor& p) { p.loadFactoryRigFull (rigIndex ("FX ONLY")); } },
        { "a dual rig", [] (VornProcessor& p) { p.loadFactoryRigFull (rigIndex ("DUAL RIVAVOVORA + DOZO")); } },
        { "a doubled rig", [] (VornProcessor& p) { p.loadFactoryRigFull (rigIndex ("CRUNCH - DOUBLE TRACKED")); } },
        { "an edited rig of the player's own", [] (VornProcessor& p) { p.loadUserRigTree (OwnRigs::rig (p)); } },
        { "a restored session", [] (VornProcessor& p)
          {
              const auto& chunk = OwnRigs::chunk (p);
              p.setStateInformation (chunk.getData(), (int) chunk.getSize());
          } },
    };
    return list;
}

class FactoryRigAfterAnother : public factoryrighearing::FactoryContentSuite
{
protected:
    static void TearDownTestSuite()
    {
        OwnRigs::forget();
        FactoryContentSuite::TearDownTestSuite();
    }
};

/** Rig n loaded on p and brought to rest, and the DI through it; nothing when it does not come
    to rest (reported). */
std::optional<Stereo> hear (VornProcessor& p, int n, const char* predecessor)
{
    p.loadFactoryRigFull (n);
    if (! settle (p))
    {
        ADD_FAILURE() << vorn::rigPresets()[(size_t) n].name << " after " << predecessor
                      << " is not at rest after " << kRestLimitMs << " ms: " << stillMoving (p);
        return std::nullopt;
    }
    return play (p, kFromSeconds, kPlayedSeconds);
}

/** The predecessor on p, and the DI through it while its load's swap fades it in, so that its
    units hold a sound of their own when the rig comes. */
void playAfter (VornProcessor& p, const Predecessor& predecessor)
{
    predecessor.load (p);
    p.runDeferredWork();
    p.dispatchPendingMessages();
    play (p, 0.0, kPredecessorSeconds);
}

void expectSame (const std::optional<Stereo>& heard, const std::optional<Stereo>& fresh, int n, const char* predecessor)
{
    if (! heard || ! fresh)
        return; // reported by hear()
    EXPECT_LT (differenceDb (*heard, *fresh), kLeakFloorDb)
        << vorn::rigPresets()[(size_t) n].name << " after " << predecessor << ": right over left "
        << balanceDb (*heard) << " dB, fresh " << balanceDb (*fresh) << " dB";
}

/** Rig n heard on a processor made for it, then after the predecessor on the same processor. */
void expectSameAfter (int n, const Predecessor& predecessor)
{
    auto p = preparedProcessor();
    const auto fresh = hear (*p, n, "a new processor");
    predecessor.load (*p);
    EXPECT_TRUE (settle (*p)) << predecessor.name << " is not at rest after " << kRestLimitMs << " ms";
    play (*p, 0.0, 0.1); // its units hold a sound of their own when the rig comes
    expectSame (hear (*p, n, predecessor.name), fresh, n, predecessor.name);
}
} // namespace

// Every rig after four of the five predecessors (each rig leaves out another one), against its
// hearing on a processor that plays the factory rigs alone, one after another in table order (the
// first on a new processor). Each predecessor plays on a processor of its own that goes through
// the table too: there every rig is heard after the predecessor, which comes back after it, so the
// rig before the predecessor differs from one hearing to the next as well. The rigs go through
// all six processors together, so each capture is loaded once and copied to the others.
// It is the dearest case of the suite (about a CPU-minute): most of it is the hearings after the
// predecessors, each prepared again and faded in as the reference's are.
TEST_F (FactoryRigAfterAnother, EveryFactoryRigSoundsTheSameAfterFourOthers)
{
    const auto& before = predecessors();
    auto reference = preparedProcessor();
    std::vector<std::unique_ptr<VornProcessor>> after;
    for (size_t k = 0; k < before.size(); ++k)
        after.push_back (preparedProcessor());
    for (int n = 0; n < (int) vorn::rigPresets().size(); ++n)
    {
        const auto fresh = hear (*reference, n, "the factory rig before it");
        for (size_t j = 0; j + 1 < before.size(); ++j)
        {
            const size_t k = ((size_t) n + j) % before.size();
            playAfter (*after[k], before[k]);
            expectSame (hear (*after[k], n, before[k].name), fresh, n, before[k].name);
        }
    }
}

// Each rig is heard first on a processor made for it, then after one of the predecessors (in
// turn, so that each meets a share of every group) on the same processor.
// Not run by default yet: it passes, but takes near two CPU-minutes, over what the suite can spend.
TEST_F (FactoryRigAfterAnother, DISABLED_EveryFactoryRigSoundsAsOnAFreshProcessor)
{
    const auto& before = predecessors();
    for (int n = 0; n < (int) vorn::rigPresets().size(); ++n)
        expectSameAfter (n, before[(size_t) n % before.size()]);
}

// The roads by which a rig once heard its predecessor, each on a rig that takes it, against the
// rig on a new processor: the doubler's drift (after a session whose chain B doubles), the dual
// mix's weights, a pedal trim (NEUTRON), VODOVE's glides, the reverb's and the delay's
// modulation depth (FX ONLY's chorused repeats gliding down under DJENT's still ones).
TEST_F (FactoryRigAfterAnother, RigsWhoseUnitsKeptTheRigBefore)
{
    const auto& before = predecessors();
    const std::pair<const char*, size_t> cases[] {
        { "DOUBLED CLEAN", 4 }, { "DUAL RIVAVOVORA + DOZO", 0 }, { "COMET DUST", 2 },
        { "OCTAVE DOOM", 1 },   { "SHIMMER CLEAN", 3 },  { "DJENT RIG 2 + VERB", 0 },
    };
    for (const auto& [name, k] : cases)
        expectSameAfter (rigIndex (name), before[k]);
}

// A bass rig on a bass cabinet's IR after a rig whose cab A tone carried the load of cab B beside
// it (the player's own rig and the session run both cabinets): the bass IR's speaker turns the
// load model off, which once made the built-in response's old bake look current, so the next rig
// on the built-in cabinet played the shared load of the rig two before.
TEST_F (FactoryRigAfterAnother, RigsAfterABassCabinetUnderAToneOfTwoCabinets)
{
    const auto& before = predecessors();
    const struct
    {
        const char* rig;
        size_t first;
        const char* between;
    } cases[] {
        { "HIGH GAIN - OPEN AIR", 4, "BASS - SCOOP COMP" },
        { "AMBIENT CHUG", 3, "BASS - SVT CLEAN" },
    };
    for (const auto& c : cases)
    {
        const int n = rigIndex (c.rig);
        auto p = preparedProcessor();
        const auto fresh = hear (*p, n, "a new processor");
        playAfter (*p, before[c.first]);
        hear (*p, rigIndex (c.between), before[c.first].name);
        const auto road = juce::String (before[c.first].name) + " and " + c.between;
        expectSame (hear (*p, n, road.toRawUTF8()), fresh, n, road.toRawUTF8());
    }
}

// CHUGS plays a capture that holds its cabinet, so ours is bypassed: the tone the player's own rig
// left it to bake must still come to rest (no audio runs through that cabinet), or the rig waits
// out the settle limit, and the rig sounds as on a fresh processor.
TEST_F (FactoryRigAfterAnother, ABypassedCabinetRestsAfterThePlayersOwnRig)
{
    const int chugs = rigIndex ("CHUGS");
    auto p = preparedProcessor();
    const auto fresh = hear (*p, chugs, "a new processor");
    playAfter (*p, predecessors()[3]);
    p->loadFactoryRigFull (chugs);
    p->runDeferredWork();
    p->dispatchPendingMessages();
    juce::AudioBuffer<float> silence (2, kBlock);
    juce::MidiBuffer midi;
    silence.clear();
    p->processBlock (silence, midi);
    vorn::RigMeasurement::Timings timings;
    ASSERT_TRUE (vorn::RigMeasurement::settle (*p, [] { return false; }, timings));
    EXPECT_TRUE (vorn::RigMeasurement::atRest (*p));
    vorn::RigMeasurement::bringToRest (*p, timings);
    vorn::RigMeasurement::fadeIn (*p, [] { return false; }, timings);
    expectSame (play (*p, kFromSeconds, kPlayedSeconds), fresh, chugs, predecessors()[3].name);
}

namespace
{
/** Rig n as the offline probe hears it: loaded and, with no block played in between, brought to
    rest (prepared again when nothing is left to bake) and faded in, then the DI through it. */
Stereo hearPrepared (VornProcessor& p, int n)
{
    p.loadFactoryRigFull (n);
    p.runDeferredWork();
    p.dispatchPendingMessages();
    vorn::RigMeasurement::Timings timings;
    vorn::RigMeasurement::bringToRest (p, timings);
    vorn::RigMeasurement::fadeIn (p, [] { return false; }, timings);
    return play (p, kFromSeconds, kPlayedSeconds);
}
} // namespace

// The offline probe's road: a rig loaded and prepared again before any block played, so the
// preparation finds the rig before still in the chain's units and in the parameter snapshot. It
// must sound as on a new processor: the snapshot held the rig before through the fade that opens
// the new stream (AMBIENT CLEAN's CEPHEID faded in late), the pedal trims glided from the swap
// instead of the preparation (ION STORM), the doubler's drift ran on from the rig before
// (DOUBLED CLEAN), and the bass amp's ultra boosts took their amount in the opening silence from
// the input meter's hold of the guitar played before (BASS - SVT CLEAN).
TEST_F (FactoryRigAfterAnother, ARigPreparedBeforeItsFirstBlockSoundsAsOnANewProcessor)
{
    const std::pair<const char*, const char*> cases[] {
        { "AMBIENT CLEAN", "CLEAN SPARKLE" }, { "ION STORM", "FX ONLY" },
        { "DOUBLED CLEAN", "CLEAN CHUG - AMBIENT OCTAVE" }, { "BASS - SVT CLEAN", "BASSMAN CRUNCH" },
    };
    for (const auto& [name, before] : cases)
    {
        const int n = rigIndex (name);
        const auto fresh = hearPrepared (*preparedProcessor(), n);
        auto p = preparedProcessor();
        hearPrepared (*p, rigIndex (before));
        EXPECT_LT (differenceDb (hearPrepared (*p, n), fresh), kLeakFloorDb) << name << " after " << before;
    }
}
} // namespace rig_loading_test

