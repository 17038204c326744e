// The window as a whole: tabs, header, panels, dual view, its size kept between runs, undo and the
// update notice.

#include "EditorWindowFixture.h"
#include "platform/OpenExternally.h"
#include "support/EnvScope.h"
#include "support/RecordingContext.h"
#include "support/UserDirScope.h"
#include "engine/MidiControl.h"
#include "store/RigStore.h"
#include "ui/Colours.h"
#include "ui/UiClock.h"
#include "ui/UndoHistory.h"
#include "ui/UpdateCheck.h"
#include "ui/editor/MidiLearn.h"
#include "ui/editor/VornEditor.h"
#include "ui/library/Library.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/pages/PracticePage.h"
#include "ui/panels/CaptureBrowser.h"
#include "ui/rigbar/SharePanel.h"

#include <typeinfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <vector>

namespace editor_window_test
{

TEST_F (EditorWindow, ATabClickShowsAndLightsItsPage)
{
    click ({ 236 + 2 * 112 + 53, 84 });   // CAB
    EXPECT_EQ (editor->currentPage, 2);
    EXPECT_TRUE (editor->pages[2]->isVisible());
    EXPECT_FALSE (editor->pages[0]->isVisible());
    EXPECT_TRUE (editor->tabs[2]->getToggleState());
    EXPECT_FALSE (editor->tabs[0]->getToggleState());
}

TEST_F (EditorWindow, TheInputChipOpensAndClosesTheInputSetup)
{
    processor.setInputSetup (0, {}, 0.0f, false);
    editor->calPrompt->setVisible (true);   // as if a capture had just asked for calibration
    const juce::Point<float> chip { 70 + 34, 17 + 12 };

    click (chip);
    EXPECT_TRUE (editor->setupPanel->isVisible());
    EXPECT_EQ (editor->setupPanel->getBounds(), editor->root->getLocalBounds());
    EXPECT_TRUE (editor->interfaceChip->getToggleState());
    EXPECT_FALSE (editor->calPrompt->isVisible());
    // The chip stays above the overlay, so the same place closes it again.
    EXPECT_EQ (editor->root->getComponentAt (chip.toInt()), editor->interfaceChip);

    click (chip);
    EXPECT_FALSE (editor->setupPanel->isVisible());
    EXPECT_FALSE (editor->interfaceChip->getToggleState());
}

TEST_F (EditorWindow, AuditionShowsTheCaptureBrowserOnTheAmpPageAndHidingItPutsTheRigBack)
{
    const auto folder = juce::File (VORN_SOURCE_DIR).getChildFile ("tests/data/audition/My Captures");
    auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    const auto playing = [&slot] { return slot.loaded ? slot.getInfo().path : juce::String(); };
    ASSERT_EQ (processor.loadAmpCapture (folder.getChildFile ("Crunch 800.nam"), true), "");
    setPlain (processor, "ampModel", 1.0f);
    vorn::RigStore::setUiSetting ("userCaptureFolder", folder.getFullPathName());
    editor->showPage (0);
    auto& ampPage = *dynamic_cast<vorn::ui::AmpPage*> (editor->pages[0]);

    ampPage.showCaptureBrowser (true);
    pump();
    auto& browser = *ampPage.captureBrowser;
    ASSERT_TRUE (browser.isShowing());
    EXPECT_EQ (browser.getParentComponent(), editor->pages[0]);
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (836, 70, 420, 520));
    ASSERT_EQ (browser.files.size(), 5);

    // A click on "Clean Jazz" through the window plays it on the CAPTURE amp.
    auto& list = *browser.list;
    click (editor->getLocalPoint (&list, list.getRowPosition (0, true).getCentre()).toFloat());
    for (int waited = 0; waited < 10000 && (browser.pending || browser.busy); waited += 30)
        pump();
    ASSERT_EQ (playing(), folder.getChildFile ("Clean Jazz.nam").getFullPathName()) << browser.status;
    EXPECT_EQ (raw (processor, "ampModel"), 3.0f);
    ASSERT_TRUE (browser.snapshot.valid);

    // AUDITION again hides the panel and puts the rig's capture back.
    ampPage.showCaptureBrowser (false);
    EXPECT_FALSE (browser.isVisible());
    for (int waited = 0; waited < 10000 && (browser.pending || browser.busy); waited += 30)
        pump();
    EXPECT_EQ (playing(), folder.getChildFile ("Crunch 800.nam").getFullPathName());
    EXPECT_EQ (raw (processor, "ampModel"), 1.0f);
    EXPECT_FALSE (browser.snapshot.valid);

    // Shown again, it lists afresh; its close button hides it.
    ampPage.showCaptureBrowser (true);
    pump();
    EXPECT_TRUE (browser.isShowing());
    click (editor->getLocalPoint (&browser.closeButton, browser.closeButton.getLocalBounds().getCentre()).toFloat());
    EXPECT_FALSE (browser.isVisible());
    processor.clearAmpCapture();
}

TEST_F (EditorWindow, DualModeButtonSetsTheParameterAndTheTimerOpensBothChains)
{
    click ({ 960, 84 });
    EXPECT_GT (raw (processor, "dualOn"), 0.5f);
    editor->timerCallback();
    EXPECT_TRUE (editor->dualActive);
    EXPECT_TRUE (editor->viewButtons[1]->isVisible() && editor->viewButtons[1]->getToggleState());
    click ({ 960, 84 });
    EXPECT_LT (raw (processor, "dualOn"), 0.5f);
}

TEST_F (EditorWindow, TheAPlusBViewShowsTheMixerAndItsControlsTakeClicks)
{
    setPlain (processor, "dualOn", 1.0f);
    setPlain (processor, "bPhase", 0.0f);
    editor->timerCallback();
    click ({ 236 + 2 * 112 + 53, 84 });   // CAB, in the A+B view
    ASSERT_TRUE (editor->dualActive);
    ASSERT_TRUE (editor->mixer->isShowing());

    // PHASE B sits at (930, 164, 116, 38) in the mixer, the mixer at (0, 490) on the canvas.
    click ({ 930 + 58, 490 + 183 });
    EXPECT_GT (raw (processor, "bPhase"), 0.5f);
    click ({ 930 + 58, 490 + 183 });
    EXPECT_LT (raw (processor, "bPhase"), 0.5f);

    // The LINK lever, and the mixer's text follows at the next tick.
    const auto before = editor->mixer->lastStamp;
    click ({ 530, 490 + 178 });
    EXPECT_GT (raw (processor, "dualLink"), 0.5f);
    editor->timerCallback();
    EXPECT_NE (editor->mixer->lastStamp, before);
}

