// The rig bar's rig files: saving with the loudness match that follows it (a quick stand-in for the
// measurement), the re-measure of an old match on load, the factory rig on show picked again,
// Save As / rename / delete through the name dialog, imports under free names, and exports.

#include "tests/support/RecordingRigHost.h"
#include "support/ContentDirScope.h"
#include "support/ProcessorTestSupport.h"
#include "support/RigTreeSupport.h"
#include "support/UserDirScope.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "store/RigStore.h"
#include "ui/rigbar/NameDialog.h"
#include "ui/rigbar/RigBar.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

namespace rig_bar_files_test
{
using vorn::RigMatch;
using vorn::RigStore;
using vorn::ui::RigBar;

// The bytes c2 b7 are the UTF-8 form of the middle dot, with two spaces on each side. They go
// through CharPointer_UTF8 because juce::String's plain char constructor expects ASCII.
const juce::String kDot (juce::CharPointer_UTF8 ("  \xc2\xb7  "));

// Plays the file choosers without opening a window: each call keeps what it was asked and the
// callback, and the test acts as the user by calling `chosen` with a file. Not calling it is the
// same as a cancelled chooser.
struct FilesHost : vorntest::RecordingRigHost
{
    juce::String chooserTitle, chooserFilters;
    juce::File suggested;
    // Holds the callback of the latest chooser call only. It is empty until a chooser has been
    // asked for, so a test must trigger one before calling it.
    std::function<void (const juce::File&)> chosen;
    void chooseSave (const juce::String& title, const juce::File& file, std::function<void (const juce::File&)> onChosen) override
    {
        chooserTitle = title;
        suggested = file;
        chosen = std::move (onChosen);
    }
    void chooseOpen (const juce::String& title, const juce::String& filters, std::function<void (const juce::File&)> onChosen) override
    {
        chooserTitle = title;
        chooserFilters = filters;
        chosen = std::move (onChosen);
    }
    // Counts toasts by their beginning, so a test can wait for the first or second match of one
    // named rig whatever other toasts come in between.
    int count (const juce::String& start) const
    {
        int n = 0;
        for (const auto& t : toasts)
            n += t.startsWith (start) ? 1 : 0;
        return n;
    }
};

/** Stands in for the 16-second measurement: answers `found` at once, or call n only once gate n
    is opened. */
struct FakeMeasure
{
    RigMatch::Found found { 2.34f, -18.04 };
    // When set, calls 0 and 1 each wait for their own gate; later calls find no gate and answer at
    // once.
    bool gated = false;
    // Atomic because the measurement runs on a pool thread while the test reads the count. It goes
    // up before the wait at the gate, so a count of 1 means that the first measurement has begun,
    // not that it is done.
    std::atomic<int> calls { 0 };
    // Built with manual reset: a gate that has been signalled stays open, even for a call that
    // reaches it later.
    std::array<juce::WaitableEvent, 2> gates { juce::WaitableEvent (true), juce::WaitableEvent (true) };

    // The returned function captures `this`, so the bar that holds it must not outlive this
    // object.
    RigMatch::MeasureFound fn()
    {
        return [this] (const juce::ValueTree&, const RigMatch::Job&) -> std::optional<RigMatch::Found> {
            const int n = calls++;
            if (gated && n < (int) gates.size())
                gates[(size_t) n].wait (10000);
            // Read after the gate, so a gated call answers with the value `found` has when it is
            // let go, not the one it had at the start.
            return found;
        };
    }
    void openAll()
    {
        for (auto& g : gates)
            g.signal();
    }
};

// The order of the members matters: they are destroyed in reverse, so the bar goes before the
// measurement and the host it refers to. The processor is only referred to, so levels set by
// `nudge` are changes to an object the fixture doesn't own.
struct RigFiles : ::testing::Test
{
    UserDirScope userDir;
    vorn::VornProcessor& processor = sharedProcessor();
    FilesHost host;
    FakeMeasure measure;
    RigBar bar { processor, host };

    RigFiles() { bar.measureMatch = measure.fn(); }
    ~RigFiles() override
    {
        measure.openAll();   // a gated job must not hold the processor's pool at its end
    }

