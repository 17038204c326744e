// The editor window without a display: its start size and canvas scale, page switching, the
// single and dual layouts, the timer's duties (notices, "NO AUDIO", the tuner, toasts, the top
// bar's texts), the overlays' wiring, the hover-help setting, files opened with the application
// and what closing the window undoes.

#include "support/FakeAudioDevice.h"
#include "support/FakeOpener.h"
#include "support/ProcessorTestSupport.h"
#include "support/ResourceLimit.h"
#include "support/StateDirScope.h"
#include "support/UiEvents.h"
#include "support/UserDirScope.h"
#include "store/RigStore.h"
#include "ui/UiClock.h"
#include "ui/editor/DeviceAccess.h"
#include "ui/editor/OpenFiles.h"
#include "ui/editor/VornEditor.h"
#include "ui/library/LibraryMenu.h"
#include "ui/library/LibraryPopup.h"
#include "platform/OpenExternally.h"
#include "ui/pages/cab/CabPage.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace vorn_editor_test
{
using vorn::VornEditor;
using vorn::VornProcessor;
using testui::FakeAudioDeviceType;
using testui::FakeDeviceState;

namespace
{
// Sets a parameter from its plain value. setValueNotifyingHost takes a value between 0 and 1, so
// the plain value goes through the parameter's own range first; ampModel can then be written as
// the index 4 and not as a fraction. Listeners are told as they would be for a change from the
// host.
void setPlain (VornProcessor& p, const char* id, float plain)
{
    // An unknown id gives a null pointer here, and the check below then fails with the id in its
    // message before the pointer is used.
    auto* q = p.apvts.getParameter (id);
    ASSERT_NE (q, nullptr) << id;
    q->setValueNotifyingHost (q->convertTo0to1 (plain));
}

/** A processor and its editor, with the user folders and the interface clock in test hands. */
struct EditorFixture : ::testing::Test
{
    // The members' order matters. The editor reads stored settings such as showTips while it is
    // built, so the fresh user folders and the stepped clock must be in place before it.
    // Destruction runs the other way, so the editor goes while both still stand.
    UserDirScope userDir;
    vorn::ui::UiClock::Stepped clock;
    // A reference to a processor that outlives the fixture, so parameters, state properties and
    // callbacks set in a test stay on it afterwards. That is why several tests put values back at
    // their end.
    VornProcessor& processor = sharedProcessor();
    // Held by pointer so that a test can close the window with reset() and open another on the
    // same processor.
    std::unique_ptr<VornEditor> editor = std::make_unique<VornEditor> (processor);

    // Joins the names of the visible pages among pages, so two showing at once would read
    // "AMP,CAB" and fail a comparison with a single name. Chain B's pages are in pagesB and do not
    // count here.
    juce::String visiblePageName() const
    {
        juce::StringArray names;
        for (auto* page : editor->pages)
            if (page->isVisible())
                names.add (page->getName());
        return names.joinIntoString (",");
    }
};
} // namespace

// startSizeFor keeps the canvas shape of 1280 to 840 and takes the screen's area by pointer, null
// when there is none. A saved size text overrides the screen's choice if it lies within the
// window's own limits.
TEST (VornEditorGeometry, StartSizeFitsTheScreenBetweenHalfAndFullScale)
{
    struct Case
    {
        int screenW, screenH, w, h;
    };
    // The first row fits the screen: 800 high gives 800 * 1280 / 840 = 1219 wide. The larger
    // screens stop at the full 1280 x 840. The small ones stop at 1152 x 756, nine tenths of the
    // canvas, even where that is larger than the screen, as at 700 x 500.
    const Case cases[] = {
        { 1440, 900, 1219, 800 }, { 1366, 768, 1152, 756 }, { 1280, 800, 1152, 756 },
        { 1920, 1080, 1280, 840 }, { 3840, 2160, 1280, 840 }, { 700, 500, 1152, 756 },
    };
    for (const auto& c : cases)
    {
        const juce::Rectangle<int> area (0, 0, c.screenW, c.screenH);
        const auto size = VornEditor::startSizeFor (&area);
        EXPECT_EQ (size, juce::Point<int> (c.w, c.h)) << c.screenW << "x" << c.screenH;
    }
    // With no screen to measure, the full canvas size is the answer.
    EXPECT_EQ (VornEditor::startSizeFor (nullptr), juce::Point<int> (1280, 840));

    // The size the window had last, when it is a size the window may have.
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    struct Saved
    {
        const char* text;
        juce::Point<int> size;
    };
    // Both ends of the range are accepted: 1152 x 756 and 2560 x 1680, twice the canvas. Sizes
    // just outside, a negative width, plain words and an empty text all fall back to what this
    // screen gives without a saved size, 1280 x 840. The spaces around the x are optional.
    const Saved saved[] = {
        { "1400 x 919", { 1400, 919 } }, { "1152 x 756", { 1152, 756 } }, { "2560 x 1680", { 2560, 1680 } },
        { "1100 x 722", { 1280, 840 } }, { "2600 x 1706", { 1280, 840 } }, { "wide", { 1280, 840 } },
        { "-1400 x 919", { 1280, 840 } }, { "", { 1280, 840 } }, { "1400x919", { 1400, 919 } },
    };
    for (const auto& s : saved)
        EXPECT_EQ (VornEditor::startSizeFor (&screen, s.text), s.size) << s.text;
    // The smaller of the two ratios wins, so the whole canvas fits: 1000 / 1280 = 0.78125 against
    // 1000 / 840 = 1.19.
    EXPECT_FLOAT_EQ (VornEditor::canvasScale (1000, 1000), 0.78125f);
    EXPECT_FLOAT_EQ (VornEditor::canvasScale (2560, 1680), 2.0f);
}

TEST_F (EditorFixture, CanvasScalesIntoTheWindowFromItsTopLeftCorner)
{
    // A square window has a different shape from the canvas, so the scale of 0.78125 fills the
    // width and leaves a strip free below.
    editor->setSize (1000, 1000);
    // getBounds leaves the transform out: the canvas keeps its 1280 x 840 coordinates at every
    // window size, and its children need no new layout.
    EXPECT_EQ (editor->root->getBounds(), juce::Rectangle<int> (0, 0, 1280, 840));
    const auto covered = editor->root->getBoundsInParent();   // with the transform
    EXPECT_EQ (covered.getRight(), 1000);
    // 840 * 0.78125 = 656.25, and the enclosing whole-pixel rectangle may round up, hence the
    // tolerance of one pixel.
    EXPECT_NEAR (covered.getBottom(), 656, 1);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_NEAR (editor->getConstrainer()->getFixedAspectRatio(), 1280.0 / 840.0, 1e-12);
}

TEST_F (EditorFixture, TabsSelectOnePageAndClampOutOfRangeIndices)
{
    EXPECT_EQ (visiblePageName(), "AMP");
    EXPECT_TRUE (editor->tabs[0]->getToggleState());

    // There are six pages, 0 to 5; an index above them takes the last page and a negative one the
    // first. currentPage holds the clamped index, not the one asked for.
    editor->showPage (7);
    EXPECT_EQ (editor->currentPage, 5);
    EXPECT_EQ (visiblePageName(), "PRACTICE");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (editor->tabs[i]->getToggleState(), i == 5) << i;

    editor->showPage (-1);
    EXPECT_EQ (visiblePageName(), "AMP");

    editor->tabs[2]->triggerClick();
    // triggerClick posts a message and returns, so the click is not handled until the message loop
    // runs. The other tests pump for the same reason.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (visiblePageName(), "CAB");
    // Tabs start at x 236 and follow every 112 px; at 106 px wide they leave gaps of 6 px. The
    // third one thus starts at 460.
    EXPECT_EQ (editor->tabs[2]->getBounds(), juce::Rectangle<int> (236 + 2 * 112, 70, 106, 28));
}

TEST_F (EditorFixture, DualViewShowsBothChainsOnlyOnTheChainPages)
{
    // Chain B has pages of its own for indices 0 to 2; from index 3 on, both chains share one
    // page.
    ASSERT_EQ (editor->pagesB.size(), 3);
    // The two chains get different amps, so that the mixer's names checked below would show a
    // mix-up between A and B.
    setPlain (processor, "ampModel", 4.0f);
    setPlain (*processor.chainB, "ampModel", 1.0f);

    // Off: view buttons hidden whatever the view, chain A alone.
    editor->viewMode = 1;
    // viewMode already asks for both chains here, but without dualOn it has no effect.
    editor->showPage (2);
    EXPECT_FALSE (editor->dualActive);
    for (auto* b : editor->viewButtons)
        EXPECT_FALSE (b->isVisible());
    EXPECT_FALSE (editor->pagesB[2]->isVisible());

    setPlain (processor, "dualOn", 1.0f);
    editor->showPage (3);   // EQ is shared by both chains
    // showPage reads dualOn itself, so the layout is right straight after the page switch, without
    // a timer tick.
    EXPECT_TRUE (editor->dualActive);
    EXPECT_EQ (visiblePageName(), "EQ");
    EXPECT_TRUE (editor->pages[3]->getTransform().isIdentity());
    EXPECT_FALSE (editor->mixer->isVisible());
    // The chosen view stays marked on a shared page, although that page is shown once and at full
    // size.
    EXPECT_TRUE (editor->viewButtons[1]->getToggleState());

    editor->showPage (2);   // CAB: both halves at half scale, the mixer below
    auto* a = editor->pages[2];
    auto* b = editor->pagesB[2];
    EXPECT_TRUE (a->isVisible() && b->isVisible());
    // 1280 x 720 at half scale is 640 x 360, so the two halves share the canvas width. The scaling
    // is done by the transform alone: getBounds, checked two lines down, still gives the full-size
    // rectangle.
    EXPECT_EQ (a->getBoundsInParent(), juce::Rectangle<int> (0, 126, 640, 360));
    EXPECT_EQ (b->getBoundsInParent(), juce::Rectangle<int> (640, 126, 640, 360));
    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (0, 104, 1280, 720));
    EXPECT_TRUE (editor->mixer->isVisible());
    // The halves end at 126 + 360 = 486, and the mixer starts 4 px below. Its bottom, 490 + 334 =
    // 824, is also where a full-size page ends, 104 + 720.
    EXPECT_EQ (editor->mixer->getBounds(), juce::Rectangle<int> (0, 490, 1280, 334));
    EXPECT_EQ (editor->mixer->nameA, "DIVEZI DO");
    EXPECT_EQ (editor->mixer->nameB, "DOZO");

    editor->viewButtons[2]->triggerClick();   // B full size
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // View 2 shows chain B alone. Its page must lose the half-scale transform when it goes from
    // half to full size, which the identity check below covers.
    EXPECT_EQ (editor->viewMode, 2);
    EXPECT_FALSE (a->isVisible());
    EXPECT_TRUE (b->isVisible() && b->getTransform().isIdentity());
    EXPECT_FALSE (editor->mixer->isVisible());
}

