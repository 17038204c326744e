// The undo history on its own, its poll driven by hand on the stepped interface clock: how
// snapshots compare, which parameters it watches and writes back, the keys, the step limit, the
// changes the poll finds and the rig at rest it leaves alone. The window's mouse and key events
// through the component tree are in tests/gallery/EditorWindowTest.cpp.

#include "engine/rig/SessionReader.h"
#include "support/CabSimTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"
#include "ui/UiClock.h"
#include "ui/UndoHistory.h"
#include "ui/library/LibraryPopup.h"

#include <gtest/gtest.h>

#include <limits>

namespace undo_history_test
{
using vorn::VornProcessor;
using vorn::ui::UndoHistory;
using vorn::ui::UiClock;

namespace
{
/** A history over the shared processor with a fresh baseline, its timer left stopped. */
struct UndoHistoryPoll : ::testing::Test
{
    UserDirScope userDir;
    UiClock::Stepped clock { 100000.0 };
    VornProcessor& processor = sharedProcessor();
    UndoHistory history { processor };

    void SetUp() override { history.baseline = history.capture(); }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            clock.step (100.0);
            history.timerCallback();
        }
    }

    /** A press and release now, as the window's touch watcher reports them. */
    void click()
    {
        history.touch (true);
        history.release();
    }

    static void setNormalised (VornProcessor& p, const juce::String& id, float v)
    {
        auto* param = p.apvts.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->beginChangeGesture();
        param->setValueNotifyingHost (v);
        param->endChangeGesture();
    }
    static float normalised (VornProcessor& p, const juce::String& id) { return p.apvts.getParameter (id)->getValue(); }
};

/** The first parameter of `p` whose ID starts with `prefix`. */
juce::String firstIdWithPrefix (VornProcessor& p, const juce::String& prefix)
{
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            if (withId->getParameterID().startsWith (prefix))
                return withId->getParameterID();
    return {};
}
} // namespace

TEST (UndoHistorySnap, ValuesCompareAsNumbersWithNaNAlwaysADifference)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<float> a, b;
        juce::String textA, textB;
        bool equal;
    };
    const Case cases[] = {
        { "same", { 0.1f, 0.5f }, { 0.1f, 0.5f }, "x", "x", true },
        { "one value moved", { 0.1f, 0.5f }, { 0.1f, 0.51f }, "x", "x", false },
        { "shorter list", { 0.1f, 0.5f }, { 0.1f }, "x", "x", false },
        { "NaN on both sides", { nan }, { nan }, "x", "x", false },
        { "text differs", { 0.1f }, { 0.1f }, "x", "y", false },
    };
    for (const auto& c : cases)
    {
        UndoHistory::Snap a, b;
        a.valuesA = c.a;
        b.valuesA = c.b;
        a.compareText = c.textA;
        b.compareText = c.textB;
        EXPECT_EQ (a == b, c.equal) << c.name;
        // Chain B's values weigh the same as chain A's.
        UndoHistory::Snap ca, cb;
        ca.valuesB = c.a;
        cb.valuesB = c.b;
        ca.compareText = c.textA;
        cb.compareText = c.textB;
        EXPECT_EQ (ca == cb, c.equal) << "chain B " << c.name;
    }

    // The tree and the identity only serve restoring.
    UndoHistory::Snap a, b;
    b.rigTree = juce::ValueTree ("VORN_RIG");
    b.rigId = juce::ValueTree ("RIG_ID");
    EXPECT_TRUE (a == b);
}

TEST (UndoHistorySnap, ComparisonTextLeavesOutTheValuesOfBothChainsOnly)
{
    juce::ValueTree rig ("VORN_RIG");
    rig.setProperty ("bpm", 97.0, nullptr);
    rig.appendChild (juce::ValueTree ("PARAMS").setProperty ("inGain", 0.5, nullptr), nullptr);
    rig.appendChild (juce::ValueTree ("FILES").setProperty ("spaceIr", "/irs/hall.wav", nullptr), nullptr);
    juce::ValueTree inner ("VORN_RIG");
    inner.appendChild (juce::ValueTree ("PARAMS").setProperty ("ampGain", 0.25, nullptr), nullptr);
    inner.appendChild (juce::ValueTree ("FILES").setProperty ("ir0", "/irs/b.wav", nullptr), nullptr);
    juce::ValueTree chainB ("CHAIN_B");
    chainB.appendChild (inner, nullptr);
    rig.appendChild (chainB, nullptr);

    const auto text = UndoHistory::otherXml (rig.createCopy());
    EXPECT_FALSE (text.contains ("PARAMS"));
    for (const char* kept : { "bpm=\"97", "/irs/hall.wav", "/irs/b.wav", "CHAIN_B" })
        EXPECT_TRUE (text.contains (kept)) << kept;
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_EQ (UndoHistory::otherXml ({}), juce::String());

    // An empty CHAIN_B is no fault.
    juce::ValueTree bare ("VORN_RIG");
    bare.appendChild (juce::ValueTree ("CHAIN_B"), nullptr);
    EXPECT_TRUE (UndoHistory::otherXml (bare).contains ("CHAIN_B"));
}

