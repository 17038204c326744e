// The A-to-B link: relative amp knobs and mix levels, absolute pedal copies, the timer's mirror
// of chain A's board and capture-pedal files, and chain B's fixed routing.

#include "store/ContentFolders.h"
#include "support/ProcessorTestSupport.h"
#include "engine/MidiControl.h"
#include "engine/factory/RigApply.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigParamClasses.h"
#include "engine/factory/RigPresets.h"

#include "VornArt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dual_link_test
{
using vorn::VornProcessor;

namespace
{
juce::RangedAudioParameter& param (VornProcessor& p, const char* id)
{
    return *p.apvts.getParameter (id);
}

float plain (VornProcessor& p, const char* id)
{
    auto& q = param (p, id);
    return q.convertFrom0to1 (q.getValue());
}

void setPlain (VornProcessor& p, const char* id, float v)
{
    auto& q = param (p, id);
    q.setValueNotifyingHost (q.convertTo0to1 (v));
}

/** Counts the host notifications and gestures a parameter sees. */
struct Watch : juce::AudioProcessorParameter::Listener
{
    juce::AudioProcessorParameter& watched;
    int changes = 0, gestures = 0;
    explicit Watch (juce::AudioProcessorParameter& p) : watched (p) { watched.addListener (this); }
    ~Watch() override { watched.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override { ++gestures; }
};

/** A drag on one chain's parameter as the pages make it: open, changes, close. */
void drag (VornProcessor& edited, const char* id, std::initializer_list<float> values)
{
    edited.linkEdit (id, 0, false);
    for (float v : values)
    {
        setPlain (edited, id, v);
        edited.linkEdit (id, 1, false);
    }
    edited.linkEdit (id, 2, false);
}

/** Restores the parameters of both chains that a test touched, and the link switch. */
struct Restore
{
    std::vector<std::pair<juce::RangedAudioParameter*, float>> saved;
    Restore (VornProcessor& p, std::initializer_list<const char*> ids)
    {
        for (auto* id : ids)
            for (auto* q : { &p, p.chainB.get() })
                if (auto* r = q->apvts.getParameter (id))
                    saved.emplace_back (r, r->getValue());
    }
    ~Restore()
    {
        for (const auto& [r, v] : saved)
            r->setValueNotifyingHost (v);
    }
};
} // namespace

TEST (DualLink, LinkClassesOfIdentifiers)
{
    const struct { const char* id; bool pedal, amp; } cases[] = {
        { "hzOn", true, false }, { "ncSqueeze", true, false }, { "pcap3Level", true, false }, { "fxLoop", true, false },
        { "ecOn", true, false }, { "ampGain", false, true }, { "ampOutput", false, true }, { "ampModel", false, false },
        { "aLevel", false, false }, { "HzOn", false, false }, { "tlOn", false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (VornProcessor::isPedalLinkId (c.id), c.pedal) << c.id;
        EXPECT_EQ (VornProcessor::isAmpLinkId (c.id), c.amp) << c.id;
    }
}

TEST (DualLink, AmpKnobsFollowRelativelyOnlyWhileLinked)
{
    auto& a = sharedProcessor();
    auto& b = *a.chainB;
    Restore restore (a, { "ampGain", "dualLink" });
    setPlain (b, "ampGain", 9.0f);
    setPlain (a, "ampGain", 4.0f);

    // Off: B stays, and no gesture is opened on it.
    setPlain (a, "dualLink", 0.0f);
    {
        Watch watch (param (b, "ampGain"));
        drag (a, "ampGain", { 5.0f, 6.0f });
        EXPECT_EQ (watch.changes + watch.gestures, 0);
        EXPECT_FALSE (a.isDualLinked());
    }

    // On: 4 -> 6 carries B from 9 to its end at 10, and back to 3 within the drag brings it to 8.
    setPlain (a, "ampGain", 4.0f);
    setPlain (a, "dualLink", 1.0f);
    EXPECT_TRUE (b.isDualLinked());
    a.linkEdit ("ampGain", 0, false);
    setPlain (a, "ampGain", 6.0f);
    a.linkEdit ("ampGain", 1, false);
    EXPECT_NEAR (plain (b, "ampGain"), 10.0f, 1.0e-4f);
    setPlain (a, "ampGain", 3.0f);
    a.linkEdit ("ampGain", 1, false);
    EXPECT_NEAR (plain (b, "ampGain"), 8.0f, 1.0e-4f);
    a.linkEdit ("ampGain", 2, false);
    EXPECT_FALSE (a.linkActive);
}

TEST (DualLink, LevelsByMidiCarryEachOtherFromChainAOnly)
{
    auto& a = sharedProcessor();
    auto& b = *a.chainB;
    Restore restore (a, { "aLevel", "bLevel", "dualLink" });
    setPlain (a, "dualLink", 1.0f);
    setPlain (a, "aLevel", -10.0f);
    setPlain (a, "bLevel", -20.0f);
    setPlain (b, "aLevel", -10.0f);
    setPlain (b, "bLevel", -20.0f);
    auto move = [&a] (int code, int value)
    {
        a.ccMap[7] = code;
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, value), 0);
        vorn::MidiControl::produce (a, midi);
        a.drainMidi();
    };
    // CC 127 puts A's aLevel at its top (+6 dB): bLevel follows by the same 16 dB.
    move (a.codeOf ("aLevel", false), 127);
    EXPECT_NEAR (plain (a, "aLevel"), 6.0f, 1.0e-3f);
    EXPECT_NEAR (plain (a, "bLevel"), -4.0f, 1.0e-3f);
    // The same move made in chain B carries nothing.
    move (a.codeOf ("aLevel", true), 127);
    EXPECT_NEAR (plain (b, "aLevel"), 6.0f, 1.0e-3f);
    EXPECT_NEAR (plain (b, "bLevel"), -20.0f, 1.0e-3f);
    EXPECT_NEAR (plain (a, "bLevel"), -4.0f, 1.0e-3f);
    a.resetMidiMapToDefaults();
}

TEST (DualLink, PedalsAreCopiedAcrossAndOtherParametersAreNot)
{
    auto& a = sharedProcessor();
    auto& b = *a.chainB;
    Restore restore (a, { "puOn", "ampModel", "dualLink", "ncSqueeze" });
    setPlain (a, "dualLink", 1.0f);
    setPlain (a, "puOn", 0.0f);
    setPlain (b, "puOn", 1.0f);
    b.linkEdit ("puOn", 1, false);     // a toggle on chain B's page
    EXPECT_EQ (plain (a, "puOn"), 1.0f);

    setPlain (a, "ampModel", 0.0f);
    setPlain (b, "ampModel", 3.0f);
    b.linkEdit ("ampModel", 1, false);
    a.linkEdit ("ampModel", 1, false);
    EXPECT_EQ (plain (a, "ampModel"), 0.0f);
    EXPECT_EQ (plain (b, "ampModel"), 3.0f);

    // A value the other chain already holds is not set again.
    setPlain (a, "ncSqueeze", plain (b, "ncSqueeze"));
    Watch watch (param (b, "ncSqueeze"));
    a.linkEdit ("ncSqueeze", 1, false);
    EXPECT_EQ (watch.changes, 0);
}

TEST (DualLink, SwitchingTheLinkOnMirrorsBoardAndFilesOnTheNextTick)
{
    RuntimeDirScope scope;
    VornProcessor a (false);
    auto& b = *a.chainB;
    const auto models = juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models");
    const auto capture = models.getChildFile ("lstm.nam");
    ASSERT_EQ (a.loadPedalCapture (1, capture), "");
    EXPECT_EQ (a.pedalCaptureFiles[1], capture);
    EXPECT_NE (a.loadPedalCapture (2, models.getChildFile ("missing.nam")), "");
    EXPECT_EQ (a.pedalCaptureFiles[2], juce::File());

    setPlain (a, "hzOn", 1.0f);
    setPlain (a, "ncSqueeze", 0.75f);
    setPlain (a, "pcap2On", 1.0f);
    a.timerCallback();                  // link off: nothing mirrored, nothing remembered
    EXPECT_EQ (plain (b, "hzOn"), 0.0f);
    EXPECT_EQ (a.dualLinkText, "");

    setPlain (a, "dualLink", 1.0f);
    a.timerCallback();
    for (auto* id : { "hzOn", "ncSqueeze", "pcap2On" })
        EXPECT_EQ (param (b, id).getValue(), param (a, id).getValue()) << id;
    EXPECT_EQ (b.pedalCaptureFiles[1], capture);
    EXPECT_TRUE (b.frontSlots[VornProcessor::firstPedalSlot + 1].loaded.load());
    EXPECT_EQ (a.dualLinkText, "|" + capture.getFullPathName() + "|||");

    // B's own pedal edit goes to A at once and the sync, with A unchanged since, leaves it.
    setPlain (b, "ncSqueeze", 0.2f);
    b.linkEdit ("ncSqueeze", 1, false);
    EXPECT_NEAR (plain (a, "ncSqueeze"), 0.2f, 1.0e-4f);
    Watch watch (param (b, "ncSqueeze"));
    a.timerCallback();
    EXPECT_EQ (watch.changes, 0);
}

TEST (DualLink, ChainBRoutingIsForcedOnlyWhereItDiffers)
{
    auto& a = sharedProcessor();
    auto& b = *a.chainB;
    Restore restore (a, { "gateOn", "inCal" });
    a.forceChainBRouting();
    EXPECT_EQ (plain (b, "gateOn"), 0.0f);
    EXPECT_EQ (plain (b, "stereo"), 1.0f);
    EXPECT_EQ (param (b, "inCal").getValue(), param (a, "inCal").getValue());

    setPlain (b, "gateOn", 1.0f);
    param (b, "inCal").setValueNotifyingHost (param (a, "inCal").getValue() + 5.0e-7f);
    Watch gate (param (b, "gateOn")), cal (param (b, "inCal")), stereo (param (b, "stereo"));
    a.forceChainBRouting();
    EXPECT_EQ (gate.changes, 1);
    EXPECT_EQ (cal.changes + stereo.changes, 0);   // within 1e-6, or already right
    EXPECT_EQ (gate.gestures, 0);
}

namespace
{
/** The parameters of `chain` that rig n sets on chain B and that differ from the rig's values;
    what chain B shares with A and the capture-pedal switches (which follow A's files) aside. */
juce::StringArray offRig (VornProcessor& chain, int n)
{
    juce::StringArray off;
    for (const auto& [id, value] : vorn::factoryRigTargets (chain.apvts, n, true))
        if (auto* q = chain.apvts.getParameter (id))
            if (! vorn::isChainBForced (id) && ! (id.startsWith ("pcap") && id.endsWith ("On"))
                && std::abs (q->getValue() - q->convertTo0to1 (value)) > 1.0e-6f)
                off.add (id);
    return off;
}

/** The bass rigs' factory IRs, copied from the built-in cabinet into a content folder of the test's. */
struct FactoryIrs
{
    juce::TemporaryFile folder { "content" };
    juce::File saved = vorn::ContentFolders::fallbackForTests;

    FactoryIrs()
    {
        const auto irs = folder.getFile().getChildFile ("irs");
        irs.createDirectory();
        const auto& bass = vorn::rigPresets()[(size_t) vorn::rigIndexByName ("BASS DI")];
        for (const char* name : { bass.mic1Ir, bass.mic2Ir })
            irs.getChildFile (name).replaceWithData (VornArt::defcab_right_wav, (size_t) VornArt::defcab_right_wavSize);
        vorn::ContentFolders::fallbackForTests = folder.getFile();
    }
    ~FactoryIrs()
    {
        vorn::ContentFolders::fallbackForTests = saved;
        folder.getFile().deleteRecursively();
    }
};
} // namespace

TEST (DualLink, ChainBOfAFactoryRig)
{
    FactoryIrs content;
    auto& a = sharedProcessor();
    auto& b = *a.chainB;
    keepEventsInMemory (a);
    const auto models = juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models");
    const auto capture = models.getChildFile ("lstm.nam");
    const auto expectNoCapturePedals = [&b]
    {
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (b.pedalCaptureFiles[(size_t) i], juce::File()) << i;
            EXPECT_FALSE (b.frontSlots[(size_t) (VornProcessor::firstPedalSlot + i)].loaded.load()) << i;
            EXPECT_EQ (plain (b, ("pcap" + juce::String (i + 1) + "On").toRawUTF8()), 0.0f) << i;
        }
    };
    const auto expectBaseRigOnDozo = [&]
    {
        EXPECT_EQ (plain (b, "ampModel"), 1.0f);
        EXPECT_EQ (plain (b, "ptOn"), 1.0f);
        EXPECT_EQ ((double) b.apvts.state["pmTight"], 4.0);
        EXPECT_TRUE (b.ampCapturePath.isEmpty());
        expectNoCapturePedals();
        for (int mic = 0; mic < 2; ++mic)
        {
            EXPECT_TRUE (b.irPaths[(size_t) mic].isNotEmpty()) << mic;
            EXPECT_TRUE (VornProcessor::isBuiltInCabIr (b.irPaths[(size_t) mic])) << b.irPaths[(size_t) mic];
        }
    };

    // No rig, and the dual rig: chain B plays DOZO on the base rig with the default cabinet.
    for (int rig : { -1, vorn::rigIndexByName ("DUAL RIVAVOVORA + DOZO") })
    {
        ASSERT_EQ (b.loadPedalCapture (0, capture), "");
        setPlain (b, "pcap1On", 1.0f);
        setPlain (b, "transpose", 5.0f);
        a.resetChainBToFactory (rig);
        SCOPED_TRACE (rig);
        expectBaseRigOnDozo();
        EXPECT_EQ (plain (b, "transpose"), 5.0f); // shared with chain A, never reset on B
        EXPECT_EQ (plain (b, "gateOn"), 0.0f);    // the forced routing
    }

    // A bass rig brings its own IRs and no captures.
    const int bass = vorn::rigIndexByName ("BASS DI");
    a.resetChainBToFactory (bass);
    EXPECT_TRUE (offRig (b, bass).isEmpty()) << offRig (b, bass).joinIntoString (",");
    EXPECT_EQ (plain (b, "ptOn"), 0.0f);
    expectNoCapturePedals();
    EXPECT_EQ (juce::File (b.irPaths[0]).getFileName(), vorn::rigPresets()[(size_t) bass].mic1Ir);
    EXPECT_EQ (juce::File (b.irPaths[1]).getFileName(), vorn::rigPresets()[(size_t) bass].mic2Ir);

    // Any other rig takes chain A's files: its capture pedals with their switches, IRs, compression.
    ASSERT_EQ (a.loadPedalCapture (1, capture), "");
    setPlain (a, "pcap2On", 1.0f);
    const auto ir = content.folder.getFile().getChildFile ("irs").getChildFile (vorn::rigPresets()[(size_t) bass].mic1Ir);
    ASSERT_EQ (a.loadIr (0, ir), "");
    a.clearIr (1);
    a.apvts.state.setProperty ("puComp", true, nullptr);
    const int blues = vorn::rigIndexByName ("BLUES CRUNCH");
    a.resetChainBToFactory (blues);
    EXPECT_TRUE (offRig (b, blues).isEmpty()) << offRig (b, blues).joinIntoString (",");
    EXPECT_EQ (b.pedalCaptureFiles[1], capture);
    EXPECT_EQ (b.pedalCaptureFiles[0], juce::File());
    EXPECT_EQ (plain (b, "pcap2On"), 1.0f);
    EXPECT_EQ (plain (b, "pcap1On"), 0.0f);
    EXPECT_EQ (b.irPaths[0], ir.getFullPathName());
    EXPECT_EQ (b.irPaths[1], "");
    EXPECT_TRUE ((bool) b.apvts.state["puComp"]);
    EXPECT_TRUE (b.ampCapturePath.isEmpty());

    // ... and chain A's amp capture, without switching B's amp model.
    ASSERT_EQ (a.loadAmpCapture (capture, false), "");
    a.resetChainBToFactory (blues);
    EXPECT_EQ (b.ampCapturePath, capture.getFullPathName());
    EXPECT_TRUE (b.frontSlots[VornProcessor::captureAmpSlot].loaded.load());
    EXPECT_TRUE (offRig (b, blues).isEmpty()) << offRig (b, blues).joinIntoString (",");

    // A number past the table is the last rig, in the dual-rig and bass tests as in applying it.
    const int last = (int) vorn::rigPresets().size() - 1;
    a.resetChainBToFactory (1000);
    EXPECT_TRUE (offRig (b, last).isEmpty()) << offRig (b, last).joinIntoString (",");
    EXPECT_EQ (b.pedalCaptureFiles[1], capture);
}
} // namespace dual_link_test
