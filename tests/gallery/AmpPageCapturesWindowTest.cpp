// The CAPTURE amp's side of the amp page in the editor's window: LOAD CAPTURE and the nameplate,
// the folder's step arrows, the AUDITION panel with its keys, and the radio zone of the third
// private skin, all used through the window's peer; the nameplate's states, the private skins
// and the open panel against their references.

#include "AmpPageWindowFixture.h"
#include "engine/rig/FullRigChoices.h"
#include "store/RigStore.h"
#include "support/RecordingContext.h"
#include "ui/VornLookAndFeel.h"
#include "ui/UiClock.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/pages/amp/RoswellRadioZone.h"
#include "ui/panels/CaptureBrowser.h"

namespace amp_page_captures_window_test
{
using editor_window_test::pump;
using editor_window_test::raw;
using editor_window_test::setPlain;
using vorn::ui::AmpPage;

juce::File pageCapture (const char* name)
{
    return juce::File (VORN_SOURCE_DIR).getChildFile ("tests/data/nam/page").getChildFile (name);
}

const juce::File kAuditionFolder = juce::File (VORN_SOURCE_DIR).getChildFile ("tests/data/audition/My Captures");

/** The AMP page on the CAPTURE amp with nothing loaded; a folder "My Set" of three captures
    ready to drop. Every test leaves the capture, the folder and the audition setting behind it
    cleared. */
struct AmpCaptureWindow : amp_page_window_fixture::AmpPageWindowBase
{
    juce::File folder;

    void SetUp() override
    {
        AmpPageWindowBase::SetUp();
        processor.clearAmpCapture();
        folder = editor_window_test::userDir->root.getChildFile ("My Set");
        folder.deleteRecursively();
        folder.createDirectory();
        for (const char* name : { "Clean Amp.nam", "Slim.nam", "Stack Amp+Cab.nam" })
            pageCapture (name).copyFileTo (folder.getChildFile (name));
        vorn::RigStore::setUiSetting ("userCaptureFolder", kAuditionFolder.getFullPathName());
        setPlain (processor, "ampModel", 3.0f);
        tick();
    }
    void TearDown() override
    {
        vorn::ui::UiClock::release();
        editor.reset();
        processor.clearAmpCapture();
        processor.fullRigAnswer = -1;
        vorn::FullRigChoices::file().deleteFile();   // answers are remembered per file
        vorn::RigStore::setUiSetting ("userCaptureFolder", "");
        AmpPageWindowBase::TearDown();
    }

    juce::String playing()
    {
        const auto& slot = processor.frontSlots[(size_t) vorn::VornProcessor::captureAmpSlot];
        return slot.loaded ? juce::File (slot.getInfo().path).getFileName() : juce::String();
    }
    void settle (vorn::ui::CaptureBrowser& panel)
    {
        for (int waited = 0; waited < 10000 && (panel.pending || panel.busy); waited += 30)
            pump();
    }
    /** The window holds the display's keyboard focus, as it does when the player clicks in it;
        without it no component of the window can take the keys. */
    void focusWindow()
    {
        for (int i = 0; i < 100 && ! peer().isFocused(); ++i)
        {
            peer().grabFocus();
            pump (20);
        }
        ASSERT_TRUE (peer().isFocused());
        pump (150);   // the display's focus events of the grabs above arrive late
    }
    /** A click through the peer without running the message loop after it. */
    void press (juce::Point<float> at)
    {
        const auto t = juce::Time::currentTimeMillis();
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, t + 1);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t + 60);
    }
    /** Waits until `c` holds the keys. The display reports focus changes late, and a late
        report can hand the window's keys back to the editor; a player then clicks the panel
        again, and so does this (on its title, where nothing else reacts). */
    bool holdsKeys (juce::Component& c)
    {
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            for (int i = 0; i < 25 && ! c.hasKeyboardFocus (true); ++i)
                pump (20);
            if (c.hasKeyboardFocus (true) || attempt > 0)
                break;
            click (editor->getLocalPoint (&c, juce::Point<int> (c.getWidth() / 2, 12)).toFloat());
        }
        return c.hasKeyboardFocus (true);
    }
    /** A key typed on the window once `holder` has the keys (an audition's own focus moves
        reach the display and come back before a player's next key would). */
    bool key (juce::Component& holder, int code)
    {
        if (! holdsKeys (holder))
            return false;
        const bool used = peer().handleKeyPress (juce::KeyPress (code));
        pump();
        return used;
    }
};

