// The CAPTURE amp on the amp page without a window: the library pick and the chooser behind
// LOAD CAPTURE and the nameplate, file and folder drops, FULL / LITE, REMOVE on both chains,
// GET CAPTURES and the answers to the full-rig question, each read back on the processor.

#include "support/RuntimeDirScope.h"
#include "support/StubServices.h"
#include "support/UserDirScope.h"
#include "platform/OpenExternally.h"
#include "ui/pages/AmpPage.h"

#include "support/SharedProcessorSuite.h"

#include <gtest/gtest.h>

namespace amp_page_captures_test
{
using vorn::VornProcessor;
using vorn::ui::AmpPage;

// Drives AmpPage through the entry points a user would reach (button callbacks, the menu's
// callbacks, handleFileDrop) and reads the outcome from the processor's parameters, state
// properties and capture slot, and from the recorded toasts. The menu and the file chooser never
// open: TestPage and RecordingServices keep the callbacks they are given, and the test calls them
// with a file. A test therefore has to open the menu before using menuPick, and go through
// menuBrowse before chooserCallback. The processor is shared by the suite, so SetUp restores the
// state the tests change before it makes a new page.
juce::File pageCapture (const char* name)
{
    return juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/page").getChildFile (name);
}

/** Services that record the toasts and the file chooser's request. */
struct RecordingServices : testui::StubServices
{
    juce::String chooserTitle, chooserPatterns;
    std::function<void (const juce::File&)> chooserCallback;
    // Returns without an answer and keeps only the latest request; the test supplies the file
    // later through chooserCallback.
    void chooseFile (const juce::String& title, const juce::String& patterns, std::function<void (const juce::File&)> cb) override
    {
        chooserTitle = title;
        chooserPatterns = patterns;
        chooserCallback = std::move (cb);
    }
};

/** The page with the library menu answered by the test. */
struct TestPage : AmpPage
{
    using AmpPage::AmpPage;
    std::function<void (const juce::File&)> menuPick;
    std::function<void()> menuBrowse;
    juce::File menuCurrent;
    int menusShown = 0;
    // Replaces the real menu. Each opening overwrites the callbacks of the one before, while
    // menusShown keeps counting, so a test can tell a second opening from a stale one.
    void showCaptureMenu (std::function<void (const juce::File&)> onPick, std::function<void()> onBrowse,
                          const juce::File& current) override
    {
        menuPick = std::move (onPick);
        menuBrowse = std::move (onBrowse);
        menuCurrent = current;
        ++menusShown;
    }
};

/** One processor (and its chain B) for the suite in a temporary user folder; every test starts
    with no capture, the old capture taper and CAPTURE's neighbours at their defaults. */
struct AmpPageCapturesTest : SharedProcessorSuite
{
    // Bound when the fixture is constructed, so the suite's processor and its chain B have to
    // exist by then.
    VornProcessor& p = *shared;
    VornProcessor& b = *shared->chainB;
    RecordingServices services;
    std::unique_ptr<TestPage> page;
    juce::File scratch;

    void SetUp() override
    {
        for (auto* chain : { &p, &b })
        {
            // Ids the chain does not have are skipped here, unlike in set, which needs the
            // parameter to exist.
            for (const char* id : { "ampModel", "capQuality", "cabAuto", "cabOn", "anOn", "bassOn", "keysOn" })
                if (auto* q = chain->apvts.getParameter (id))
                    q->setValueNotifyingHost (q->getDefaultValue());
            chain->clearAmpCapture();
        }
        // Only the main chain is put on CAPTURE (3). Chain B stays at its default model, and tests
        // that need another choose it themselves.
        set (p, "ampModel", 3.0f);
        set (p, "cabAuto", 1.0f);
        set (p, "cabOn", 1.0f);
        oldTaper();
        p.apvts.state.setProperty ("rigEdited", false, nullptr);
        // Answers to the full-rig question outlive a capture in this file; one left by an earlier
        // test would keep the question from being asked.
        userDir->root.getChildFile ("user/fullrig-choices.json").deleteFile();
        scratch = userDir->root.getChildFile ("scratch");
        scratch.deleteRecursively();
        scratch.createDirectory();
        // Made last, so that the page is constructed on the state prepared above.
        page = std::make_unique<TestPage> (p, services);
    }
    void TearDown() override { page.reset(); }

