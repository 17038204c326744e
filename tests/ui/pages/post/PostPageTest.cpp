// The post-effects page without a window: FREEZE's latch and hold on the stepped clock, the
// shimmer styles' parking and restoring, the factory presets and harmony shapes, the preset
// menus' layout and results (user presets in a private user folder), the refresh of the
// version, sync and tempo read-outs, the state stamp, the voice map and the hover help.

#include "support/RuntimeDirScope.h"
#include "support/StubServices.h"
#include "support/UserDirScope.h"
#include "engine/Params.h"
#include "ui/UiClock.h"
#include "ui/pages/post/PostPage.h"
#include "ui/rigbar/ModulePresets.h"

#include "support/SharedProcessorSuite.h"

#include <gtest/gtest.h>

namespace post_page_test
{
using vorn::VornProcessor;
using vorn::ui::ModulePresets;
using vorn::ui::PostPage;
using vorn::ui::UiClock;

/** Services that keep the name and confirmation callbacks for the test to answer. */
struct Services : testui::StubServices
{
    // Both callbacks are stored instead of run, so a dialog stays open until the test calls them.
    // They are not cleared after a call, so one can be answered twice; a test that expects a new
    // confirmation must set `confirmed` to null first.
    std::function<void (const juce::String&)> named;
    juce::String nameTitle, nameInitial;
    std::function<void()> confirmed;
    juce::String confirmTitle, confirmPrompt;

    void askName (const juce::String& title, const juce::String&, const juce::String& initial, const juce::String&,
                  std::function<void (const juce::String&)> onOk) override
    {
        nameTitle = title;
        nameInitial = initial;
        named = std::move (onOk);
    }
    void confirm (const juce::String& title, const juce::String& prompt, const juce::String&, std::function<void()> onOk) override
    {
        confirmTitle = title;
        confirmPrompt = prompt;
        confirmed = std::move (onOk);
    }
    // Toasts pile up over a test, so this must be read straight after the step it checks; with
    // none shown it gives an empty string.
    juce::String lastToast() const { return toasts.isEmpty() ? juce::String() : toasts[toasts.size() - 1]; }
};

/** One processor for the suite; every test starts from the parameters' defaults, the CURRENT
    BINARY, the VIOLIN style with nothing parked, 120 BPM and a fresh page. */
struct PostPageTest : SharedProcessorSuite
{
    // Bound when the fixture is built, so the suite's shared processor must exist by then.
    // Whatever a test writes to it outlives that test, which is why SetUp resets so much.
    VornProcessor& p = *shared;
    Services services;
    std::unique_ptr<PostPage> page;

    void SetUp() override
    {
        // Parameters are picked by ID prefix: "tl", "sl", "db", "vl", or a 'v' followed by a
        // digit, as in "v1On". The digit check keeps other IDs starting with 'v' out. A parameter
        // with a new prefix needs adding here, or its value leaks into the next test.
        for (auto* q : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (q))
                if (ranged->getParameterID().startsWith ("tl") || ranged->getParameterID().startsWith ("sl")
                    || ranged->getParameterID().startsWith ("db") || ranged->getParameterID().startsWith ("vl")
                    || (ranged->getParameterID()[0] == 'v' && juce::CharacterFunctions::isDigit (ranged->getParameterID()[1])))
                    ranged->setValueNotifyingHost (ranged->getDefaultValue());
        // The shimmer style is held twice, as a state property and as an atomic, and both must be
        // reset together or the page and the processor would start out disagreeing.
        p.apvts.state.setProperty ("shimStyle", 0, nullptr);
        p.slShimStyle = 0;
        // -1 marks an empty stash. A leftover value would be taken for a parked setting and
        // written back by a later style change.
        p.airStashShimmer = p.airStashDecay = p.airStashMix = p.classicFbStash = -1.0f;
        // As with the shimmer style, the version lives in the saved state and in the engine, so
        // the two are set to the same number.
        p.apvts.state.setProperty ("dbVer", 2, nullptr);
        p.binaryVersion.engine = 2;
        p.tempoBpm = 120.0;
        // Built last, so that the page is constructed over the reset processor and not over the
        // previous test's values.
        page = std::make_unique<PostPage> (p, services);
        page->setBounds (0, 0, 1280, 720);
    }
    void TearDown() override
    {
        page.reset();
        // The modifier keys and the clock are process-wide, so without these two lines a test that
        // stops halfway would pass its fake input on to the next one.
        juce::ModifierKeys::currentModifiers = {};
        UiClock::release();
    }