TEST_F (AmpCaptureWindow, LoadCaptureAndTheNameplateOpenTheLibraryAndTheArrowsStepTheFolder)
{
    for (auto* target : { (juce::Component*) page().importButton, (juce::Component*) page().nameplateArea })
    {
        ASSERT_TRUE (target->isShowing());
        click (centreOf (*target));
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "no library menu for " << target->getComponentID();
        pump();
    }

    ASSERT_TRUE (page().handleFileDrop (folder, {}));
    tick();
    ASSERT_TRUE (page().nextArrow->isShowing());
    const struct
    {
        juce::Point<float> at;   // page units
        int index;
        const char* plays;
    } steps[] { { { 1085, 286 }, 1, "Slim.nam" },
                { { 1085, 286 }, 2, "Stack Amp+Cab.nam" },
                { { 1085, 286 }, 0, "Clean Amp.nam" },
                { { 195, 286 }, 2, "Stack Amp+Cab.nam" } };
    for (const auto& s : steps)
    {
        click (onPage (s.at.x, s.at.y));
        EXPECT_EQ (processor.captureFolderIndex, s.index) << s.at.toString();
        EXPECT_EQ (playing(), s.plays);
        tick();
    }
    EXPECT_EQ (page().nameplate().counter.text, juce::String::fromUTF8 ("3 / 3  \xc2\xb7  MY SET"));
}

TEST_F (AmpCaptureWindow, AuditionPanelTakesTheKeysAndClosesByButtonOrEscape)
{
    ASSERT_EQ (processor.loadAmpCapture (pageCapture ("Clean Amp.nam"), true), "");
    tick();
    focusWindow();
    auto& audition = *page().auditionButton;
    // Read before the message loop runs again: a late focus report of the display may hand the
    // keys back to the editor afterwards (key() then clicks the panel as a player would).
    press (centreOf (audition));
    ASSERT_NE (page().captureBrowser, nullptr);
    auto& panel = *page().captureBrowser;
    EXPECT_TRUE (panel.hasKeyboardFocus (true));   // opening gives the panel the keys
    pump();
    ASSERT_TRUE (panel.isShowing());
    EXPECT_TRUE (audition.getToggleState());

    // The arrow keys reach the panel at once and audition; Return keeps.
    EXPECT_TRUE (key (panel, juce::KeyPress::downKey));
    settle (panel);
    EXPECT_EQ (playing(), "Clean Jazz.nam") << panel.status;
    EXPECT_TRUE (key (panel, juce::KeyPress::downKey));
    settle (panel);
    EXPECT_EQ (playing(), "Crunch 800.nam");
    EXPECT_TRUE (panel.snapshot.valid);
    EXPECT_TRUE (key (panel, juce::KeyPress::returnKey));
    EXPECT_FALSE (panel.snapshot.valid);

    // AUDITION closes it; opened again it is the same panel with the keys.
    click (centreOf (audition));
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (audition.getToggleState());
    EXPECT_EQ (playing(), "Crunch 800.nam");
    press (centreOf (audition));
    EXPECT_TRUE (panel.hasKeyboardFocus (true));
    pump();
    EXPECT_EQ (page().captureBrowser.get(), &panel);
    EXPECT_TRUE (panel.isShowing());

    // Escape after an audition puts the kept capture back and closes.
    EXPECT_TRUE (key (panel, juce::KeyPress::upKey));
    settle (panel);
    EXPECT_EQ (playing(), "Clean Jazz.nam");
    EXPECT_TRUE (key (panel, juce::KeyPress::escapeKey));
    settle (panel);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (audition.getToggleState());
    EXPECT_EQ (playing(), "Crunch 800.nam");
}

TEST_F (AmpCaptureWindow, AuditionOpensOnTheAmpPagesFolderWithTheArrowKeysOnItsList)
{
    // A folder dropped on the amp page is the one the panel browses, over the remembered one.
    ASSERT_TRUE (page().handleFileDrop (folder, {}));
    tick();
    ASSERT_EQ (playing(), "Clean Amp.nam");
    focusWindow();
    press (centreOf (*page().auditionButton));
    ASSERT_NE (page().captureBrowser, nullptr);
    auto& panel = *page().captureBrowser;
    EXPECT_EQ (panel.folder, folder);
    EXPECT_TRUE (panel.list->hasKeyboardFocus (false));   // read before a late focus report can move it
    pump();
    EXPECT_TRUE (key (*panel.list, juce::KeyPress::downKey));
    settle (panel);
    EXPECT_EQ (playing(), "Slim.nam") << panel.status;

    // Back from the folder dialog the list has the keys again: the next arrow plays at once.
    panel.useFolder (kAuditionFolder);
    EXPECT_TRUE (panel.list->hasKeyboardFocus (false));
    pump();
    EXPECT_TRUE (key (*panel.list, juce::KeyPress::downKey));
    settle (panel);
    EXPECT_EQ (playing(), "Clean Jazz.nam") << panel.status;
    EXPECT_TRUE (key (*panel.list, juce::KeyPress::escapeKey));
    settle (panel);
}