TEST_F (EditorFixture, HiddenChainBCabPageTakesARigChangeOnTheNextTick)
{
    // Chain B's cab page, hidden (dual off), left in its DUAL CAB view on cab B.
    ASSERT_EQ (editor->pagesB.size(), 3);
    auto* cabB = dynamic_cast<vorn::ui::CabPage*> (editor->pagesB[2]);
    ASSERT_NE (cabB, nullptr);
    auto& stateB = processor.chainB->apvts.state;
    const juce::Identifier kind ("rigKind"), name ("rigName"), edited ("rigEdited");
    // Chain B belongs to the shared processor, so its rig identity and cab switch are kept here
    // and put back at the end of the test.
    const auto kept = std::array<juce::var, 3> { stateB.getProperty (kind), stateB.getProperty (name),
                                                 stateB.getProperty (edited) };
    const float keptCabBOn = processor.chainB->apvts.getRawParameterValue ("cabBOn")->load();
    setPlain (*processor.chainB, "cabBOn", 0.0f);
    stateB.setProperty (kind, "user", nullptr);
    stateB.setProperty (name, "BEFORE", nullptr);
    stateB.setProperty (edited, false, nullptr);
    // This tick lets the page take in the rig named BEFORE. The later change of name is then the
    // one difference it can react to.
    editor->timerCallback();
    ASSERT_FALSE (cabB->isVisible());
    // Set directly on the page, after that tick, so that both values differ from the 0 expected
    // once the new rig is noticed.
    cabB->view = 2;
    cabB->editCab = 1;

    // Another rig arrives on chain B: the very next tick puts the page back on cab A's first view.
    stateB.setProperty (name, "AFTER", nullptr);
    // A single tick must be enough although the page is hidden: a page that caught up only when
    // shown would open on the previous rig's cab.
    editor->timerCallback();
    EXPECT_FALSE (cabB->isVisible());
    EXPECT_EQ (cabB->view, 0);
    EXPECT_EQ (cabB->editCab, 0);

    stateB.setProperty (kind, kept[0], nullptr);
    stateB.setProperty (name, kept[1], nullptr);
    stateB.setProperty (edited, kept[2], nullptr);
    setPlain (*processor.chainB, "cabBOn", keptCabBOn);
}

