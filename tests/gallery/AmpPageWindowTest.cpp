// The amp page in the editor's window, used with the mouse: clicks and drags go through the
// window's peer, so JUCE's own hit testing finds the selector, the mode buttons, the levers, the
// RIZUVIRUR face and the banner; knobs and faders are dragged and double-clicked; a right-click
// opens MIDI learn. Its faces, modes and the dual view are compared with the references.

#include "AmpPageWindowFixture.h"
#include "ui/UiClock.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/panels/CaptureBrowser.h"

namespace amp_page_window_test
{
using editor_window_test::pump;
using editor_window_test::raw;
using editor_window_test::setPlain;
using vorn::ui::AmpPage;
using vorn::ui::UiClock;

/** Counts the host gestures a parameter sees. */
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    // Registers for the object's lifetime; the destructor unregisters from the same parameter, so
    // the counter must be destroyed before the parameter is.
    explicit GestureCount (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCount() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    // The conditional yields the counter itself, so a start adds to begins and a finish to ends.
    // One clean drag therefore reads 1 and 1; a control that opened a gesture per mouse move would
    // read higher.
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends) += 1; }
    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0;
};

struct AmpPageWindow : amp_page_window_fixture::AmpPageWindowBase
{
    // Sends two full clicks through the peer at one point, with made-up times. Counting from t,
    // the presses fall at 2 and 44 ms, so they are 42 ms apart, well inside JUCE's double-click
    // timeout however slow the machine is. The message loop runs once, after the second release.
    void doubleClick (juce::Point<float> at)
    {
        auto t = juce::Time::currentTimeMillis();
        const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
        for (int i = 0; i < 2; ++i)
        {
            peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t += 1);
            peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, down, 0.0f, 0.0f, t += 1);
            peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t += 40);
        }
        pump();
    }
};

TEST_F (AmpPageWindow, SelectorAndModeButtonsAct)
{
    // The list returns to 0 so that the first amp is also picked coming from another one, and so
    // that the custom amp below is clicked with a plain amp selected.
    for (int i : { 0, 1, 2, 3, 4, 0 })
    {
        click (centreOf (*page().selectorButtons[(size_t) i]));
        EXPECT_EQ (raw (processor, "ampModel"), (float) i);
        // Picking one of these five amps must leave the custom amp off; the click on
        // customAmpButtons[3] further down is what turns anOn to 1.
        EXPECT_EQ (raw (processor, "anOn"), 0.0f);
        tick();
    }
    click (centreOf (*page().customAmpButtons[3]));
    EXPECT_EQ (raw (processor, "anOn"), 1.0f);
    tick();
    EXPECT_TRUE (page().customAmpButtons[3]->getToggleState());

    // The order matters: going from mode 1 to mode 2 shows that bassOn is cleared when keysOn is
    // set, and mode 0 last shows that it clears what mode 2 left on.
    const struct
    {
        int mode;
        float bass, keys;
    } modes[] = { { 1, 1, 0 }, { 2, 0, 1 }, { 0, 0, 0 } };
    for (const auto& m : modes)
    {
        click (centreOf (*page().modeButtons[(size_t) m.mode]));
        EXPECT_EQ (raw (processor, "bassOn"), m.bass) << m.mode;
        EXPECT_EQ (raw (processor, "keysOn"), m.keys) << m.mode;
        tick();
        EXPECT_TRUE (page().modeButtons[(size_t) m.mode]->getToggleState()) << m.mode;
    }

    // SPINAR and SLOW/FAST show in keys mode.
    setPlain (processor, "keysOn", 1.0f);
    tick();
    // Each button is checked against the value read just before its click, so the test holds from
    // either starting state: 0 must become 1, and 1 must become 0.
    for (const auto& [button, id] : { std::pair { page().spinarButton, "rtOn" }, std::pair { page().slowFastButton, "rtFast" } })
    {
        const float before = raw (processor, id);
        click (centreOf (*button));
        EXPECT_EQ (raw (processor, id), 1.0f - before) << id;
        tick();
    }
    // The caption is compared with the parameter as it now stands, after the tick that ended the
    // loop's last round.
    EXPECT_EQ (page().slowFastButton->getButtonText(), raw (processor, "rtFast") > 0.5f ? "FAST" : "SLOW");
}