TEST_F (EditorWindow, TheNameDialogAnswersKeysAndTheSharePanelClosesOnAnOutsideClick)
{
    juce::StringArray names;
    const auto press = [this] (int code) { peer().handleKeyPress (juce::KeyPress (code)); pump(); };
    editor->askName ("SAVE RIG", "Name this rig:", "   ", "SAVE", [&names] (const juce::String& n) { names.add (n); });
    auto& dialog = editor->dialog();
    ASSERT_TRUE (dialog.isShowing());
    // The system's focus event may come now (it comes late for a new window): the dialog keeps the keys.
    peer().handleFocusGain();
    press (juce::KeyPress::returnKey);
    EXPECT_TRUE (dialog.isShowing()) << "a blank name keeps it open";
    // A click on the CAB tab beside the card reaches nothing under the dialog.
    click ({ 236 + 2 * 112 + 53, 84 });
    EXPECT_TRUE (dialog.isShowing());
    EXPECT_EQ (editor->currentPage, 0);
    press (juce::KeyPress::escapeKey);
    EXPECT_FALSE (dialog.isShowing());
    EXPECT_TRUE (names.isEmpty());

    editor->openShare();
    auto& panel = *editor->sharePanel;
    ASSERT_TRUE (panel.isShowing());
    click (panel.card.getPosition() + juce::Point<float> (180.0f, 40.0f));   // its title
    EXPECT_TRUE (panel.isShowing());
    click ({ 100, 700 });
    EXPECT_FALSE (panel.isShowing());
}

/** The A/B buttons and MATCH clicked as a player does, Shift held where the case says. */
struct AbCompareWindow : EditorWindow
{
    static constexpr juce::Point<float> kA { 525, 37 }, kB { 558, 37 }, kMatch { 600, 37 };

    void SetUp() override
    {
        processor.compareSlot = 0;
        processor.compareRigs = {};
        processor.compareIdentities = {};
        EditorWindow::SetUp();
    }
    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        EditorWindow::TearDown();
    }

    /** Clicks, returning the toast it made ("" when none). */
    juce::String clickAndToast (juce::Point<float> at, bool shift = false)
    {
        editor->toastText.clear();
        juce::ModifierKeys::currentModifiers = shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        click (at);
        juce::ModifierKeys::currentModifiers = {};
        return editor->toastText;
    }
};

/** The rig bar shows user rig `name` as if it had loaded it (its identity mirrored in the state, so
    the bar's edited check keeps it). */
void playUserRig (AbCompareWindow& window, const juce::String& name)
{
    juce::ValueTree id ("RIG_ID");
    id.setProperty ("kind", 2, nullptr);
    id.setProperty ("name", name, nullptr);
    window.editor->rigBar->restoreIdentity (id);
}

TEST_F (AbCompareWindow, FlipsKeepEachSlotsSettingsAndSayWhatPlays)
{
    setPlain (processor, "gateThresh", -40.0f);
    playUserRig (*this, "Alpha");
    EXPECT_EQ (clickAndToast (kB), "B is a copy of A: change it, then flip A / B to compare");
    EXPECT_EQ (editor->rigBar->identityName, "Alpha") << "B starts as A, identity too";
    playUserRig (*this, "Beta");   // another rig loaded while B is live
    EXPECT_EQ (processor.compareSlot, 1);
    EXPECT_TRUE (editor->buttonB->getToggleState());
    EXPECT_FALSE (editor->buttonA->getToggleState());

    setPlain (processor, "gateThresh", -70.0f);   // B's knob
    EXPECT_EQ (clickAndToast (kB), "") << "the lit button does nothing";
    EXPECT_EQ (clickAndToast (kA), "Now playing A");
    EXPECT_NEAR (raw (processor, "gateThresh"), -40.0f, 0.01f);
    EXPECT_EQ (editor->rigBar->identityName, "Alpha");
    EXPECT_EQ (clickAndToast (kB), "Now playing B");
    EXPECT_NEAR (raw (processor, "gateThresh"), -70.0f, 0.01f);
    EXPECT_EQ (editor->rigBar->identityName, "Beta");
    EXPECT_TRUE (editor->buttonB->getToggleState());
}

TEST_F (AbCompareWindow, ShiftClicksCopyWithoutFlipping)
{
    setPlain (processor, "gateThresh", -30.0f);
    EXPECT_EQ (clickAndToast (kA, true), "") << "fresh: nothing to copy into A";
    EXPECT_FALSE (processor.compareRigs[0].isValid());

    EXPECT_EQ (clickAndToast (kB, true), "A copied into B");
    EXPECT_EQ (processor.compareSlot, 0);
    EXPECT_TRUE (editor->buttonA->getToggleState());

    setPlain (processor, "gateThresh", -50.0f);
    EXPECT_EQ (clickAndToast (kB), "Now playing B");
    EXPECT_NEAR (raw (processor, "gateThresh"), -30.0f, 0.01f);

    // Copying into the live slot replaces what plays.
    EXPECT_EQ (clickAndToast (kB, true), "A copied into B");
    EXPECT_NEAR (raw (processor, "gateThresh"), -50.0f, 0.01f);
    EXPECT_EQ (processor.compareSlot, 1);
}

TEST_F (AbCompareWindow, ACopyIntoTheLiveSlotThatFailsToApplySaysWhy)
{
    EXPECT_EQ (clickAndToast (kB), "B is a copy of A: change it, then flip A / B to compare");
    processor.compareRigs[0] = juce::ValueTree ("NOT_A_RIG");
    const auto message = clickAndToast (kB, true);
    EXPECT_NE (message, "A copied into B");
    EXPECT_TRUE (message.isNotEmpty());
}

TEST_F (AbCompareWindow, MatchReadsAnAbsentSettingAsOnAndTurnsItOver)
{
    processor.apvts.state.removeProperty ("matchOn", nullptr);
    editor->refreshTopBar();
    EXPECT_TRUE (editor->matchButton->getToggleState());
    click (kMatch);
    EXPECT_FALSE (processor.isMatchOn());
    EXPECT_FALSE (editor->matchButton->getToggleState());
    click (kMatch);
    EXPECT_TRUE (processor.isMatchOn());
    EXPECT_TRUE (editor->matchButton->getToggleState());
}