    // Takes the value in the parameter's own units and normalises it, as the host call expects 0
    // to 1: model 3 is passed as 3.0f. The id must exist, as the pointer is not checked.
    static void set (VornProcessor& chain, const char* id, float plain)
    {
        auto* q = chain.apvts.getParameter (id);
        q->setValueNotifyingHost (q->convertTo0to1 (plain));
    }
    static float get (VornProcessor& chain, const char* id) { return chain.apvts.getRawParameterValue (id)->load(); }
    // Puts the marker at 1.0; the tests look for 2.0 afterwards to see that an action switched it.
    void oldTaper() { p.apvts.state.setProperty ("capTaper", 1.0, nullptr); }
    // A missing property reads as 0.0, which differs from both the old taper (1.0) and the new one
    // (2.0).
    double taper() const { return (double) p.apvts.state.getProperty ("capTaper", 0.0); }
    std::string lastToast() const { return services.toasts.isEmpty() ? "" : services.toasts[services.toasts.size() - 1].toStdString(); }
    // The name comes from the capture's own info, not from its file name, and is empty while the
    // slot is not loaded.
    juce::String loadedName() const
    {
        const auto& slot = p.frontSlots[(size_t) VornProcessor::captureAmpSlot];
        return slot.loaded.load() ? slot.getInfo().name : juce::String();
    }
    // A failed copy is reported but does not stop the test; the path is returned either way.
    juce::File copyTo (const juce::File& folder, const char* capture, const juce::String& as)
    {
        folder.createDirectory();
        const auto f = folder.getChildFile (as);
        EXPECT_TRUE (pageCapture (capture).copyFileTo (f));
        return f;
    }
};

//==============================================================================
TEST_F (AmpPageCapturesTest, PicksChooserAndFileDropsLoadSayWhatHappenedAndSwitchTheTaperFirst)
{
    // Renamed as well as upper-cased: the toast expected for x.NAM still says "Clean Amp", so the
    // name has to come from inside the file.
    const auto upper = copyTo (scratch, "Clean Amp.nam", "x.NAM");
    const auto wav = scratch.getChildFile ("riff.wav");
    wav.replaceWithText ("RIFF");
    enum How { pick, browse, drop };
    // The rows run in order on one processor and the capture is not cleared between them, so a row
    // that loads nothing expects the capture of the row before. The damaged pick, for example,
    // still finds Clean Amp from the row above it; moving a row can change what its neighbours
    // should expect.
    const struct
    {
        const char* what;
        How how;
        juce::File file;
        bool handled;
        const char* toast;      // "" none
        const char* playing;    // the capture on the amp afterwards
    } cases[] {
        { "library pick", pick, pageCapture ("Clean Amp.nam"), true, "Loaded Clean Amp", "Clean Amp" },
        { "the loaded capture picked again reloads", pick, pageCapture ("Clean Amp.nam"), true, "Loaded Clean Amp", "Clean Amp" },
        { "damaged pick: the old capture plays on", pick, pageCapture ("Damaged.nam"), true, "*", "Clean Amp" },
        { "chooser", browse, pageCapture ("Stack Amp+Cab.nam"), true, "Loaded Stack Amp+Cab", "Stack Amp+Cab" },
        { "upper-case extension dropped", drop, upper, true, "Loaded Clean Amp on the CAPTURE amp", "Clean Amp" },
        { "damaged drop", drop, pageCapture ("Damaged.nam"), true, "*", "Clean Amp" },
        { "a wav is not ours", drop, wav, false, "", "Clean Amp" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        oldTaper();
        services.toasts.clear();
        // The menu path returns nothing, so it counts as handled; only a drop can say otherwise.
        bool handled = true;
        if (c.how == drop)
            handled = page->handleFileDrop (c.file, { 600, 300 });
        else
        {
            page->importCapture();
            if (c.how == pick)
                page->menuPick (c.file);
            else
            {
                page->menuBrowse();
                EXPECT_EQ (services.chooserTitle, "Import a NAM capture (.nam)");
                EXPECT_EQ (services.chooserPatterns, "*.nam");
                services.chooserCallback (c.file);
            }
        }
        EXPECT_EQ (handled, c.handled);
        // The wording of a load error is not fixed here; the toast has to equal the processor's
        // lastLoadError, which must not be empty, or two blank texts would match.
        if (std::string (c.toast) == "*")
        {
            ASSERT_EQ (services.toasts.size(), 1);
            EXPECT_EQ (services.toasts[0], p.lastLoadError);
            EXPECT_TRUE (p.lastLoadError.isNotEmpty());
        }
        else
        {
            EXPECT_EQ (lastToast(), c.toast);
            EXPECT_EQ (services.toasts.size(), std::string (c.toast).empty() ? 0 : 1);
        }
        EXPECT_EQ (loadedName(), c.playing);
        // The damaged files expect 2.0 too: the taper switches for any file the page handles,
        // whether or not it loads. Only the wav, which is refused, leaves 1.0.
        EXPECT_EQ (taper(), c.handled ? 2.0 : 1.0);
        EXPECT_EQ (get (p, "ampModel"), 3.0f);
    }
}

TEST_F (AmpPageCapturesTest, TheMenuOpensForTheNameplateTooAndTicksTheLoadedCapture)
{
    page->nameplateArea->onClick (*page->nameplateArea);
    EXPECT_EQ (page->menusShown, 1);
    // Nothing is loaded yet, so the menu is given an empty file and has nothing to tick.
    EXPECT_EQ (page->menuCurrent, juce::File());
    page->menuPick (pageCapture ("Clean Amp.nam"));
    page->importButton->onClick();
    EXPECT_EQ (page->menusShown, 2);
    EXPECT_EQ (page->menuCurrent, pageCapture ("Clean Amp.nam"));
}

TEST_F (AmpPageCapturesTest, ChainBsPageSelectsCaptureOnAPickAndFallsBackToDozoOnRemove)
{
    RecordingServices servicesB;
    TestPage pageB (b, servicesB);
    // Starts chain B on another model, so that the 3 read after the pick can only come from the
    // pick.
    set (b, "ampModel", 0.0f);
    pageB.importCapture();
    pageB.menuPick (pageCapture ("Clean Amp.nam"));
    EXPECT_EQ (get (b, "ampModel"), 3.0f);
    EXPECT_EQ (servicesB.toasts[0], "Loaded Clean Amp");
    EXPECT_EQ (taper(), 2.0);   // the taper lives on the main processor

    pageB.removeButton->onClick();
    EXPECT_FALSE (b.frontSlots[(size_t) VornProcessor::captureAmpSlot].loaded.load());
    EXPECT_EQ (get (b, "ampModel"), 1.0f);

    // Chain A keeps an empty CAPTURE amp.
    page->importCapture();
    page->menuPick (pageCapture ("Clean Amp.nam"));
    page->removeButton->onClick();
    EXPECT_EQ (loadedName(), "");
    EXPECT_EQ (p.ampCapturePath, "");
    EXPECT_EQ (get (p, "ampModel"), 3.0f);
}

TEST_F (AmpPageCapturesTest, FolderDropsInstallTheFolderAndPlayTheFirstCaptureThatLoads)
{
    // In "Two Broken", 1.nam and 2.nam fail and 3.nam plays, hence index 2 with all 3 files
    // listed. If no file loads, the folder is not kept: index -1 and nothing listed, even though
    // "All Broken" holds two captures.
    const struct
    {
        const char* folder;
        std::vector<const char*> files;   // copied in this order as 1.nam, 2.nam, ...
        const char* toast;                // "*" the last file's load message
        int index;
        int listed;
    } cases[] {
        { "Two Broken", { "Damaged.nam", "Damaged.nam", "Clean Amp.nam" }, "Capture folder Two Broken: 3 captures", 2, 3 },
        { "All Broken", { "Damaged.nam", "Damaged.nam" }, "*", -1, 0 },
        { "Empty", {}, "No .nam captures in Empty", -1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder);
        p.clearAmpCapture();
        oldTaper();
        p.apvts.state.setProperty ("rigEdited", false, nullptr);
        services.toasts.clear();
        const auto folder = scratch.getChildFile (c.folder);
        folder.createDirectory();
        // Puts a file that is no capture in each folder. It must not be counted, and in "Empty" it
        // is the only file.
        folder.getChildFile ("notes.txt").replaceWithText ("not a capture");
        for (size_t i = 0; i < c.files.size(); ++i)
            copyTo (folder, c.files[i], juce::String ((int) i + 1) + ".nam");

        // The page takes a dropped folder even if nothing in it can be played; the toast tells the
        // outcome.
        EXPECT_TRUE (page->handleFileDrop (folder, { 0, 0 }));
        ASSERT_EQ (services.toasts.size(), 1);
        if (std::string (c.toast) == "*")
            EXPECT_EQ (services.toasts[0], p.lastLoadError);
        else
            EXPECT_EQ (services.toasts[0], c.toast);
        EXPECT_EQ (p.captureFolderIndex, c.index);
        EXPECT_EQ (p.captureFolderFiles.size(), c.listed);
        EXPECT_EQ (p.captureFolder.isNotEmpty(), c.listed > 0);
        // The rig counts as edited only if a capture was loaded; a failed or empty folder leaves
        // the flag as it was set above.
        EXPECT_EQ ((bool) p.apvts.state.getProperty ("rigEdited", false), c.index >= 0);
        EXPECT_EQ (page->nextArrow->isVisible(), c.listed > 0);
        EXPECT_EQ (page->prevArrow->isVisible(), c.listed > 0);
        EXPECT_FALSE (p.keepCaptureFolder);
        EXPECT_EQ (taper(), 2.0);
    }
}

TEST_F (AmpPageCapturesTest, ALoadFromOutsideTheFolderForgetsItAndChainBsFolderDropSelectsCapture)
{
    const auto folder = scratch.getChildFile ("Set");
    copyTo (folder, "Clean Amp.nam", "a.nam");
    copyTo (folder, "Stack Amp+Cab.nam", "b.nam");
    ASSERT_TRUE (page->handleFileDrop (folder, {}));
    ASSERT_EQ (p.captureFolderFiles.size(), 2);
    page->importCapture();
    // This file lies in the test data and not in "Set", so the list of two files and its index
    // have to go.
    page->menuPick (pageCapture ("Declared Rig.nam"));
    EXPECT_EQ (p.captureFolderFiles.size(), 0);
    EXPECT_EQ (p.captureFolderIndex, -1);

    RecordingServices servicesB;
    TestPage pageB (b, servicesB);
    set (b, "ampModel", 0.0f);
    ASSERT_TRUE (pageB.handleFileDrop (folder, {}));
    EXPECT_EQ (get (b, "ampModel"), 3.0f);
    EXPECT_EQ (servicesB.toasts[0], "Capture folder Set: 2 captures");
}

TEST_F (AmpPageCapturesTest, FullAndLiteSetTheQualityAndGetCapturesOpensTheSitesListing)
{
    page->importCapture();
    page->menuPick (pageCapture ("Slim.nam"));
    // The test refreshes the page itself before it reads a button's visibility or toggle state.
    page->refresh();
    ASSERT_TRUE (page->liteButton->isVisible());
    page->liteButton->onClick();
    EXPECT_EQ (get (p, "capQuality"), 1.0f);
    page->refresh();
    EXPECT_TRUE (page->liteButton->getToggleState());
    page->fullButton->onClick();
    EXPECT_EQ (get (p, "capQuality"), 0.0f);

    juce::StringArray opened;
    // The lambda refers to the local array, so the launcher is cleared straight after the click,
    // before an ASSERT can leave the test and the array with it.
    vorn::platform::externalLauncher() = [&opened] (const juce::StringArray& arguments) {
        opened = arguments;
        return true;
    };
    page->getCapturesButton->onClick();
    vorn::platform::externalLauncher() = nullptr;
    ASSERT_EQ (opened.size(), 2);
    EXPECT_TRUE (opened[1].startsWith ("https://"));
    EXPECT_TRUE (opened[1].endsWith ("/search?order=downloads-all-time"));
}

TEST_F (AmpPageCapturesTest, FullRigAnswersAreAskedOnceRememberedAndFlipped)
{
    // Loads through the menu and then refreshes, so the buttons read next reflect the new capture.
    auto load = [this] (const char* name) {
        page->importCapture();
        page->menuPick (pageCapture (name));
        page->refresh();
    };
    auto asked = [this] { return page->bypassButton->isVisible() && page->keepCabButton->isVisible(); };

    // Shows neither the question nor CHANGE after loading, unlike Stack Amp+Cab below, which asks.
    load ("Declared Rig.nam");
    EXPECT_FALSE (asked());
    EXPECT_FALSE (page->changeButton->isVisible());

    // The steps build on each other: BYPASS gives 1, CHANGE flips it to 0 and back to 1, clear
    // returns to -1 (unanswered), KEEP CAB gives 0 and the last CHANGE gives 1. That final 1 is
    // what the reload further down has to find.
    const struct
    {
        const char* press;
        int answer;
        const char* toast;
    } steps[] {
        { "BYPASS", 1, "VORN cab bypassed for this capture (remembered)" },
        { "CHANGE", 0, "" },
        { "CHANGE", 1, "" },
        { "clear", -1, "" },
        { "KEEP CAB", 0, "VORN cab kept for this capture (remembered)" },
        { "CHANGE", 1, "" },
    };
    load ("Stack Amp+Cab.nam");
    EXPECT_TRUE (asked());
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.press);
        services.toasts.clear();
        const juce::String press (s.press);
        if (press == "clear")
        {
            // Set directly on the processor, with no button, to bring the question back while the
            // same capture stays loaded.
            p.fullRigAnswer = -1;
            page->refresh();
            EXPECT_TRUE (asked());
            continue;
        }
        auto* button = press == "BYPASS" ? page->bypassButton : press == "KEEP CAB" ? page->keepCabButton : page->changeButton;
        ASSERT_TRUE (button->isVisible());
        button->onClick();
        page->refresh();
        EXPECT_EQ (p.fullRigAnswer.load(), s.answer);
        EXPECT_EQ (lastToast(), s.toast);
        EXPECT_FALSE (asked());
        EXPECT_TRUE (page->changeButton->isVisible());
    }

