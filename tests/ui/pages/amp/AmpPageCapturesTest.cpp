// The CAPTURE amp on the amp page without a window: the library pick and the chooser behind
// LOAD CAPTURE and the nameplate, file and folder drops, FULL / LITE, REMOVE on both chains,
// GET CAPTURES and the answers to the full-rig question, each read back on the processor; what
// the nameplate shows and where, the private test skins and their radio zone, and the audition
// panel behind AUDITION.

#include "support/RecordingContext.h"
#include "support/RuntimeDirScope.h"
#include "support/StubServices.h"
#include "support/UiEvents.h"
#include "support/UserDirScope.h"
#include "platform/OpenExternally.h"
#include "store/RigStore.h"
#include "ui/Juce7Font.h"
#include "ui/VornLookAndFeel.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/pages/amp/RoswellRadioZone.h"
#include "ui/panels/CaptureBrowser.h"

#include "support/SharedProcessorSuite.h"

#include <gtest/gtest.h>

namespace amp_page_captures_test
{
using vorn::VornProcessor;
using vorn::ui::AmpPage;

// Builds the path of a capture in the test data's nam/page folder. Nothing here checks that the
// file exists, so a mistyped name shows up later, as a failed load or copy.
juce::File pageCapture (const char* name)
{
    return juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/page").getChildFile (name);
}

/** Services that record the toasts and the file chooser's request. */
struct RecordingServices : testui::StubServices
{
    // What the page last asked the chooser for. The callback is kept so that a test can answer the
    // request at a moment of its choosing.
    juce::String chooserTitle, chooserPatterns;
    std::function<void (const juce::File&)> chooserCallback;
    // Returns without answering, as an open dialog would. A test plays the user by calling
    // chooserCallback with a file, after it has compared the title and the patterns.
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
    // The two answers a user could give to the menu. Both are empty until showCaptureMenu has run,
    // and calling an empty std::function throws, so a test must open the menu first.
    std::function<void (const juce::File&)> menuPick;
    std::function<void()> menuBrowse;
    juce::File menuCurrent;
    int menusShown = 0;
    // Stands in for the popup: it stores both callbacks and the file to be ticked, then returns
    // with nothing chosen. Every opening replaces the callbacks of the one before.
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
    // These refer to the suite's shared processor and its chain B, which must exist before the
    // fixture is constructed. Whatever a test changes on them is still there for the next one,
    // which is why SetUp puts so much back.
    VornProcessor& p = *shared;
    VornProcessor& b = *shared->chainB;
    // Declared before the page because the page is constructed with a reference to it. Members are
    // destroyed in reverse order, so the services outlast the page.
    RecordingServices services;
    std::unique_ptr<TestPage> page;
    juce::File scratch;

    // The order matters: both chains go back to defaults, then chain A gets the CAPTURE setup the
    // tests expect, and the page is built last so that it starts from that state.
    void SetUp() override
    {
        for (auto* chain : { &p, &b })
        {
            // An id that a chain does not have is passed over, so one list serves both chains.
            for (const char* id : { "ampModel", "capQuality", "cabAuto", "cabOn", "anOn", "bassOn", "keysOn", "ampOn",
                                    "ampBright", "inCal" })
                if (auto* q = chain->apvts.getParameter (id))
                    q->setValueNotifyingHost (q->getDefaultValue());
            // Empties the slot on both chains, since a capture loaded by an earlier test would
            // otherwise still be playing.
            chain->clearAmpCapture();
        }
        // Has to follow the loop above, which has just set ampModel to its default. The value 3 is
        // the CAPTURE amp in plain parameter units.
        set (p, "ampModel", 3.0f);
        set (p, "cabAuto", 1.0f);
        set (p, "cabOn", 1.0f);
        oldTaper();
        p.apvts.state.setProperty ("rigEdited", false, nullptr);
        p.apvts.state.setProperty ("calSet", false, nullptr);
        // Remembered full-rig answers live in this file. Left in place, an answer given in one
        // test would keep the question from appearing in another that loads the same capture.
        userDir->root.getChildFile ("user/fullrig-choices.json").deleteFile();
        scratch = userDir->root.getChildFile ("scratch");
        // Wiped and made anew so that files from an earlier test cannot join a folder drop and
        // change its capture count.
        scratch.deleteRecursively();
        scratch.createDirectory();
        page = std::make_unique<TestPage> (p, services);
    }
    // Ends the page here, while the services it refers to and the shared processor are both still
    // alive.
    void TearDown() override { page.reset(); }