    // Sets the output level in dB as a host would; the parameter itself takes 0 to 1, hence the
    // conversion. The tests give each save its own level, such as -4 and -6, to tell later which
    // one a file holds.
    void nudge (float db)
    {
        auto* out = processor.apvts.getParameter ("outGain");
        out->setValueNotifyingHost (out->convertTo0to1 (db));
    }
    /** The output level stored in user rig `name`; NaN when there is no such rig. */
    float storedOut (const juce::String& name) const
    {
        const auto tree = RigStore::load (RigStore::rigsDir(), name, ".vornrig");
        if (! tree.isValid())
            return std::numeric_limits<float>::quiet_NaN();
        // The file keeps the parameter's 0 to 1 value; it is turned back into dB so that it
        // compares directly with what was given to `nudge`.
        const double normalised = tree.getChildWithName ("PARAMS").getProperty ("outGain");
        return processor.apvts.getParameter ("outGain")->convertFrom0to1 ((float) normalised);
    }
    // Writes the file directly through the store, so the bar's name, its toasts and the match step
    // play no part. The level is set first because makeRigTree takes the processor's current
    // settings, and it stays set afterwards. The ASSERT leaves only this helper, not the calling
    // test.
    void storeRig (const juce::String& name, float outDb)
    {
        nudge (outDb);
        ASSERT_EQ (RigStore::save (RigStore::rigsDir(), name, ".vornrig", processor.makeRigTree (name), false), "");
    }
};

TEST_F (RigFiles, SaveTellsThenMatchesIntoTheFileStillUnedited)
{
    struct Case
    {
        const char* name;
        RigMatch::Found found;
        const char* matchToast;
    };
    // The toast rounds to one decimal while the file keeps the full trim: 2.34 reads +2.3, -1.26
    // reads -1.3 and -9.96 LUFS reads -10.0. A trim of zero is still shown with a plus sign.
    const Case cases[] = {
        { "Song A", { 2.34f, -18.04 }, "MATCH: \"Song A\" measured -18.0 LUFS  ->  +2.3 dB" },
        { "Song B", { -1.26f, -9.96 }, "MATCH: \"Song B\" measured -10.0 LUFS  ->  -1.3 dB" },
        { "Song C", { 0.0f, -23.0 }, "MATCH: \"Song C\" measured -23.0 LUFS  ->  +0.0 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        measure.found = c.found;
        // Cleared for each case, so the save's toast is at index 0 and the match's toast at index
        // 1.
        host.toasts.clear();
        bar.doSave (c.name, false);
        EXPECT_EQ (host.toasts.joinIntoString ("|"), juce::String ("Saved rig \"") + c.name + "\"" + kDot + "matching loudness...");
        // Name and kind are set before doSave returns; only the match arrives later. Kind 2 is a
        // user rig.
        EXPECT_EQ (bar.kind, 2);
        EXPECT_EQ (bar.name, c.name);

        // The result comes back through the message loop, so the test has to pump messages for it
        // to arrive.
        ASSERT_TRUE (pumpUntil ([&] { return host.count ("MATCH: ") == 1; }));
        EXPECT_EQ (host.toasts[1], c.matchToast);
        const auto file = RigStore::load (RigStore::rigsDir(), c.name, ".vornrig");
        EXPECT_NEAR ((double) file.getProperty ("matchDb"), c.found.trimDb, 1e-6);
        // Version 2 marks the match as current, which is what keeps a later load from measuring it
        // again.
        EXPECT_EQ ((int) file.getProperty ("matchV"), 2);
        // The trim must reach the running sound as well as the file, or the rig would change its
        // loudness on the next load.
        EXPECT_NEAR (processor.getRigMatchDb(), c.found.trimDb, 1e-6f);

        // A few edited-check ticks later the new match is still the rig as saved.
        pumpMessages (3 * RigBar::kTickMs);
        EXPECT_FALSE (bar.edited);
        // The edited mark is kept twice, in the bar and in the processor's state, and the match
        // must set neither.
        EXPECT_FALSE ((bool) processor.apvts.state.getProperty ("rigEdited"));
    }
}

// The match is written some time after the save, when the name may belong to no file, to another
// rig or to a newer save. Each part sets up one of these and checks the file afterwards.
TEST_F (RigFiles, MatchStepWritesOnlyTheNewestFileOfItsName)
{
    // Deleted before the step: measured and told, but not written again.
    bar.doSave ("Gone", false);
    // This only opens the question; the commit on the dialog does the deleting. No messages are
    // pumped between the save and the commit, so the match can't come back first.
    bar.deleteRig ("Gone");
    host.nameDialog.commit();
    ASSERT_TRUE (pumpUntil ([&] { return host.count ("MATCH: \"Gone\"") == 1; }));
    EXPECT_FALSE (RigStore::exists (RigStore::rigsDir(), "Gone", ".vornrig"));

    // Deleted, and another rig imported under the name: the import stays as it came.
    nudge (-3.0f);
    bar.doSave ("Taken", false);
    // Removed through the store and not through the bar, so the bar still takes "Taken" as its
    // current rig when the import claims the freed name.
    ASSERT_EQ (RigStore::remove (RigStore::rigsDir(), "Taken", ".vornrig"), "");
    nudge (-9.0f);
    ASSERT_EQ (bar.importShareTree (processor.makeRigTree ("Taken"), "Ann"), "");
    ASSERT_TRUE (pumpUntil ([&] { return host.count ("MATCH: \"Taken\"") == 1; }));
    // -9 is the import's level; -3 would mean that the match had put the deleted save back.
    EXPECT_NEAR (storedOut ("Taken"), -9.0f, 1e-3f);

    // Saved again while the first measurement runs: the older sound never goes back over the
    // newer save, and the newer save gets its match.
    measure.gated = true;
    // The gates are chosen by call number, so the count must start at 0 again for the next save to
    // meet gate 0.
    measure.calls = 0;
    nudge (-4.0f);
    bar.doSave ("Twice", false);
    // Waits until the first measurement stands at its gate. Without this the second save could
    // come before it and there would be no overlap to test.
    ASSERT_TRUE (pumpUntil ([&] { return measure.calls.load() == 1; }));
    nudge (-6.0f);
    bar.doSave ("Twice", true);
    measure.gates[0].signal();
    ASSERT_TRUE (pumpUntil ([&] { return host.count ("MATCH: \"Twice\"") == 1; }));
    EXPECT_NEAR (storedOut ("Twice"), -6.0f, 1e-3f);
    // The first result has been told but not written: the file is still the second save at -6,
    // without a match version. Only the second result, let go by the next gate, adds it.
    EXPECT_FALSE (RigStore::load (RigStore::rigsDir(), "Twice", ".vornrig").hasProperty ("matchV"));
    measure.gates[1].signal();
    ASSERT_TRUE (pumpUntil ([&] { return host.count ("MATCH: \"Twice\"") == 2; }));
    EXPECT_NEAR (storedOut ("Twice"), -6.0f, 1e-3f);
    EXPECT_EQ ((int) RigStore::load (RigStore::rigsDir(), "Twice", ".vornrig").getProperty ("matchV"), 2);
}

// The file is put there behind the bar's back, so the save without leave to replace meets a name
// already taken.
TEST_F (RigFiles, RefusedSaveKeepsTheIdentityAndMeasuresNothing)
{
    storeRig ("Kept", -2.0f);
    const auto before = bar.identity();
    bar.doSave ("Kept", false);
    EXPECT_EQ (host.toasts.joinIntoString ("|"), "A preset called \"Kept\" already exists");
    EXPECT_TRUE (bar.identity().isEquivalentTo (before));
    // Twice the match delay is long enough for a measurement queued by mistake to have started and
    // been counted.
    pumpMessages (2 * RigBar::kMatchDelayMs);
    EXPECT_EQ (measure.calls.load(), 0);
}

// Only a stored match that isn't zero and is older than version 2 is measured again, and the lower
// of the stored and the measured trim is used.
TEST_F (RigFiles, LoadMeasuresOnlyAnOldMatchAgainAndOnlyLowersIt)
{
    struct Case
    {
        const char* what;
        juce::var matchV;   // void: not in the file
        double matchDb;
        float measured;
        bool loadAnother;   // another rig loaded within the delay
        int wantCalls;
        float wantMatch;
    };
    // With 3.0 stored, a measured 1.5 is taken, while 4.0 leaves 3.0. A stored 0.0 counts as no
    // match, so nothing is measured and -1.5 never comes into play. In the last case Old is still
    // measured once, but its 1.5 is dropped and Other's own 0.5 stays.
    const Case cases[] = {
        { "old match, lower now", {}, 3.0, 1.5f, false, 1, 1.5f },
        { "version 1 named, lower now", 1, 3.0, 2.25f, false, 1, 2.25f },
        { "old match, higher now", {}, 3.0, 4.0f, false, 1, 3.0f },
        { "current version", 2, 3.0, 1.5f, false, 0, 3.0f },
        { "no match", {}, 0.0, -1.5f, false, 0, 0.0f },
        { "another rig loaded meanwhile", {}, 3.0, 1.5f, true, 1, 0.5f },
    };
    storeRig ("Other", 0.0f);
    {
        auto other = RigStore::load (RigStore::rigsDir(), "Other", ".vornrig");
        other.setProperty ("matchDb", 0.5, nullptr);
        // With a current match, Other starts no measurement of its own, so the single call
        // expected in the last case can only be Old's.
        other.setProperty ("matchV", 2, nullptr);
        ASSERT_EQ (RigStore::save (RigStore::rigsDir(), "Other", ".vornrig", other, true), "");
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto rig = processor.makeRigTree ("Old");
        // A void version means that the property is absent from the file, so whatever makeRigTree
        // may have put there is taken out first.
        rig.removeProperty ("matchV", nullptr);
        if (! c.matchV.isVoid())
            rig.setProperty ("matchV", c.matchV, nullptr);
        rig.setProperty ("matchDb", c.matchDb, nullptr);
        ASSERT_EQ (RigStore::save (RigStore::rigsDir(), "Old", ".vornrig", rig, true), "");
        measure.found = { c.measured, -20.0 };
        measure.calls = 0;

        bar.loadUser ("Old");
        // The stored match applies as soon as the rig is loaded; the new measurement can only
        // correct it later.
        ASSERT_NEAR (processor.getRigMatchDb(), (float) c.matchDb, 1e-6f);
        if (c.loadAnother)
            bar.loadUser ("Other");
        if (c.wantCalls > 0)
            ASSERT_TRUE (pumpUntil ([&] { return measure.calls.load() == c.wantCalls; }));
        pumpMessages (2 * RigBar::kMatchDelayMs);   // the result's way back, or nothing to come
        EXPECT_EQ (measure.calls.load(), c.wantCalls);
        EXPECT_NEAR (processor.getRigMatchDb(), c.wantMatch, 1e-6f);
        // The file is never rewritten by a load.
        EXPECT_NEAR ((double) RigStore::load (RigStore::rigsDir(), "Old", ".vornrig").getProperty ("matchDb"), c.matchDb, 1e-9);
    }
}

TEST_F (RigFiles, LoadTellsAndAMissingRigChangesNothing)
{
    storeRig ("Here", -5.0f);
    bar.loadUser ("Here");
    EXPECT_EQ (host.toasts.joinIntoString ("|"), "RIG: Here");
    EXPECT_EQ (bar.kind, 2);
    // A user rig has no snapshot after loading. The snapshot is what a factory rig goes back to
    // when it is picked again.
    EXPECT_FALSE (bar.snapshot.isValid());

    // A failed load must leave the bar on the rig it had, because the sound hasn't changed either.
    bar.loadUser ("Nowhere");
    EXPECT_EQ (host.toasts[1], "Couldn't read rig \"Nowhere\"");
    EXPECT_EQ (bar.name, "Here");
}

TEST_F (RigFiles, TheFactoryRigOnShowPickedAgainGoesBackToItsSettings)
{
    const int chugs = vorn::rigIndexByName ("CHUGS");
    ASSERT_GE (chugs, 0);
    // The recording host only notes factory loads and leaves the level alone, so -2 is what the
    // snapshot will hold.
    nudge (-2.0f);
    bar.loadFactory (chugs);
    // Before its snapshot settles, picking it again loads it again from the table.
    bar.loadFactory (chugs);
    EXPECT_EQ (host.factoryLoads, (std::vector<int> { chugs, chugs }));
    EXPECT_TRUE (host.toasts.isEmpty());

    ASSERT_TRUE (pumpUntil ([&] { return bar.snapshot.isValid(); }));
    nudge (-11.0f);
    // The edit is noticed by the bar's regular check, not at the moment the level changes, so the
    // test waits for it.
    ASSERT_TRUE (pumpUntil ([&] { return bar.edited; }));
    bar.loadFactory (chugs);
    // Still two loads: the third pick didn't go to the host but restored the snapshot, which takes
    // the level from -11 back to -2.
    EXPECT_EQ (host.factoryLoads.size(), 2u);
    EXPECT_EQ (host.toasts.joinIntoString ("|"), "RIG: CHUGS" + kDot + "back to the saved settings");
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("outGain")->load(), -2.0f, 1e-3f);
    EXPECT_FALSE (bar.edited);
}

TEST_F (RigFiles, SaveAsProposesANameAndAsksBeforeReplacing)
{
    struct Case
    {
        int kind;
        const char* name;
        const char* proposed;
        const char* prompt;
    };
    // Kind 0 is no rig yet, 1 and 3 are both treated as read-only factory rigs, and 2 is a user
    // rig. A copy of a factory rig gets " (mine)", a user rig the next number.
    const Case cases[] = {
        { 0, "", "My Rig", "Name this rig:" },
        { 1, "CHUGS", "CHUGS (mine)", "Factory rigs are read-only. Name your copy:" },
        { 3, "Old Artist", "Old Artist (mine)", "Factory rigs are read-only. Name your copy:" },
        { 2, "Mine", "Mine 2", "Name this rig:" },
    };
    auto& dialog = host.nameDialog;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.proposed);
        // Kind and name are set by hand, since they are all the proposal depends on here; no rig
        // has to be loaded.
        bar.kind = c.kind;
        bar.name = c.name;
        bar.saveAs();
        EXPECT_EQ (dialog.title, "SAVE RIG AS");
        EXPECT_EQ (dialog.prompt, c.prompt);
        EXPECT_EQ (dialog.nameField.getText(), c.proposed);
        EXPECT_TRUE (dialog.showText);
        EXPECT_FALSE (dialog.destructive);
        EXPECT_EQ (dialog.okButton.getButtonText(), "SAVE");
        dialog.cancel();
    }

    // A free name saves at once; a taken one asks, and replaces only after REPLACE.
    bar.kind = 0;
    nudge (-7.0f);
    bar.saveAs();
    // The spaces around the typed name must be dropped, or "Fresh" and "  Fresh  " could become
    // two rigs that look the same.
    dialog.nameField.setText ("  Fresh  ");
    dialog.commit();
    EXPECT_EQ (bar.name, "Fresh");
    EXPECT_NEAR (storedOut ("Fresh"), -7.0f, 1e-3f);

    nudge (-8.0f);
    bar.saveAs();
    dialog.nameField.setText ("Fresh");
    // Committing a taken name writes nothing: the same dialog stays open and turns into the
    // question. The file is still at -7 until the second commit makes it -8.
    dialog.commit();
    EXPECT_EQ (dialog.title, "REPLACE RIG?");
    EXPECT_EQ (dialog.prompt, "A rig called \"Fresh\" already exists. Replace it?");
    EXPECT_FALSE (dialog.showText);
    EXPECT_TRUE (dialog.destructive);
    EXPECT_EQ (dialog.okButton.getButtonText(), "REPLACE");
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_NEAR (storedOut ("Fresh"), -7.0f, 1e-3f);
    dialog.commit();
    EXPECT_NEAR (storedOut ("Fresh"), -8.0f, 1e-3f);
}

