// The capture audition panel with its real loader thread on small capture fixtures: the listing,
// the request box that commits only the newest request, stale restores, the already-playing
// rule, KEEP, closing and Escape, destruction during a prepare (and the bounded wait for a stalled
// one), the rig's capture back when the panel goes mid-audition, rigs and sessions written during
// an audition, the arrow keys, and the folder scan's limits, driven by mouse and key events on its
// components.

#include "store/RigStore.h"
#include "support/ProcessorTestSupport.h"
#include "support/StubServices.h"
#include "support/UiEvents.h"
#include "support/UserDirScope.h"
#include "ui/panels/CaptureBrowser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace capture_browser_test
{
using vorn::ui::CaptureBrowser;

const juce::File kFixture = juce::File (VORN_TESTDATA_DIR).getChildFile ("audition/My Captures");

juce::File fixture (const char* relative) { return kFixture.getChildFile (relative); }

/** Runs the message loop until `done` holds (10 s at most); false on time-out. */
template <typename Pred>
bool pumpUntil (Pred done)
{
    for (int waited = 0; waited < 10000 && ! done(); waited += 5)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return done();
}

void click (juce::Component& c)
{
    const auto e = testui::mouseUpAt (c, (float) c.getWidth() / 2.0f, (float) c.getHeight() / 2.0f, false);
    c.mouseDown (e);
    c.mouseUp (e);
}

const juce::KeyPress kDown (juce::KeyPress::downKey), kUp (juce::KeyPress::upKey), kLeft (juce::KeyPress::leftKey),
    kRight (juce::KeyPress::rightKey), kEscape (juce::KeyPress::escapeKey), kReturn (juce::KeyPress::returnKey);

/** Lets the loader thread stop before a chosen prepare until the test lets it go on. */
struct LoaderGate
{
    std::mutex mutex;
    juce::StringArray prepared;              // paths in the order the loader began them
    std::atomic<int> holdAt { -1 };          // the prepare (0-based) to hold; -1 none
    std::atomic<bool> holdUntilExit { false };   // hold that prepare until the browser goes away
    juce::WaitableEvent entered, release;

    void attach (CaptureBrowser& browser)
    {
        auto* loader = browser.loader.get();
        loader->preparingForTests = [this, loader] (const juce::String& path)
        {
            int index = 0;
            {
                std::lock_guard<std::mutex> lock (mutex);
                index = prepared.size();
                prepared.add (path);
            }
            if (index != holdAt)
                return;
            // Read before the test can go on: it re-arms the gate for the next prepare.
            const bool untilExit = holdUntilExit;
            entered.signal();
            if (untilExit)
                for (int i = 0; i < 2000 && ! loader->threadShouldExit(); ++i)
                    juce::Thread::sleep (5);
            else
                release.wait (10000);
        };
    }
    juce::StringArray paths()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return prepared;
    }
};

/** Fresh user settings pointing at the fixture folder, the shared processor with the rig playing
    "Crunch 800" on a built-in amp, and a browser sized as the amp page gives it. */
struct Browser : ::testing::Test
{
    UserDirScope userDir;
    vorn::VornProcessor& processor = sharedProcessor();
    testui::StubServices services;
    std::unique_ptr<CaptureBrowser> browser;
    LoaderGate gate;
    int closes = 0;

    vorn::NamSlot& slot() { return processor.frontSlots[(size_t) vorn::VornProcessor::captureAmpSlot]; }
    float ampModel() { return processor.apvts.getRawParameterValue ("ampModel")->load(); }
    void setAmpModel (float plain)
    {
        auto* q = processor.apvts.getParameter ("ampModel");
        q->setValueNotifyingHost (q->convertTo0to1 (plain));
    }

    void rigPlays (const juce::File& capture)
    {
        if (capture == juce::File())
            processor.clearAmpCapture();
        else
            ASSERT_EQ (processor.loadAmpCapture (capture, true), "");
        setAmpModel (1.0f);
        processor.apvts.state.setProperty ("rigEdited", false, nullptr);
    }

    void make (const juce::var& folderSetting = kFixture.getFullPathName())
    {
        vorn::RigStore::setUiSetting ("userCaptureFolder", folderSetting);
        browser = std::make_unique<CaptureBrowser> (processor, services);
        browser->setSize (420, 520);
        browser->onClose = [this] { ++closes; };
        gate.attach (*browser);
    }

    void settle() { ASSERT_TRUE (pumpUntil ([this] { return ! browser->pending && ! browser->busy; })); }