TEST_F (UndoHistoryPoll, SessionOnlyParametersAreNeitherWatchedNorWrittenBack)
{
    // Tuner, looper, metronome and player: no step for them, and undo leaves them where they are.
    for (const char* prefix : { "tuner", "lp", "mt", "pp" })
    {
        const auto id = firstIdWithPrefix (processor, prefix);
        ASSERT_TRUE (id.isNotEmpty()) << prefix;
        const float was = normalised (processor, id);
        const float moved = was > 0.5f ? 0.0f : 1.0f;

        click();
        setNormalised (processor, id, moved);
        tick (5);
        tick (10);
        EXPECT_FALSE (history.manager.canUndo()) << id;
        EXPECT_FALSE (history.touched) << id;

        // A real edit after it, undone: the session-only value stays.
        click();
        setNormalised (processor, "outGain", 0.2f);
        tick (5);
        ASSERT_TRUE (history.manager.undo()) << id;
        EXPECT_EQ (normalised (processor, id), moved) << id;
        setNormalised (processor, id, was);
        history.manager.clearUndoHistory();
        history.baseline = history.capture();
    }

    std::vector<float> v;
    UndoHistory::values (processor, v);
    int rigParams = 0;
    for (auto* param : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            rigParams += VornProcessor::isSessionOnly (withId->getParameterID()) ? 0 : 1;
    EXPECT_EQ ((int) v.size(), rigParams);
}

TEST_F (UndoHistoryPoll, WritingBackStopsAtTheShorterListAndLeavesEqualValuesAlone)
{
    std::vector<float> v;
    UndoHistory::values (processor, v);
    ASSERT_GT (v.size(), 4u);

    // Every value listens for a write: an equal value must not be written (no host gesture).
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int writes = 0;
        void parameterValueChanged (int, float) override { ++writes; }
        void parameterGestureChanged (int, bool) override {}
    } counter;
    for (auto* param : processor.getParameters())
        param->addListener (&counter);

    UndoHistory::setAll (processor, v);
    EXPECT_EQ (counter.writes, 0);

    // A list two values short of a new one: only what it has is written.
    auto changed = v;
    for (auto& x : changed)
        x = x > 0.5f ? 0.0f : 1.0f;
    changed.resize (2);
    UndoHistory::setAll (processor, changed);
    EXPECT_EQ (counter.writes, 2);
    std::vector<float> after;
    UndoHistory::values (processor, after);
    EXPECT_NE (after[0], v[0]);
    EXPECT_EQ (std::vector<float> (after.begin() + 2, after.end()), std::vector<float> (v.begin() + 2, v.end()));

    for (auto* param : processor.getParameters())
        param->removeListener (&counter);
    UndoHistory::setAll (processor, v);
}

TEST (UndoHistoryKeys, CommandIsControlOnLinux)
{
    using Action = UndoHistory::KeyAction;
    using M = juce::ModifierKeys;
    struct Case
    {
        const char* name;
        int key;
        int mods;
        Action action;
    };
    const Case cases[] = {
        { "Ctrl-Z", 'z', M::ctrlModifier, Action::undo },
        { "Ctrl-Z upper case", 'Z', M::ctrlModifier, Action::undo },
        { "Ctrl-Shift-Z", 'z', M::ctrlModifier | M::shiftModifier, Action::redo },
        { "Ctrl-Y", 'y', M::ctrlModifier, Action::redo },
        { "Ctrl-Alt-Z", 'z', M::ctrlModifier | M::altModifier, Action::touch },
        { "Ctrl-Shift-Y", 'y', M::ctrlModifier | M::shiftModifier, Action::touch },
        { "Ctrl-Alt-Y", 'y', M::ctrlModifier | M::altModifier, Action::touch },
        { "Z alone", 'z', 0, Action::touch },
        { "Shift-Z", 'z', M::shiftModifier, Action::touch },
        { "Ctrl-X", 'x', M::ctrlModifier, Action::touch },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UndoHistory::keyAction (juce::KeyPress (c.key, M (c.mods), 0)), c.action) << c.name;
}