TEST_F (RigFiles, RenameAndDeleteLeaveTheSoundAndTellTheBarOnlyOfItsOwnRig)
{
    auto& dialog = host.nameDialog;
    storeRig ("Other", -1.0f);
    storeRig ("Mine", -2.0f);
    bar.loadUser ("Mine");
    // Marks the rig as edited by hand, together with its baseline, so that the check after the
    // rename shows the mark is kept: a new name doesn't save the changes.
    bar.edited = true;
    bar.baseline = RigBar::kEditedSentinel;

    bar.renameRig ("Mine");
    EXPECT_EQ (dialog.title, "RENAME RIG");
    EXPECT_EQ (dialog.prompt, "New name for \"Mine\":");
    EXPECT_EQ (dialog.nameField.getText(), "Mine");
    dialog.nameField.setText ("Other");
    dialog.commit();
    EXPECT_EQ (host.toasts[host.toasts.size() - 1], "A preset called \"Other\" already exists");
    EXPECT_EQ (bar.name, "Mine");

    bar.renameRig ("Mine");
    dialog.nameField.setText ("Ours");
    dialog.commit();
    EXPECT_EQ (host.toasts[host.toasts.size() - 1], "Renamed to \"Ours\"");
    EXPECT_EQ (bar.name, "Ours");
    EXPECT_TRUE (bar.edited);
    // The processor's state carries the rig name too, and has to follow the bar's.
    EXPECT_EQ (processor.apvts.state.getProperty ("rigName").toString(), "Ours");
    EXPECT_FALSE (RigStore::exists (RigStore::rigsDir(), "Mine", ".vornrig"));

    // Renaming or deleting a rig that isn't the current one must leave the bar's name alone.
    bar.renameRig ("Other");
    dialog.nameField.setText ("Theirs");
    dialog.commit();
    EXPECT_EQ (bar.name, "Ours");

    bar.deleteRig ("Theirs");
    EXPECT_EQ (dialog.title, "DELETE RIG?");
    EXPECT_EQ (dialog.prompt, "Delete \"Theirs\"? It moves to the Trash.");
    EXPECT_TRUE (dialog.destructive);
    EXPECT_FALSE (dialog.showText);
    EXPECT_EQ (dialog.okButton.getButtonText(), "DELETE");
    dialog.commit();
    EXPECT_EQ (host.toasts[host.toasts.size() - 1], "Deleted \"Theirs\"");
    EXPECT_EQ (bar.name, "Ours");

    // Deleting the current rig takes away its name, kind and edited mark but not its sound. The
    // level is compared exactly later, as nothing may touch the parameter.
    const float before = processor.apvts.getRawParameterValue ("outGain")->load();
    bar.deleteRig ("Ours");
    EXPECT_EQ (dialog.prompt, "Delete \"Ours\"? It moves to the Trash. The current sound stays loaded.");
    dialog.commit();
    EXPECT_EQ (bar.kind, 0);
    EXPECT_EQ (bar.name, "");
    EXPECT_FALSE (bar.edited);
    EXPECT_EQ (processor.apvts.state.getProperty ("rigName").toString(), "");
    EXPECT_EQ (processor.apvts.getRawParameterValue ("outGain")->load(), before);

    // The name is looked up only on commit, so a rig that is already gone still brings up the
    // question and is then reported as not found.
    bar.deleteRig ("Ours");
    dialog.commit();
    EXPECT_EQ (host.toasts[host.toasts.size() - 1], "\"Ours\" not found");
}