    bool key (const juce::KeyPress& k) { return browser->list->keyPressed (k); }

    void clickRow (int row)
    {
        // The list paints its rows itself: the click goes to the row component under the row.
        auto& list = *browser->list;
        auto* rowComponent = list.getComponentAt (list.getRowPosition (row, true).getCentre());
        ASSERT_NE (rowComponent, nullptr);
        ASSERT_TRUE (list.isParentOf (rowComponent));
        ASSERT_EQ (list.getRowNumberOfComponent (rowComponent), row);
        click (*rowComponent);
    }

    juce::String playing() { return slot().loaded ? slot().getInfo().path : juce::String(); }
};

TEST_F (Browser, ListsTheFolderBelowItWithRelativeNames)
{
    rigPlays (fixture ("Crunch 800.nam"));
    make();
    EXPECT_EQ (browser->folderButton.getButtonText(), "My Captures");
    ASSERT_EQ (browser->files.size(), 5);
    const juce::StringArray expected { "Clean Jazz", "Crunch 800", "Edge of Breakup", "Lead/Hot Lead", "Lead/Soft Lead" };
    for (int row = 0; row < expected.size(); ++row)
        EXPECT_EQ (browser->rowText (row), expected[row]) << row;
    EXPECT_EQ (browser->status, "5 captures. Click one or use the arrow keys to hear it on the CAPTURE amp.");
    EXPECT_EQ (browser->currentRow, 1);   // the rig's capture
    EXPECT_TRUE (browser->list->isRowSelected (1));
    EXPECT_FALSE (browser->keepButton.isEnabled());
    EXPECT_FALSE (browser->restoreButton.isEnabled());
    EXPECT_TRUE (browser->nextButton.isEnabled());
    EXPECT_EQ (browser->keepButton.getProperties()["accent"].toString(), "ffffae42");
}

TEST_F (Browser, TheStartFolderComesFromTheSettingOrFromThePlayingCapture)
{
    const auto empty = userDir.root.getChildFile ("empty");
    empty.createDirectory();
    struct Case
    {
        juce::var setting;
        juce::File rigCapture;
        juce::File folder;
        const char* status;
    };
    const Case cases[] = {
        { empty.getFullPathName(), fixture ("Crunch 800.nam"), empty, "No .nam captures in this folder." },
        // A setting that is not a full path is ignored; the playing capture's folder stands in.
        { "My Captures", fixture ("Lead/Hot Lead.NAM"), kFixture.getChildFile ("Lead"), "2 captures. Click one or use the arrow keys to hear it on the CAPTURE amp." },
        { userDir.root.getChildFile ("gone").getFullPathName(), juce::File(), juce::File(),
          "Choose a folder of your .nam captures. Then click one, or use the arrow keys." },
    };
    for (const auto& c : cases)
    {
        rigPlays (c.rigCapture);
        make (c.setting);
        EXPECT_EQ (browser->folder, c.folder) << c.setting.toString();
        EXPECT_EQ (browser->status, c.status) << c.setting.toString();
        EXPECT_EQ (browser->folderButton.getButtonText(), c.folder == juce::File() ? "CHOOSE FOLDER" : c.folder.getFileName());
        EXPECT_EQ (browser->prevButton.isEnabled(), ! browser->files.isEmpty());
        // The derived folder is not stored.
        EXPECT_EQ (vorn::RigStore::uiSetting ("userCaptureFolder"), c.setting);
        browser.reset();
    }
}