TEST_F (UndoHistoryPoll, TheNewestTwoHundredStepsAreKept)
{
    // 201 committed edits of the output gain, each its own step.
    std::vector<float> steps;
    for (int i = 0; i <= 200; ++i)
    {
        const float v = 0.1f + 0.8f * (float) (i % 2 == 0 ? i : 200 - i) / 200.0f;
        click();
        setNormalised (processor, "outGain", v);
        steps.push_back (normalised (processor, "outGain"));   // as the parameter's steps round it
        history.commitNow();
    }
    int undone = 0;
    while (history.manager.undo())
        ++undone;
    EXPECT_EQ (undone, 200);
    // Back at the state before the second edit: the first one can no longer be undone.
    EXPECT_EQ (normalised (processor, "outGain"), steps[0]);
}

TEST_F (UndoHistoryPoll, EveryKindOfRigChangeIsFoundByTheNextPoll)
{
    // A file reference, a pedal order, chain B's values alone: the poll after the change finds
    // it, a step when it came soon after a touch.
    struct Case
    {
        const char* name;
        std::function<void()> change, back;
        std::function<bool()> isBack;
    };
    auto& b = *processor.chainB;
    const float bGain = normalised (b, "outGain");
    const auto order = processor.getPedalOrder();
    auto swapped = order;
    std::swap (swapped[0], swapped[1]);
    const Case cases[] = {
        { "file only", [&] { processor.spaceIrPath = "/nowhere/hall.wav"; }, [&] { processor.spaceIrPath = {}; },
          [&] { return processor.spaceIrPath.isEmpty(); } },
        { "chain B only", [&] { setNormalised (b, "outGain", bGain > 0.5f ? 0.1f : 0.9f); }, [&] { setNormalised (b, "outGain", bGain); },
          [&] { return normalised (b, "outGain") == bGain; } },
        { "pedal order", [&] { processor.setPedalOrder (swapped); }, [&] { processor.setPedalOrder (order); },
          [&] { return processor.getPedalOrder() == order; } },
        { "chain B's file", [&] { b.irPaths[1] = "/nowhere/b.wav"; }, [&] { b.irPaths[1] = {}; },
          [&] { return b.irPaths[1].isEmpty(); } },
    };
    for (const auto& c : cases)
    {
        click();
        tick (4);   // the click settles: nothing changed, no step
        ASSERT_FALSE (history.touched) << c.name;
        ASSERT_FALSE (history.manager.canUndo()) << c.name;

        c.change();
        tick();
        EXPECT_TRUE (history.manager.canUndo()) << c.name;

        ASSERT_TRUE (history.manager.undo()) << c.name;
        EXPECT_TRUE (c.isBack()) << c.name;
        c.back();
        history.manager.clearUndoHistory();
        history.baseline = history.capture();
    }

    // Found alike 2 s after the touch, it only moves the reference point.
    click();
    tick (4);
    clock.step (2000.0);
    processor.spaceIrPath = "/nowhere/room.wav";
    tick();
    EXPECT_FALSE (history.manager.canUndo());
    EXPECT_TRUE (history.baseline.compareText.contains ("room.wav"));
    processor.spaceIrPath = {};
}