TEST_F (AmpPageWindow, AuditionOpensAndClosesThePanelAndAnotherAmpHidesIt)
{
    // Model 3 is the CAPTURE amp, the one that shows the AUDITION button.
    setPlain (processor, "ampModel", 3.0f);
    tick();
    auto& audition = *page().auditionButton;
    ASSERT_TRUE (audition.isShowing());
    click (centreOf (audition));
    ASSERT_NE (page().captureBrowser, nullptr);
    EXPECT_TRUE (page().captureBrowser->isShowing());
    EXPECT_TRUE (audition.getToggleState());
    click (centreOf (audition));
    EXPECT_FALSE (page().captureBrowser->isVisible());
    EXPECT_FALSE (audition.getToggleState());

    // The panel is opened a third time so that the amp change is what hides it, not a click on
    // AUDITION. The tick after the selector click comes before the checks because it brings the
    // page in line with the new ampModel.
    click (centreOf (audition));
    EXPECT_TRUE (page().captureBrowser->isShowing());
    click (centreOf (*page().selectorButtons[0]));
    tick();
    EXPECT_FALSE (audition.isVisible());
    EXPECT_FALSE (page().captureBrowser->isVisible());
}

TEST_F (AmpPageWindow, LeversFlipTheirSwitches)
{
    const struct
    {
        float model;
        const char* id;
        // Given in page units; onPage adds the page's top of 104, so { 258, 399 } is clicked at {
        // 258, 503 } in the editor. The ampBright lever sits at a different place on models 0, 1
        // and 2, hence a row for each.
        juce::Point<float> at;   // page units
    } levers[] = {
        { 0, "ampBright", { 258, 399 } }, { 0, "ampOn", { 1093, 396 } },   { 1, "ampBright", { 272, 416 } },
        { 2, "ampBright", { 378, 400 } }, { 4, "qbChannel", { 622, 390 } }, { 4, "qbUltraLo", { 662, 390 } },
        { 4, "qbEqOn", { 745, 390 } },
    };
    for (const auto& l : levers)
    {
        // The model is set and ticked before the click, so that the face which has this lever is
        // the one under the pointer.
        setPlain (processor, "ampModel", l.model);
        tick();
        // Read afresh for each row, because the three ampBright rows flip one shared parameter and
        // each starts from what the row before left.
        const float before = raw (processor, l.id);
        click (onPage (l.at.x, l.at.y));
        EXPECT_EQ (raw (processor, l.id), before > 0.5f ? 0.0f : 1.0f) << l.id << " on " << l.model;
    }
}

TEST_F (AmpPageWindow, RizuvirurLabelsAndLeversSelectChannelsAndVoicings)
{
    // The rows below build on each other from channel 0 and voicing 0, so this start is fixed and
    // the rows can't be reordered alone. A label sets its own value and leaves the other one:
    // BLAST gives 2, 0, then the voicing label gives 2, 1. A lever moves on from the current
    // value: channel 1 goes to 2, voicing 1 goes to 0.
    setPlain (processor, "anOn", 1.0f);
    setPlain (processor, "anChannel", 0.0f);
    setPlain (processor, "anVoicing", 0.0f);
    tick();
    const struct
    {
        juce::Point<float> at;
        float channel, voicing;
    } clicks[] = {
        { { 300, 430 }, 2, 0 },   // BLAST label
        { { 400, 425 }, 2, 1 },   // voicing 2 label
        { { 300, 415 }, 1, 1 },   // CRUNCH label
        { { 260, 416 }, 2, 1 },   // channel lever: the next channel
        { { 370, 416 }, 2, 0 },   // voicing lever
        { { 300, 395 }, 0, 0 },   // CLEAN label
    };
    for (const auto& c : clicks)
    {
        click (onPage (c.at.x, c.at.y));
        EXPECT_EQ (raw (processor, "anChannel"), c.channel) << c.at.toString();
        EXPECT_EQ (raw (processor, "anVoicing"), c.voicing) << c.at.toString();
    }
}