    float get (const juce::String& id) const { return p.apvts.getRawParameterValue (id)->load(); }
    // Takes the plain value, such as 18 for a decay, and converts it, because the host-notifying
    // setter expects 0 to 1. `get` reads back in plain units, so the two can be compared directly.
    void set (const juce::String& id, float plain)
    {
        auto* q = p.apvts.getParameter (id);
        q->setValueNotifyingHost (q->convertTo0to1 (plain));
    }

    // Builds a single left-button event whose coordinates are relative to the page. `downAt` is
    // where the press began; for a drag it stays at the starting point while `at` moves.
    juce::MouseEvent mouse (juce::Point<float> at, juce::Point<float> downAt)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, page.get(), page.get(), now, downAt, now, 1, false);
    }
};

TEST_F (PostPageTest, FreezeLatchesOnAClickHoldsWhilePressedAndLeavesMenuClicksAndFlashesAlone)
{
    // `holdMs` is the clock time between press and release, and the last two flags are the
    // expected FREEZE states straight after each of them.
    struct Case
    {
        const char* name;
        bool frozenBefore;
        double holdMs;
        bool popupClick;
        bool afterPress, afterRelease;
    };
    // The holds of 50 and 500 ms fall on either side of the limit between a click and a hold; the
    // exact limit is not pinned. From off, both presses freeze at once and only the release tells
    // them apart: after 50 ms it stays on, after 500 ms it goes off.
    const Case cases[] = {
        { "click from off latches on", false, 50.0, false, true, true },
        { "a 500 ms hold from off is momentary", false, 500.0, false, true, false },
        { "click from on unfreezes", true, 50.0, false, false, false },
        { "a long press from on unfreezes and the release does nothing", true, 500.0, false, false, false },
        { "a right-click is MIDI learn's", false, 50.0, true, false, false },
    };
    // Time moves only through `step`, so the hold lengths are exact and the test does not wait.
    UiClock::Stepped clock;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set ("slFreeze", c.frozenBefore ? 1.0f : 0.0f);
        // `setState` carries no mouse event, so the held button has to be put in the global
        // modifiers before the press for a left and a right click to differ.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (c.popupClick ? juce::ModifierKeys::rightButtonModifier
                                                                             : juce::ModifierKeys::leftButtonModifier);
        page->freezeButton->setState (juce::Button::buttonDown);
        EXPECT_EQ (get ("slFreeze") > 0.5f, c.afterPress);
        clock.step (c.holdMs);
        // Cleared before the release, as no mouse button is down by then. The flash further down
        // therefore also arrives with no button held, unlike a real press.
        juce::ModifierKeys::currentModifiers = {};
        page->freezeButton->setState (juce::Button::buttonNormal);
        EXPECT_EQ (get ("slFreeze") > 0.5f, c.afterRelease);
        // The framework's flash after a click too quick to paint is not a second press.
        page->freezeButton->setState (juce::Button::buttonDown);
        page->freezeButton->setState (juce::Button::buttonNormal);
        EXPECT_EQ (get ("slFreeze") > 0.5f, c.afterRelease);
        juce::ModifierKeys::currentModifiers = {};
    }
}