TEST_F (EditorWindow, ATransposeDragNearZeroLandsOnZeroSemitones)
{
    // 200 pixels drag the whole 24 semitones: from -1 st, 3 pixels up pass -0.64 st.
    for (float start : { -1.0f, 1.0f })
    {
        setPlain (processor, "transpose", start);
        pump();
        const float dy = start < 0 ? -3.0f : 3.0f;
        drag ({ 408, 30 }, { 408, 30 + dy });
        EXPECT_EQ (raw (processor, "transpose"), 0.0f) << start;
    }
    // Far from zero the drag moves on freely.
    setPlain (processor, "transpose", 0.0f);
    pump();
    drag ({ 408, 30 }, { 408, 10 });
    EXPECT_GE (raw (processor, "transpose"), 2.0f);
}

TEST_F (EditorWindow, AClickElsewhereOrEscapeClosesTheQualityPopover)
{
    click ({ 316, 37 });
    ASSERT_TRUE (editor->qualityPopover->isVisible());
    click ({ 258 + 200, 66 + 18 });   // the popover's own caption: stays open
    EXPECT_TRUE (editor->qualityPopover->isVisible());
    click ({ 258 + 88 + 40, 66 + 146 + 14 });   // STEREO inside it
    EXPECT_TRUE (editor->qualityPopover->isVisible());
    click ({ 640, 400 });
    EXPECT_FALSE (editor->qualityPopover->isVisible());
    EXPECT_FALSE (editor->qualityButton->getToggleState());

    click ({ 316, 37 });
    ASSERT_TRUE (editor->qualityPopover->isVisible());
    EXPECT_TRUE (peer().handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    pump();
    EXPECT_FALSE (editor->qualityPopover->isVisible());
    EXPECT_FALSE (editor->qualityButton->getToggleState());
}

TEST_F (EditorWindow, TheQualityCaptionAndTheMoreButtonSayWhatTheyDo)
{
    click ({ 316, 37 });   // the popover, for its caption
    ASSERT_TRUE (editor->qualityPopover->isVisible());
    auto& bar = *editor->rigBar;
    const struct
    {
        const char* what;
        juce::Point<float> at;   // canvas
        const char* starts;
    } cases[] {
        { "A2 QUALITY", { 258.0f + 40.0f, 66.0f + 38.0f }, "A2 QUALITY: " },
        { "the more button", editor->getLocalPoint (&bar, juce::Point<float> ((float) bar.getWidth() - 19.0f, 12.0f)), "More: " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The display's pointer goes there too: a tip is read where the pointer is.
        juce::Desktop::setMousePosition (editor->localPointToGlobal (c.at.toInt()));
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, c.at, {}, 0.0f, 0.0f,
                                 juce::Time::currentTimeMillis());
        pump();
        // What the tooltip window asks: the component under the pointer for its tip.
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        auto* client = dynamic_cast<juce::TooltipClient*> (under);
        ASSERT_NE (client, nullptr) << (under != nullptr ? under->getName() : juce::String ("nothing"));
        EXPECT_TRUE (client->getTooltip().startsWith (c.starts)) << client->getTooltip();
    }
}

TEST_F (EditorWindow, PracticeButtonsSendOneCommandEachThroughTheirAtomics)
{
    click ({ 236 + 5 * 112 + 53, 84 });
    auto* page = dynamic_cast<vorn::ui::PracticePage*> (editor->pages[5]);
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (page->isShowing());

    // Every button enabled: a loop that can be undone, a song loaded. Nothing runs the chunks,
    // so each command stays in its atomic for the test to take, as the audio thread would.
    // A device runs: the block counter moves before each press and the window's tick sees it,
    // so REC (which refuses to record without audio) takes the press.
    const auto audioRuns = [this]
    {
        ++processor.processedBlocks;
        editor->timerCallback();
        ASSERT_FALSE (editor->noAudio);
    };
    auto& looper = processor.looper;
    auto& player = processor.player;
    looper.state = vorn::dsp::Looper::playing;
    looper.undoAvailable = true;
    player.lengthSeconds = 10.0f;
    page->refresh();

    struct Case
    {
        const char* name;
        juce::Point<float> at;   // the button's centre on the canvas (page top at 104)
        std::atomic<int>& command;
        int value;
    };
    const Case cases[] = {
        { "REC", { 131, 432 }, looper.command, 1 },          { "PLAY", { 313, 432 }, looper.command, 2 },
        { "UNDO", { 131, 493 }, looper.command, 3 },         { "CLEAR", { 313, 493 }, looper.command, 4 },
        { "song PLAY", { 1058, 432 }, player.command, 1 },   { "RESTART", { 1178, 432 }, player.command, 2 },
        { "SET LOOP", { 1012, 492 }, player.command, 3 },
    };
    for (const auto& c : cases)
    {
        looper.command = 0;
        player.command = 0;
        audioRuns();
        click (c.at);
        EXPECT_EQ (c.command.exchange (0), c.value) << c.name;
        EXPECT_EQ (looper.command.load() + player.command.load(), 0) << c.name;
    }

    // Two RECs before the next chunk: the chunk sees one.
    audioRuns();
    click ({ 131, 432 });
    click ({ 131, 432 });
    EXPECT_EQ (looper.command.exchange (0), 1);
    EXPECT_EQ (looper.command.load(), 0);

    looper.state = vorn::dsp::Looper::empty;
    looper.undoAvailable = false;
    player.lengthSeconds = 0.0f;
}

TEST_F (EditorWindow, ARightClickOnABoundControlOpensItsMidiMenuAndNowhereElse)
{
    for (auto& entry : processor.ccMap)
        entry.store (-1);
    editor->pages[0]->addKnob ("ampGain", { 300.0f, 300.0f }, 80.0f, {}, juce::Colours::white, false);
    const juce::Point<float> knob (300, 104 + 300);   // the AMP page starts at canvas y 104
    processor.ccMap[20].store (processor.codeOf ("ampGain", false));

    auto press = [this] (juce::Point<float> at, juce::ModifierKeys::Flags button)
    {
        const auto t = juce::Time::currentTimeMillis();
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (button), 0.0f,
                                 0.0f, t + 1);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t + 60);
        pump();
    };

    // The framework's own menu opens on the desktop.
    press (knob, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu on screen";
    pump();

    juce::StringArray headers;
    editor->midiLearn->presentMenu = [&headers] (const juce::PopupMenu& menu, juce::Rectangle<int>, std::function<void (int)>)
    {
        juce::PopupMenu::MenuItemIterator it (menu);
        headers.add (it.next() ? it.getItem().text : juce::String ("?"));
    };
    press (knob, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (headers, juce::StringArray ("Gain  (CC 20)"));

    const struct
    {
        const char* what;
        juce::Point<float> at;
        juce::ModifierKeys::Flags button;
    } quiet[] = {
        { "left click on the knob", knob, juce::ModifierKeys::leftButtonModifier },
        { "page background", { 900, 600 }, juce::ModifierKeys::rightButtonModifier },
        { "top bar knob", { 408, 30 }, juce::ModifierKeys::rightButtonModifier },
    };
    for (const auto& q : quiet)
    {
        press (q.at, q.button);
        EXPECT_EQ (headers.size(), 1) << q.what;
    }
    processor.ccMap[20].store (-1);
}

juce::FileBrowserComponent* findBrowser (juce::Component& c)
{
    if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (&c))
        return browser;
    for (auto* child : c.getChildren())
        if (auto* found = findBrowser (*child))
            return found;
    return nullptr;
}