TEST_F (EditorFixture, TurningDualOnOpensTheSideBySideViewAndOffKeepsTheView)
{
    // The view is set to B alone beforehand, so the 1 found after the tick comes from dualOn
    // switching on and not from a value left there.
    editor->viewMode = 2;
    setPlain (processor, "dualOn", 1.0f);
    editor->timerCallback();
    EXPECT_TRUE (editor->dualActive);
    EXPECT_EQ (editor->viewMode, 1);
    editor->viewMode = 0;
    setPlain (processor, "dualOn", 0.0f);
    editor->timerCallback();
    EXPECT_FALSE (editor->dualActive);
    // Switching dual off leaves viewMode alone; switching it on is what resets it to 1.
    EXPECT_EQ (editor->viewMode, 0);
}

TEST_F (EditorFixture, NoAudioAfterHalfASecondWithoutBlocks)
{
    editor->timerCallback();   // first sight of the counter
    EXPECT_FALSE (editor->noAudio);
    // The limit is exclusive: 500 ms after the first sight of an unchanged block counter is still
    // accepted, 501 ms is not.
    clock.step (500);
    editor->timerCallback();
    EXPECT_FALSE (editor->noAudio);   // exactly 500 ms is not yet silence
    clock.step (1);
    editor->timerCallback();
    EXPECT_TRUE (editor->noAudio);
    // The audio callback counts every block it is given.
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // Compared with the count before the call, since the shared processor may have handled blocks
    // in earlier tests.
    const auto before = processor.processedBlocks.load();
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.processedBlocks.load(), before + 1);
    // The clock has not moved since the alarm, so one new block is enough to clear noAudio at the
    // next tick.
    editor->timerCallback();
    EXPECT_FALSE (editor->noAudio);
}