TEST_F (AmpCaptureWindow, LongAndNonLatinNamesReadWholeOnHoverApartAndInTheirOwnGlyphs)
{
    // Captures named by their files (no name inside), as a player's downloads often are.
    const juce::String tudor ("Tudor N MXR M77 Badass Modified Overdrive Gain 7 Tone 3 Level 5 Bright Switch On - ");
    const juce::StringArray names { "Zebra", tudor + "Dirty Amp", juce::String::fromUTF8 ("\xe4\xb8\xad\xe6\x96\x87 \xe3\x82\xaf\xe3\x83\xa9\xe3\x83\xb3\xe3\x83\x81"),
                                    juce::String::fromUTF8 ("\xc3\xa9" "clat Crunch"), tudor + "Clean Amp", "Amber" };
    const auto named = editor_window_test::userDir->root.getChildFile ("Long Names");
    named.deleteRecursively();
    named.createDirectory();
    auto model = juce::JSON::parse (pageCapture ("Clean Amp.nam"));
    model["metadata"].getDynamicObject()->removeProperty ("name");
    for (const auto& name : names)
        ASSERT_TRUE (named.getChildFile (name + ".nam").replaceWithText (juce::JSON::toString (model)));

    vorn::RigStore::setUiSetting ("userCaptureFolder", named.getFullPathName());
    ASSERT_EQ (processor.loadAmpCapture (named.getChildFile ("Amber.nam"), true), "");
    tick();
    page().showCaptureBrowser (true);
    pump();
    auto& panel = *page().captureBrowser;
    auto& list = *panel.list;

    // Sorted as a player reads: "é" among the E's, other scripts after the Latin letters.
    const juce::StringArray order { "Amber", names[3], names[4], names[1], "Zebra", names[2] };
    ASSERT_EQ (panel.files.size(), order.size());
    for (int row = 0; row < order.size(); ++row)
        EXPECT_EQ (panel.rowText (row), order[row]) << row;

    // Each row as it paints: the two long names stay apart, the Chinese and Japanese one is drawn
    // in a face that has its glyphs.
    const int width = list.getVisibleRowWidth(), height = list.getRowHeight();
    const auto paintRow = [&] (int row) {
        juce::Image image (juce::Image::ARGB, width, height, true);
        testui::RecordingContext record (image);
        juce::Graphics g (record);
        panel.paintListBoxItem (row, g, width, height, false);
        return record.glyphs;
    };
    const auto glyphNumbers = [] (const std::vector<testui::DrawnGlyph>& glyphs) {
        juce::StringArray numbers;
        for (const auto& glyph : glyphs)
            numbers.add (juce::String (glyph.glyph));
        return numbers.joinIntoString (",");
    };
    EXPECT_NE (glyphNumbers (paintRow (2)), glyphNumbers (paintRow (3)));
    const auto eastAsian = paintRow (5);
    ASSERT_FALSE (eastAsian.empty());
    for (const auto& glyph : eastAsian)
        EXPECT_NE (glyph.typeface->getName(), "DejaVu Sans");

    // Hovering a cut row shows its whole name.
    // The display's own pointer goes there too: a crossing event from it, which a busy machine
    // may deliver while the hover is read, would otherwise take the mouse back to where it was.
    const auto hover = [this] (juce::Point<float> at) {
        juce::Desktop::setMousePosition (editor->localPointToGlobal (at.toInt()));
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f,
                                 juce::Time::currentTimeMillis());
        pump();
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        auto* tip = dynamic_cast<juce::TooltipClient*> (under);
        return tip != nullptr ? tip->getTooltip() : juce::String();
    };
    EXPECT_EQ (hover (centreOf (list).withY ((float) editor->getLocalPoint (&list, list.getRowPosition (3, true).getCentre()).y)),
               tudor + "Dirty Amp");
    panel.onClose();

    // The amp face: capitals by Unicode, the whole name on hover, the two long names apart.
    ASSERT_EQ (processor.loadAmpCapture (named.getChildFile (names[3] + ".nam"), true), "");
    tick();
    EXPECT_EQ (page().nameplate().name.text, juce::String::fromUTF8 ("\xc3\x89" "CLAT CRUNCH"));
    juce::StringArray plates;
    for (const auto& name : { names[4], names[1] })
    {
        ASSERT_EQ (processor.loadAmpCapture (named.getChildFile (name + ".nam"), true), "");
        tick();
        const auto plate = page().nameplate();
        plates.add (AmpPage::nameOnPlate (plate.name.text, plate.name.area).text);
        const auto tip = hover (centreOf (*page().nameplateArea));
        EXPECT_TRUE (tip.startsWith (name + "\n")) << name << " | tip: " << tip;
    }
    EXPECT_NE (plates[0], plates[1]);
    EXPECT_TRUE (plates[0].contains (juce::String::fromUTF8 ("\xe2\x80\xa6"))) << plates[0];

    ASSERT_EQ (processor.loadAmpCapture (named.getChildFile (names[2] + ".nam"), true), "");
    tick();
    const auto plate = page().nameplate();
    EXPECT_EQ (plate.name.text, names[2]);
    const auto shown = AmpPage::nameOnPlate (plate.name.text, plate.name.area);
    EXPECT_NE (shown.font.getTypefacePtr()->getName(), "DejaVu Sans");
    named.deleteRecursively();
}