    // Takes a value in the parameter's own units and converts it to the 0 to 1 range the host call
    // expects, so 3.0f selects amp 3. The id must exist, as the pointer is used unchecked.
    static void set (VornProcessor& chain, const char* id, float plain)
    {
        auto* q = chain.apvts.getParameter (id);
        q->setValueNotifyingHost (q->convertTo0to1 (plain));
    }
    // Reads the plain value, not the 0 to 1 one, so results compare directly with what was passed
    // to set.
    static float get (VornProcessor& chain, const char* id) { return chain.apvts.getRawParameterValue (id)->load(); }
    // Plants the value 1 so that a switch to 2 by the page can be seen. The property sits on chain
    // A's state, and chain B's tests read it there too.
    void oldTaper() { p.apvts.state.setProperty ("capTaper", 1.0, nullptr); }
    // A missing property reads as 0, which differs from both the old taper's 1 and the new one's
    // 2.
    double taper() const { return (double) p.apvts.state.getProperty ("capTaper", 0.0); }
    // Gives an empty string when there was no toast, so a table row can say "no toast" with "".
    std::string lastToast() const { return services.toasts.isEmpty() ? "" : services.toasts[services.toasts.size() - 1].toStdString(); }
    // Looks at the slot's loaded flag first, so an emptied slot reads as an empty name whatever
    // its info still holds.
    juce::String loadedName() const
    {
        const auto& slot = p.frontSlots[(size_t) VornProcessor::captureAmpSlot];
        return slot.loaded.load() ? slot.getInfo().name : juce::String();
    }
    // Creates the folder when needed and copies under a name of the test's choosing. A failed copy
    // is reported but the path is still returned, so the test runs on and may fail again further
    // down.
    juce::File copyTo (const juce::File& folder, const char* capture, const juce::String& as)
    {
        folder.createDirectory();
        const auto f = folder.getChildFile (as);
        EXPECT_TRUE (pageCapture (capture).copyFileTo (f));
        return f;
    }
    /** "Clean Amp.nam" with another display name and recorded input level, in the scratch folder. */
    juce::File variant (const juce::String& name, const char* inputLevel = "18.3", const char* folder = "variants")
    {
        // Edits the JSON as text. The search strings must match the spacing in Clean Amp.nam
        // exactly, because a replace that finds nothing leaves the text as it was and raises no
        // error.
        auto text = pageCapture ("Clean Amp.nam").loadFileAsString();
        text = text.replace ("\"name\": \"Clean Amp\"", "\"name\": \"" + name + "\"")
                   .replace ("\"input_level_dbu\": 18.3", juce::String ("\"input_level_dbu\": ") + inputLevel);
        // Takes a free name on each call, so several variants can share a folder without
        // overwriting one another. The folder argument matters where its name is shown, as in the
        // nameplate's counter.
        const auto f = scratch.getChildFile (folder).getNonexistentChildFile ("v", ".nam");
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (f.replaceWithText (text));
        return f;
    }
    // Loads straight on the processor, past the page's menu, so the page has to be refreshed by
    // hand. An empty string means success. The assertion leaves this helper alone and not the
    // calling test, which carries on after a failed load.
    void load (const juce::File& capture)
    {
        ASSERT_EQ (p.loadAmpCapture (capture, true), "");
        page->refresh();
    }
    // The full path rather than the display name, so that two captures with the same name can be
    // told apart. Empty when nothing is loaded.
    juce::String playing() const
    {
        const auto& slot = p.frontSlots[(size_t) VornProcessor::captureAmpSlot];
        return slot.loaded.load() ? slot.getInfo().path : juce::String();
    }
};

//==============================================================================
TEST_F (AmpPageCapturesTest, PicksChooserAndFileDropsLoadSayWhatHappenedAndSwitchTheTaperFirst)
{
    // Checks that the extension is matched without regard to case.
    const auto upper = copyTo (scratch, "Clean Amp.nam", "x.NAM");
    const auto wav = scratch.getChildFile ("riff.wav");
    wav.replaceWithText ("RIFF");
    enum How { pick, browse, drop };
    // The rows run in order on one amp and build on each other. The damaged pick, for example,
    // expects Clean Amp to be playing because the row before it loaded that capture.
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
        // Set back for every row, so that a 2 afterwards was written by this row and not by an
        // earlier one.
        oldTaper();
        services.toasts.clear();
        // The menu paths return nothing to compare, so this stays true for them and agrees with
        // their rows. A drop overwrites it.
        bool handled = true;
        if (c.how == drop)
            handled = page->handleFileDrop (c.file, { 600, 300 });
        else
        {
            // Opened again for each row, which gives the row fresh callbacks from the page.
            page->importCapture();
            if (c.how == pick)
                page->menuPick (c.file);
            else
            {
                // Choosing to browse must lead to a chooser request. The request is checked first
                // and then answered with the row's file.
                page->menuBrowse();
                EXPECT_EQ (services.chooserTitle, "Import a NAM capture (.nam)");
                EXPECT_EQ (services.chooserPatterns, "*.nam");
                services.chooserCallback (c.file);
            }
        }
        EXPECT_EQ (handled, c.handled);
        // A star stands for the processor's own error text. The table does not fix its wording,
        // but the toast must repeat it and it must not be empty.
        if (std::string (c.toast) == "*")
        {
            ASSERT_EQ (services.toasts.size(), 1);
            EXPECT_EQ (services.toasts[0], p.lastLoadError);
            EXPECT_TRUE (p.lastLoadError.isNotEmpty());
        }
        else
        {
            EXPECT_EQ (lastToast(), c.toast);
            // The count is checked as well as the text, so a second toast from the same action
            // would fail here.
            EXPECT_EQ (services.toasts.size(), std::string (c.toast).empty() ? 0 : 1);
        }
        EXPECT_EQ (loadedName(), c.playing);
        // The taper follows whether the page took the file on, not whether the load worked. The
        // damaged pick ends at 2 although it failed, while the refused wav leaves the 1 alone.
        EXPECT_EQ (taper(), c.handled ? 2.0 : 1.0);
        EXPECT_EQ (get (p, "ampModel"), 3.0f);
    }
}

// The nameplate and the LOAD CAPTURE button must reach the same menu, and the file passed for the
// tick must be the one on the amp at that moment.
TEST_F (AmpPageCapturesTest, TheMenuOpensForTheNameplateTooAndTicksTheLoadedCapture)
{
    page->nameplateArea->onClick (*page->nameplateArea);
    EXPECT_EQ (page->menusShown, 1);
    // With nothing loaded the page passes an empty File, so there is no entry to tick.
    EXPECT_EQ (page->menuCurrent, juce::File());
    page->menuPick (pageCapture ("Clean Amp.nam"));
    page->importButton->onClick();
    EXPECT_EQ (page->menusShown, 2);
    EXPECT_EQ (page->menuCurrent, pageCapture ("Clean Amp.nam"));
}

// The two chains differ on REMOVE: chain B moves from CAPTURE to amp 1, while chain A stays on amp
// 3 with an empty slot.
TEST_F (AmpPageCapturesTest, ChainBsPageSelectsCaptureOnAPickAndFallsBackToDozoOnRemove)
{
    // Chain B's page gets services of its own, so its toasts cannot be mixed up with those of the
    // fixture's page.
    RecordingServices servicesB;
    TestPage pageB (b, servicesB);
    // Starts away from CAPTURE, so that the 3 read below can be credited to the pick.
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
    // The stored path has to go along with the slot, not just the loaded capture.
    EXPECT_EQ (p.ampCapturePath, "");
    EXPECT_EQ (get (p, "ampModel"), 3.0f);
}