// `chooseShimStyle` takes the switch position, 0 AIR, 1 CLASSIC FB, 2 VIOLIN, while the stored
// styles are 9, 6 and 0. The two numberings must not be mixed.
TEST_F (PostPageTest, ShimmerStylesParkAndRestoreOnlyWhatStillHoldsTheirSetting)
{
    // These starting values differ from everything the styles set themselves (shimmer 0.8 or 0.45,
    // decay 18, mix 0.4), so a restored value cannot be mistaken for a style's own.
    set ("slShimmer", 0.62f);
    set ("slDecay", 3.0f);
    set ("slMix", 0.25f);

    // VIOLIN -> AIR -> CLASSIC FB -> VIOLIN with nothing touched: all back as before AIR.
    page->chooseShimStyle (0);
    EXPECT_EQ (p.getShimStyle(), 9);
    EXPECT_EQ (p.slShimStyle.load(), 9);
    EXPECT_NEAR (get ("slShimmer"), 0.8f, 1e-4f);
    EXPECT_NEAR (get ("slDecay"), 18.0f, 1e-3f);
    EXPECT_NEAR (get ("slMix"), 0.4f, 1e-4f);
    EXPECT_EQ (page->styleSwitch->value, 0);
    EXPECT_EQ (page->styleLabels[0]->getAlpha(), 1.0f);
    EXPECT_LT (page->styleLabels[2]->getAlpha(), 1.0f);

    // Parking a second time would store AIR's own 0.8 over the player's 0.62, and the original
    // could not be brought back.
    page->chooseShimStyle (0);   // AIR again parks nothing
    EXPECT_NEAR (p.airStashShimmer, 0.62f, 1e-4f);

    // Decay and mix still hold AIR's 18 and 0.4, so they return to 3 and 0.25. Shimmer takes this
    // style's 0.45 instead, and the 0.62 has to stay parked for the return to VIOLIN.
    page->chooseShimStyle (1);
    EXPECT_EQ (p.getShimStyle(), 6);
    EXPECT_NEAR (get ("slShimmer"), 0.45f, 1e-4f);
    EXPECT_NEAR (get ("slDecay"), 3.0f, 1e-3f);
    EXPECT_NEAR (get ("slMix"), 0.25f, 1e-4f);
    EXPECT_EQ (page->styleSwitch->value, 1);

    page->chooseShimStyle (2);
    EXPECT_EQ (p.getShimStyle(), 0);
    EXPECT_EQ (p.slShimStyle.load(), 0);
    // Going back to style 0 leaves the property in the state instead of removing it.
    EXPECT_TRUE (p.apvts.state.hasProperty ("shimStyle"));
    EXPECT_NEAR (get ("slShimmer"), 0.62f, 1e-4f);
    EXPECT_EQ (page->styleSwitch->value, 2);
    // Once the parked shimmer is given back, the stash is empty again, so a later change cannot
    // restore it twice.
    EXPECT_EQ (p.classicFbStash, -1.0f);

    // A value the player moved while in a style is kept when leaving it.
    page->chooseShimStyle (0);
    // 10 is no longer the 18 that AIR set, so leaving AIR keeps it. Mix was not touched and still
    // goes back to 0.25, which shows that each value is judged on its own.
    set ("slDecay", 10.0f);
    page->chooseShimStyle (1);
    EXPECT_NEAR (get ("slDecay"), 10.0f, 1e-3f);
    EXPECT_NEAR (get ("slMix"), 0.25f, 1e-4f);
    // The same rule on the way out of CLASSIC FB: 0.5 is not its 0.45, so the parked 0.62 is not
    // written over it.
    set ("slShimmer", 0.5f);
    page->chooseShimStyle (2);
    EXPECT_NEAR (get ("slShimmer"), 0.5f, 1e-4f);
}

TEST_F (PostPageTest, FactoryPresetsWrapOntoTheirTablesAndToastTheirNames)
{
    struct Case
    {
        bool timeLab;
        int n, index;
        const char* toast;
    };
    // TIME LAB has 11 rows and DUZOZ UDU 10. -12 needs more than one turn: adding 11 once gives
    // -1, still out of range, and twice gives 10. Toasts count from one, so index 10 reads as 11.
    const Case cases[] = {
        { true, -1, 10, "TIME LAB 11: STEREO PING-PONG" }, { true, 11, 0, "TIME LAB 01: SLAPBACK" },
        { true, -12, 10, "TIME LAB 11: STEREO PING-PONG" }, { false, 10, 0, "DUZOZ UDU 01: ROOM" },
        { false, -1, 9, "DUZOZ UDU 10: FROZEN PAD" },
    };
    for (const auto& c : cases)
    {
        // Switched off first, so that the check for 1 below proves that applying a preset turns
        // the module on.
        set (c.timeLab ? "tlOn" : "slOn", 0.0f);
        if (c.timeLab)
            page->applyTlPreset (c.n);
        else
            page->applySlPreset (c.n);
        EXPECT_EQ (c.timeLab ? page->tlPresetIndex : page->slPresetIndex, c.index) << c.n;
        EXPECT_EQ (services.lastToast(), c.toast);
        EXPECT_EQ (get (c.timeLab ? "tlOn" : "slOn"), 1.0f);
    }

    // On a fresh page "previous" gives the last preset and "next" the first.
    page = std::make_unique<PostPage> (p, services);
    // With no preset chosen, a plain step back from -1 would give -2 and wrap to 9. Expecting 10
    // pins that the first "previous" lands on the last row.
    page->tlPrevButton->onClick();
    EXPECT_EQ (page->tlPresetIndex, 10);
    page->slNextButton->onClick();
    EXPECT_EQ (page->slPresetIndex, 0);
    page->slPrevButton->onClick();
    EXPECT_EQ (page->slPresetIndex, 9);
    // The index counts from zero and the printed number from one, padded to two digits; a negative
    // index means no preset and gives an empty line.
    EXPECT_EQ (PostPage::presetLine (0, "SLAPBACK"), "P01 SLAPBACK");
    EXPECT_EQ (PostPage::presetLine (-1, "SLAPBACK"), "");
}