TEST_F (Browser, FiveQuickPressesCommitOnlyTheLast)
{
    rigPlays (fixture ("Crunch 800.nam"));
    make();
    browser->currentRow = -1;
    gate.holdAt = 0;
    ASSERT_TRUE (key (kDown));   // row 0 from no current row
    ASSERT_TRUE (gate.entered.wait (10000));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (key (kDown));   // rows 1 .. 4 while row 0 is prepared
    EXPECT_TRUE (browser->snapshot.valid);
    EXPECT_EQ (browser->snapshot.capturePath, fixture ("Crunch 800.nam").getFullPathName());

    // The first result reaches the message thread while the last capture is prepared: dropped.
    gate.holdAt = 1;
    gate.release.signal();
    ASSERT_TRUE (gate.entered.wait (10000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (playing(), fixture ("Crunch 800.nam").getFullPathName());
    EXPECT_TRUE (browser->pending);
    EXPECT_EQ (browser->status, juce::String (juce::CharPointer_UTF8 ("Loading Soft Lead\xe2\x80\xa6")));

    gate.release.signal();
    settle();
    juce::StringArray preparedPaths;
    preparedPaths.add (fixture ("Clean Jazz.nam").getFullPathName());
    preparedPaths.add (fixture ("Lead/Soft Lead.nam").getFullPathName());
    EXPECT_EQ (gate.paths(), preparedPaths);
    EXPECT_EQ (playing(), fixture ("Lead/Soft Lead.nam").getFullPathName());
    EXPECT_EQ (browser->auditionFile, fixture ("Lead/Soft Lead.nam"));
    EXPECT_EQ (ampModel(), 3.0f);
    EXPECT_EQ (browser->status, "Hearing Soft Lead. KEEP puts it in your rig; RESTORE goes back.");
    EXPECT_TRUE (browser->keepButton.isEnabled());
    EXPECT_TRUE (browser->restoreButton.isEnabled());
}

TEST_F (Browser, AStaleRestoreStillCommitsAndTheNextAuditionSnapshotsTheRestoredRig)
{
    rigPlays (fixture ("Crunch 800.nam"));
    make();
    clickRow (0);
    settle();
    ASSERT_EQ (playing(), fixture ("Clean Jazz.nam").getFullPathName());

    gate.holdAt = 1;
    click (browser->restoreButton);
    ASSERT_TRUE (gate.entered.wait (10000));   // the restore is being prepared
    clickRow (2);                              // a newer request overtakes it
    gate.holdAt = 2;                           // whose prepare waits until the restore is seen
    gate.release.signal();

    ASSERT_TRUE (pumpUntil ([this] { return browser->status == "Back to your rig's capture."; })) << browser->status;
    EXPECT_EQ (playing(), fixture ("Crunch 800.nam").getFullPathName());
    EXPECT_EQ (ampModel(), 1.0f);
    // Any restore commit ends `pending` and `busy`, though the newer audition is still being
    // prepared: wait for its own commit.
    ASSERT_TRUE (gate.entered.wait (10000));
    gate.release.signal();
    ASSERT_TRUE (pumpUntil ([this] { return browser->status.startsWith ("Hearing Edge of Breakup."); }))
        << browser->status;
    EXPECT_EQ (playing(), fixture ("Edge of Breakup.nam").getFullPathName());
    EXPECT_EQ (browser->auditionFile, fixture ("Edge of Breakup.nam"));
    ASSERT_TRUE (browser->snapshot.valid);
    EXPECT_EQ (browser->snapshot.capturePath, fixture ("Crunch 800.nam").getFullPathName());
    EXPECT_EQ (browser->snapshot.ampModel, 1.0f);
}

TEST_F (Browser, ThePlayingCaptureIsNotLoadedAgainAndTakesNoSnapshot)
{
    rigPlays (fixture ("Crunch 800.nam"));
    make();
    clickRow (1);
    EXPECT_EQ (browser->status, "Crunch 800 is already playing.");
    EXPECT_FALSE (browser->snapshot.valid);
    EXPECT_FALSE (browser->pending);
    EXPECT_FALSE (browser->keepButton.isEnabled());

    // During an audition the heard capture is the playing one too; the snapshot stays.
    clickRow (3);
    settle();
    clickRow (3);
    EXPECT_EQ (browser->status, "Hot Lead is already playing.");
    EXPECT_TRUE (browser->snapshot.valid);
    EXPECT_EQ (browser->snapshot.capturePath, fixture ("Crunch 800.nam").getFullPathName());
    EXPECT_EQ (gate.paths().size(), 1);
}

TEST_F (Browser, KeepAndReturnPutTheHeardCaptureInTheRigAndMarkItEdited)
{
    for (const bool byReturn : { false, true })
    {
        rigPlays (fixture ("Crunch 800.nam"));
        make();
        click (browser->keepButton);   // nothing to keep yet
        EXPECT_FALSE (static_cast<bool> (processor.apvts.state.getProperty ("rigEdited")));

        clickRow (4);
        settle();
        if (byReturn)
            key (kReturn);
        else
            click (browser->keepButton);
        EXPECT_TRUE (static_cast<bool> (processor.apvts.state.getProperty ("rigEdited"))) << byReturn;
        EXPECT_FALSE (browser->snapshot.valid);
        EXPECT_EQ (browser->auditionFile, juce::File());
        EXPECT_EQ (browser->status, "Kept Soft Lead in your rig. Save the rig to keep it for next time.");
        EXPECT_FALSE (browser->restoreButton.isEnabled());

        // Closing after KEEP leaves the kept capture playing.
        click (browser->closeButton);
        EXPECT_EQ (closes, 1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        EXPECT_EQ (playing(), fixture ("Lead/Soft Lead.nam").getFullPathName());
        browser.reset();
        closes = 0;
    }
}

TEST_F (Browser, CloseAndEscapeDuringAnAuditionPutTheRigBack)
{
    struct Case
    {
        const char* how;
        const char* rigCapture;   // null: the rig had no capture
    };
    for (const auto& c : { Case { "close", "Crunch 800.nam" }, Case { "escape on the list", "Crunch 800.nam" },
                           Case { "escape on the panel", "Crunch 800.nam" }, Case { "close", nullptr } })
    {
        const juce::String how (c.how);
        rigPlays (c.rigCapture != nullptr ? fixture (c.rigCapture) : juce::File());
        processor.apvts.state.setProperty ("rigEdited", true, nullptr);
        make();
        clickRow (0);
        settle();
        ASSERT_EQ (ampModel(), 3.0f) << how;

        if (how == "close")
            click (browser->closeButton);
        else if (how == "escape on the list")
            EXPECT_TRUE (key (kEscape));
        else
            EXPECT_TRUE (browser->keyPressed (kEscape));
        EXPECT_EQ (closes, 1) << how;
        settle();

        EXPECT_FALSE (browser->snapshot.valid) << how;
        EXPECT_EQ (browser->auditionFile, juce::File()) << how;
        EXPECT_EQ (ampModel(), 1.0f) << how;
        EXPECT_TRUE (static_cast<bool> (processor.apvts.state.getProperty ("rigEdited"))) << how;
        if (c.rigCapture != nullptr)
        {
            EXPECT_EQ (playing(), fixture (c.rigCapture).getFullPathName()) << how;
            EXPECT_EQ (browser->status, "Back to your rig's capture.") << how;
        }
        else
        {
            EXPECT_FALSE (slot().loaded.load()) << how;
            EXPECT_EQ (browser->status, "Back to your rig (no capture).") << how;
        }
        browser.reset();
        closes = 0;
    }
}

TEST_F (Browser, DestroyedDuringAPrepareNothingCommits)
{
    rigPlays (fixture ("Crunch 800.nam"));
    make();
    gate.holdAt = 0;
    gate.holdUntilExit = true;
    clickRow (0);
    ASSERT_TRUE (gate.entered.wait (10000));
    browser.reset();   // waits for the prepare, which is then dropped
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (playing(), fixture ("Crunch 800.nam").getFullPathName());
    EXPECT_EQ (ampModel(), 1.0f);
}

TEST_F (Browser, ClosingStopsWaitingForAStalledPrepareAndTheLoaderFinishesAlone)
{
    rigPlays (fixture ("Crunch 800.nam"));
    make();
    // A prepare held up (a stalled disk) until the test lets it go. What the stub touches is its
    // own, so it lives as long as the loader that holds the stub.
    struct Stall
    {
        juce::WaitableEvent entered, release;
        std::atomic<bool> preparing { false };
    };
    auto stall = std::make_shared<Stall>();
    const std::weak_ptr<Stall> loaderHoldsStub = stall;
    browser->loader->preparingForTests = [stall] (const juce::String&)
    {
        stall->preparing = true;
        stall->entered.signal();
        stall->release.wait (20000);
        stall->preparing = false;
    };
    const auto savedWait = CaptureBrowser::closeWaitMs;
    CaptureBrowser::closeWaitMs = 50;
    clickRow (0);
    ASSERT_TRUE (stall->entered.wait (10000));
    browser.reset();
    CaptureBrowser::closeWaitMs = savedWait;
    EXPECT_TRUE (stall->preparing.load());   // the browser went with the prepare still running

    // Let go, the loader finishes its prepare, drops the result and deletes itself.
    stall->release.signal();
    stall.reset();
    EXPECT_TRUE (pumpUntil ([&] { return loaderHoldsStub.expired(); }));
    EXPECT_EQ (playing(), fixture ("Crunch 800.nam").getFullPathName());
    EXPECT_EQ (ampModel(), 1.0f);
}

TEST_F (Browser, AResultStillQueuedWhenTheBrowserGoesIsNeverCommitted)
{
    rigPlays (fixture ("Crunch 800.nam"));
    make();
    clickRow (0);
    settle();

    // The restore's result is posted while the next audition is held in its prepare; the browser
    // goes before the message loop runs again.
    gate.holdAt = 1;
    click (browser->restoreButton);
    ASSERT_TRUE (gate.entered.wait (10000));
    clickRow (2);
    gate.holdAt = 2;
    gate.holdUntilExit = true;
    gate.release.signal();
    ASSERT_TRUE (gate.entered.wait (10000));
    browser.reset();

    // Neither queued result is committed, yet the audition ends as every other does: the rig's
    // own capture is back.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (playing(), fixture ("Crunch 800.nam").getFullPathName());
    EXPECT_EQ (ampModel(), 1.0f);
    EXPECT_FALSE (processor.rigCaptureUnderAudition.valid);
}

TEST_F (Browser, GoingAwayMidAuditionPutsTheRigsOwnCaptureBack)
{
    // The panel goes with its window (closed, or the application quitting) while a capture is heard.
    const auto gone = userDir.root.getChildFile ("Gone.nam");
    struct Case
    {
        const char* what;
        juce::File rigCapture;    // none: the rig had no capture
        bool deleteFirst;         // the rig's capture is gone from the disk before the panel goes
    };
    for (const auto& c : { Case { "the rig's capture", fixture ("Crunch 800.nam"), false },
                           Case { "no capture", juce::File(), false },
                           Case { "a capture deleted meanwhile", gone, true } })
    {
        SCOPED_TRACE (c.what);
        if (c.deleteFirst)
            ASSERT_TRUE (fixture ("Crunch 800.nam").copyFileTo (gone));
        rigPlays (c.rigCapture);
        processor.apvts.state.setProperty ("capTaper", 1.0, nullptr);
        processor.pendingNotice.clear();
        make();
        clickRow (0);
        settle();
        ASSERT_EQ (playing(), fixture ("Clean Jazz.nam").getFullPathName()) << browser->status;
        ASSERT_EQ (ampModel(), 3.0f);
        if (c.deleteFirst)
            ASSERT_TRUE (gone.deleteFile());

        browser.reset();
        EXPECT_FALSE (processor.rigCaptureUnderAudition.valid);
        EXPECT_EQ (ampModel(), 1.0f);
        EXPECT_EQ ((double) processor.apvts.state.getProperty ("capTaper"), 1.0);
        EXPECT_FALSE (static_cast<bool> (processor.apvts.state.getProperty ("rigEdited")));
        if (c.deleteFirst)
        {
            EXPECT_FALSE (slot().loaded.load()) << "no half-restored rig";
            EXPECT_TRUE (processor.pendingNotice.startsWith ("Your old capture could not be loaded again"))
                << processor.pendingNotice;
        }
        else
        {
            EXPECT_EQ (playing(), c.rigCapture.getFullPathName());
            EXPECT_EQ (processor.pendingNotice, "");
        }
    }
    processor.pendingNotice.clear();
}

TEST_F (Browser, ARigOrASessionWrittenDuringAnAuditionHoldsTheRigsOwnCapture)
{
    rigPlays (fixture ("Crunch 800.nam"));
    processor.apvts.state.setProperty ("capTaper", 1.0, nullptr);
    const auto before = processor.makeRigTree ("Mine");
    make();
    clickRow (0);
    settle();
    ASSERT_EQ (playing(), fixture ("Clean Jazz.nam").getFullPathName()) << browser->status;

    // Heard, and while the rig's capture is on its way back: the rig is the player's own.
    const auto ownCapture = [] (const juce::ValueTree& rig)
    {
        return rig.getChildWithName ("FILES")["ampCapture"].toString() + " | ampModel "
             + rig.getChildWithName ("PARAMS")["ampModel"].toString() + " | capTaper " + rig["capTaper"].toString();
    };
    EXPECT_EQ (ownCapture (processor.makeRigTree ("Mine")), ownCapture (before));

    // So is the session the application saves when it quits, before the panel goes.
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    const auto session = juce::ValueTree::fromXml (*xml);
    const auto files = session.getChildWithName ("VORN_FILES");
    EXPECT_EQ (files["ampCapture"].toString(), fixture ("Crunch 800.nam").getFullPathName());
    EXPECT_TRUE (files["ampCapture_data"].toString().isNotEmpty());
    EXPECT_EQ ((double) session.getChildWithProperty ("id", "ampModel")["value"], 1.0);
    EXPECT_EQ ((double) session["capTaper"], 1.0);
    gate.holdAt = 1;
    click (browser->restoreButton);
    ASSERT_TRUE (gate.entered.wait (10000));
    EXPECT_EQ (ownCapture (processor.makeRigTree ("Mine")), ownCapture (before));
    gate.release.signal();
    settle();

    // Kept, the heard capture is the rig's.
    clickRow (0);
    settle();
    click (browser->keepButton);
    const auto kept = processor.makeRigTree ("Mine");
    EXPECT_EQ (kept.getChildWithName ("FILES")["ampCapture"].toString(), fixture ("Clean Jazz.nam").getFullPathName());
    EXPECT_NE (ownCapture (kept), ownCapture (before));
}

TEST_F (Browser, ArrowKeysAndButtonsStepAndWrap)
{
    rigPlays (fixture ("Crunch 800.nam"));
    make();
    struct Case
    {
        int from;
        juce::KeyPress key;
        int to;
    };
    const Case cases[] = { { -1, kDown, 0 }, { -1, kUp, 4 }, { 4, kDown, 0 }, { 0, kLeft, 4 }, { 2, kRight, 3 },
                           { 2, juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0), 3 } };
    for (const auto& c : cases)
    {
        browser->currentRow = c.from;
        EXPECT_TRUE (key (c.key)) << c.from;
        EXPECT_EQ (browser->currentRow, c.to) << c.from;
        EXPECT_TRUE (browser->list->isRowSelected (c.to)) << c.from;
    }
    browser->currentRow = 2;
    click (browser->nextButton);
    EXPECT_EQ (browser->currentRow, 3);
    click (browser->prevButton);
    click (browser->prevButton);
    EXPECT_EQ (browser->currentRow, 1);

    // Shortcuts with Control or Alt belong to the window.
    for (const auto mods : { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
        EXPECT_FALSE (browser->auditionKey (juce::KeyPress (juce::KeyPress::downKey, mods, 0)));
    EXPECT_EQ (browser->currentRow, 1);
    EXPECT_FALSE (browser->auditionKey (juce::KeyPress ('a')));
    settle();
}

TEST_F (Browser, AFailedPrepareKeepsTheCapturePlaying)
{
    const auto dir = userDir.root.getChildFile ("damaged");
    ASSERT_TRUE (dir.createDirectory());
    ASSERT_TRUE (dir.getChildFile ("Damaged.nam").replaceWithText ("{ not json"));
    rigPlays (fixture ("Crunch 800.nam"));
    make (dir.getFullPathName());
    clickRow (0);
    settle();
    EXPECT_EQ (browser->status,
               "Damaged: This .nam file is damaged (not valid JSON). The capture you were hearing keeps playing.");
    EXPECT_EQ (playing(), fixture ("Crunch 800.nam").getFullPathName());
    EXPECT_EQ (browser->auditionFile, juce::File());
    EXPECT_EQ (ampModel(), 1.0f);
}

TEST_F (Browser, LargeFoldersAreCutAtTwoThousandAndLinkCyclesAreWalkedOnce)
{
    const auto many = userDir.root.getChildFile ("many");
    many.createDirectory();
    for (int i = 1; i <= 2500; ++i)
        ASSERT_TRUE (many.getChildFile ("take " + juce::String (i) + ".nam").create());
    rigPlays (juce::File());
    make (many.getFullPathName());
    EXPECT_EQ (browser->files.size(), 2000);
    EXPECT_TRUE (browser->truncated);
    EXPECT_EQ (browser->rowText (1999), "take 2000");
    EXPECT_EQ (browser->status, "First 2000 captures. Click one or use the arrow keys to hear it on the CAPTURE amp.");
    browser.reset();

    // A link back to the folder above would otherwise be walked until the path is too long.
    const auto looped = userDir.root.getChildFile ("looped");
    ASSERT_TRUE (looped.getChildFile ("sub").createDirectory());
    ASSERT_TRUE (looped.getChildFile ("a.nam").create());
    ASSERT_TRUE (looped.getChildFile ("sub/b.NAM").create());
    ASSERT_TRUE (looped.createSymbolicLink (looped.getChildFile ("sub/back"), true));
    make (looped.getFullPathName());
    ASSERT_EQ (browser->files.size(), 2);
    EXPECT_EQ (browser->rowText (0), "a");
    EXPECT_EQ (browser->rowText (1), "sub/b");
}

} // namespace capture_browser_test