TEST_F (AmpPageWindow, AClickInsideTheKeysBannerDismissesItUnlessAControlCoversIt)
{
    // Time stands still unless stepped, so the banner can't run out by itself during the clicks
    // and a level of 0 must come from the click.
    const UiClock::Stepped clock;
    setPlain (processor, "ampModel", 2.0f);
    setPlain (processor, "keysOn", 1.0f);
    tick();
    EXPECT_EQ (page().keysBannerLevel(), 1.0f);
    click (onPage (640, 300));   // on the amp face area: the banner stays
    EXPECT_EQ (page().keysBannerLevel(), 1.0f);
    // Just 30 units below the click that left the banner up. The level is read before any tick, so
    // the dismissal has to take effect within the click itself.
    click (onPage (640, 330));
    EXPECT_EQ (page().keysBannerLevel(), 0.0f);
    tick();
    setPlain (processor, "keysOn", 0.0f);
}

TEST_F (AmpPageWindow, KnobsAndFadersDragAsOneGestureAndDoubleClickToDefault)
{
    const struct
    {
        float model;
        const char* id;
        // The lambdas capture nothing and so convert to plain function pointers; their stated
        // return type lets a knob and a fader share one column. They take the page as an argument
        // because the table is built before a control is looked up.
        juce::Component* (*control) (AmpPage&);
    } cases[] = {
        { 0, "ampGain", [] (AmpPage& p) -> juce::Component* { return p.ampKnobs[0]; } },
        { 4, "qbEq1", [] (AmpPage& p) -> juce::Component* { return p.qbFaders[0]; } },
    };
    for (const auto& c : cases)
    {
        setPlain (processor, "ampModel", c.model);
        tick();
        auto& parameter = *processor.apvts.getParameter (c.id);
        const float start = raw (processor, c.id);
        const auto at = centreOf (*c.control (page()));
        {
            // The inner block ends the counting before the double-click, whose own gestures are
            // not part of the check.
            GestureCount gestures (parameter);
            // Screen y grows downwards, so subtracting 40 drags up, which must raise the value.
            // This needs a starting value below the parameter's maximum.
            drag (at, at - juce::Point<float> (0.0f, 40.0f));
            EXPECT_GT (raw (processor, c.id), start) << c.id;
            EXPECT_EQ (gestures.begins, 1) << c.id;
            EXPECT_EQ (gestures.ends, 1) << c.id;
        }
        doubleClick (at);
        // JUCE keeps the default normalised to 0..1, so it is converted to the parameter's own
        // range before it is compared with the plain value.
        EXPECT_NEAR (raw (processor, c.id), parameter.convertFrom0to1 (parameter.getDefaultValue()), 1e-4f) << c.id;
    }
}

TEST_F (AmpPageWindow, EveryBoundControlCarriesItsParameterAndARightClickLearnsIt)
{
    // Walks the direct children of both chains' amp pages. The ids are looked up in the main
    // processor's parameters for both, so chain B's controls must carry the same ids as chain A's.
    for (auto* chainPage : { editor->pages[0], editor->pagesB[0] })
        for (auto* c : chainPage->getChildren())
        {
            auto* button = dynamic_cast<juce::Button*> (c);
            // Bound means a slider or a button that toggles when clicked; other children, such as
            // push buttons, need no id. A bound control without the "pid" property yields an empty
            // id and fails the lookup.
            const bool bound = dynamic_cast<juce::Slider*> (c) != nullptr || (button != nullptr && button->getClickingTogglesState());
            if (! bound)
                continue;
            const auto id = c->getProperties()["pid"].toString();
            EXPECT_NE (processor.apvts.getParameter (id), nullptr) << "'" << id << "' on " << c->getBounds().toString();
        }

    juce::StringArray headers;
    // Replaces the showing of the menu with a recorder: no popup opens, the result callback is
    // left uncalled, and the text of the first item is kept, or "?" for an empty menu.
    editor->midiLearn->presentMenu = [&headers] (const juce::PopupMenu& menu, juce::Rectangle<int>, std::function<void (int)>)
    {
        juce::PopupMenu::MenuItemIterator it (menu);
        headers.add (it.next() ? it.getItem().text : juce::String ("?"));
    };
    setPlain (processor, "ampModel", 0.0f);
    tick();
    const auto at = centreOf (*page().ampKnobs[2]);
    const auto t = juce::Time::currentTimeMillis();
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t);
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                             juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 0.0f, 0.0f, t + 1);
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t + 60);
    pump();
    // Comparing whole arrays also checks the count: the right-click must have asked for exactly
    // one menu, headed by the name of the parameter behind the third knob.
    EXPECT_EQ (headers, juce::StringArray (processor.apvts.getParameter ("ampMid")->getName (40)));
}