TEST_F (UndoHistoryPoll, ARigAtRestIsNotLookedAtAndAChangeEndsTheRest)
{
    // A baseline text no capture could give shows whether a poll looked at the rig: a look
    // replaces it (silently, long after any touch).
    tick();
    clock.step (5000.0);
    history.baseline.compareText = "<nothing looked at/>";
    tick (20);
    EXPECT_EQ (history.baseline.compareText, "<nothing looked at/>");

    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    auto& gain = *processor.apvts.getParameter ("outGain");
    const float level = gain.getValue();
    const Case cases[] = {
        { "a parameter set to its own value", [&] { setNormalised (processor, "outGain", level); } },
        { "a state property the rig leaves out",
          [&] { auto state = processor.apvts.state; state.setProperty ("calPrompted", ! (bool) state.getProperty ("calPrompted", false), nullptr); } },
        { "the tempo", [&] { processor.tempoBpm.store (97.0); } },
    };
    for (const auto& c : cases)
    {
        history.baseline.compareText = "<nothing looked at/>";
        c.change();
        tick();
        EXPECT_NE (history.baseline.compareText, "<nothing looked at/>") << c.name;
        EXPECT_FALSE (history.manager.canUndo()) << c.name;
    }
    processor.tempoBpm.store (120.0);
}
// A player picks an IR folder (its first IR plays on mic 1), removes the folder while that IR
// plays, drags an EQ fader and undoes it, switches the device off and quits; then starts and quits
// twice without touching the cabinet. Every save keeps both mics' IRs, with a copy of the one whose
// file went away, and every start plays them again.
TEST (UndoHistorySession, AnIrWhoseFolderWasRemovedSurvivesUndoQuitAndRestarts)
{
    UserDirScope userDir;
    cabtest::TempDir tmp;
    const auto folder = tmp.dir.getChildFile ("Player IRs");
    ASSERT_TRUE (folder.createDirectory());
    const auto picked = tmp.wav ("Player IRs/My Cab.wav", cabtest::shortIr (2400, 5), 48000.0);
    const auto bass = tmp.wav ("Bass Cab.wav", cabtest::shortIr (2400, 6), 48000.0);
    juce::MemoryBlock pickedBytes;
    ASSERT_TRUE (picked.loadFileAsData (pickedBytes));
    const auto pickedPath = picked.getFullPathName();

    const auto savedFiles = [] (const juce::MemoryBlock& chunk)
    {
        const auto contents = vorn::SessionReader::read (chunk.getData(), (int) chunk.getSize());
        return contents ? contents->files : juce::ValueTree();
    };
    const auto expectBothKept = [&] (const juce::MemoryBlock& chunk, const char* when)
    {
        SCOPED_TRACE (when);
        const auto files = savedFiles (chunk);
        ASSERT_TRUE (files.isValid());
        EXPECT_TRUE (files["ir0"].toString().endsWith ("My Cab.wav")) << files["ir0"].toString();
        EXPECT_EQ (files["ir1"].toString(), bass.getFullPathName());
        juce::MemoryBlock copy;
        ASSERT_TRUE (vorn::SessionReader::fileCopy (files, "ir0", copy)) << "the removed file travels as a copy";
        EXPECT_EQ (copy, pickedBytes);
    };

    juce::MemoryBlock chunk;
    {
        auto& p = sharedProcessor();
        ASSERT_EQ (p.loadIr (1, bass), "");
        vorn::ui::LibraryPopup::adoptIrFolder (folder, [&p] (const juce::File& f) { p.loadIr (0, f); });
        ASSERT_EQ (p.irPaths[0], pickedPath);

        UndoHistory history (p);
        history.baseline = history.capture();
        ASSERT_TRUE (folder.deleteRecursively());

        // The EQ drag's step also moves the rig tree (its loudness trim), so its undo applies the
        // rig tree, files and all.
        history.touch (true);
        auto* eq = p.apvts.getParameter ("eq3");
        eq->beginChangeGesture();
        eq->setValueNotifyingHost (0.8f);
        eq->endChangeGesture();
        p.apvts.state.setProperty ("rigTrimDb", -2.0, nullptr);
        history.release();
        history.commitNow();
        ASSERT_TRUE (history.manager.canUndo());
        history.manager.undo();
        EXPECT_NE (eq->getValue(), 0.8f) << "the undo ran";
        EXPECT_EQ (p.irPaths[0], pickedPath) << "the undo kept the IR that still plays";
        EXPECT_TRUE (p.cabA.hasUserIr[0].load());

        p.releaseResources(); // the device set to none
        p.getStateInformation (chunk);
        expectBothKept (chunk, "the quit after the folder went");
    }

    for (int start = 1; start <= 2; ++start)
    {
        SCOPED_TRACE (start);
        VornProcessor next (false); // no device prepares it
        next.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_TRUE (next.cabA.hasUserIr[0].load());
        EXPECT_TRUE (next.cabA.hasUserIr[1].load());
        juce::MemoryBlock rebuilt;
        EXPECT_TRUE (juce::File (next.irPaths[0]).loadFileAsData (rebuilt)) << next.irPaths[0];
        EXPECT_EQ (rebuilt, pickedBytes);
        next.releaseResources();
        chunk.reset();
        next.getStateInformation (chunk);
        expectBothKept (chunk, "a later quit");
    }
}

} // namespace undo_history_test