TEST_F (AmpPageCapturesTest, FolderDropsInstallTheFolderAndPlayTheFirstCaptureThatLoads)
{
    // In the first row 1.nam and 2.nam are damaged and 3.nam loads, so the zero-based index is 2,
    // while the list still counts all three. When nothing loads, the list stays empty and the
    // index is -1.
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
        // Cleared for each row, because the check below expects the drop to mark the rig as edited
        // when a capture loaded and to leave the mark off otherwise.
        p.apvts.state.setProperty ("rigEdited", false, nullptr);
        services.toasts.clear();
        const auto folder = scratch.getChildFile (c.folder);
        folder.createDirectory();
        // A file of another kind that must not be counted. The "Empty" folder holds this file
        // alone and still has to report that it has no captures.
        folder.getChildFile ("notes.txt").replaceWithText ("not a capture");
        for (size_t i = 0; i < c.files.size(); ++i)
            copyTo (folder, c.files[i], juce::String ((int) i + 1) + ".nam");

        // The drop counts as handled even when the folder turns out to hold nothing playable. The
        // toast tells the user the rest.
        EXPECT_TRUE (page->handleFileDrop (folder, { 0, 0 }));
        ASSERT_EQ (services.toasts.size(), 1);
        if (std::string (c.toast) == "*")
            EXPECT_EQ (services.toasts[0], p.lastLoadError);
        else
            EXPECT_EQ (services.toasts[0], c.toast);
        EXPECT_EQ (p.captureFolderIndex, c.index);
        EXPECT_EQ (p.captureFolderFiles.size(), c.listed);
        EXPECT_EQ (p.captureFolder.isNotEmpty(), c.listed > 0);
        EXPECT_EQ ((bool) p.apvts.state.getProperty ("rigEdited", false), c.index >= 0);
        // The arrows follow the installed list, so a folder that failed to install leaves none
        // showing.
        EXPECT_EQ (page->nextArrow->isVisible(), c.listed > 0);
        EXPECT_EQ (page->prevArrow->isVisible(), c.listed > 0);
        // The flag has to be down again once the drop is over. The same is asked after a step with
        // the arrows.
        EXPECT_FALSE (p.keepCaptureFolder);
        // As with single files, the taper changes even when the folder yields no capture, as in
        // the last two rows.
        EXPECT_EQ (taper(), 2.0);
    }
}

// A folder stays installed as long as loads come from it. A pick from elsewhere must clear both
// the list and the index, or the arrows would step through a set the playing capture is not part
// of.
TEST_F (AmpPageCapturesTest, ALoadFromOutsideTheFolderForgetsItAndChainBsFolderDropSelectsCapture)
{
    const auto folder = scratch.getChildFile ("Set");
    copyTo (folder, "Clean Amp.nam", "a.nam");
    copyTo (folder, "Stack Amp+Cab.nam", "b.nam");
    // Both files in the folder are playable, so the list has two entries before the pick from
    // outside.
    ASSERT_TRUE (page->handleFileDrop (folder, {}));
    ASSERT_EQ (p.captureFolderFiles.size(), 2);
    page->importCapture();
    page->menuPick (pageCapture ("Declared Rig.nam"));
    EXPECT_EQ (p.captureFolderFiles.size(), 0);
    EXPECT_EQ (p.captureFolderIndex, -1);

    RecordingServices servicesB;
    TestPage pageB (b, servicesB);
    // Moves chain B off CAPTURE first, so that the folder drop has something to change.
    set (b, "ampModel", 0.0f);
    ASSERT_TRUE (pageB.handleFileDrop (folder, {}));
    EXPECT_EQ (get (b, "ampModel"), 3.0f);
    EXPECT_EQ (servicesB.toasts[0], "Capture folder Set: 2 captures");
}

TEST_F (AmpPageCapturesTest, FullAndLiteSetTheQualityAndGetCapturesOpensTheSitesListing)
{
    // Slim.nam is a capture for which the page shows the LITE button, as the assertion below
    // requires before the button is pressed.
    page->importCapture();
    page->menuPick (pageCapture ("Slim.nam"));
    page->refresh();
    ASSERT_TRUE (page->liteButton->isVisible());
    // LITE stands for 1 and FULL for 0. The click writes the parameter, and the button's lit state
    // is read after a refresh.
    page->liteButton->onClick();
    EXPECT_EQ (get (p, "capQuality"), 1.0f);
    page->refresh();
    EXPECT_TRUE (page->liteButton->getToggleState());
    page->fullButton->onClick();
    EXPECT_EQ (get (p, "capQuality"), 0.0f);

    juce::StringArray opened;
    // Replaces the launcher so that no browser starts, and keeps the arguments for the checks.
    // Returning true tells the page that the launch worked.
    vorn::platform::externalLauncher() = [&opened] (const juce::StringArray& arguments) {
        opened = arguments;
        return true;
    };
    page->getCapturesButton->onClick();
    // Taken out straight after the click. The lambda refers to a local variable and must not
    // outlive this test.
    vorn::platform::externalLauncher() = nullptr;
    // The address is the second of two arguments. Its scheme and its query are checked, and the
    // host is left open.
    ASSERT_EQ (opened.size(), 2);
    EXPECT_TRUE (opened[1].startsWith ("https://"));
    EXPECT_TRUE (opened[1].endsWith ("/search?order=downloads-all-time"));
}

// An answer of -1 means not answered, 0 keeps the cab and 1 bypasses it. The answer belongs to the
// capture file, so it has to survive loading another capture and coming back.
TEST_F (AmpPageCapturesTest, FullRigAnswersAreAskedOnceRememberedAndFlipped)
{
    // Hides the fixture's load inside this test and goes through the menu pick instead, so the
    // page's own handling of a new capture is part of what is tested.
    auto load = [this] (const char* name) {
        page->importCapture();
        page->menuPick (pageCapture (name));
        page->refresh();
    };
    // The question counts as asked when both of its buttons are visible.
    auto asked = [this] { return page->bypassButton->isVisible() && page->keepCabButton->isVisible(); };

    load ("Declared Rig.nam");
    // A capture that declares itself a full rig leaves nothing to ask, and so nothing to change
    // either.
    EXPECT_FALSE (asked());
    EXPECT_FALSE (page->changeButton->isVisible());

    // Each step starts from the answer the previous one left. BYPASS gives 1, CHANGE flips it to 0
    // and then back to 1, the clear row returns it to -1, KEEP CAB gives 0, and the last CHANGE
    // ends on 1.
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
            // Written directly on the processor, so the page shows the question again only after
            // the refresh.
            p.fullRigAnswer = -1;
            page->refresh();
            EXPECT_TRUE (asked());
            continue;
        }
        auto* button = press == "BYPASS" ? page->bypassButton : press == "KEEP CAB" ? page->keepCabButton : page->changeButton;
        // A step is valid only if the user could press the button now, so its visibility is
        // checked before its handler is called.
        ASSERT_TRUE (button->isVisible());
        button->onClick();
        page->refresh();
        EXPECT_EQ (p.fullRigAnswer.load(), s.answer);
        // CHANGE has to flip the answer without a toast. The toasts are cleared before every step,
        // so an empty string here means that nothing was said.
        EXPECT_EQ (lastToast(), s.toast);
        EXPECT_FALSE (asked());
        EXPECT_TRUE (page->changeButton->isVisible());
    }

    // The answer is read back for the same file, after another capture came and went.
    load ("Clean Amp.nam");
    // Clean Amp has no remembered answer, so it must read as -1 and not inherit the 1 the steps
    // above ended on.
    EXPECT_EQ (p.fullRigAnswer.load(), -1);
    load ("Stack Amp+Cab.nam");
    EXPECT_EQ (p.fullRigAnswer.load(), 1);
    EXPECT_FALSE (asked());
    EXPECT_TRUE (userDir->root.getChildFile ("user/fullrig-choices.json").existsAsFile());

    // Removing the capture resets the answer in use, since there is no capture left for it to
    // apply to.
    page->removeButton->onClick();
    EXPECT_EQ (p.fullRigAnswer.load(), -1);
}