TEST_F (RigFiles, ImportsTakeTheNextFreeName)
{
    storeRig ("Lead", -3.0f);
    const auto lead = processor.makeRigTree ("Lead");

    struct Case
    {
        const char* creator;
        const char* name;
        const char* toast;
    };
    // "Lead" is taken, so the creator's name is added first, and a number only when that is taken
    // as well. An empty creator gives "(shared)" and leaves out the "by" part of the toast.
    const Case cases[] = {
        { "Ann", "Lead (Ann)", "Imported \"Lead (Ann)\" by Ann" },
        { "Ann", "Lead (Ann) 2", "Imported \"Lead (Ann) 2\" by Ann" },
        { "", "Lead (shared)", "Imported \"Lead (shared)\"" },
    };
    for (const auto& c : cases)
    {
        host.toasts.clear();
        EXPECT_EQ (bar.importShareTree (lead, c.creator), "");
        // An import also loads the rig, so the load's toast comes before the import's own.
        EXPECT_EQ (host.toasts.joinIntoString ("|"), juce::String ("RIG: ") + c.name + "|" + c.toast);
        EXPECT_EQ (bar.name, c.name);
        EXPECT_EQ (RigStore::load (RigStore::rigsDir(), c.name, ".vornrig").getProperty ("creator").toString(), c.creator);
    }
    auto unnamed = lead.createCopy();
    // A name of spaces only counts as no name.
    unnamed.setProperty ("name", "  ", nullptr);
    EXPECT_EQ (bar.importShareTree (unnamed, {}), "");
    EXPECT_EQ (bar.name, "Shared preset");
    // The type of the root decides whether a tree is a rig. A refusal comes back as the returned
    // text, where an empty string means success.
    EXPECT_EQ (bar.importShareTree (juce::ValueTree ("VORN_SHARE"), "Ann"), "That isn't an VORN preset.");

    // Rig files: a taken name gets " (imported)" and then a number, never replacing a user rig.
    const auto file = vorntest::writeFile (userDir.root.getChildFile ("in/Lead.vornrig"), lead.toXmlString());
    for (const auto* want : { "Lead (imported)", "Lead (imported) 2" })
    {
        bar.importFile (file);
        EXPECT_EQ (bar.name, want);
    }
    EXPECT_NEAR (storedOut ("Lead (imported)"), -3.0f, 1e-3f);

    auto nameless = lead.createCopy();
    // Without a name inside, the rig is called after its file, less the extension.
    nameless.removeProperty ("name", nullptr);
    bar.importFile (vorntest::writeFile (userDir.root.getChildFile ("in/From Disk.vornrig"), nameless.toXmlString()));
    EXPECT_EQ (bar.name, "From Disk");

    // The chooser of "Import rig file..." hands its pick to the same import.
    bar.doImport();
    EXPECT_EQ (host.chooserTitle, "Import VORN rig");
    EXPECT_EQ (host.chooserFilters, "*.vornrig");
    host.chosen (file);
    // The same file for the third time: the first two copies are still there, so the number goes
    // on to 3.
    EXPECT_EQ (bar.name, "Lead (imported) 3");
}