TEST_F (EditorWindow, TheSaveChooserListsFilesOfTheSuggestedKind)
{
    const auto folder = juce::File::createTempFile ("choose");
    folder.createDirectory();
    // JUCE looks once per process for a desktop program to show file dialogs (zenity, kdialog)
    // and otherwise shows its own, whose file list the test can read: with nothing on the search
    // path it finds none.
    const juce::String path (std::getenv ("PATH"));
    ::setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
    const auto preset = folder.getChildFile ("a.vornpreset"), rig = folder.getChildFile ("b.vornrig");
    preset.create();
    rig.create();

    struct Case
    {
        const char* suggested;
        bool presetListed, rigListed;
    };
    for (const auto& c : { Case { "My Rig.vornpreset", true, false }, Case { "My Rig.vornrig", false, true } })
    {
        editor->chooseSave ("Save", folder.getChildFile (c.suggested), [] (const juce::File&) {});
        pump (200);
        juce::FileBrowserComponent* browser = nullptr;
        juce::Component* dialog = nullptr;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents() && browser == nullptr; ++i)
            if (auto* top = juce::Desktop::getInstance().getComponent (i))
                if ((browser = findBrowser (*top)) != nullptr)
                    dialog = top;
        ASSERT_NE (browser, nullptr) << c.suggested;
        EXPECT_EQ (browser->isFileSuitable (preset), c.presetListed) << c.suggested;
        EXPECT_EQ (browser->isFileSuitable (rig), c.rigListed) << c.suggested;
        dialog->exitModalState (0);
        pump();
        editor->chooser.reset();
        pump();
    }
    ::setenv ("PATH", path.toRawUTF8(), 1);
    folder.deleteRecursively();
}

TEST_F (EditorWindow, LooksAsItShould)
{
    editor->timerCallback();
    expectLooksLike ("editor-defaults");

    processor.inputPeak = 0.5f;
    processor.outputPeak = 0.95f;
    processor.cpuLoad = 0.42f;
    processor.gateLevel = 0.3f;
    processor.processedBlocks.fetch_add (1);
    editor->timerCallback();
    expectLooksLike ("editor-header");

    editor->qualityButton->triggerClick();
    pump();
    expectLooksLike ("editor-quality");
    click ({ 640, 400 });
    pump (150);   // the popover closes and the button settles before the next picture

    editor->toast (juce::String (juce::CharPointer_UTF8 ("RIG: TWIN CLEAN  \xc2\xb7  a clean amp with a wide stereo spread")));
    expectLooksLike ("editor-toast");
    editor->toast ({});

    setPlain (processor, "dualOn", 1.0f);
    setPlain (processor, "ampModel", 2.0f);
    setPlain (*processor.chainB, "ampModel", 4.0f);
    editor->timerCallback();
    click ({ 236 + 2 * 112 + 53, 84 });
    expectLooksLike ("editor-dual-cab");
}

TEST_F (EditorWindow, OnScreenTheTickRidesTheRefreshesAndCarriesTheSlowPollers)
{
    using vorn::ui::WindowTick;
    // A window as the application opens it: every timer running.
    editor.reset();
    editor = std::make_unique<VornEditor> (processor);
    editor->setSize (1280, 840);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pump (400);
    EXPECT_TRUE (editor->windowTick.fromRefresh());
    EXPECT_EQ (editor->getTimerInterval(), WindowTick::kParkedMs);
    EXPECT_EQ (editor->rigBar->getTimerInterval(), WindowTick::kParkedMs);
    EXPECT_EQ (processor.undoHistory->getTimerInterval(), WindowTick::kParkedMs);

    // The rig bar's edited check still runs, from the tick: it lets the state settle first.
    for (int i = 0; i < 40 && editor->rigBar->settleTicks > 0; ++i)
        pump (50);
    ASSERT_EQ (editor->rigBar->settleTicks, 0);
    ASSERT_FALSE (editor->rigBar->edited);
    auto& mid = *processor.apvts.getParameter ("ampMid");
    mid.setValueNotifyingHost (mid.getValue() > 0.5f ? 0.2f : 0.8f);
    for (int i = 0; i < 40 && ! editor->rigBar->edited; ++i)
        pump (50);
    EXPECT_TRUE (editor->rigBar->edited);
    mid.setValueNotifyingHost (mid.getDefaultValue());
}

TEST_F (EditorWindow, TheWindowOpensAtTheSizeItHadWhenItClosed)
{
    const auto before = vorn::RigStore::uiSetting ("windowSize");

    // The player drags the grip up and to the left; the window keeps the canvas's proportions.
    const juce::Point<float> grip (1271.0f, 831.0f);
    drag (grip, grip - juce::Point<float> (96.0f, 60.0f));
    const juce::Point<int> dragged (editor->getWidth(), editor->getHeight());
    ASSERT_LT (dragged.x, 1280);
    ASSERT_GE (dragged.x, VornEditor::kMinW);
    EXPECT_NEAR ((double) dragged.x / dragged.y, 1280.0 / 840.0, 0.01);

    editor.reset();
    const auto saved = juce::String (dragged.x) + " x " + juce::String (dragged.y);
    EXPECT_EQ (vorn::RigStore::uiSetting ("windowSize").toString(), saved);

    // The next window opens at that size, and one that is closed before it ever showed leaves
    // the saved size as it was.
    editor = std::make_unique<VornEditor> (processor);
    editor->stopTimer();
    EXPECT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), dragged);
    editor->setSize (1400, 919);
    editor.reset();
    EXPECT_EQ (vorn::RigStore::uiSetting ("windowSize").toString(), saved);

    if (before.isVoid())
        vorn::RigStore::removeUiSetting ("windowSize");
    else
        vorn::RigStore::setUiSetting ("windowSize", before);
}