    // The answer is read back for the same file, after another capture came and went.
    load ("Clean Amp.nam");
    EXPECT_EQ (p.fullRigAnswer.load(), -1);
    load ("Stack Amp+Cab.nam");
    EXPECT_EQ (p.fullRigAnswer.load(), 1);
    EXPECT_FALSE (asked());
    EXPECT_TRUE (userDir->root.getChildFile ("user/fullrig-choices.json").existsAsFile());

    page->removeButton->onClick();
    // Removing the capture puts the live answer back to unanswered.
    EXPECT_EQ (p.fullRigAnswer.load(), -1);
}

TEST_F (AmpPageCapturesTest, TheArrowsStepThroughTheFolderWrappingAndPassingOverMissingFiles)
{
    // In the first row, NEXT from index 2 meets the deleted 4.nam at 3 and lands on 4. PREV from 0
    // in a folder of four wraps to 3. With every other file damaged, NEXT tries 1 and 2, comes
    // round to 0 and reloads it without a toast.
    const struct
    {
        const char* what;
        std::vector<const char*> files;   // "" a file deleted after the folder was installed
        int index;                        // the folder's index before the step
        int step;
        int expectIndex;
        const char* toast;                // "" none, "*" the last file's load message
    } cases[] {
        { "NEXT passes over a deleted file", { "Clean Amp.nam", "Clean Amp.nam", "Clean Amp.nam", "", "Slim.nam" }, 2, 1, 4, "" },
        { "PREV wraps from the first", { "Clean Amp.nam", "Clean Amp.nam", "Clean Amp.nam", "Slim.nam" }, 0, -1, 3, "" },
        { "one file reloads silently", { "Clean Amp.nam" }, 0, 1, 0, "" },
        { "every other file damaged", { "Clean Amp.nam", "Damaged.nam", "Damaged.nam" }, 0, 1, 0, "" },
        { "nothing left", { "Clean Amp.nam", "", "" }, 1, 1, 1, "No playable captures left in the folder" },
        { "no folder", {}, -1, 1, -1, "No capture folder" },
    };
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The "no folder" row drops nothing and expects an empty list, so this call also has to
        // forget the folder of the row before.
        p.clearAmpCapture();
        const auto folder = scratch.getChildFile ("Steps " + juce::String (++round));
        // An entry marked "" is copied as a good capture first, so the drop lists it; it is
        // deleted only afterwards and leaves a gap in the list.
        for (size_t i = 0; i < c.files.size(); ++i)
            copyTo (folder, *c.files[i] != 0 ? c.files[i] : "Clean Amp.nam", juce::String ((int) i + 1) + ".nam");
        if (! c.files.empty())
            ASSERT_TRUE (page->handleFileDrop (folder, {}));
        for (size_t i = 0; i < c.files.size(); ++i)
            if (*c.files[i] == 0)
                folder.getChildFile (juce::String ((int) i + 1) + ".nam").deleteFile();
        // The row marks only 2.nam and 3.nam as deleted; without 1.nam gone too, the step would
        // wrap round and load it.
        if (std::string (c.what) == "nothing left")
            folder.getChildFile ("1.nam").deleteFile();
        // The drop chose its own index, so the row's starting point is set here. The taper and the
        // toasts are reset next because the drop changed both.
        p.captureFolderIndex = c.index;
        oldTaper();
        services.toasts.clear();

        (c.step > 0 ? page->nextArrow : page->prevArrow)->onClick();
        EXPECT_EQ (p.captureFolderIndex, c.expectIndex);
        EXPECT_EQ (lastToast(), c.toast);
        // Stepping leaves the list as it was: files that are missing or damaged keep their places.
        EXPECT_EQ (p.captureFolderFiles.size(), (int) c.files.size());
        EXPECT_FALSE (p.keepCaptureFolder);
        // The index alone would not prove a load, so the path of the playing capture is compared
        // with the list entry it points to.
        if (c.expectIndex >= 0 && std::string (c.toast).empty())
            EXPECT_EQ (p.ampCapturePath, p.captureFolderFiles[c.expectIndex].getFullPathName());
        // When no playable file is left the taper stays at 1.0, unlike with a damaged pick or
        // drop, where it switches although the load fails.
        if (! c.files.empty())
            EXPECT_EQ (taper(), std::string (c.toast).empty() ? 2.0 : 1.0);
    }
}

} // namespace amp_page_captures_test