TEST_F (EditorFixture, TheLevelTestAndTheTunerSayNoDeviceFirstThenTheMuteAndFollowAnUnmuteAtOnce)
{
    const char* const noAudioStatus = "No audio is running: pick a device in Options > Audio/MIDI Settings";
    const char* const mutedStatus = "Input muted: unmute it in Options > Audio/MIDI Settings";
    juce::Value muted (true);   // the feedback guard's first-start state
    // DeviceAccess gets the address of a local value, so it must be set back to null before this
    // test returns.
    vorn::ui::DeviceAccess::setMuteInput (&muted);
    auto& panel = *editor->setupPanel;
    auto& tuner = *editor->tuner;
    // A release inside the button counts as a press of PLAY. The first one is refused, a later one
    // arms the level test, and another while it is listening cancels it.
    const auto press = [&panel] { panel.playButton.mouseUp (testui::mouseUpAt (panel.playButton, 59.0f, 59.0f, false)); };
    // The panel has a timer callback of its own. The editor's runs first because it is the one
    // that works out noAudio.
    const auto tick = [this, &panel]
    {
        editor->timerCallback();
        panel.timerCallback();
    };

    // No device at all, muted as well: the device is what to fix first.
    editor->timerCallback();
    // 501 ms after the tick that first saw the counter, so the next tick finds no audio running.
    clock.step (501);
    editor->interfaceChip->triggerClick();
    setPlain (processor, "tunerOn", 1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    tick();
    ASSERT_TRUE (panel.isVisible());
    ASSERT_TRUE (tuner.isVisible());
    press();
    // A refused press must leave the level test unarmed; otherwise it would start by itself as
    // soon as blocks arrive.
    EXPECT_FALSE (processor.levelTestArmed.load());
    EXPECT_EQ (panel.status, noAudioStatus);
    EXPECT_EQ (tuner.idleText(), "NO AUDIO DEVICE");

    // A device starts: still muted, which both now say, without another press.
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // No press comes between the two messages: the refusal on show changes from the missing device
    // to the mute during the tick.
    tick();
    EXPECT_EQ (panel.status, mutedStatus);
    EXPECT_EQ (panel.result, "NOTHING CHANGED");
    EXPECT_EQ (tuner.idleText(), "INPUT MUTED");

    // Unmuted: the refusal goes at the next tick (the box as it was before PLAY: none), and PLAY listens.
    muted = false;
    tick();
    // The refusal is withdrawn rather than replaced by another text, and the button's tooltip
    // drops its hint as well.
    EXPECT_FALSE (panel.statusSet);
    EXPECT_FALSE (panel.playButton.getTooltip().contains ("Options > Audio/MIDI Settings"));
    EXPECT_EQ (tuner.idleText(), "PLAY A STRING");
    press();
    EXPECT_TRUE (processor.levelTestArmed.load());
    EXPECT_EQ (panel.playButton.topText(), "LISTENING");
    press();   // cancelled: the shared processor is left as it was

    // tunerOn lives in the shared processor, and the mute value is about to go out of scope, so
    // both are undone here.
    setPlain (processor, "tunerOn", 0.0f);
    vorn::ui::DeviceAccess::setMuteInput (nullptr);
}

TEST_F (EditorFixture, ToastsLastByCodePointsAndEndWithinOneTick)
{
    // The stepped clock stands still during the loop below, so one start time serves for all its
    // cases.
    const double start = vorn::ui::UiClock::nowMs();
    struct Case
    {
        juce::String text;
        double ms;
    };
    // A toast lasts 55 ms for each character and at least 2200 ms: 60 characters give 3300, while
    // a single one gets 2200 instead of 55. The last case has 100 characters of two bytes each in
    // UTF-8 and still gives 5500, so characters are counted and not bytes.
    const Case cases[] = {
        { juce::String::repeatedString ("x", 40), 2200.0 },
        { juce::String::repeatedString ("x", 60), 3300.0 },
        { juce::String::repeatedString ("x", 100), 5500.0 },
        { "x", 2200.0 },
        { juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")), 100), 5500.0 },
    };
    for (const auto& c : cases)
    {
        editor->toast (c.text);
        EXPECT_DOUBLE_EQ (editor->toastUntilMs - start, c.ms) << c.text;
    }

    editor->toast ("first");
    clock.step (1000);
    editor->toast ("second");   // replaces, timed from its own start
    EXPECT_EQ (editor->toastText, "second");
    EXPECT_DOUBLE_EQ (editor->toastUntilMs, vorn::ui::UiClock::nowMs() + 2200.0);
    // At exactly its end time the toast is still up. The tick 33 ms later takes it down and sets
    // toastUntilMs to 0, which stands for no toast.
    clock.step (2200);
    editor->timerCallback();
    EXPECT_GT (editor->toastUntilMs, 0.0);   // not yet past its end
    clock.step (33);
    editor->timerCallback();
    EXPECT_EQ (editor->toastUntilMs, 0.0);
}

TEST_F (EditorFixture, TimerTakesTheProcessorsNoticeAndFollowsTheTuner)
{
    processor.pendingNotice = "Capture not found: amp.nam";
    editor->timerCallback();
    EXPECT_EQ (editor->toastText, "Capture not found: amp.nam");
    // The notice is taken out of the processor as it is shown; left there, it would start the
    // toast again on every tick.
    EXPECT_TRUE (processor.pendingNotice.isEmpty());

    EXPECT_FALSE (editor->tuner->isVisible());
    setPlain (processor, "tunerOn", 1.0f);
    editor->timerCallback();
    EXPECT_TRUE (editor->tuner->isVisible());
    EXPECT_TRUE (editor->tunerButton->getToggleState());
    setPlain (processor, "tunerOn", 0.0f);
    editor->timerCallback();
    EXPECT_FALSE (editor->tuner->isVisible());

    // The panel's CLOSE switches the tuner off, and the timer then hides it.
    setPlain (processor, "tunerOn", 1.0f);
    editor->timerCallback();
    // Handled as a plain Component, whose mouse methods can be called directly with made-up
    // events.
    juce::Component& close = editor->tuner->closeButton;
    const auto centre = close.getLocalBounds().getCentre().toFloat();
    close.mouseDown (testui::mouseUpAt (close, centre.x, centre.y, false));
    close.mouseUp (testui::mouseUpAt (close, centre.x, centre.y, false));
    // The release changes the parameter at once, but the tuner stays until the next tick, because
    // its visibility follows tunerOn there.
    EXPECT_EQ (processor.apvts.getRawParameterValue ("tunerOn")->load(), 0.0f);
    editor->timerCallback();
    EXPECT_FALSE (editor->tuner->isVisible());
}

TEST_F (EditorFixture, TopBarTextsFollowTheParameters)
{
    // The text from construction, before any parameter has been read; the first tick replaces it.
    EXPECT_EQ (editor->qualityButton->getButtonText(), "FULL  2x  STEREO");
    editor->timerCallback();
    // CharPointer_UTF8 is needed because juce::String takes a plain char pointer as ASCII. The two
    // escaped bytes are one middle dot.
    EXPECT_EQ (editor->qualityButton->getButtonText(), juce::String (juce::CharPointer_UTF8 ("LITE \xc2\xb7 2x \xc2\xb7 ST")));
    EXPECT_TRUE (editor->liteButton->getToggleState());
    EXPECT_TRUE (editor->stereoButton->getToggleState());
    EXPECT_TRUE (editor->matchButton->getToggleState());   // no "matchOn" property: on

    // Index 0 of capQuality reads FULL and index 0 of oversample reads 1x, so the texts follow the
    // stored indices.
    setPlain (processor, "stereo", 0.0f);
    setPlain (processor, "capQuality", 0.0f);
    setPlain (processor, "oversample", 0.0f);
    editor->timerCallback();
    EXPECT_EQ (editor->qualityButton->getButtonText(), juce::String (juce::CharPointer_UTF8 ("FULL \xc2\xb7 1x \xc2\xb7 MONO")));
    EXPECT_TRUE (editor->monoButton->getToggleState());
    EXPECT_TRUE (editor->fullButton->getToggleState());
    // In mono the doubler's controls are dimmed, not hidden, and the tooltip gives the reason.
    EXPECT_FLOAT_EQ (editor->doublerSwitch->getAlpha(), 0.4f);
    EXPECT_FLOAT_EQ (editor->widthKnob->getAlpha(), 0.4f);
    EXPECT_EQ (editor->widthKnob->getTooltip(),
               "DOUBLER needs a STEREO output. Switch QUALITY to ST to hear it (your settings are kept)");

    // The popover's buttons set their parameter as one gesture each.
    editor->stereoButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_GT (processor.apvts.getRawParameterValue ("stereo")->load(), 0.5f);
}

TEST_F (EditorFixture, QualityButtonOpensAndClosesItsPopover)
{
    auto click = [] (juce::Button* b)
    {
        b->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    };
    click (editor->qualityButton);
    // The button's lit state must agree with the popover, both when it opens and when the same
    // button closes it.
    EXPECT_TRUE (editor->qualityPopover->isVisible());
    EXPECT_TRUE (editor->qualityButton->getToggleState());
    click (editor->qualityButton);
    EXPECT_FALSE (editor->qualityPopover->isVisible());
    EXPECT_FALSE (editor->qualityButton->getToggleState());
}

TEST_F (EditorFixture, AboutButtonOpensAndClosesInFrontOfTheTuner)
{
    setPlain (processor, "tunerOn", 1.0f);
    editor->timerCallback();
    editor->aboutButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_TRUE (editor->about->isVisible());
    const auto& kids = editor->root->getChildren();
    // JUCE draws children in list order, so a higher index lies in front. The tuner is already
    // showing, and the panel must not open behind it.
    EXPECT_GT (kids.indexOf (editor->about.get()), kids.indexOf (editor->tuner.get()));
    editor->aboutButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (editor->about->isVisible());
}

TEST_F (EditorFixture, AboutPanelClosesSwitchesTipsAndHandsOverToWhatsNew)
{
    // A press and release on the control, as a click delivers them.
    auto click = [] (juce::Component& c)
    {
        const auto now = juce::Time::getCurrentTime();
        // Press and release share one point in the middle of the control, so the release lies
        // inside it and counts as a click.
        const juce::Point<float> p ((float) c.getWidth() / 2.0f, (float) c.getHeight() / 2.0f);
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), p, {},
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1, false);
        c.mouseDown (e);
        c.mouseUp (e);
    };
    auto& about = *editor->about;
    EXPECT_EQ (about.getBounds(), juce::Rectangle<int> (260, 144, 760, 560));
    EXPECT_TRUE (about.tipsToggle.getToggleState()) << "tips on when the setting is missing";

    editor->aboutButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_TRUE (about.isVisible());
    click (about.closeButton);
    EXPECT_FALSE (about.isVisible());

    click (about.tipsToggle);
    EXPECT_FALSE (editor->tooltips->isOn());
    // The toggle acts on the open window and on the stored setting together, so the choice holds
    // for the next window too.
    EXPECT_FALSE (static_cast<bool> (vorn::RigStore::uiSetting ("showTips")));
    click (about.tipsToggle);
    EXPECT_TRUE (editor->tooltips->isOn());

    about.setVisible (true);
    click (about.whatsNewButton);
    EXPECT_FALSE (about.isVisible());
    EXPECT_TRUE (editor->updateNotice->card.isVisible());
    // The card's component covers the whole canvas, not just its drawn box, and so receives
    // presses outside that box.
    EXPECT_EQ (editor->updateNotice->card.getBounds(), juce::Rectangle<int> (0, 0, 1280, 840));

    // A window opened with tips switched off shows the toggle off.
    editor.reset();
    // The old window is closed before this line. Assigning alone would build the new editor while
    // the old one still existed.
    editor = std::make_unique<VornEditor> (processor);
    EXPECT_TRUE (editor->about->tipsToggle.getToggleState());
    editor->about->tipsToggle.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    editor.reset();
    editor = std::make_unique<VornEditor> (processor);
    EXPECT_FALSE (editor->about->tipsToggle.getToggleState());
}