//==============================================================================
/** The window with the interface clock stopped: the undo history's poll runs by hand, 100 ms of
    stepped time before each. */
struct UndoWindow : EditorWindow
{
    vorn::ui::UiClock::Stepped clock { 1.0e7 };
    vorn::ui::UndoHistory* history = nullptr;

    void SetUp() override
    {
        for (auto* id : { "inGain", "outGain" })   // the knobs these tests turn
            setPlain (processor, id, 0.0f);
        EditorWindow::SetUp();
        history = processor.undoHistory.get();
        history->lastTouchMs = 0.0;   // no touch for a long while
        history->touched = false;
        history->buttonDown = false;
        history->baseline = history->capture();
    }

    void tick (int times = 1, double ms = 100.0)
    {
        for (int i = 0; i < times; ++i)
        {
            clock.step (ms);
            history->timerCallback();
        }
    }

    void mouse (juce::Point<float> at, bool down)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                 down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                 0.0f, 0.0f, juce::Time::currentTimeMillis());
    }

    /** A drag on the stepped clock: press, `seconds` of small moves upwards with the poll running
        between them, release. */
    void slowDrag (juce::Point<float> from, double seconds, float pixelsPerTick = 2.0f)
    {
        mouse (from, false);
        mouse (from, true);
        auto at = from;
        for (int i = 0; i < juce::roundToInt (seconds * 10.0); ++i)
        {
            at.y -= pixelsPerTick;
            mouse (at, true);
            tick();
        }
        mouse (at, false);
    }

    bool key (int code, int modifiers) { return peer().handleKeyPress (juce::KeyPress (code, juce::ModifierKeys (modifiers), 0)); }

    int undoable() const
    {
        int n = 0;
        for (; n < 1000 && history->manager.canUndo(); ++n)
            history->manager.undo();
        for (int i = 0; i < n; ++i)
            history->manager.redo();
        if (history->onChange)   // the manager moves its index after a restore has refreshed the arrows
            history->onChange();
        return n;
    }
};

constexpr juce::Point<float> kInputKnob { 42, 30 }, kOutputKnob { 1162, 30 }, kEmptyCanvas { 640, 400 };

TEST_F (UndoWindow, ALongDragIsOneStepSettledAfterTheReleaseAndUndoneToItsStart)
{
    const float start = raw (processor, "inGain");
    slowDrag (kInputKnob, 3.0);
    const float dragged = raw (processor, "inGain");
    ASSERT_GT (dragged, start + 5.0f);
    EXPECT_FALSE (history->manager.canUndo());   // nothing while the button was held

    tick (3);   // 300 ms after the release: still settling
    EXPECT_FALSE (history->manager.canUndo());
    tick (1, 50.0);   // 350 ms
    EXPECT_EQ (undoable(), 1);
    EXPECT_TRUE (editor->undoButton->isEnabled());
    EXPECT_FALSE (editor->redoButton->isEnabled());

    click ({ 176 + 13, 84 });   // the undo arrow
    EXPECT_EQ (raw (processor, "inGain"), start);
    EXPECT_FALSE (editor->undoButton->isEnabled());
    EXPECT_TRUE (editor->redoButton->isEnabled());
    click ({ 204 + 13, 84 });   // the redo arrow
    EXPECT_EQ (raw (processor, "inGain"), dragged);

    // Two drags 200 ms apart are one gesture, and so are two wheel turns.
    const float beforeDrags = raw (processor, "inGain");
    slowDrag (kInputKnob, 0.2);
    tick (2);
    slowDrag (kInputKnob, 0.2);
    tick (4);
    EXPECT_EQ (undoable(), 2);
    ASSERT_TRUE (key ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (raw (processor, "inGain"), beforeDrags);
    ASSERT_TRUE (key ('y', juce::ModifierKeys::ctrlModifier));

    const float before = raw (processor, "inGain");
    for (int turn = 0; turn < 2; ++turn)
    {
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, kInputKnob, juce::Time::currentTimeMillis(),
                                 juce::MouseWheelDetails { 0.0f, -0.5f, false, false, false });
        tick (2);
    }
    ASSERT_NE (raw (processor, "inGain"), before);
    tick (4);
    EXPECT_EQ (undoable(), 3);
    ASSERT_TRUE (key ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (raw (processor, "inGain"), before);
}

TEST_F (UndoWindow, AMidiControllerMoveMakesNoStepAndOutlivesTheNextUndo)
{
    const int cc = 20;
    processor.ccMap[(size_t) cc].store (processor.codeOf ("outGain", false));
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, 30), 0);
    vorn::MidiControl::produce (processor, midi);
    vorn::MidiControl::drain (processor);
    processor.ccMap[(size_t) cc].store (-1);
    const float fromMidi = raw (processor, "outGain");
    ASSERT_NE (fromMidi, 0.0f);

    tick (12);
    EXPECT_FALSE (history->manager.canUndo());

    const float gain = raw (processor, "inGain");
    slowDrag (kInputKnob, 0.5);
    tick (4);
    ASSERT_EQ (undoable(), 1);
    ASSERT_TRUE (key ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (raw (processor, "inGain"), gain);
    EXPECT_EQ (raw (processor, "outGain"), fromMidi);
    setPlain (processor, "outGain", 0.0f);
}

TEST_F (UndoWindow, AChangeSoonAfterAClickIsTheClicksStepALateOneIsNot)
{
    // A capture that finishes loading a second after the click is the player's edit; a change two
    // seconds after the last touch came from elsewhere.
    struct Case
    {
        double afterClickMs;
        bool step;
    };
    const Case cases[] = { { 1000.0, true }, { 1400.0, true }, { 1500.0, false }, { 2000.0, false } };
    float value = -3.0f;
    for (const auto& c : cases)
    {
        history->manager.clearUndoHistory();
        click (kEmptyCanvas);
        tick (4);   // the click settles with nothing changed
        ASSERT_FALSE (history->touched) << c.afterClickMs;
        ASSERT_FALSE (history->manager.canUndo()) << c.afterClickMs;

        clock.step (c.afterClickMs - 500.0);
        setPlain (processor, "outGain", value -= 1.0f);
        tick();
        EXPECT_EQ (history->manager.canUndo(), c.step) << c.afterClickMs;
    }
    setPlain (processor, "outGain", 0.0f);
}

