// The rig bar's identity: what a stored state comes up as, the edited check's settle and tick
// timing, and the snapshots the undo history and the A/B compare keep.

#include "tests/support/RecordingRigHost.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"
#include "engine/factory/RigCatalog.h"
#include "ui/rigbar/NameDialog.h"
#include "ui/rigbar/RigBar.h"

#include <gtest/gtest.h>

#include <functional>

namespace rig_bar_identity_test
{
using vorn::ui::RigBar;

using LoadingHost = vorntest::RecordingRigHost;

// Fixture for the identity tests. The bar reads the stored rig properties when it is constructed,
// so a test first puts the processor into the state it wants and only then builds a RigBar. The
// processor is held by reference and outlives the fixture's own members, so no test should count
// on the sound it finds there.
struct Identity : ::testing::Test
{
    // Declared first, so it is constructed before sharedProcessor() is called and destroyed after
    // the other members.
    UserDirScope userDir;
    vorn::VornProcessor& processor = sharedProcessor();
    LoadingHost host;

    // A property that was not set reads as a void var, which converts to an empty string or false.
    juce::var stored (const char* property) const { return processor.apvts.state.getProperty (property); }
    // Writes the labels and leaves the sound alone; a test that needs a matching sound loads it
    // separately.
    void storeRig (const juce::String& name, const juce::String& kind, bool edited)
    {
        // A ValueTree copy is a handle to the same data, so these writes reach the processor's own
        // state. The nullptr keeps them out of any undo manager.
        auto state = processor.apvts.state;
        state.setProperty ("rigName", name, nullptr);
        state.setProperty ("rigKind", kind, nullptr);
        state.setProperty ("rigEdited", edited, nullptr);
    }
    /** Moves the output level by a step the fingerprint sees. */
    void nudge (float db)
    {
        auto* out = processor.apvts.getParameter ("outGain");
        // Host values are normalised to 0..1, so the dB figure has to go through the parameter's
        // own range first.
        out->setValueNotifyingHost (out->convertTo0to1 (db));
    }
};

TEST_F (Identity, StoredStatesComeUpAsTheTableSays)
{
    const int chugs = vorn::rigIndexByName ("CHUGS");
    const int clean = vorn::rigIndexByName ("CLEAN SPARKLE");
    // The rows below load and compare with these indices, so a missing catalogue name has to stop
    // the test here.
    ASSERT_GE (chugs, 0);
    ASSERT_GE (clean, 0);

    struct Case
    {
        const char* what;
        const char* name;
        const char* kind;
        bool storedEdited;
        bool changeSound;   // the sound no longer equals CLEAN SPARKLE
        // 0 is an unsaved rig, 1 a factory rig, 2 a user rig.
        int wantKind;
        const char* wantName;
        int wantIndex;
        bool wantEdited;
        const char* wantStoredName;
        bool wantStoredEdited;
    };
    // The bar's mark and the stored one can differ: an unknown name stored as edited comes up as
    // an unsaved, unedited rig, while rigEdited stays true in the state. For a known factory rig
    // the sound decides, so the mark goes when it still matches and stays after the -9 dB nudge.
    const Case cases[] = {
        { "old start-up name", "RIVAVOVORA DEFAULT", "factory", false, false, 1, "CHUGS", chugs, false, "CHUGS", false },
        { "older start-up name", "DEFAULT (PALM CHUG)", "factory", false, false, 1, "CHUGS", chugs, false, "CHUGS", false },
        { "artist rig", "SOMEONE'S TONE", "artist", false, false, 0, "", -1, false, "", false },
        { "unknown factory name", "NO SUCH RIG", "factory", false, false, 0, "", -1, false, "", false },
        { "unknown name stored edited", "NO SUCH RIG", "factory", true, false, 0, "", -1, false, "", true },
        { "user rig stored edited", "My Tone", "user", true, false, 2, "My Tone", -1, true, "My Tone", true },
        { "factory rig edited, still matches", "CLEAN SPARKLE", "factory", true, false, 1, "CLEAN SPARKLE", clean, false, "CLEAN SPARKLE", false },
        { "factory rig edited, really changed", "CLEAN SPARKLE", "factory", true, true, 1, "CLEAN SPARKLE", clean, true, "CLEAN SPARKLE", true },
    };
    for (const auto& c : cases)
    {
        // Reloaded for every row, so one row's changes cannot reach the next.
        processor.loadFactoryRigFull (clean);
        if (c.changeSound)
            nudge (-9.0f);
        // Stored after the load and the nudge, so the labels and the sound are both in place when
        // the constructor compares them.
        storeRig (c.name, c.kind, c.storedEdited);

        RigBar bar (processor, host);
        EXPECT_EQ (bar.kind, c.wantKind) << c.what;
        EXPECT_EQ (bar.name, c.wantName) << c.what;
        EXPECT_EQ (bar.factoryIndex, c.wantIndex) << c.what;
        EXPECT_EQ (bar.edited, c.wantEdited) << c.what;
        EXPECT_EQ (stored ("rigName").toString(), c.wantStoredName) << c.what;
        EXPECT_EQ ((bool) stored ("rigEdited"), c.wantStoredEdited) << c.what;
        // A stored mark that stands leaves the sentinel as baseline: nothing to settle.
        EXPECT_EQ (bar.settleTicks, c.storedEdited && c.wantStoredEdited ? 0 : 3) << c.what;
    }
}

// A stored edited mark on a user rig comes without the sound it was measured against. Its baseline
// is the sentinel and not a fingerprint, so no control position can clear the mark.
TEST_F (Identity, AUserRigStoredEditedStaysEditedWhateverTheControlsDo)
{
    storeRig ("My Tone", "user", true);
    RigBar bar (processor, host);
    nudge (-4.0f);
    bar.timerCallback();
    nudge (0.0f);
    // Five ticks outlast the longest settle of three, so a baseline wrongly taken from the current
    // sound would show up as a cleared mark.
    for (int tick = 0; tick < 5; ++tick)
        bar.timerCallback();
    EXPECT_TRUE (bar.edited);
    EXPECT_TRUE ((bool) stored ("rigEdited"));
}

TEST_F (Identity, TheBaselineFollowsTheStateWhileARigSettles)
{
    // An outside change settles three ticks (its captures may still be loading), the bar's own
    // load two; a change made after that shows at the very next tick.
    struct Case
    {
        const char* what;
        bool outside;
        int settle;
    };
    for (const auto& c : { Case { "outside change", true, 3 }, Case { "the bar's own load", false, 2 } })
    {
        processor.loadFactoryRigFull (vorn::rigIndexByName ("CLEAN SPARKLE"));
        storeRig ("CLEAN SPARKLE", "factory", false);
        RigBar bar (processor, host);
        // Uses up the three settle ticks that construction starts, so that the settle measured
        // below is the one under test.
        for (int tick = 0; tick < 3; ++tick)
            bar.timerCallback();

        const int crunch = vorn::rigIndexByName ("BLUES CRUNCH");
        if (c.outside)
        {
            // Only the labels change here, and the bar has to find that out by itself on its next
            // tick.
            storeRig ("BLUES CRUNCH", "factory", false);
            bar.timerCallback();   // sees the new name, starts settling
        }
        else
        {
            // The bar's own load sets name and index at once, so this branch needs no tick to
            // notice the change.
            bar.loadFactory (crunch);
            ASSERT_EQ (host.factoryLoads.back(), crunch);
        }
        EXPECT_EQ (bar.name, "BLUES CRUNCH") << c.what;
        EXPECT_EQ (bar.factoryIndex, crunch) << c.what;

        float level = -1.0f;
        for (int tick = 0; tick < c.settle; ++tick)
        {
            // Each settle tick sees a different sound: -2, -3, -4 dB for the outside change and
            // -2, -3 for the own load. The baseline has to move along each time for the mark to
            // stay off.
            nudge (level -= 1.0f);
            bar.timerCallback();
            EXPECT_FALSE (bar.edited) << c.what << " settle tick " << tick;
        }
        // The snapshot is there once settling has ended.
        EXPECT_TRUE (bar.snapshot.hasType ("VORN_RIG")) << c.what;
        // One step further, to -5 or -4 dB, is the first change that counts as an edit.
        nudge (level - 1.0f);
        bar.timerCallback();
        EXPECT_TRUE (bar.edited) << c.what;
        EXPECT_TRUE ((bool) stored ("rigEdited")) << c.what;
    }
}

TEST_F (Identity, EditedShowsWithinATickAndClearsWhenTheValueReturns)
{
    processor.loadFactoryRigFull (vorn::rigIndexByName ("CLEAN SPARKLE"));
    storeRig ("CLEAN SPARKLE", "factory", false);
    RigBar bar (processor, host);
    for (int tick = 0; tick < 3; ++tick)
        bar.timerCallback();
    auto* out = processor.apvts.getParameter ("outGain");
    // Taken after settling, so it belongs to the baseline. Keeping the normalised value lets the
    // test restore it without a trip through dB.
    const float before = out->getValue();

    out->setValueNotifyingHost (out->convertTo0to1 (-3.0f));
    bar.timerCallback();
    EXPECT_TRUE (bar.edited);
    EXPECT_TRUE ((bool) stored ("rigEdited"));

    out->setValueNotifyingHost (before);
    bar.timerCallback();
    EXPECT_FALSE (bar.edited);
    EXPECT_FALSE ((bool) stored ("rigEdited"));
}

TEST_F (Identity, EditedShowsWithinATickWhateverPartOfTheRigMoved)
{
    // The tick takes the fingerprint again only when the rig moved: a change the processors'
    // count does not see (a file, the tempo) and chain B's own values must still mark the rig.
    processor.loadFactoryRigFull (vorn::rigIndexByName ("CLEAN SPARKLE"));
    storeRig ("CLEAN SPARKLE", "factory", false);
    RigBar bar (processor, host);
    // Three ticks to settle and one more at rest.
    for (int tick = 0; tick < 4; ++tick)
        bar.timerCallback();
    ASSERT_FALSE (bar.edited);

    auto& b = *processor.chainB;
    auto* bGain = b.apvts.getParameter ("ampGain");   // chain B's own, not one it shares with chain A
    const float bLevel = bGain->getValue();
    const double tempo = processor.tempoBpm.load();
    struct Case
    {
        const char* name;
        std::function<void()> change, back;
    };
    // Each pair changes one part and puts it back. The amp gain jumps to the far side of its
    // range, so it moves by at least 0.4 wherever it started: 0.5 goes to 0.9, 0.6 to 0.1.
    const Case cases[] = {
        { "the reverb IR", [&] { processor.spaceIrPath = "/nowhere/hall.wav"; }, [&] { processor.spaceIrPath = {}; } },
        { "the tempo", [&] { processor.tempoBpm.store (tempo + 7.0); }, [&] { processor.tempoBpm.store (tempo); } },
        { "chain B's amp gain", [&] { bGain->setValueNotifyingHost (bLevel > 0.5f ? 0.1f : 0.9f); }, [&] { bGain->setValueNotifyingHost (bLevel); } },
        { "chain B's pedal capture", [&] { b.pedalCaptureFiles[1] = juce::File ("/nowhere/fuzz.nam"); }, [&] { b.pedalCaptureFiles[1] = juce::File(); } },
    };
    for (const auto& c : cases)
    {
        c.change();
        bar.timerCallback();
        EXPECT_TRUE (bar.edited) << c.name;
        // The part under test has not moved since the last tick, and the mark has to hold all the
        // same.
        bar.timerCallback();
        EXPECT_TRUE (bar.edited) << c.name << ", a tick later";
        c.back();
        bar.timerCallback();
        EXPECT_FALSE (bar.edited) << c.name << ", back";
        bar.timerCallback();   // the mark's own store is a change too: the next case starts at rest
    }
}

TEST_F (Identity, AnUnsavedRigIsNeverEdited)
{
    // The empty name makes the rig unsaved, even with "factory" stored as its kind.
    storeRig ("", "factory", false);
    RigBar bar (processor, host);
    for (int tick = 0; tick < 4; ++tick)
        bar.timerCallback();
    nudge (-6.0f);
    bar.timerCallback();
    EXPECT_EQ (bar.kind, 0);
    EXPECT_FALSE (bar.edited);
    // With no stored rig to compare with or return to, no snapshot is taken even after the settle
    // time.
    EXPECT_FALSE (bar.snapshot.isValid());
}

TEST_F (Identity, AFreshRigAfterAnEditedOneStartsFromItsOwnBaseline)
{
    // The edited mark belongs to the stored rig, not to whatever comes after it: a program change
    // to a factory rig must not inherit it.
    storeRig ("My Tone", "user", true);
    RigBar bar (processor, host);
    ASSERT_TRUE (bar.edited);

    processor.loadFactoryRigFull (vorn::rigIndexByName ("BLUES CRUNCH"));
    storeRig ("BLUES CRUNCH", "factory", false);
    // One tick notices the new name and three settle, which leaves one to spare.
    for (int tick = 0; tick < 5; ++tick)
        bar.timerCallback();
    EXPECT_EQ (bar.kind, 1);
    EXPECT_FALSE (bar.edited);

    nudge (-5.0f);
    bar.timerCallback();
    EXPECT_TRUE (bar.edited);
}

TEST_F (Identity, TheRigIdSnapshotComesBackWhole)
{
    storeRig ("My Tone", "user", true);
    RigBar bar (processor, host);
    // Set by hand to give identity() a rig tree to carry as its child.
    bar.snapshot = processor.makeRigTree ("My Tone");
    const auto edited = bar.identity();

    juce::StringArray order;
    for (int i = 0; i < edited.getNumProperties(); ++i)
        order.add (edited.getPropertyName (i).toString());
    // The order of the properties is pinned along with their names.
    EXPECT_EQ (order.joinIntoString (","), "kind,name,factoryIndex,artistIndex,baseline,dirty");
    ASSERT_EQ (edited.getNumChildren(), 1);
    EXPECT_TRUE (edited.getChild (0).hasType ("VORN_RIG"));

    // A factory snapshot is found again by name; its stored number is not trusted.
    const int crunch = vorn::rigIndexByName ("BLUES CRUNCH");
    bar.loadFactory (crunch);
    auto factory = bar.identity();
    factory.setProperty ("factoryIndex", crunch + 5, nullptr);
    // No tick has run since loadFactory, so there is no snapshot yet and the identity has no
    // child.
    EXPECT_FALSE (factory.getChildWithName ("VORN_RIG").isValid());

    bar.restoreIdentity (edited);
    EXPECT_EQ (bar.kind, 2);
    EXPECT_EQ (bar.name, "My Tone");
    EXPECT_TRUE (bar.edited);
    EXPECT_EQ (bar.baseline, RigBar::kEditedSentinel);
    EXPECT_EQ (bar.settleTicks, 0);
    EXPECT_TRUE (bar.snapshot.isEquivalentTo (edited.getChild (0)));
    EXPECT_EQ (stored ("rigName").toString(), "My Tone");
    EXPECT_EQ (stored ("rigKind").toString(), "user");
    EXPECT_TRUE ((bool) stored ("rigEdited"));

    // The stored number is five too high, yet the name leads back to the right index. With no
    // edited mark to keep, the baseline is the present fingerprint and a full three-tick settle
    // begins.
    bar.restoreIdentity (factory);
    EXPECT_EQ (bar.kind, 1);
    EXPECT_EQ (bar.name, "BLUES CRUNCH");
    EXPECT_EQ (bar.factoryIndex, crunch);
    EXPECT_FALSE (bar.edited);
    EXPECT_EQ (bar.baseline, processor.stateFingerprint());
    EXPECT_EQ (bar.settleTicks, 3);
    EXPECT_FALSE (bar.snapshot.isValid());
    EXPECT_EQ (stored ("rigKind").toString(), "factory");
    EXPECT_FALSE ((bool) stored ("rigEdited"));

    // An invalid tree and a tree of another type are both ignored, so the last restored rig stays.
    bar.restoreIdentity ({});
    bar.restoreIdentity (juce::ValueTree ("VORN_RIG"));
    EXPECT_EQ (bar.name, "BLUES CRUNCH");
}

TEST_F (Identity, TheSameFactoryRigAgainGoesBackToItsSettledSettings)
{
    const int clean = vorn::rigIndexByName ("CLEAN SPARKLE");
    RigBar bar (processor, host);
    bar.loadFactory (clean);
    // The recording host notes the request without loading the sound, so the test does it.
    processor.loadFactoryRigFull (clean);   // what the window's loadFactoryRig does
    // Made while the load still settles, so -2 dB becomes part of the baseline and is no edit.
    nudge (-2.0f);
    bar.timerCallback();
    bar.timerCallback();   // settled: the snapshot holds -2 dB
    nudge (-11.0f);
    bar.timerCallback();
    ASSERT_TRUE (bar.edited);

    host.toasts.clear();
    bar.loadFactory (clean);
    // Still one load: the second call goes back to the bar's own snapshot without asking the host.
    EXPECT_EQ (host.factoryLoads.size(), 1u);
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("outGain")->load(), -2.0f, 1e-3f);
    EXPECT_FALSE (bar.edited);
    // The separator is not ASCII, so the literal has to be wrapped as UTF-8 for juce::String to
    // read it properly.
    EXPECT_EQ (host.toasts.joinIntoString ("|"), juce::String (juce::CharPointer_UTF8 ("RIG: CLEAN SPARKLE  \xc2\xb7  back to the saved settings")));
}
} // namespace rig_bar_identity_test