TEST_F (RigFiles, ImportUnpacksTheFilesARigCarries)
{
    // A path from the sender's machine. It is both the rig's `ir0` and the key of the embedded
    // entry, which is how the import knows which path to replace.
    const juce::String sent ("/elsewhere/Their Cab.wav");
    auto rig = vorntest::rigWith ("Carried", { { "ir0", sent } });
    juce::ValueTree embed ("EMBED");
    embed.appendChild (vorntest::embedEntry (sent, "Their Cab.wav", "not really audio"), nullptr);
    rig.appendChild (embed, nullptr);

    bar.importFile (vorntest::writeFile (userDir.root.getChildFile ("in/Carried.vornrig"), rig.toXmlString()));
    EXPECT_EQ (host.toasts[host.toasts.size() - 1], "Imported rig \"Carried\" with 1 capture / IR");
    const auto unpacked = RigStore::importedFilesDir().getChildFile ("Carried").getChildFile ("Their Cab.wav");
    EXPECT_TRUE (unpacked.existsAsFile());
    const auto stored = RigStore::load (RigStore::rigsDir(), "Carried", ".vornrig");
    // The stored rig must point to the unpacked copy, in a folder named after the rig, because the
    // sender's path means nothing here.
    EXPECT_EQ (stored.getChildWithName ("FILES").getProperty ("ir0").toString(), unpacked.getFullPathName());
    // Once unpacked, the file data is left out of the stored rig, which then only refers to the
    // copy on disk.
    EXPECT_FALSE (stored.getChildWithName ("EMBED").isValid());
}