TEST_F (PostPageTest, ShapesSilenceVoicesWithoutForgettingThemAndAlwaysSilenceVoiceFour)
{
    // Turned on beforehand, so that the shape has to switch it off for the check below to pass.
    set ("v4On", 1.0f);
    page->applyShape (7);   // 7TH CHORD
    EXPECT_EQ (get ("v3On"), 1.0f);
    EXPECT_EQ (get ("v3Step"), 6.0f);
    EXPECT_EQ (get ("v4On"), 0.0f);

    // This shape sounds voice 1 alone, in the centre. Voices 2 and 3 go off but keep their steps
    // of 4 and 6, so turning one on again by hand brings back its interval.
    page->applyShape (2);   // 3RD ABOVE
    EXPECT_EQ (page->shapeIndex, 2);
    EXPECT_EQ (get ("v1On"), 1.0f);
    EXPECT_EQ (get ("v1Pan"), 0.0f);
    EXPECT_EQ (get ("v2On"), 0.0f);
    EXPECT_EQ (get ("v3On"), 0.0f);
    EXPECT_EQ (get ("v2Step"), 4.0f);
    EXPECT_EQ (get ("v3Step"), 6.0f);

    // The shape pads step around the nine rows; key and scale pads wrap too.
    struct Pad
    {
        int pad;
        const char* id;
        float before, after;
    };
    // Pads come in pairs, down then up. Each row starts at one end of the range and expects the
    // other: key runs 0 to 11 and scale 0 to 8.
    const Pad pads[] = { { 0, "vlKey", 0.0f, 11.0f }, { 1, "vlKey", 11.0f, 0.0f }, { 2, "vlScale", 0.0f, 8.0f },
                         { 3, "vlScale", 8.0f, 0.0f } };
    for (const auto& pad : pads)
    {
        set (pad.id, pad.before);
        page->steppers[(size_t) pad.pad]->onClick();
        EXPECT_EQ (get (pad.id), pad.after) << pad.pad;
    }
    // Pads 4 and 5 are the shape's down and up: from 0 back to 8, then forward to 0 again.
    page->applyShape (0);
    page->steppers[4]->onClick();
    EXPECT_EQ (page->shapeIndex, 8);
    page->steppers[5]->onClick();
    EXPECT_EQ (page->shapeIndex, 0);
}