TEST_F (UndoWindow, KeysUndoAndRedoAndAnyOtherKeyIsATouchPassedOn)
{
    EXPECT_FALSE (key ('z', juce::ModifierKeys::ctrlModifier));   // nothing to undo: not consumed

    const float start = raw (processor, "inGain");
    slowDrag (kInputKnob, 0.3);
    const float dragged = raw (processor, "inGain");
    tick (1);   // 100 ms after the release, not settled yet
    ASSERT_FALSE (history->manager.canUndo());
    ASSERT_TRUE (key ('z', juce::ModifierKeys::ctrlModifier));   // commits, then undoes it
    EXPECT_EQ (raw (processor, "inGain"), start);

    using M = juce::ModifierKeys;
    struct Case
    {
        const char* name;
        int code, modifiers;
        bool used;
        float expected;
    };
    const Case cases[] = {
        { "Ctrl-Shift-Z redoes", 'z', M::ctrlModifier | M::shiftModifier, true, dragged },
        { "Ctrl-Z undoes", 'z', M::ctrlModifier, true, start },
        { "Ctrl-Y redoes", 'y', M::ctrlModifier, true, dragged },
        { "Ctrl-Alt-Z is no shortcut", 'z', M::ctrlModifier | M::altModifier, false, dragged },
        { "Z is no shortcut", 'z', 0, false, dragged },
    };
    for (const auto& c : cases)
    {
        history->touched = false;
        EXPECT_EQ (key (c.code, c.modifiers), c.used) << c.name;
        EXPECT_EQ (raw (processor, "inGain"), c.expected) << c.name;
        EXPECT_EQ (history->touched, ! c.used) << c.name;   // a key passed on counts as a touch
    }
    setPlain (processor, "inGain", 0.0f);
}

TEST_F (UndoWindow, TheTunerSwitchIsNeverAStep)
{
    click ({ 1146 + 31, 84 });   // TUNER
    ASSERT_GT (raw (processor, "tunerOn"), 0.5f);
    tick (15);
    click ({ 1146 + 31, 84 });
    ASSERT_LT (raw (processor, "tunerOn"), 0.5f);
    tick (15);
    EXPECT_FALSE (history->manager.canUndo());
    EXPECT_FALSE (history->touched);
}

TEST_F (UndoWindow, AnEditJustBeforeTheWindowClosesIsKeptForTheNextWindow)
{
    const float start = raw (processor, "outGain");
    slowDrag (kOutputKnob, 0.5);
    const float dragged = raw (processor, "outGain");
    ASSERT_NE (dragged, start);
    clock.step (100.0);
    editor.reset();   // 100 ms after the release
    EXPECT_EQ (undoable(), 1);
    EXPECT_FALSE (history->isTimerRunning());
    EXPECT_FALSE (history->onChange);

    editor = std::make_unique<VornEditor> (processor);
    editor->stopTimer();
    history->stopTimer();
    editor->addToDesktop (0);
    editor->setVisible (true);
    pump (100);
    EXPECT_TRUE (editor->undoButton->isEnabled());
    ASSERT_TRUE (key ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (raw (processor, "outGain"), start);
}

TEST_F (UndoWindow, ArrowsLookEnabledAndDisabled)
{
    editor->timerCallback();
    expectLooksLike ("editor-undo-off");

    slowDrag (kInputKnob, 0.5);
    tick (4);
    slowDrag (kInputKnob, 0.5);
    tick (4);
    ASSERT_TRUE (key ('z', juce::ModifierKeys::ctrlModifier));
    editor->timerCallback();
    ASSERT_TRUE (editor->undoButton->isEnabled() && editor->redoButton->isEnabled());
    expectLooksLike ("editor-undo-on");
    setPlain (processor, "inGain", 0.0f);
}

/** The window with a newer version on offer: the pill shows on the top bar. Opened links are
    recorded, not started. */
struct UpdateWindow : EditorWindow
{
    juce::StringArray opened;

    void SetUp() override
    {
        vorn::update::forgetStateForTests();
        vorn::platform::externalLauncher() = [this] (const juce::StringArray& arguments)
        {
            opened.add (arguments.joinIntoString (" "));
            return true;
        };
        EditorWindow::SetUp();
        vorn::update::Manifest m;
        m.latest = "9.0.0";
        m.url = "https://vorn.app/download";
        m.notes = "Faster amps";
        vorn::update::apply (m, true);
        editor->refreshUpdateUi();
        pump();
    }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump();
        EditorWindow::TearDown();
        vorn::platform::externalLauncher() = nullptr;
        // The offer is kept in the settings too: the windows of later tests have none.
        for (auto* key : { "updLatest", "updUrl", "updNotes", "updSkip", "updWhatsNewFor", "updWhatsNew", "updLastCheck" })
            vorn::RigStore::removeUiSetting (key);
        vorn::update::forgetStateForTests();
    }

    vorn::ui::UpdatePill& pill() { return editor->updateNotice->pill; }
    juce::Point<float> pillCentre() { return pill().getBounds().getCentre().toFloat(); }

    /** A press and release at a canvas point with these button flags, `heldMs` apart. */
    void press (juce::Point<float> at, juce::ModifierKeys buttons, int heldMs)
    {
        // The peer takes the keys held from the keyboard's state, as X reports them apart.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (buttons.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers);
        const auto t = juce::Time::currentTimeMillis();
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons, 0.0f, 0.0f, t + 1);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t + 1 + heldMs);
        juce::ModifierKeys::currentModifiers = {};
        pump();
    }

    static bool menuOpen() { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }
};

TEST_F (UpdateWindow, AClickDownloadsWhileARightClickOrALongPressOpensTheMenu)
{
    ASSERT_TRUE (pill().isShowing());
    EXPECT_EQ (pill().getRight(), 1140);

    press (pillCentre(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 60);
    EXPECT_EQ (opened, juce::StringArray ("xdg-open https://vorn.app/download"));
    EXPECT_FALSE (menuOpen());

    struct Case
    {
        const char* name;
        juce::ModifierKeys buttons;
        int heldMs;
    };
    const Case cases[] = {
        { "right click", juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 60 },
        { "ctrl-click", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier), 60 },
        { "a 700 ms press", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 700 },
    };
    for (const auto& c : cases)
    {
        opened.clear();
        press (pillCentre(), c.buttons, c.heldMs);
        EXPECT_TRUE (menuOpen()) << c.name;
        EXPECT_TRUE (opened.isEmpty()) << c.name;
        juce::PopupMenu::dismissAllActiveMenus();
        pump (60);
    }
}

