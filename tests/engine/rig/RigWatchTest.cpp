// The rig watch: every input of the rig tree and the state fingerprint, on either chain, makes it
// answer "changed" once; a rig at rest, and looking at it, never does.

#include "support/ProcessorTestSupport.h"
#include "engine/rig/RigWatch.h"

#include <gtest/gtest.h>

#include <functional>

namespace rig_watch_test
{
using vorn::RigWatch;
using vorn::VornProcessor;

/** All that a rig poller could tell apart: the rig tree's text and the fingerprint. */
juce::String rigText (const VornProcessor& p)
{
    // The fixed name "watched" goes into both texts of a comparison, so the name can't make them
    // differ. A change in either the XML or the fingerprint is enough to change the joined string.
    return p.makeRigTree ("watched").toXmlString() + p.stateFingerprint();
}

// Takes v on the 0 to 1 scale that hosts use, not in the parameter's own unit.
void setNormalised (VornProcessor& p, const char* id, float v)
{
    p.apvts.getParameter (id)->setValueNotifyingHost (v);
}

// The cases run in order on one processor and one watch, and nothing is undone between them. Some
// build on an earlier one: the folder index 1 needs the second file in the list, and "value alone"
// moves capTaper while hasCapTaper is already set, so just the number differs.
TEST (RigWatch, EveryRigInputIsSeenOnceOnEitherChain)
{
    auto& a = sharedProcessor();
    auto& b = *a.chainB;
    RigWatch watch;
    // A new watch has nothing to compare with and answers true. Taking that answer here makes the
    // first case start from rest.
    ASSERT_TRUE (watch.changed (a));   // the first look
    ASSERT_FALSE (watch.changed (a));

    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    // Moves to the far side of the middle, so the value changes wherever an earlier test left it:
    // 0.8 goes to 0.2, 0.5 goes to 0.8.
    const auto flip = [] (VornProcessor& p, const char* id) { setNormalised (p, id, p.apvts.getParameter (id)->getValue() > 0.5f ? 0.2f : 0.8f); };
    const Case cases[] = {
        { "a parameter of chain A", [&] { flip (a, "outGain"); } },
        { "a parameter of chain B", [&] { flip (b, "ampGain"); } },
        { "a state property", [&] { a.apvts.state.setProperty ("rigTrimDb", 2.5, nullptr); } },
        { "the amp capture", [&] { a.ampCapturePath = "/nowhere/amp.nam"; } },
        { "a pedal capture", [&] { a.pedalCaptureFiles[2] = juce::File ("/nowhere/fuzz.nam"); } },
        { "chain B's pedal capture", [&] { b.pedalCaptureFiles[0] = juce::File ("/nowhere/drive.nam"); } },
        { "a cab A IR", [&] { a.irPaths[1] = "/nowhere/mic2.wav"; } },
        { "cab B's IRs", [&] { a.irBPath = "/nowhere/b1.wav"; a.irB2Path = "/nowhere/b2.wav"; } },
        { "the reverb IR", [&] { a.spaceIrPath = "/nowhere/hall.wav"; } },
        { "chain B's cab IR", [&] { b.irPaths[0] = "/nowhere/bmic.wav"; } },
        { "the capture folder", [&] { a.captureFolderFiles.add (juce::File ("/nowhere/caps/one.nam")); a.captureFolder = "/nowhere/caps"; a.captureFolderIndex = 0; } },
        { "the folder index", [&] { a.captureFolderFiles.add (juce::File ("/nowhere/caps/two.nam")); a.captureFolderIndex = 1; } },
        { "the tempo", [&] { a.tempoBpm.store (97.0); } },
        { "the doubler engine", [&] { a.binaryVersion.engine.store (a.binaryVersion.requestedEngine() == 1 ? 2 : 1); } },
        { "the capture an audition holds back", [&] { a.rigCaptureUnderAudition.valid = true; a.rigCaptureUnderAudition.capturePath = "/nowhere/own.nam"; } },
        { "its folder", [&] { a.rigCaptureUnderAudition.captureFolder = "/nowhere/own"; a.rigCaptureUnderAudition.captureFolderIndex = 3; } },
        { "its gain taper", [&] { a.rigCaptureUnderAudition.hasCapTaper = true; a.rigCaptureUnderAudition.capTaper = 0.25; } },
        { "its gain taper's value alone", [&] { a.rigCaptureUnderAudition.capTaper = 0.5; } },
        { "its amp choice", [&] { a.rigCaptureUnderAudition.ampModel = 0.75f; } },
    };
    for (const auto& c : cases)
    {
        const auto before = rigText (a);
        c.change();
        // Proves that the case altered something a poller would see before the watch is asked;
        // otherwise a missed change and a change that did nothing would look alike.
        ASSERT_NE (rigText (a), before) << c.name << ": not an input of the rig";
        EXPECT_TRUE (watch.changed (a)) << c.name;
        // The answer true must also store the new look, or the same change would be reported
        // again.
        EXPECT_FALSE (watch.changed (a)) << c.name << ", asked again";
    }
}

TEST (RigWatch, ARigAtRestAndLookingAtItAreNoChange)
{
    auto& p = sharedProcessor();
    RigWatch watch;
    watch.changed (p);
    for (int i = 0; i < 3; ++i)
    {
        (void) p.makeRigTree ("looked at");
        (void) p.stateFingerprint();
        (void) p.getPedalOrder();
        EXPECT_FALSE (watch.changed (p)) << i;
    }

    // Two watches keep their own looks.
    RigWatch other;
    EXPECT_TRUE (other.changed (p));
    EXPECT_FALSE (watch.changed (p));
}
} // namespace rig_watch_test