TEST_F (PostPageTest, PresetMenusListUserPresetsFactoryRowsSaveAndDeleteByTheirIds)
{
    // The fields are copied out because the menus below are temporaries, gone by the time the
    // items are checked.
    struct Item
    {
        int id;
        juce::String text;
        bool enabled, ticked;
    };
    // Walks submenus as well, so nested entries can be found by ID. Separators, which have neither
    // ID nor text, are dropped.
    const auto itemsOf = [] (const juce::PopupMenu& menu) {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            if (item.itemID != 0 || item.text.isNotEmpty())
                items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
        }
        return items;
    };
    const auto find = [] (const std::vector<Item>& items, int id) {
        for (const auto& item : items)
            if (item.id == id)
                return item;
        // A missing ID gives this placeholder, which is also disabled and unticked. Absence has to
        // be tested through its text, since the flags alone would look like a greyed-out item.
        return Item { 0, "(none)", false, false };
    };

    // Factory rows have IDs from 1, so row 0 is ID 1. User presets start at 1000, their delete
    // entries at 4000, and saving is 5000. -1 is the disabled line shown when there are no user
    // presets.
    const auto none = itemsOf (PostPage::presetMenu ("TIME LAB", PostPage::timeLabRows(), -1, {}));
    EXPECT_EQ (find (none, -1).text, "None yet: save one below");
    EXPECT_FALSE (find (none, -1).enabled);
    EXPECT_EQ (find (none, 1).text, "01  SLAPBACK");
    EXPECT_EQ (find (none, 11).text, "11  STEREO PING-PONG");
    EXPECT_EQ (find (none, 5000).text, "Save current TIME LAB as...");
    for (const auto& item : none)
        EXPECT_FALSE (item.ticked) << item.text;
    EXPECT_EQ (find (none, 4000).text, "(none)");

    // The ticked index 1 becomes ID 2. "Tight", second in the list, appears as 1001 to apply and
    // 4001 to delete, both offset by the same list index.
    const auto users = itemsOf (PostPage::presetMenu ("ROREVIRI", PostPage::shapeRows(), 1, { "Wide", "Tight" }));
    EXPECT_EQ (find (users, -1).text, "(none)");
    EXPECT_EQ (find (users, 1001).text, "Tight");
    EXPECT_TRUE (find (users, 2).ticked);
    EXPECT_EQ (find (users, 2).text, "TRIAD+8VA");
    EXPECT_EQ (find (users, 4000).text, "Wide");
    EXPECT_EQ (find (users, 4001).text, "Tight");

    // Saving: an exact name asks to replace, another case does not.
    ASSERT_EQ (ModulePresets::save (p, "TimeLab", "my timelab preset", false), "");
    page->presetMenuResult (5000, "TimeLab", "TIME LAB", {}, {});
    EXPECT_EQ (services.nameTitle, "SAVE TIME LAB PRESET");
    EXPECT_EQ (services.nameInitial, "My timelab preset");
    // The stored preset differs from this name in its first letter's case, so the save goes
    // through without a confirmation, and `confirmed` is still null.
    services.named ("My timelab preset");
    EXPECT_EQ (services.confirmed, nullptr);
    EXPECT_EQ (services.lastToast(), "Saved TIME LAB preset \"My timelab preset\"");

    // The exact name exists now, so the same answer leads to a confirmation, and the test has to
    // run that callback itself.
    services.named ("My timelab preset");
    ASSERT_NE (services.confirmed, nullptr);
    EXPECT_EQ (services.confirmTitle, "REPLACE PRESET?");
    EXPECT_EQ (services.confirmPrompt, "\"My timelab preset\" already exists. Replace it?");
    services.confirmed();
    EXPECT_EQ (services.lastToast(), "Saved TIME LAB preset \"My timelab preset\"");

    // A user preset applies with its toast and leaves the factory tick where it was.
    ASSERT_EQ (ModulePresets::save (p, "SpaceLab", "Clean Slap", false), "");
    // Gives the page a factory index to keep; the user preset applied next must leave it at 2.
    page->applySlPreset (2);
    page->presetMenuResult (1000, "SpaceLab", "DUZOZ UDU", ModulePresets::list ("SpaceLab"), {});
    EXPECT_EQ (services.lastToast(), "DUZOZ UDU USER: Clean Slap");
    EXPECT_EQ (page->slPresetIndex, 2);

    // A factory item runs the factory action; deleting asks first.
    int applied = -1;
    // ID 4 stands for row 3, passed to the supplied action. Starting `applied` at -1 makes a call
    // that never came visible.
    page->presetMenuResult (4, "RorevIri", "ROREVIRI", {}, [&applied] (int i) { applied = i; });
    EXPECT_EQ (applied, 3);
    ASSERT_EQ (ModulePresets::save (p, "RorevIri", "Stack", false), "");
    // The replace confirmation from earlier is still stored. Without clearing it, the null check
    // below would pass even if deleting asked nothing.
    services.confirmed = nullptr;
    // 4000 is an index of 0 into the list handed over here, so that list must be the one the menu
    // was built from.
    page->presetMenuResult (4000, "RorevIri", "ROREVIRI", { "Stack" }, {});
    EXPECT_EQ (services.confirmPrompt, "Delete the ROREVIRI preset \"Stack\"? It moves to the Trash.");
    ASSERT_NE (services.confirmed, nullptr);
    services.confirmed();
    EXPECT_EQ (services.lastToast(), "Deleted \"Stack\"");
    EXPECT_FALSE (ModulePresets::list ("RorevIri").contains ("Stack"));
}