TEST_F (UpdateWindow, TheCardCoversTheWindowUntilClosed)
{
    editor->updateNotice->openWhatsNew();
    pump();
    auto& card = editor->updateNotice->card;
    ASSERT_TRUE (card.isShowing());

    // A press inside the card keeps it; a press outside (over a tab) closes it and reaches no tab.
    click (card.cardBounds().getCentre().toFloat());
    EXPECT_TRUE (card.isVisible());
    click ({ 236 + 2 * 112 + 53, 84 });
    EXPECT_FALSE (card.isVisible());
    EXPECT_EQ (editor->currentPage, 0);

    editor->updateNotice->openWhatsNew();
    pump();
    peer().handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (card.isVisible()) << "Escape with shift";
    peer().handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (card.isVisible());
}

TEST_F (UpdateWindow, ABOUTOpensThePanelWithTheOfferAndCloseHidesIt)
{
    // The network allowed, so CHECK NOW shows enabled whatever the runner's environment says.
    EnvScope online ("VORN_OFFLINE", nullptr);
    EnvScope checks ("VORN_NO_UPDATE_CHECK", nullptr);
    auto& about = *editor->about;
    about.refreshUpdate();

    click (editor->aboutButton->getBounds().getCentre().toFloat());
    ASSERT_TRUE (about.isShowing());
    EXPECT_TRUE (about.checkNowButton.isEnabled());
    EXPECT_EQ (about.downloadButton.getButtonText(), "DOWNLOAD 9.0.0");
    EXPECT_EQ (vorn::ui::AboutPanel::statusLine(), "VORN 9.0.0 is available");
    expectLooksLike ("editor-about");

    click (about.downloadButton.getScreenBounds().getCentre().toFloat() - editor->getScreenPosition().toFloat());
    EXPECT_EQ (opened, juce::StringArray ("xdg-open https://vorn.app/download"));
    click (about.closeButton.getScreenBounds().getCentre().toFloat() - editor->getScreenPosition().toFloat());
    EXPECT_FALSE (about.isVisible());
}

TEST_F (UpdateWindow, LooksAsItShould)
{
    editor->timerCallback();
    expectLooksLike ("editor-update-pill");

    auto t = juce::Time::currentTimeMillis();
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pillCentre(), {}, 0.0f, 0.0f, t);
    pump();
    // A loaded machine has once left the pill unlit after the first move: the pointer moves
    // again (a pixel aside and back, inside the pill) for up to a second before it counts.
    for (int tries = 1; tries <= 20 && ! pill().hover; ++tries)
    {
        juce::Thread::sleep (50);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pillCentre() + juce::Point<float> ((float) (tries % 2), 0.0f),
                                 {}, 0.0f, 0.0f, t + 20 * tries);
        pump();
    }
    const auto* under = editor->getComponentAt (pillCentre().roundToInt());
    ASSERT_TRUE (pill().hover) << "under the pointer: " << (under != nullptr ? typeid (*under).name() : "nothing");
    expectLooksLike ("editor-update-pill-hover");
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 640.0f, 400.0f }, {}, 0.0f, 0.0f, t + 50);
    pump();

    setPlain (processor, "dualOn", 1.0f);
    editor->timerCallback();
    pump();
    ASSERT_FALSE (pill().isVisible());
    ASSERT_TRUE (static_cast<bool> (editor->aboutButton->getProperties()["updDot"]));
    expectLooksLike ("editor-about-dot");
    setPlain (processor, "dualOn", 0.0f);
    editor->timerCallback();
    pump();
    EXPECT_TRUE (pill().isVisible()) << "leaving dual mode brings the pill back";

    auto& card = editor->updateNotice->card;
    card.open ("1.60");
    pump();
    ASSERT_EQ (card.lines.size(), 5);
    expectLooksLike ("editor-whats-new-5");
    card.open (vorn::update::currentVersion());
    pump();
    ASSERT_EQ (card.lines.size(), 10);
    expectLooksLike ("editor-whats-new-10");
}

TEST_F (EditorWindow, TheContentMenuShowsOverItsTargetAndOnlyAChoiceCallsBack)
{
    juce::StringArray calls;
    vorn::platform::externalLauncher() = [&calls] (const juce::StringArray& arguments)
    {
        calls.add (arguments.joinIntoString ("|"));
        return true;
    };
    for (auto kind : { vorn::ui::Library::captures, vorn::ui::Library::irs })
    {
        vorn::ui::Library::showMenu (
            *editor, kind, [&calls] (const juce::File& f) { calls.add ("pick " + f.getFullPathName()); },
            [&calls] { calls.add ("browse"); }, "Pedal", {});
        pump();
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu on screen";
        pump();
    }
    EXPECT_TRUE (calls.isEmpty()) << calls.joinIntoString ("\n");

    // Without factory content the first item a key reaches is the browse item; Return picks it.
    EnvScope noContent ("VORN_CONTENT_DIR", userDir->root.getChildFile ("no content").getFullPathName());
    vorn::ui::Library::showMenu (
        *editor, vorn::ui::Library::captures, [&calls] (const juce::File& f) { calls.add ("pick " + f.getFullPathName()); },
        [&calls] { calls.add ("browse"); }, {}, {});
    pump();
    auto& desktop = juce::Desktop::getInstance();
    auto* menuWindow = desktop.getComponent (desktop.getNumComponents() - 1);
    ASSERT_NE (menuWindow, editor.get());
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump();
    EXPECT_EQ (calls.joinIntoString ("\n"), "browse");
    vorn::platform::externalLauncher() = nullptr;
}

TEST_F (EditorWindow, AClickOnTheRigNameOpensTheBrowserAndAPickedRigShowsInTheBar)
{
    const auto rigs = vorn::RigStore::rigsDir();
    ASSERT_TRUE (vorn::RigStore::save (rigs, "Window Rig", ".vornrig", processor.makeRigTree ("Window Rig"), true).isEmpty());
    auto& bar = *editor->rigBar;
    auto& browser = *editor->presetMenu;

    click (editor->getLocalPoint (&bar, juce::Point<float> (200.0f, 40.0f)));
    ASSERT_TRUE (browser.isVisible());

    // USER (the root column's second row) opens its column; the saved rig is its first row.
    const auto centreOf = [&] (int col, int row)
    {
        return editor->getLocalPoint (&browser, browser.cols[(size_t) col].rows[(size_t) row].getCentre());
    };
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centreOf (0, 1), {}, 0.0f, 0.0f,
                             juce::Time::currentTimeMillis());
    pump();
    ASSERT_EQ (browser.cols.size(), 2u);
    ASSERT_EQ (browser.cols[1].node->children[0].label, "Window Rig");
    click (centreOf (1, 0));

    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (bar.kind, 2);
    EXPECT_EQ (bar.name, "Window Rig");
    EXPECT_EQ (bar.tag().text, "USER");
    rigs.getChildFile ("Window Rig.vornrig").deleteFile();
}