// A step goes on in its direction, wrapping at the ends, until a file loads. Files that cannot be
// loaded are skipped but stay in the list.
TEST_F (AmpPageCapturesTest, TheArrowsStepThroughTheFolderWrappingAndPassingOverMissingFiles)
{
    // In the first row the step from index 2 finds 3 missing and lands on 4. In the row with two
    // damaged files it tries 1 and 2, wraps to 0 and reloads the capture it began with, without a
    // toast.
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
    // Gives every row a folder of its own, so files from an earlier row cannot enter the list.
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p.clearAmpCapture();
        const auto folder = scratch.getChildFile ("Steps " + juce::String (++round));
        // Files marked as deleted are first written as good captures, because they have to be in
        // the folder when it is installed. They are removed further down.
        for (size_t i = 0; i < c.files.size(); ++i)
            copyTo (folder, *c.files[i] != 0 ? c.files[i] : "Clean Amp.nam", juce::String ((int) i + 1) + ".nam");
        if (! c.files.empty())
            ASSERT_TRUE (page->handleFileDrop (folder, {}));
        // Deleted after the drop, so the installed list still names files that are gone from disk.
        for (size_t i = 0; i < c.files.size(); ++i)
            if (*c.files[i] == 0)
                folder.getChildFile (juce::String ((int) i + 1) + ".nam").deleteFile();
        // This row needs one playable file for the drop to succeed. Removing it now leaves the
        // list with three names and no file behind them.
        if (std::string (c.what) == "nothing left")
            folder.getChildFile ("1.nam").deleteFile();
        // The drop has already set the index to the first capture that loaded. This moves it to
        // the row's starting point without loading that file.
        p.captureFolderIndex = c.index;
        // Must come after the drop, which switches the taper to 2 itself.
        oldTaper();
        services.toasts.clear();

        (c.step > 0 ? page->nextArrow : page->prevArrow)->onClick();
        EXPECT_EQ (p.captureFolderIndex, c.expectIndex);
        EXPECT_EQ (lastToast(), c.toast);
        // Skipping a file must not shorten the list, or the positions shown in the counter would
        // shift.
        EXPECT_EQ (p.captureFolderFiles.size(), (int) c.files.size());
        EXPECT_FALSE (p.keepCaptureFolder);
        // When a step succeeds, the index and the capture on the amp must name the same file.
        if (c.expectIndex >= 0 && std::string (c.toast).empty())
            EXPECT_EQ (p.ampCapturePath, p.captureFolderFiles[c.expectIndex].getFullPathName());
        // Unlike a failed pick, a step that finds nothing to play leaves the taper at 1. The row
        // without a folder is not checked.
        if (! c.files.empty())
            EXPECT_EQ (taper(), std::string (c.toast).empty() ? 2.0 : 1.0);
    }
}

//==============================================================================
TEST_F (AmpPageCapturesTest, NameplateTextsFollowTheirRules)
{
    // The text helpers are called on the class with hand-filled values, so no capture has to be
    // loaded to reach the odd combinations.
    vorn::CaptureInfo info;
    info.archLabel = "A2";
    info.isA2 = true;
    info.gearType = "amp";
    // The stray spaces are there to be trimmed. Make and model come out in capitals with two
    // spaces between them: " Test Bench " and "Model 1 " become "TEST BENCH  MODEL 1".
    info.gearMake = " Test Bench ";
    info.gearModel = "Model 1 ";
    EXPECT_EQ (AmpPage::captureKindLine (info), juce::String::fromUTF8 ("A2 \xc2\xb7 FULL/LITE \xc2\xb7 AMP \xc2\xb7 TEST BENCH  MODEL 1"));
    // The make and model are still set here, so this shows that a filled gear field replaces them
    // both. The emptied gear type must drop out together with its separator.
    info.gear = "Catalogue Head";
    info.isA2 = false;
    info.archLabel = "A1";
    info.gearType = "";
    EXPECT_EQ (AmpPage::captureKindLine (info), juce::String::fromUTF8 ("A1 \xc2\xb7 CAPTURE \xc2\xb7 CATALOGUE HEAD"));
    info.gear = info.gearMake = info.gearModel = "";
    EXPECT_EQ (AmpPage::captureKindLine (info), juce::String::fromUTF8 ("A1 \xc2\xb7 CAPTURE"));

    EXPECT_EQ (AmpPage::captureCategoryLine (info), "");
    // The dash belongs to the category and appears even while there is no vibe to follow it. The
    // vibe keeps its own letter case, and the category is put in capitals.
    info.category = "High gain";
    EXPECT_EQ (AmpPage::captureCategoryLine (info), juce::String::fromUTF8 ("HIGH GAIN \xe2\x80\x94 "));
    info.vibe = "tight and modern";
    EXPECT_EQ (AmpPage::captureCategoryLine (info), juce::String::fromUTF8 ("HIGH GAIN \xe2\x80\x94 tight and modern"));

    EXPECT_EQ (AmpPage::captureInputLine (-18.0, 12.0f, true), juce::String::fromUTF8 ("CAPTURE INPUT -18.0 dBu \xc2\xb7 YOUR CAL 12.0 dBu"));
    // Levels are rounded to one decimal, so 4.26 reads as 4.3, and a whole number keeps its ".0".
    EXPECT_EQ (AmpPage::captureInputLine (4.26, 0.0f, true), juce::String::fromUTF8 ("CAPTURE INPUT 4.3 dBu \xc2\xb7 YOUR CAL 0.0 dBu"));
    EXPECT_EQ (AmpPage::captureInputLine (-18.0, 12.0f, false),
               juce::String::fromUTF8 ("CAPTURE INPUT -18.0 dBu \xc2\xb7 YOUR INPUT NOT CALIBRATED"));
    // The index counts from zero and the display from one, so 2 of 5 is shown as 3 / 5. The name
    // is the last part of the folder's path, in capitals.
    EXPECT_EQ (AmpPage::folderCounterLine (2, 5, "/x/My Set"), juce::String::fromUTF8 ("3 / 5  \xc2\xb7  MY SET"));

    // A declared rig goes by the smart bypass setting and ignores the stored choice: the second
    // row has choice 1 and still reports the cab as on. A guessed rig gets a line once it is
    // answered, and only while smart bypass is on.
    const struct
    {
        bool declared, guessed, cabAuto;
        int choice;
        const char* status;
    } rigs[] {
        { true, false, true, -1, "FULL RIG CAPTURE \xc2\xb7 VORN CAB BYPASSED" },
        { true, false, false, 1, "FULL RIG CAPTURE \xc2\xb7 CAB STILL ON (SMART BYPASS OFF)" },
        { false, true, true, 1, "LOOKS LIKE A FULL RIG \xc2\xb7 VORN CAB BYPASSED (YOUR CHOICE)" },
        { false, true, true, 0, "LOOKS LIKE A FULL RIG \xc2\xb7 VORN CAB KEPT (YOUR CHOICE)" },
        { false, true, true, -1, "" },
        { false, true, false, 1, "" },
        { false, false, true, 1, "" },
    };
    for (const auto& r : rigs)
    {
        vorn::CaptureInfo rig;
        rig.fullRigDeclared = r.declared;
        rig.fullRigGuessed = r.guessed;
        EXPECT_EQ (AmpPage::fullRigStatusLine (rig, r.cabAuto, r.choice), juce::String::fromUTF8 (r.status))
            << r.declared << r.guessed << r.cabAuto << r.choice;
    }
}