TEST_F (AmpCaptureWindow, DragsInsideTheRadioZonesShapesTuneTheRadioAndLeavingThemReleases)
{
    ASSERT_EQ (processor.loadAmpCapture (pageCapture ("Private XJZ.nam"), true), "");
    tick();
    auto& zone = *page().radioZone;
    ASSERT_TRUE (zone.isShowing());
    auto& radio = processor.radioEgg;
    const auto inZone = [this] (float x, float y) { return onPage (212.0f + x, 203.0f + y); };
    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    auto t = juce::Time::currentTimeMillis();
    const auto mouse = [&] (juce::Point<float> at, juce::ModifierKeys mods) {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, 0.0f, 0.0f, t += 20);
    };

    // A press between the shapes goes through to the page: nothing tunes.
    mouse (inZone (55, 100), {});
    mouse (inZone (55, 100), down);
    EXPECT_FALSE (radio.active.load());
    EXPECT_FALSE (zone.pressed);
    mouse (inZone (55, 100), {});

    // Inside shape 2: pressed low, dragged up; the dial follows.
    mouse (inZone (80, 150), {});
    mouse (inZone (80, 150), down);
    EXPECT_TRUE (radio.active.load());
    EXPECT_NEAR (radio.position.load(), 1.0f - 150.0f / 176.0f, 1e-4f);
    EXPECT_EQ (radio.speed.load(), 0.0f);
    mouse (inZone (80, 40), down);
    EXPECT_NEAR (radio.position.load(), 1.0f - 40.0f / 176.0f, 1e-4f);
    EXPECT_GT (radio.speed.load(), 0.0f);
    EXPECT_EQ (zone.getTimerInterval(), vorn::ui::RoswellRadioZone::kHeldTimerMs);
    // Held, it keeps watching though the texture is silent. (No message loop while the button is
    // held: the display's own pointer, not pressed, would end the drag.)
    zone.timerCallback();
    EXPECT_TRUE (zone.isTimerRunning());

    // Out of every shape the tuning ends and the fade runs out (the texture is silent).
    mouse (inZone (55, 40), down);
    EXPECT_FALSE (radio.active.load());
    mouse (inZone (80, 100), down);
    EXPECT_FALSE (radio.active.load());
    mouse (inZone (80, 100), {});
    for (int waited = 0; waited < 1000 && zone.isTimerRunning(); waited += 20)
        pump (20);
    EXPECT_FALSE (zone.isTimerRunning());

    // Another capture hides the zone.
    ASSERT_EQ (processor.loadAmpCapture (pageCapture ("Clean Amp.nam"), true), "");
    tick();
    EXPECT_FALSE (zone.isVisible());
}