TEST_F (EditorWindow, ARigFolderArrowPointsToTheSideItsColumnOpensOn)
{
    auto& bar = *editor->rigBar;
    auto& browser = *editor->presetMenu;
    click (editor->getLocalPoint (&bar, juce::Point<float> (200.0f, 40.0f)));
    ASSERT_TRUE (browser.isVisible());
    // FACTORY, the root column's first row, opens its column under the pointer.
    const auto row = browser.cols[0].rows[0];
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, editor->getLocalPoint (&browser, row.getCentre()), {},
                             0.0f, 0.0f, juce::Time::currentTimeMillis());
    pump();
    ASSERT_EQ (browser.cols.size(), 2u);
    const bool opensLeft = browser.cols[1].bounds.getCentreX() < row.getCentreX();

    // The open row's arrow is its amber stroke; its tip is the point of its middle line farthest
    // out, on the side it points to.
    testui::Canvas canvas (browser.getWidth(), browser.getHeight());
    browser.paintEntireComponent (canvas.g, false);
    juce::Rectangle<float> arrow;
    for (const auto& f : canvas.context.fills)
        if (! f.gradient && f.colour == vorn::ui::colours::amber && row.contains (f.bounds) && f.bounds.getWidth() < 12.0f)
            arrow = f.bounds;
    ASSERT_FALSE (arrow.isEmpty());
    EXPECT_EQ (arrow.getCentreX() < row.getCentreX(), opensLeft) << "the arrow sits at the far end from its column";
    const auto inkAt = [&] (int y, bool fromLeft) {
        const auto box = arrow.getSmallestIntegerContainer();
        for (int i = 0; i < box.getWidth(); ++i)
        {
            const int x = fromLeft ? box.getX() + i : box.getRight() - 1 - i;
            const auto c = canvas.image.getPixelAt (x, y);
            if (c.getAlpha() > 0x80 && c.getRed() > 0xc0 && c.getGreen() > 0x70 && c.getBlue() < 0x80)
                return x;
        }
        return fromLeft ? box.getRight() : box.getX();
    };
    const int middle = juce::roundToInt (arrow.getCentreY()), top = juce::roundToInt (arrow.getY() + 1.5f);
    if (opensLeft)
        EXPECT_LT (inkAt (middle, true), inkAt (top, true)) << "the tip points left, to the column";
    else
        EXPECT_GT (inkAt (middle, false), inkAt (top, false)) << "the tip points right, to the column";
}
} // namespace editor_window_test

namespace editor_window_test
{
/** The columns of `image` inside `area` holding a pixel brighter than `level` (0..1). */
int brightColumns (const juce::Image& image, juce::Rectangle<int> area, float level)
{
    int columns = 0;
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (image.getPixelAt (x, y).getBrightness() > level)
            {
                ++columns;
                break;
            }
    return columns;
}

TEST_F (EditorWindow, ALongCodePastedIntoTheImportFieldShowsItsStart)
{
    // A shared rig with its captures inside runs to hundreds of thousands of characters; its far
    // end is past what the field can draw.
    std::string chars ("VORN1:");
    juce::Random random (92);
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    while (chars.size() < 220000)
        chars += alphabet[random.nextInt (64)];
    const juce::String code (chars);
    juce::SystemClipboard::copyTextToClipboard (code);

    editor->openShare();
    pump();
    auto& panel = *editor->sharePanel;
    ASSERT_TRUE (panel.isShowing());
    auto& field = panel.pasteField;
    click (editor->getLocalPoint (&field, field.getLocalBounds().getCentre()).toFloat());
    ASSERT_TRUE (field.hasKeyboardFocus (false));
    peer().handleKeyPress (juce::KeyPress ('v', juce::ModifierKeys (juce::ModifierKeys::commandModifier), 'v'));
    pump();
    ASSERT_EQ (field.getText(), code) << "the paste reaches the field whole";

    // Letters across the field, not just the caret.
    const auto image = field.createComponentSnapshot (field.getLocalBounds());
    EXPECT_GT (brightColumns (image, field.getLocalBounds().reduced (4), 0.6f), field.getWidth() / 3);

    // The import gets the text as pasted.
    juce::String imported;
    panel.onImport = [&imported] (const juce::String& text) { imported = text; };
    panel.importButton.triggerClick();
    pump();
    EXPECT_EQ (imported, code);
    panel.setVisible (false);
}

TEST_F (EditorWindow, TheMidiMapAlertShowsItsIconWhole)
{
    // "Show MIDI map" from a control's MIDI menu opens the framework's alert in our look.
    editor->midiLearn->handleResult (vorn::ui::MidiLearn::showMap, { "ampGain", false, "Gain" });
    pump (100);
    auto& desktop = juce::Desktop::getInstance();
    juce::AlertWindow* alert = nullptr;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* a = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            alert = a;
    ASSERT_NE (alert, nullptr) << "no alert on screen";
    EXPECT_TRUE (desktop.getDisplays().getPrimaryDisplay()->userArea.contains (alert->getScreenBounds()));

    // The information icon is a teal disc: all of it inside the box, clear of its edges, round.
    const auto image = alert->createComponentSnapshot (alert->getLocalBounds());
    juce::Rectangle<int> icon;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < 80; ++x)
            if (const auto c = image.getPixelAt (x, y); c.getGreen() > c.getRed() + 30 && c.getBlue() > c.getRed() + 30)
                icon = icon.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : icon.getUnion ({ x, y, 1, 1 });
    alert->exitModalState (0);
    pump();
    ASSERT_FALSE (icon.isEmpty());
    EXPECT_GE (icon.getX(), 6) << icon.toString();
    EXPECT_GE (icon.getY(), 6) << icon.toString();
    EXPECT_LE (std::abs (icon.getWidth() - icon.getHeight()), 1) << icon.toString();
    EXPECT_GE (icon.getWidth(), 32) << icon.toString();
}
} // namespace editor_window_test