// Each row sets up the processor from scratch, refreshes the page and compares the layout that
// nameplate() returns, so texts and positions are tested without painting.
TEST_F (AmpPageCapturesTest, TheNameplateShowsWhatTheCaptureTheFolderAndTheCabAnswerSay)
{
    const auto folder = scratch.getChildFile ("My Set");
    // Five copies of one capture, so the name on the plate is the same whichever of them is
    // loaded.
    for (int i = 1; i <= 5; ++i)
        copyTo (folder, "Clean Amp.nam", juce::String (i) + ".nam");
    const auto lowInput = variant ("Low Input", "-18");
    // Put in a folder of its own because the private skin row drops that folder, and its counter
    // must then read 1 / 1 with the folder's name.
    const auto privateOne = variant ("Private Test ANTARES EL34 rig", "18.3", "Antares Set");
    enum Capture { none, clean, inFolder, low, slim, declared, guessed, skinOne };
    // Both boxes are centred on x 640: 166 + 948 / 2 and 260 + 760 / 2. The narrow one applies
    // when the arrows and the counter are shown.
    const juce::Rectangle<int> nameWide (166, 185, 948, 107), nameNarrow (260, 185, 760, 107);
    // An empty text means that nothing may be shown. A star in the input column means that the row
    // leaves the input line unchecked.
    const struct
    {
        const char* what;
        Capture capture;
        std::vector<std::pair<const char*, float>> params;
        int answer;
        bool shown;
        juce::Rectangle<int> name;   // empty: no name
        const char* counter;         // "" none
        bool kind;
        const char* status;
        bool question;
        const char* input;
    } cases[] {
        { "empty", none, {}, -1, true, {}, "", false, "", false, "" },
        { "loaded, no folder", clean, { { "inCal", 12.0f } }, -1, true, nameWide, "", true, "", false,
          "CAPTURE INPUT 18.3 dBu \xc2\xb7 YOUR CAL 12.0 dBu" },
        { "never calibrated", clean, { { "calSet", 0.0f } }, -1, true, nameWide, "", true, "", false,
          "CAPTURE INPUT 18.3 dBu \xc2\xb7 YOUR INPUT NOT CALIBRATED" },
        { "in a folder", inFolder, {}, -1, true, nameNarrow, "3 / 5  \xc2\xb7  MY SET", true, "", false,
          "CAPTURE INPUT 18.3 dBu \xc2\xb7 YOUR CAL 12.0 dBu" },
        { "low input", low, { { "inCal", 6.5f } }, -1, true, nameWide, "", true, "", false,
          "CAPTURE INPUT -18.0 dBu \xc2\xb7 YOUR CAL 6.5 dBu" },
        { "no recorded input", slim, {}, -1, true, nameWide, "", true, "", false, "" },
        { "declared rig, smart bypass off", declared, { { "cabAuto", 0.0f } }, -1, true, nameWide, "", true,
          "FULL RIG CAPTURE \xc2\xb7 CAB STILL ON (SMART BYPASS OFF)", false, "*" },
        { "guessed rig asks", guessed, {}, -1, true, nameWide, "", true, "", true, "*" },
        { "guessed rig answered", guessed, {}, 1, true, nameWide, "", true,
          "LOOKS LIKE A FULL RIG \xc2\xb7 VORN CAB BYPASSED (YOUR CHOICE)", false, "*" },
        { "cab off: no question", guessed, { { "cabOn", 0.0f } }, -1, true, nameWide, "", true, "", false, "*" },
        { "smart bypass off: neither", guessed, { { "cabAuto", 0.0f } }, 1, true, nameWide, "", true, "", false, "*" },
        { "private skin: no name or kind", skinOne, {}, -1, true, {}, "1 / 1  \xc2\xb7  ANTARES SET", false, "", false, "*" },
        { "keys mode hides it", clean, { { "keysOn", 1.0f } }, -1, false, {}, "", false, "", false, "" },
        { "RIZUVIRUR never shows it", clean, { { "anOn", 1.0f } }, -1, false, {}, "", false, "", false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The rows change the capture, the modes and the cab settings, so all of them are put back
        // before the next row applies its own.
        p.clearAmpCapture();
        set (p, "keysOn", 0.0f);
        set (p, "anOn", 0.0f);
        set (p, "cabAuto", 1.0f);
        set (p, "cabOn", 1.0f);
        set (p, "inCal", 12.0f);
        p.apvts.state.setProperty ("calSet", true, nullptr);   // "calSet" in a row's list takes it back
        set (p, "ampModel", 3.0f);
        switch (c.capture)
        {
            case none: break;
            case clean: load (pageCapture ("Clean Amp.nam")); break;
            case inFolder:
                ASSERT_TRUE (page->handleFileDrop (folder, {}));
                // The drop loads the first file. Setting the index by hand is enough to make the
                // counter read 3 / 5.
                p.captureFolderIndex = 2;
                break;
            case low: load (lowInput); break;
            case slim: load (pageCapture ("Slim.nam")); break;
            case declared: load (pageCapture ("Declared Rig.nam")); break;
            case guessed: load (pageCapture ("Stack Amp+Cab.nam")); break;
            case skinOne:
                // Drops the folder and not the file, since a single file would bring no counter
                // with it.
                ASSERT_TRUE (page->handleFileDrop (privateOne.getParentDirectory(), {}));
                ASSERT_EQ (page->privateSkin(), 1);
                break;
        }
        // The name calSet is a state property and not a parameter, so it cannot go through set,
        // which looks its id up among the parameters. The row's number is turned into a bool for
        // it.
        for (const auto& [id, value] : c.params)
            if (juce::String (id) == "calSet")
                p.apvts.state.setProperty ("calSet", value > 0.5f, nullptr);
            else
                set (p, id, value);
        // Written after the load, because loading a capture sets the answer itself from what was
        // remembered for that file.
        if (c.answer >= 0)
            p.fullRigAnswer = c.answer;
        // The values above went straight to the processor, so the page has to pick them up before
        // its plate is read.
        page->refresh();

        const auto plate = page->nameplate();
        EXPECT_EQ (plate.shown, c.shown);
        // A hidden plate has no further content worth comparing, so these rows end here.
        if (! c.shown)
            continue;
        const bool loaded = c.capture != none;
        EXPECT_EQ (plate.loaded, loaded);
        EXPECT_EQ (plate.invite.text, loaded ? "" : "DROP A .NAM CAPTURE HERE");
        if (! loaded)
        {
            EXPECT_EQ (plate.invite.area, juce::Rectangle<int> (150, 185, 980, 129));
            EXPECT_EQ (plate.inviteNote.area, juce::Rectangle<int> (150, 318, 980, 22));
            // The note names the button as the page shows it.
            EXPECT_EQ (page->importButton->getButtonText(), "LOAD CAPTURE");
            EXPECT_TRUE (plate.inviteNote.text.endsWith ("or click " + page->importButton->getButtonText())) << plate.inviteNote.text;
        }
        // An empty rectangle in the table stands for a plate without a name, as with a private
        // skin, which still shows the counter.
        EXPECT_EQ (plate.name.text.isNotEmpty(), ! c.name.isEmpty());
        if (! c.name.isEmpty())
            EXPECT_EQ (plate.name.area, c.name);
        EXPECT_EQ (plate.counter.text, juce::String::fromUTF8 (c.counter));
        // The arrows and the counter appear together: a capture loaded on its own has neither.
        EXPECT_EQ (plate.arrows, *c.counter != 0);
        if (*c.counter != 0)
            EXPECT_EQ (plate.counter.area, juce::Rectangle<int> (260, 193, 760, 22));
        EXPECT_EQ (plate.kind.text.isNotEmpty(), c.kind);
        if (c.kind)
        {
            // On the plate's kind line, centred, and no wider than its text needs: drawn small in
            // the dual view, a short line's backing is as wide as this box.
            const auto& k = plate.kind.area;
            EXPECT_EQ (k.getCentreX(), 640);
            EXPECT_EQ (k.getY(), 298);
            EXPECT_EQ (k.getHeight(), 16);
            EXPECT_LT (k.getWidth(), 820) << plate.kind.text;
            // The lower limit is the text's width in the 12 point UI font, so the box can be
            // neither cut short nor stretched to the full line.
            EXPECT_GE ((float) k.getWidth(), vorn::ui::juce7::lineWidth (vorn::ui::VornLookAndFeel::uiFont (12.0f, true), plate.kind.text))
                << plate.kind.text;
        }
        EXPECT_EQ (plate.category.text, "");   // captures from disk carry no catalogue category
        EXPECT_EQ (plate.status.text, juce::String::fromUTF8 (c.status));
        // The status line has its place as soon as a capture is loaded, even while its text is
        // empty.
        EXPECT_EQ (plate.status.area, loaded ? juce::Rectangle<int> (150, 322, 890, 16) : juce::Rectangle<int>());
        EXPECT_EQ (plate.question.text.isNotEmpty(), c.question);
        // The question's text and its BYPASS button must agree, as one without the other would
        // leave the user stuck.
        EXPECT_EQ (page->bypassButton->isVisible(), c.question);
        if (std::string (c.input) != "*")
            EXPECT_EQ (plate.input.text, juce::String::fromUTF8 (c.input));
        if (plate.input.text.isNotEmpty())
            EXPECT_EQ (plate.input.area, juce::Rectangle<int> (290, 700, 620, 18));
    }

    // The chevrons: down one unit while their button is held, bright while it is hovered too.
    set (p, "anOn", 0.0f);
    // The last row left the plate hidden by anOn, which is switched off above. The folder drop
    // then brings the arrows back.
    ASSERT_TRUE (page->handleFileDrop (folder, {}));
    ASSERT_TRUE (page->nameplate().arrows);
    const struct
    {
        juce::Button::ButtonState state;
        float y;
        bool bright;
    } looks[] { { juce::Button::buttonNormal, 286.0f, false }, { juce::Button::buttonOver, 286.0f, true },
                { juce::Button::buttonDown, 287.0f, true } };
    for (const auto& l : looks)
    {
        // Sets the button's state directly in place of a mouse, and the plate is then read again
        // to see the effect.
        page->prevArrow->setState (l.state);
        const auto plate = page->nameplate();
        EXPECT_EQ (plate.previousChevronY, l.y);
        EXPECT_EQ (plate.previousBright, l.bright);
        // Only the previous button is touched, so the next chevron must stay at rest at 286 and
        // unlit in all three looks.
        EXPECT_EQ (plate.nextChevronY, 286.0f);
        EXPECT_FALSE (plate.nextBright);
    }
    page->prevArrow->setState (juce::Button::buttonNormal);
}

// A skin is chosen by what the capture's display name contains, and the page then moves its knobs,
// levers and radio zone to that skin's places.
TEST_F (AmpPageCapturesTest, PrivateSkinsComeFromTheCapturesNameAndLayTheFaceOut)
{
    // The words "private test" are required, and letter case does not matter. The second row names
    // both Sirius and Antares and must give skin 1, so Antares wins. An unknown private name gives
    // 0, the plain face.
    const struct
    {
        const char* name;
        int skin;
    } names[] {
        { "private test antares el34", 1 },
        { "PRIVATE TEST SIRIUS Deluxe ANTARES EL34", 1 },
        { "Private Test sirius deluxe", 2 },
        { "PRIVATE TEST XJZ Crunch Dry XL", 3 },
        { "PRIVATE TEST something else", 0 },
        { "ANTARES EL34", 0 },
    };
    for (const auto& n : names)
    {
        load (variant (n.name));
        EXPECT_EQ (page->privateSkin(), n.skin) << n.name;
    }
    set (p, "anOn", 1.0f);
    EXPECT_EQ (page->privateSkin(), 4);   // RIZUVIRUR wins over a private capture
    set (p, "anOn", 0.0f);
    // Without a capture there is no name to go by, so the skin must fall back to 0.
    p.clearAmpCapture();
    EXPECT_EQ (page->privateSkin(), 0);

    // The colour looked for among the recorded fills, which tells whether the LED was drawn lit.
    const auto ledGlow = juce::Colour (0x40b8d8ff);
    const struct
    {
        const char* capture;
        int skin;
        juce::Rectangle<int> gain, bright, power;
        double skirt;
        int hw;
    } skins[] {
        { "Private Antares.nam", 1, { 325, 389, 68, 68 }, { 239, 398, 36, 46 }, { 1074, 395, 36, 46 }, 26.0, 1 },
        { "Private Sirius.nam", 2, { 326, 390, 68, 68 }, { 240, 399, 36, 46 }, { 1074, 394, 36, 46 }, 28.0, 2 },
        { "Private XJZ.nam", 3, { 375, 386, 68, 68 }, { 305, 392, 36, 46 }, { 1002, 391, 36, 46 }, 25.0, 1 },
    };
    for (const auto& k : skins)
    {
        SCOPED_TRACE (k.capture);
        // Switched on for every skin, because the loop below turns it off for skin 2.
        set (p, "ampBright", 1.0f);
        load (pageCapture (k.capture));
        ASSERT_EQ (page->privateSkin(), k.skin);
        const auto& gain = *page->ampKnobs[0];
        EXPECT_EQ (gain.getBounds(), k.gain);
        // The property holds the skin table's x measured from the left edge of the knob's bounds.
        // For skin 1 that is the table entry less 325. The tolerance absorbs float rounding.
        EXPECT_NEAR ((double) gain.getProperties()["cOffX"], (double) vorn::ui::kMockSkin[(size_t) k.skin].knobs[0][0] - k.gain.getX(), 1e-4);
        EXPECT_EQ ((double) gain.getProperties()["skirt"], k.skirt);
        EXPECT_EQ ((int) gain.getProperties()["hw"], k.hw);
        EXPECT_EQ ((int) gain.getProperties()["skinKnob"], k.skin);
        EXPECT_EQ (page->brightLever->getBounds(), k.bright);
        EXPECT_EQ (page->powerLever->getBounds(), k.power);
        EXPECT_TRUE (page->powerLever->isVisible());
        // The radio zone belongs to skin 3, so it must be hidden on the other two.
        EXPECT_EQ (page->radioZone->isVisible(), k.skin == 3);
        EXPECT_EQ (page->titleLine(), juce::String::fromUTF8 ("CAPTURE \xc2\xb7 NAM"));

        // Skin 2 lights its LED while BRIGHT is on; no skin draws it with BRIGHT off.
        for (float bright : { 1.0f, 0.0f })
        {
            // Skins 1 and 3 are painted once, with BRIGHT on, where a lit LED would be wrong. Skin
            // 2 is painted in both states.
            if (bright < 0.5f && k.skin != 2)
                continue;
            set (p, "ampBright", bright);
            testui::Canvas canvas (1280, 720);
            // Paints straight into a recording canvas, so the fills can be counted without a
            // window.
            page->paint (canvas.g);
            // The expected count is 1 for skin 2 with BRIGHT on and 0 in the other cases.
            EXPECT_EQ (canvas.context.fillsIn (ledGlow), k.skin == 2 && bright > 0.5f ? 1 : 0) << bright;
        }
    }

    // Back on a plain capture the zone hides and lets go of a held tuning.
    auto& zone = *page->radioZone;
    // The loop above ended on skin 3, so the zone is showing. The press is held on purpose: no
    // release is sent before the capture changes.
    zone.mouseDown (testui::mouseUpAt (zone, 80.0f, 100.0f, false));
    ASSERT_TRUE (p.radioEgg.active.load());
    load (pageCapture ("Clean Amp.nam"));
    EXPECT_FALSE (zone.isVisible());
    EXPECT_FALSE (p.radioEgg.active.load());
    // All three private skins use a gain knob 68 wide, so another width shows that the skin's
    // layout was undone.
    EXPECT_NE (page->ampKnobs[0]->getBounds().getWidth(), 68);   // the CAPTURE face's own knobs again

    // The page going away stops the texture first.
    p.radioEgg.active = true;
    // The flag was raised by hand above, so it is the page's destruction that has to clear it. The
    // reset in TearDown then finds no page and does nothing.
    page.reset();
    EXPECT_FALSE (p.radioEgg.active.load());
}

// An audition borrows the amp. Closing the panel, pressing Escape or choosing another amp must
// give the rig its capture back, and Return is the way to keep the heard one.
TEST_F (AmpPageCapturesTest, AuditionKeepsOnePanelLitWhileShownAndClosingPutsTheRigBackUnlessKept)
{
    const auto folder = juce::File (VORN_TESTDATA_DIR).getChildFile ("audition/My Captures");
    // Tells the panel which folder to list. The setting outlives the page, so it is emptied again
    // at the end of the test.
    vorn::RigStore::setUiSetting ("userCaptureFolder", folder.getFullPathName());
    const auto rig = pageCapture ("Clean Amp.nam");
    load (rig);
    // Lets the message loop run in steps of 5 ms until the panel is neither pending nor busy, for
    // at most 2000 rounds. Running out of time is not reported here, but the comparisons that
    // follow would then fail. The panel must already exist.
    const auto settle = [this] {
        auto& panel = *page->captureBrowser;
        for (int waited = 0; waited < 10000 && (panel.pending || panel.busy); waited += 5)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    };
    // One press opens the panel and the next one closes it. The refresh brings the page up to date
    // before the checks.
    const auto press = [this] {
        page->auditionButton->onClick();
        page->refresh();
    };

    // The panel is created on the first press, not together with the page.
    ASSERT_EQ (page->captureBrowser, nullptr);
    press();
    ASSERT_NE (page->captureBrowser, nullptr);
    // Kept to compare addresses later on. The page still owns the panel.
    auto* const panel = page->captureBrowser.get();
    EXPECT_EQ (panel->getParentComponent(), page.get());
    EXPECT_EQ (panel->getBounds(), vorn::ui::kAuditionPanelRect);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_TRUE (page->auditionButton->getToggleState());

    const struct
    {
        const char* what;
        bool keep;
        const char* after;   // "" the rig's own capture
    } closings[] { { "closed after an audition: the rig's capture is back", false, "" },
                   { "closed after KEEP: the heard capture stays", true, "Clean Jazz.nam" } };
    for (const auto& c : closings)
    {
        SCOPED_TRACE (c.what);
        // The panel is still open from the checks above in the first round. The second round has
        // to open it again.
        if (! panel->isVisible())
            press();
        EXPECT_EQ (page->captureBrowser.get(), panel);   // the same panel, however often opened
        panel->selectAndAudition (0);
        settle();
        // Confirms that the audition really changed the amp, as otherwise the restore below would
        // pass without having done anything. The panel's status is printed on failure.
        ASSERT_EQ (playing(), folder.getChildFile ("Clean Jazz.nam").getFullPathName()) << panel->status;
        // Return marks the heard capture as kept, and this has to happen before the panel is
        // closed.
        if (c.keep)
            panel->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        press();
        // Putting the capture back may take time as well, so the panel is left to finish before
        // the path is compared.
        settle();
        EXPECT_FALSE (panel->isVisible());
        EXPECT_FALSE (page->auditionButton->getToggleState());
        EXPECT_EQ (playing(), *c.after != 0 ? folder.getChildFile (c.after).getFullPathName() : rig.getFullPathName());
        // After KEEP the amp holds Clean Jazz, so the rig's own capture is loaded again for
        // whatever comes next.
        load (rig);
    }

    // Escape restores and closes through the panel's own callback; the button goes out.
    press();
    // Row 1 this time, while the other auditions use row 0.
    panel->selectAndAudition (1);
    settle();
    panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    settle();
    EXPECT_FALSE (panel->isVisible());
    EXPECT_FALSE (page->auditionButton->getToggleState());
    EXPECT_EQ (playing(), rig.getFullPathName());

    // Another amp hides the panel with its button and ends the audition: the rig's capture comes
    // back, and a rig saved after going back to the CAPTURE amp holds it, not the one last heard.
    press();
    panel->selectAndAudition (0);
    settle();
    ASSERT_EQ (playing(), folder.getChildFile ("Clean Jazz.nam").getFullPathName()) << panel->status;
    // Leaves CAPTURE without touching the panel. The refresh and the wait that follow let the page
    // close it and bring back the rig's capture.
    page->selectAmp (0);
    page->refresh();
    settle();
    EXPECT_FALSE (page->auditionButton->isVisible());
    EXPECT_FALSE (panel->isVisible());
    EXPECT_FALSE (page->auditionButton->getToggleState());
    // With the audition over, the panel must no longer hold a state to go back to.
    EXPECT_FALSE (panel->snapshot.valid);
    EXPECT_EQ (playing(), rig.getFullPathName());
    page->selectAmp (3);
    page->refresh();
    // The rig tree is read after returning to CAPTURE, to show that the path in it is the rig's
    // and not the auditioned one.
    const auto saved = p.makeRigTree ("After the audition");
    EXPECT_EQ (saved.getChildWithName ("FILES")["ampCapture"].toString(), rig.getFullPathName());
    vorn::RigStore::setUiSetting ("userCaptureFolder", juce::var());
}

// Covers the two ways an audition can be cut across: a save while the other capture is playing,
// and the page being destroyed before the panel was closed.
TEST_F (AmpPageCapturesTest, ARigSavedWithThePanelOpenAndThePageClosedMidAuditionKeepTheRigsCapture)
{
    const auto folder = juce::File (VORN_TESTDATA_DIR).getChildFile ("audition/My Captures");
    vorn::RigStore::setUiSetting ("userCaptureFolder", folder.getFullPathName());
    const auto rig = pageCapture ("Clean Amp.nam");
    load (rig);
    page->auditionButton->onClick();
    // Refers to an object owned by the page, so it must not be used after the page is reset below.
    auto& panel = *page->captureBrowser;
    panel.selectAndAudition (0);
    // The same bounded wait as in the test above: up to 2000 rounds of 5 ms, ended early once the
    // panel is idle.
    for (int waited = 0; waited < 10000 && (panel.pending || panel.busy); waited += 5)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // The amp must be playing the auditioned file at this point, or the save below would have
    // nothing to tell apart.
    ASSERT_EQ (playing(), folder.getChildFile ("Clean Jazz.nam").getFullPathName()) << panel.status;

    // Saved while the panel is open and the heard capture plays: the rig's own capture.
    EXPECT_EQ (p.makeRigTree ("Saved").getChildWithName ("FILES")["ampCapture"].toString(), rig.getFullPathName());

    // The window closes with the page in it: the audition ends, the rig's capture is back.
    page.reset();
    // No message loop runs between the reset and this line, so the rig's capture has to be back by
    // the time the page's destructor returns.
    EXPECT_EQ (playing(), rig.getFullPathName());
    EXPECT_EQ (get (p, "ampModel"), 3.0f);
    // This record sits on the shared processor and outlasts the page, so it must not be left set
    // for the tests that follow.
    EXPECT_FALSE (p.rigCaptureUnderAudition.valid);
    vorn::RigStore::setUiSetting ("userCaptureFolder", juce::var());
}

} // namespace amp_page_captures_test