TEST_F (AmpCaptureWindow, DropsQualityRemoveAndTheFullRigAnswersTakeThePointer)
{
    // A capture dropped on the amp page through the editor's drop handler plays on CAPTURE.
    const auto dropAt = onPage (640.0f, 300.0f).toInt();
    const auto slim = folder.getChildFile ("Slim.nam").getFullPathName();
    ASSERT_TRUE (editor->isInterestedInFileDrag ({ slim }));
    editor->filesDropped ({ slim }, dropAt.x, dropAt.y);
    tick();
    EXPECT_EQ (playing(), "Slim.nam");

    // LITE and FULL on the slimmable capture set the quality.
    ASSERT_TRUE (page().liteButton->isShowing());
    click (centreOf (*page().liteButton));
    EXPECT_EQ (raw (processor, "capQuality"), 1.0f);
    tick();
    EXPECT_TRUE (page().liteButton->getToggleState());
    click (centreOf (*page().fullButton));
    EXPECT_EQ (raw (processor, "capQuality"), 0.0f);

    // A guessed full rig asks; each answer is a click, and CHANGE turns it over.
    editor->filesDropped ({ folder.getChildFile ("Stack Amp+Cab.nam").getFullPathName() }, dropAt.x, dropAt.y);
    tick();
    EXPECT_EQ (playing(), "Stack Amp+Cab.nam");
    const struct
    {
        juce::TextButton* button;
        int answer;
    } steps[] { { page().bypassButton, 1 }, { page().changeButton, 0 }, { page().changeButton, 1 } };
    ASSERT_TRUE (page().bypassButton->isShowing());
    ASSERT_TRUE (page().keepCabButton->isShowing());
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.button->getButtonText());
        ASSERT_TRUE (step.button->isShowing());
        click (centreOf (*step.button));
        tick();
        EXPECT_EQ (processor.fullRigAnswer.load(), step.answer);
        EXPECT_FALSE (page().bypassButton->isVisible());
    }
    processor.fullRigAnswer = -1;
    page().refresh();
    ASSERT_TRUE (page().keepCabButton->isShowing());
    click (centreOf (*page().keepCabButton));
    tick();
    EXPECT_EQ (processor.fullRigAnswer.load(), 0);

    // REMOVE empties the slot and leaves the CAPTURE amp picked.
    click (centreOf (*page().removeButton));
    tick();
    EXPECT_EQ (playing(), "");
    EXPECT_EQ (raw (processor, "ampModel"), 3.0f);
    EXPECT_EQ (processor.fullRigAnswer.load(), -1);
}

TEST_F (AmpCaptureWindow, LooksAsItShould)
{
    const vorn::ui::UiClock::Stepped clock;
    const auto show = [this] {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 20.0f, 820.0f }, {}, 0.0f, 0.0f,
                                 juce::Time::currentTimeMillis());
        editor->timerCallback();
        // Neither the load's toast nor the one-time calibration hint belongs in the pictures.
        editor->toast ({});
        editor->calPrompt->setVisible (false);
        pump();
    };
    const auto looksLike = [this] (const juce::String& name) {
        expectLooksLike (name);
        expectLooksLike (name + "-2x", 2.0f);
    };
    // The empty CAPTURE amp is among the faces of the amp page's own pictures.
    ASSERT_EQ (processor.loadAmpCapture (pageCapture ("Clean Amp.nam"), true), "");
    show();
    looksLike ("editor-amp-capture-loaded");
    // What a first load says: a message too long for one line, in the band under the amp's
    // face, and the calibration prompt under the tabs.
    editor->calPrompt->setVisible (true);
    editor->calPrompt->toFront (false);
    editor->toast (juce::String (juce::CharPointer_UTF8 ("CAPTURE: Clean Amp  \xc2\xb7  "))
                   + juce::String::repeatedString ("a clean low end with a bright top, ", 4).trim());
    pump();
    expectLooksLike ("editor-amp-capture-notices");

    ASSERT_TRUE (page().handleFileDrop (folder, {}));
    show();
    looksLike ("editor-amp-capture-folder");

    page().stepCaptureFolder (1);
    page().stepCaptureFolder (1);   // "Stack Amp+Cab": a guessed full rig
    show();
    looksLike ("editor-amp-capture-question");
    click (centreOf (*page().bypassButton));
    show();
    looksLike ("editor-amp-capture-answered");

    setPlain (processor, "keysOn", 1.0f);
    show();
    clock.step (3000.0);   // past the banner
    show();
    looksLike ("editor-amp-capture-keys");
    setPlain (processor, "keysOn", 0.0f);

    setPlain (processor, "ampBright", 1.0f);   // the second skin lights its LED
    const char* const skins[3] { "Private Antares.nam", "Private Sirius.nam", "Private XJZ.nam" };
    for (int k = 0; k < 3; ++k)
    {
        ASSERT_EQ (processor.loadAmpCapture (pageCapture (skins[k]), true), "");
        show();
        ASSERT_EQ (page().privateSkin(), k + 1);
        looksLike ("editor-amp-skin-" + juce::String (k + 1));
    }

    ASSERT_EQ (processor.loadAmpCapture (pageCapture ("Clean Amp.nam"), true), "");
    page().showCaptureBrowser (true);
    show();
    looksLike ("editor-amp-audition");
}

} // namespace amp_page_captures_window_test