TEST_F (PostPageTest, RefreshFollowsSyncTempoVersionAndTheReverbIr)
{
    set ("tlSync", 1.0f);
    // A quarter note at 120 BPM lasts 60000 / 120 = 500 ms.
    set ("tlNote", 7.0f);   // 1/4
    page->refresh();
    EXPECT_EQ (page->delayMsLabel->getText(), "500 ms");
    EXPECT_EQ (page->timeText(), juce::String::fromUTF8 ("500 ms \xc2\xb7 1/4"));
    EXPECT_TRUE (page->noteKnob->isVisible());
    EXPECT_FALSE (page->timeKnob->isVisible());
    // The note and time knobs share one place, and sync decides which of them is visible.
    EXPECT_EQ (page->noteKnob->getBounds(), page->timeKnob->getBounds());
    EXPECT_EQ (page->tempoLabel->getText(), "120.0 BPM");

    // At 90 BPM a beat is 666.7 ms and an eighth 333.3 ms. No refresh comes in between, so
    // `timeText` has to work from the current tempo and note.
    p.tempoBpm = 90.0;
    set ("tlNote", 4.0f);   // 1/8
    EXPECT_TRUE (page->timeText().startsWith ("333 ms"));

    // Choosing a version must update the saved state, the engine and the visible knobs in one go;
    // the test calls no refresh after it.
    page->binaryVersionResult (1);
    EXPECT_EQ ((int) p.apvts.state.getProperty ("dbVer"), 1);
    EXPECT_EQ (p.binaryVersion.engine.load(), 1);
    EXPECT_TRUE (page->dbAmtKnob->isVisible() && page->dbSpreadKnob->isVisible());
    EXPECT_FALSE (page->dbCenterKnob->isVisible() || page->dbSpr2Knob->isVisible() || page->dbWideToggle->isVisible());
    // A JUCE menu closed without a choice returns 0, which must leave the version alone.
    page->binaryVersionResult (0);
    EXPECT_EQ (p.binaryVersion.engine.load(), 1);
    // Set before the version is chosen, so the controls are brought up to date with it on. WIDE
    // then dims these two knobs to 0.4.
    set ("dbWide", 1.0f);
    page->binaryVersionResult (2);
    EXPECT_TRUE (page->dbCenterKnob->isVisible() && page->dbWideToggle->isVisible());
    EXPECT_FLOAT_EQ (page->dbSpr2Knob->getAlpha(), 0.4f);
    EXPECT_FLOAT_EQ (page->dbDriftKnob->getAlpha(), 0.4f);

    // Without an IR the remove item is off; removing one clears it and keeps the algorithm.
    const auto enabledOf = [] (const juce::PopupMenu& menu, int id) {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isEnabled;
        return false;
    };
    EXPECT_FALSE (enabledOf (page->irMenu(), 2));
    EXPECT_EQ (page->loadIrButton->getButtonText(), "LOAD IR");
    // The path is written directly, and the button text and the menu item are expected to follow
    // it after a refresh.
    p.spaceIrPath = "/somewhere/room.wav";
    page->refresh();
    EXPECT_EQ (page->loadIrButton->getButtonText(), "IR LOADED");
    EXPECT_TRUE (enabledOf (page->irMenu(), 2));
    // An algorithm other than a reset one is set here so that removing the IR can be seen to keep
    // it.
    set ("slAlgo", 4.0f);
    page->irMenuResult (2);
    EXPECT_TRUE (p.spaceIrPath.isEmpty());
    EXPECT_EQ (get ("slAlgo"), 4.0f);
    EXPECT_EQ (services.lastToast(), "DUZOZ UDU IR removed");
}