TEST_F (EditorFixture, HoverHelpFollowsTheStoredSetting)
{
    EXPECT_TRUE (editor->tooltips->isOn());   // no settings file: tips on
    editor->showTipsChanged (false);
    EXPECT_FALSE (editor->tooltips->isOn());
    EXPECT_FALSE (static_cast<bool> (vorn::RigStore::uiSetting ("showTips")));

    editor.reset();
    // A new window on the same user folders must read back the value that the previous window
    // stored.
    editor = std::make_unique<VornEditor> (processor);
    EXPECT_FALSE (editor->tooltips->isOn());
    editor->showTipsChanged (true);
    EXPECT_TRUE (editor->tooltips->isOn());
}

TEST_F (EditorFixture, RefusedSettingsWritesFromAnyThreadAreToasted)
{
    const auto settings = vorn::RigStore::rootDir().getChildFile ("ui-settings.json");
    const auto refused = "Couldn't write " + settings.getFullPathName() + ": the file is larger than the disk allows";
    {
        // RLIMIT_FSIZE caps the size of a file the process may write. Even {"showTips":false}
        // takes 18 bytes, more than the 16 allowed, so the write is refused. The inner block
        // limits this to the two writes under test.
        ResourceLimit disk (RLIMIT_FSIZE, 16);
        // The tips switch on the message thread: toasted at once.
        editor->showTipsChanged (false);
        EXPECT_EQ (editor->toastText, refused);

        // The update check's thread: toasted on the message thread's next turn.
        editor->toast ("before");
        // join waits until the failed write is over. The toast still reading "before" then proves
        // that the other thread did not touch the window itself but left a message for the message
        // thread.
        std::thread ([] { vorn::RigStore::setUiSetting ("updLastCheck", "1"); }).join();
        EXPECT_EQ (editor->toastText, "before");
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (editor->toastText, refused);
    EXPECT_GT (editor->toastUntilMs, 0.0);
}

TEST_F (EditorFixture, ClosingTheWindowLeavesNothingBehind)
{
    EXPECT_TRUE (static_cast<bool> (processor.onMidiStatus));
    processor.onMidiStatus ("MIDI CC 7");
    EXPECT_EQ (editor->toastText, "MIDI CC 7");

    // The default look is shared by all open windows, so what counts is whether its type is the
    // editor's own look.
    auto isVornDefault = [] { return dynamic_cast<vorn::ui::VornLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr; };
    // A second window on the same processor: closing the first must not take away the default look
    // that the second still draws with.
    auto second = std::make_unique<VornEditor> (processor);
    EXPECT_TRUE (isVornDefault());
    editor.reset();
    EXPECT_TRUE (isVornDefault());   // the other window keeps the shared look as the default
    second.reset();
    EXPECT_FALSE (isVornDefault());
    EXPECT_FALSE (static_cast<bool> (processor.onMidiStatus));   // a late status message goes nowhere
    // The count of open editors returns to zero, the mark of the last window having closed.
    EXPECT_EQ (vorn::openEditors(), 0);
}

TEST_F (EditorFixture, ClosingTheLastWindowEndsItsModalDialogsFirst)
{
    // A dialog outside the window's tree that draws with the window's look, and another
    // program part's dialog with a look of its own.
    juce::LookAndFeel_V4 otherLook;
    juce::Component ours, foreign;
    // This is what ties the dialog to the window: it is not a child of the editor but uses its
    // look, which must not go away under an open dialog.
    ours.setLookAndFeel (&editor->lnf);
    foreign.setLookAndFeel (&otherLook);
    ours.enterModalState (false);
    foreign.enterModalState (false);
    // With false the whole modal stack is searched. The foreign dialog was opened later and lies
    // on top, so asking for the foremost one alone would give false here.
    ASSERT_TRUE (ours.isCurrentlyModal (false));
    editor.reset();
    EXPECT_FALSE (ours.isCurrentlyModal (false));
    EXPECT_TRUE (foreign.isCurrentlyModal (false));
    // Closing the editor left this dialog modal, so the test ends it itself and lets the message
    // loop finish the job.
    foreign.exitModalState (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    foreign.setLookAndFeel (nullptr);
}

TEST_F (EditorFixture, ServicesLoadFactoryRigsByAmpAndByName)
{
    // Both lookups report failure by returning false when nothing matches.
    EXPECT_FALSE (editor->loadAmpBaseRig (3));   // the capture amp has no base rig
    EXPECT_FALSE (editor->loadFactoryRigByName ("NO SUCH RIG"));
    EXPECT_TRUE (editor->loadAmpBaseRig (1));
    EXPECT_TRUE (editor->toastText.startsWith ("RIG: ")) << editor->toastText;
    EXPECT_EQ (editor->rigBar->identityKind, 1);
    // The rig has reached the processor's parameters as well as the bar and the toast.
    EXPECT_EQ (processor.apvts.getRawParameterValue ("ampModel")->load(), 1.0f);
}
TEST_F (EditorFixture, ACaptureThatKnowsItsInputLevelOffersCalibrationOnce)
{
    const juce::File capture (juce::String (VORN_TESTDATA_DIR) + "/nam/models/lstm.nam");   // input level 18.3 dBu
    // loadAmpCapture returns an error text, so an empty one means that it succeeded.
    ASSERT_EQ (processor.loadAmpCapture (capture, true), "");
    // The slot may not report loaded yet when the call returns. No audio device runs here, so the
    // test feeds it a few blocks by hand.
    if (! processor.frontSlots[(size_t) VornProcessor::captureAmpSlot].loaded.load())
    {
        processor.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < 4; ++i)
            processor.processBlock (buffer, midi);
    }
    ASSERT_TRUE (processor.frontSlots[(size_t) VornProcessor::captureAmpSlot].loaded.load());

    editor->timerCallback();
    EXPECT_TRUE (editor->calPrompt->isVisible());
    EXPECT_NEAR (editor->calPrompt->captureDbu, 18.3f, 0.01f);
    // The mark is kept in the processor's state and not in the window, so a reopened window does
    // not ask again.
    EXPECT_TRUE (static_cast<bool> (processor.apvts.state.getProperty ("calPrompted")));

    // While it shows, its text follows the standalone application's input mute.
    juce::Value muted (true);
    vorn::ui::DeviceAccess::setMuteInput (&muted);
    editor->timerCallback();
    EXPECT_TRUE (editor->calPrompt->inputMuted);
    muted = false;
    editor->timerCallback();
    EXPECT_FALSE (editor->calPrompt->inputMuted);
    vorn::ui::DeviceAccess::setMuteInput (nullptr);

    // SET UP opens the input setup as the chip does; the prompt goes.
    editor->calPrompt->setUpButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (editor->calPrompt->isVisible());
    EXPECT_TRUE (editor->setupPanel->isVisible());
    EXPECT_TRUE (editor->interfaceChip->getToggleState());
    editor->interfaceChip->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (editor->setupPanel->isVisible());
    EXPECT_FALSE (editor->interfaceChip->getToggleState());

    // Asked once per session state: the same capture again, or a later one, asks no more.
    editor->lastAmpCaptureKey = {};
    // With the remembered key cleared, this tick takes the capture for a new one, and calPrompted
    // alone holds the prompt back.
    editor->timerCallback();
    EXPECT_FALSE (editor->calPrompt->isVisible());

    // NOT NOW only hides the prompt.
    editor->calPrompt->setVisible (true);
    editor->calPrompt->notNowButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (editor->calPrompt->isVisible());
    EXPECT_FALSE (editor->setupPanel->isVisible());
}

TEST_F (EditorFixture, FilesOpenedWithTheApplicationGoToThePageOfTheirKind)
{
    // From the practice page, which would take the IR as a song had it been dropped there.
    const juce::String data (VORN_TESTDATA_DIR);
    const juce::File ir (data + "/session/python-cab.wav"), capture (data + "/nam/page/Clean Amp.nam"),
        song (data + "/practice/tone.mp3");
    // The window puts the handler in place when it is built; calling it stands for the system
    // handing a file to the application.
    ASSERT_TRUE (static_cast<bool> (vorn::openFileHandler()));

    editor->showPage (5);
    vorn::openFileHandler() (ir);
    EXPECT_EQ (editor->currentPage, 2);
    // The IR may land in either of the two cab slots, so both are accepted.
    EXPECT_TRUE (processor.irPaths[0] == ir.getFullPathName() || processor.irPaths[1] == ir.getFullPathName())
        << editor->toastText;

    editor->showPage (5);
    vorn::openFileHandler() (capture);
    EXPECT_EQ (editor->currentPage, 0);
    EXPECT_EQ (processor.ampCapturePath, capture.getFullPathName()) << editor->toastText;

    vorn::openFileHandler() (song);
    // A refused file leaves the page as it is and explains itself in a toast.
    EXPECT_EQ (editor->currentPage, 0);
    EXPECT_EQ (editor->toastText, vorn::ui::FileDropRouter::notTakenMessage (song));

    // A second launch naming a rig that is not there: the running window says so.
    const auto gone = userDir.root.getChildFile ("rigs/Gone Lead.vornrig");
    // The name contains a space, so it is quoted to stay one argument on the command line.
    vorn::vornStandaloneOpenFiles (gone.getFullPathName().quoted());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (editor->toastText, "Couldn't find " + gone.getFullPathName());
}

TEST_F (EditorFixture, ALibraryLinkThatCannotOpenSaysSoAndLeavesNoZombie)
{
    using vorn::ui::LibraryMenu;
    const auto menu = LibraryMenu::build (vorn::ui::Library::captures, {}, {});
    const auto site = menu.decode (LibraryMenu::siteId);
    ASSERT_EQ (site.type, LibraryMenu::Action::Type::openAddress);
    struct Case
    {
        int exitCode;   // negative: no xdg-open on the search path
        const char* reason;
    };
    // The two ways to fail: xdg-open starts but ends with an error code, or it cannot be found at
    // all.
    for (const auto& c : { Case { 3, "xdg-open ended with error 3" }, Case { -1, "xdg-open is not installed" } })
    {
        FakeOpener opener (c.exitCode);
        // Clearing the text first matters: the wait below ends at any text, and the previous
        // case's message would satisfy it at once.
        editor->toast ({});
        vorn::ui::LibraryPopup::perform (site, {}, {});
        EXPECT_TRUE (pumpUntil ([this] { return editor->toastText.isNotEmpty(); })) << c.reason;
        EXPECT_EQ (editor->toastText, "Couldn't open " + site.url + ": " + c.reason);
        EXPECT_EQ (vorn::platform::openersRunning(), 0);
        // An ended child process stays a zombie until its parent collects its exit status, so a
        // count of zero shows that the opener was waited for.
        EXPECT_EQ (zombieChildren(), 0);
    }
}

TEST (VornEditorStandalone, DefaultsTheDeviceBufferAndShowsTheRoundTrip)
{
    UserDirScope userDir;
    StateDirScope stateDir;
    // JUCE hands this type to the next processor constructed, so it is set just before and put
    // back just after; later processors would otherwise count as standalone too. This is also why
    // the test builds its own processor instead of using the shared one.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    VornProcessor processor (false);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    FakeDeviceState device;
    device.inputLatency = 32;
    device.outputLatency = 64;
    auto state = std::make_shared<FakeDeviceState> (device);
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (std::vector<std::shared_ptr<FakeDeviceState>> { state }));
    manager.initialise (2, 2, nullptr, false);
    juce::PropertySet settings;
    // Both are locals of this test. The inner block closes the editor first, and the pointers are
    // then cleared before the two objects are destroyed.
    vorn::ui::DeviceAccess::set (&manager, &settings);

    {
        VornEditor editor (processor);
        // Opening the window chose the 128-sample buffer and noted in the settings that this was
        // done.
        EXPECT_TRUE (settings.getBoolValue ("bufferDefaulted"));
        EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);
        ASSERT_NE (editor.latencyLabel, nullptr);
        editor.timerCallback();
        EXPECT_EQ (editor.bufferSize, 128);
        // Device input and output latency plus the processor's own, in samples at 48 kHz. The
        // device's share is (32 + 64) * 1000 / 48000 = 2.0 ms; the 128-sample buffer is not added
        // on top.
        const double expectedMs = (32 + 64 + processor.getLatencySamples()) * 1000.0 / 48000.0;
        EXPECT_NEAR (editor.roundTripMs, expectedMs, 1e-9);
        EXPECT_EQ (editor.latencyLabel->getText(), "RTL " + juce::String (expectedMs, 1) + " ms");
        EXPECT_TRUE (editor.latencyLabel->getTooltip().startsWith ("Round trip "));
    }
    vorn::ui::DeviceAccess::set (nullptr, nullptr);
}
} // namespace vorn_editor_test