TEST_F (AmpPageWindow, LooksAsItShould)
{
    // With time under the test's control, the banner is still up in the keys-banner picture and
    // gone in the keys-pill one, whatever the machine's speed.
    const UiClock::Stepped clock;
    // Sets the given parameters on top of all earlier ones, then runs the editor's timer callback
    // by hand so the window follows before the picture. Values stay until a later call changes
    // them, so each picture depends on the calls before it.
    const auto show = [this] (std::initializer_list<std::pair<const char*, float>> values) {
        // The pointer rests on a bare part of the page: no value popup or tooltip in the picture.
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 20.0f, 700.0f }, {}, 0.0f, 0.0f,
                                 juce::Time::currentTimeMillis());
        for (const auto& [id, value] : values)
            setPlain (processor, id, value);
        editor->timerCallback();
        pump();
    };
    // The position in this array is the ampModel value, so the order must follow the parameter.
    const char* const faces[5] { "vaduda", "dozo", "rivavovora", "capture", "divezi-do" };
    for (int f = 0; f < 5; ++f)
    {
        show ({ { "ampModel", (float) f } });
        for (float scale : { 1.0f, 2.0f })
            expectLooksLike (juce::String ("editor-amp-") + faces[f] + (scale == 2.0f ? "-2x" : ""), scale);
    }
    // The loop above ended on model 4, so this picture is still of the DIVEZI DO face.
    show ({ { "qbEqOn", 0.0f } });
    expectLooksLike ("editor-amp-divezi-do-eq-off");
    show ({ { "qbEqOn", 1.0f }, { "ampModel", 2.0f }, { "anOn", 1.0f }, { "anChannel", 2.0f } });
    expectLooksLike ("editor-amp-rizuvirur");
    expectLooksLike ("editor-amp-rizuvirur-2x", 2.0f);
    show ({ { "anOn", 0.0f }, { "ampModel", 4.0f }, { "bassOn", 1.0f } });
    expectLooksLike ("editor-amp-bass-mode");
    show ({ { "bassOn", 0.0f }, { "ampModel", 0.0f }, { "keysOn", 1.0f } });
    expectLooksLike ("editor-amp-keys-banner");
    clock.step (3000.0);
    // An empty list changes no parameter; the call redraws the window at the stepped time.
    show ({});
    expectLooksLike ("editor-amp-keys-pill");
    show ({ { "keysOn", 0.0f }, { "dualOn", 1.0f }, { "ampModel", 1.0f } });
    // Chain B has parameters of its own, which show does not reach, so they are set directly and
    // the editor's timer callback is run again.
    setPlain (*processor.chainB, "ampModel", 4.0f);
    editor->timerCallback();
    pump();
    expectLooksLike ("editor-amp-dual");
    // Both halves with their plates: A's bass plate on VADUDA, B's keys plate on DIVEZI DO, each
    // legend readable and inside its half.
    show ({ { "ampModel", 0.0f }, { "bassOn", 1.0f } });
    setPlain (*processor.chainB, "keysOn", 1.0f);
    editor->timerCallback();
    pump();
    expectLooksLike ("editor-amp-dual-plates");
    expectLooksLike ("editor-amp-dual-plates-2x", 2.0f);
    setPlain (*processor.chainB, "keysOn", 0.0f);
    setPlain (processor, "bassOn", 0.0f);
    // A capture in amp A: its short kind line stays on the plate, inside A's frame and off the
    // grille. The one-time calibration hint is left for the capture pictures that show it.
    ASSERT_EQ (processor.loadAmpCapture (juce::File (VORN_SOURCE_DIR).getChildFile ("tests/data/nam/page/Slim.nam"), true), "");
    // Kept before the editor's next timer callback sees the loaded capture, and written back at
    // the end, so that showing a capture here does not use up the one-time hint.
    const auto prompted = processor.apvts.state.getProperty ("calPrompted");
    show ({ { "ampModel", 3.0f } });
    // Hidden after show, because the timer callback inside it may bring the prompt up.
    editor->calPrompt->setVisible (false);
    pump();
    expectLooksLike ("editor-amp-dual-capture");
    processor.clearAmpCapture();
    show ({ { "ampModel", 0.0f } });
    processor.apvts.state.setProperty ("calPrompted", prompted, nullptr);
}

} // namespace amp_page_window_test