TEST_F (PostPageTest, TheStampMovesEverySixtyMillisecondsOnlyWhileFrozen)
{
    // 6000 is a multiple of 60, so each 60 ms step goes from one boundary to the next and crosses
    // exactly one.
    UiClock::Stepped clock (6000.0);
    const auto before = page->stateStamp();
    clock.step (60.0);
    EXPECT_EQ (page->stateStamp(), before);

    set ("slFreeze", 1.0f);
    auto last = page->stateStamp();
    // Each stamp is compared with the one before it, so a stamp that moved once and then stuck
    // would fail.
    for (int i = 0; i < 3; ++i)
    {
        clock.step (60.0);
        const auto now = page->stateStamp();
        EXPECT_NE (now, last) << i;
        last = now;
    }
    set ("slFreeze", 0.0f);

    // What the page draws beyond the knobs moves it; a knob that draws only itself does not.
    const auto rest = page->stateStamp();
    set ("tlFb", 0.9f);
    EXPECT_EQ (page->stateStamp(), rest);
    // The changes add up, and each is compared with the stamp taken just before it. Every value
    // must therefore differ from the current one, such as 121 against the 120 BPM from SetUp.
    const std::function<void()> changes[] = {
        [this] { set ("v2Pan", 0.3f); },
        [this] { page->shapeIndex = 4; },
        [this] { p.tempoBpm = 121.0; },
        [this] { p.binaryVersion.engine = 1; },
        [this] { p.apvts.state.setProperty ("shimStyle", 6, nullptr); },
    };
    for (size_t i = 0; i < std::size (changes); ++i)
    {
        const auto old = page->stateStamp();
        changes[i]();
        EXPECT_NE (page->stateStamp(), old) << i;
    }
}

TEST_F (PostPageTest, TheVoiceMapPicksTheNearestDotAndDragsItWithinItsRange)
{
    const auto M = page->voiceMap();
    // Far from every dot: nothing picked.
    page->mouseDown (mouse (M.getTopLeft() + juce::Point<float> (1.0f, 1.0f), {}));
    // -1 means that no voice is held; the other values are zero-based, so voice 1 is 0.
    EXPECT_EQ (page->dragVoice, -1);
    page->mouseUp (mouse ({}, {}));

    // Voices 1 and 2 at the same place: the lower index wins.
    set ("v1Pan", 0.2f);
    set ("v2Pan", 0.2f);
    set ("v1Step", 3.0f);
    set ("v2Step", 3.0f);
    // A dot's position follows its voice's pan and step, so it is read after they are set.
    const auto dot = page->voiceDot (0);
    page->mouseDown (mouse (dot, dot));
    EXPECT_EQ (page->dragVoice, 0);

    // The pointer goes well past the left and top edges: pan stops at -1 and step at 14, the top
    // of the map. Voice 2 started on the same spot and must stay at step 3.
    page->mouseDrag (mouse ({ M.getX() - 200.0f, M.getY() - 100.0f }, dot));
    EXPECT_EQ (get ("v1Pan"), -1.0f);
    EXPECT_EQ (get ("v1Step"), 14.0f);
    EXPECT_EQ (get ("v2Step"), 3.0f);
    page->mouseUp (mouse ({}, {}));
    EXPECT_EQ (page->dragVoice, -1);
}

TEST_F (PostPageTest, HoverHelpNamesTheModuleUnderThePointer)
{
    struct Case
    {
        float x, rackY;
        const char* startsWith;
    };
    // x is in page pixels and `rackY` in the rack's own unscaled units, where the strip lies above
    // zero. 1005 falls below the last module.
    const Case cases[] = {
        { 100.0f, 200.0f, "" },            // left of the rack
        { 600.0f, -50.0f, "BINARY" },      // the strip
        { 600.0f, 200.0f, "TIME LAB" },
        { 600.0f, 500.0f, "DUZOZ UDU" },
        { 600.0f, 800.0f, "ROREVIRI" },
        { 600.0f, 1005.0f, "" },
    };
    for (const auto& c : cases)
    {
        // Converts to page coordinates with the page's current offset and scale, so the cases hold
        // for whatever size the rack is drawn at.
        const juce::Point<float> at (c.x, page->rackY + page->rackScale * c.rackY);
        page->mouseMove (mouse (at, at));
        const auto tip = page->getTooltip();
        // Every string starts with an empty one, so the no-help cases need their own check for an
        // empty tip.
        if (*c.startsWith == 0)
            EXPECT_TRUE (tip.isEmpty()) << c.rackY;
        else
            EXPECT_TRUE (tip.startsWith (c.startsWith)) << c.rackY << " " << tip;
    }
}

} // namespace post_page_test