TEST_F (RigFiles, ExportCarriesUserFilesKeepsFactoryOnesAndForcesTheExtension)
{
    // Makes a folder of this test the content folder, so that the file written under it counts as
    // a factory one.
    ContentDirScope content (userDir.root.getChildFile ("content"));
    const auto factoryIr = vorntest::writeFile (userDir.root.getChildFile ("content/irs/Factory 412.wav"), "factory");
    const auto userIr = vorntest::writeFile (userDir.root.getChildFile ("my irs/Own Cab.wav"), "own");
    // The position in the list gives the property name in the rig: the user's file is `ir0`, the
    // factory one `ir1`.
    processor.irPaths = { userIr.getFullPathName(), factoryIr.getFullPathName() };
    bar.kind = 0;   // an unsaved rig
    bar.name = {};

    bar.doExport();
    EXPECT_EQ (host.chooserTitle, "Export VORN rig");
    EXPECT_EQ (host.suggested, RigStore::rigsDir().getChildFile ("My Rig.vornrig"));

    const auto out = userDir.root.getChildFile ("out");
    out.createDirectory();
    // The picked extension is replaced, not added to: Gig.txt becomes Gig.vornrig, and no Gig.txt
    // is created.
    host.chosen (out.getChildFile ("Gig.txt"));
    const auto written = out.getChildFile ("Gig.vornrig");
    EXPECT_FALSE (out.getChildFile ("Gig.txt").exists());
    EXPECT_EQ (host.toasts[host.toasts.size() - 1], "Exported Gig.vornrig (with 1 capture / IR inside: share it as one file)");
    auto xml = juce::XmlDocument::parse (written);
    ASSERT_NE (xml, nullptr);
    const auto tree = juce::ValueTree::fromXml (*xml);
    // An unsaved rig has no name of its own, so it takes the file's. The saved rig further down
    // keeps "Set Closer" although it too is written to Gig.vornrig.
    EXPECT_EQ (tree.getProperty ("name").toString(), "Gig");
    const auto embed = tree.getChildWithName ("EMBED");
    // Only the user's file travels inside. The factory one keeps its plain path.
    ASSERT_EQ (embed.getNumChildren(), 1);
    EXPECT_EQ (embed.getChild (0).getProperty ("name").toString(), "Own Cab.wav");
    EXPECT_EQ (tree.getChildWithName ("FILES").getProperty ("ir1").toString(), factoryIr.getFullPathName());

    // Another file than the one picked would be replaced: asked first, replaced only after REPLACE.
    ASSERT_TRUE (written.replaceWithText ("keep"));
    bar.kind = 2;
    bar.name = "Set Closer";
    bar.doExport();
    EXPECT_EQ (host.suggested, RigStore::rigsDir().getChildFile ("Set Closer.vornrig"));
    // Picked without an extension, so the file really written, Gig.vornrig, is not the one the
    // user chose. That is why the bar has to ask about replacing it.
    host.chosen (out.getChildFile ("Gig"));
    EXPECT_EQ (host.nameDialog.title, "REPLACE FILE?");
    EXPECT_EQ (host.nameDialog.prompt, "A file called \"Gig.vornrig\" already exists. Replace it?");
    // The marker text is still there, so nothing is written before the question is answered.
    EXPECT_EQ (written.loadFileAsString(), "keep");
    host.nameDialog.commit();
    EXPECT_EQ (juce::ValueTree::fromXml (written.loadFileAsString()).getProperty ("name").toString(), "Set Closer");

    // Nothing to write into: told, and no other file left behind.
    const auto nowhere = out.getChildFile ("missing/Gig.vornrig");
    bar.doExport();
    host.chosen (nowhere);
    EXPECT_EQ (host.toasts[host.toasts.size() - 1], "Couldn't write " + nowhere.getFullPathName() + ": its folder is missing");
    // The one file is Gig.vornrig from before; the failed export left no partial or temporary file
    // in the folder above.
    EXPECT_EQ (out.findChildFiles (juce::File::findFiles, false).size(), 1);
}

} // namespace rig_bar_files_test
