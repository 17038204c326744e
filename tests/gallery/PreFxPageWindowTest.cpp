// The pedal board page in the real editor window: mouse events go in through the window's peer,
// so JUCE's own hit testing picks the control, and the parameters show what the clicks did.

#include "gallery/EditorWindowFixture.h"
#include "ui/UiClock.h"
#include "ui/pages/prefx/PreFxPage.h"
#include "ui/pages/prefx/PreFxPageGrip.h"
#include "ui/pages/prefx/PreFxPageLiftTimer.h"

namespace pre_fx_page_window_test
{
using editor_window_test::EditorWindow;
using editor_window_test::pump;
using vorn::ui::PreFxPage;

constexpr float kPageTop = 104.0f;   // the page's top edge on the canvas

struct PreFxPageWindow : EditorWindow
{
    PreFxPage* page = nullptr;
    juce::PopupMenu shownMenu;
    std::function<void (int)> answer;

    void SetUp() override
    {
        EditorWindow::SetUp();
        click ({ 236.0f + 112.0f + 53.0f, 84.0f });   // the "PRE FX" tab
        page = dynamic_cast<PreFxPage*> (editor->pages[1]);
        ASSERT_NE (page, nullptr);
        ASSERT_TRUE (page->isVisible());
        page->presentMenu = [this] (const juce::PopupMenu& menu, juce::Component&, std::function<void (int)> onResult) {
            shownMenu = menu;
            answer = std::move (onResult);
        };
    }

    float raw (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    juce::Point<float> onPage (juce::Point<float> p) const { return { p.x, p.y + kPageTop }; }
    juce::Point<float> centreOf (juce::Component& c) const { return onPage (c.getBounds().toFloat().getCentre()); }

    /** One mouse event through the peer; the display's pointer goes there too, since a held
        button asks the display whether the pointer is still over it. */
    void mouse (juce::Point<float> at, juce::ModifierKeys mods, juce::int64 t)
    {
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (editor->localPointToGlobal (at));
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, 0.0f, 0.0f, t);
    }
    /** A press and release with modifiers; the learn menu's presenter records what it showed. */
    void clickWith (juce::Point<float> at, juce::ModifierKeys held)
    {
        const auto t = juce::Time::currentTimeMillis();
        mouse (at, {}, t);
        mouse (at, held, t + 1);
        mouse (at, held.withoutMouseButtons(), t + 60);
        juce::ModifierKeys::currentModifiers = {};
        pump();
    }

    /** The item of a shown menu with this text (0 when there is none). */
    int itemId (const juce::String& text) const
    {
        for (juce::PopupMenu::MenuItemIterator it (shownMenu, true); it.next();)
            if (it.getItem().text == text)
                return it.getItem().itemID;
        return 0;
    }
    juce::StringArray ticked() const
    {
        juce::StringArray names;
        for (juce::PopupMenu::MenuItemIterator it (shownMenu, true); it.next();)
            if (it.getItem().isTicked)
                names.add (it.getItem().text);
        return names;
    }
};

juce::Component* byPid (PreFxPage& page, const juce::String& id)
{
    for (auto* c : page.getChildren())
        if (c->getProperties()["pid"].toString() == id)
            return c;
    return nullptr;
}

TEST_F (PreFxPageWindow, ClicksFlipTheSwitchTheyLandOn)
{
    struct Case
    {
        const char* id;
        juce::Point<float> at;   // page point
    };
    const Case cases[] = {
        { "hzOn", { 97.5f, 221.5f } },        // footswitch
        { "ptOn", { 40.0f, 210.0f } },        // PALM TIGHT lever
        { "cpChorus", { 1181.0f, 186.0f } },  // CEPHEID mode lever
        { "ecStereo", { 862.0f, 192.0f } },   // lit STEREO button
        { "ncClassic", { 228.0f, 185.0f } },  // OTA button
        { "mgSync", { 538.0f, 526.0f } },     // MAGNETAR SYNC
        { "miSync", { page->tile (100).getX() + 45.6f, page->tile (100).getY() + 198.0f } },
        { "sgFast", { page->tile (101).getX() + 151.2f, page->tile (101).getY() + 180.0f } },
        { "auOn", { 832.0f, 658.0f } },       // VODURU footswitch
        { "auGlide", { 900.0f, 670.0f } },
    };
    for (auto& c : cases)
    {
        const float before = raw (c.id);
        click (onPage (c.at));
        EXPECT_NE (raw (c.id) > 0.5f, before > 0.5f) << c.id;
        click (onPage (c.at));
        EXPECT_EQ (raw (c.id) > 0.5f, before > 0.5f) << c.id;
    }

    // FX LOOP: each half sets its value, also when it is already set.
    click (onPage ({ 700.0f, 666.0f }));
    EXPECT_EQ (raw ("fxLoop"), 1.0f);
    click (onPage ({ 700.0f, 666.0f }));
    EXPECT_EQ (raw ("fxLoop"), 1.0f);
    click (onPage ({ 580.0f, 666.0f }));
    EXPECT_EQ (raw ("fxLoop"), 0.0f);

    // ORBIT VOICE: the lower half steps one position down, the upper half back up; with the A/B
    // link on, each step reaches chain B through the link.
    auto* voice = page->getComponentAt (994, 200);
    ASSERT_NE (dynamic_cast<vorn::ui::ThreeWayToggle*> (voice), nullptr);
    ASSERT_NE (processor.chainB, nullptr);
    editor_window_test::setPlain (processor, "dualLink", 1.0f);
    auto chainBVoice = [this] { return processor.chainB->apvts.getRawParameterValue ("orVoice")->load(); };
    const float v0 = raw ("orVoice");
    click (onPage ({ 994.0f, 205.0f }));
    EXPECT_EQ (raw ("orVoice"), juce::jmin (2.0f, v0 + 1.0f));
    EXPECT_EQ (chainBVoice(), raw ("orVoice"));
    click (onPage ({ 994.0f, 175.0f }));
    EXPECT_EQ (raw ("orVoice"), v0);
    EXPECT_EQ (chainBVoice(), v0);
    editor_window_test::setPlain (processor, "dualLink", 0.0f);

    // VODURU arrows wrap around the voices.
    auto* voices = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("auVoice"));
    editor_window_test::setPlain (processor, "auVoice", 0.0f);
    click (onPage ({ 984.0f, 675.0f }));
    EXPECT_EQ ((int) raw ("auVoice"), voices->choices.size() - 1);
    click (onPage ({ 1068.0f, 675.0f }));
    EXPECT_EQ ((int) raw ("auVoice"), 0);
}

TEST_F (PreFxPageWindow, HoldTapPadWritesItsTriggerWhileHeldOnly)
{
    auto* pad = byPid (*page, "wmTrig");
    ASSERT_NE (pad, nullptr);
    const auto at = centreOf (*pad);
    const auto off = at.translated (0.0f, -60.0f);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    auto t = juce::Time::currentTimeMillis();

    mouse (at, {}, t);
    mouse (at, left, t += 1);   // no message loop while held: the display's own pointer would end the press
    EXPECT_EQ (raw ("wmTrig"), 1.0f);
    mouse (at.translated (3.0f, 0.0f), left, t += 20);
    EXPECT_EQ (raw ("wmTrig"), 1.0f);
    mouse (off, left, t += 20);
    EXPECT_EQ (raw ("wmTrig"), 0.0f);
    mouse (at, left, t += 20);
    EXPECT_EQ (raw ("wmTrig"), 1.0f);
    mouse (at, {}, t += 20);
    juce::ModifierKeys::currentModifiers = {};
    pump();
    EXPECT_EQ (raw ("wmTrig"), 0.0f);

    // A ctrl-click or a right-click is the learn menu's, never the pitch's.
    juce::StringArray learned;
    editor->midiLearn->presentMenu = [&learned] (const juce::PopupMenu& menu, juce::Rectangle<int>, std::function<void (int)> done) {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            learned.add (it.getItem().text);
        done (0);
    };
    clickWith (at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (raw ("wmTrig"), 0.0f);
    clickWith (at, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (raw ("wmTrig"), 0.0f);
    EXPECT_FALSE (learned.isEmpty());
    EXPECT_TRUE (learned[0].containsIgnoreCase ("HOLD") || learned.joinIntoString ("|").containsIgnoreCase ("TRIG")
                 || learned.joinIntoString ("|").containsIgnoreCase ("ZAZOZUVE"))
        << learned.joinIntoString ("|");
}

TEST_F (PreFxPageWindow, MenusOpenOnTheirNamesAndSetWhatIsPicked)
{
    const auto mira = page->tile (100), zaz = page->tile (103);
    const auto miraName = onPage ({ mira.getX() + 99.0f, mira.getY() + 175.2f });
    const auto zazName = onPage ({ zaz.getX() + 99.0f, zaz.getY() + 175.2f });

    editor_window_test::setPlain (processor, "miSync", 0.0f);
    click (miraName);
    ASSERT_NE (answer, nullptr);
    EXPECT_EQ (ticked().size(), 2);
    answer (itemId ("1/8"));
    EXPECT_EQ (raw ("miDiv"), 6.0f);
    EXPECT_EQ (raw ("miSync"), 1.0f);
    click (miraName);
    answer (itemId ("BIAS"));
    EXPECT_EQ (raw ("miMode"), 1.0f);
    click (miraName);
    EXPECT_EQ (ticked(), juce::StringArray ({ "BIAS", "1/8" }));
    answer (0);
    EXPECT_EQ (raw ("miMode"), 1.0f);

    click (zazName);
    answer (itemId ("LATCH"));
    EXPECT_EQ (raw ("wmMode"), 2.0f);
    click (zazName);
    answer (itemId ("DIVE"));
    EXPECT_EQ (raw ("wmInterval"), 3.0f);
    EXPECT_EQ (raw ("wmMode"), 2.0f);
    click (zazName);
    EXPECT_EQ (ticked(), juce::StringArray ({ "DIVE", "LATCH" }));
    answer (0);

    click (onPage ({ 1026.0f, 635.0f }));   // the VODURU voice display
    answer (3);
    EXPECT_EQ ((int) raw ("auVoice"), 2);
}

TEST_F (PreFxPageWindow, CircuitTakesOnlyItsSixPositionsAndTheWheelScrollsRowOne)
{
    auto* circuit = dynamic_cast<juce::Slider*> (page->singKnobs[3]);
    ASSERT_NE (circuit, nullptr);
    const auto c = centreOf (*circuit);
    drag (c, c.translated (0.0f, -300.0f));
    EXPECT_EQ (raw ("syCircuit"), 5.0f);
    drag (c, c.translated (0.0f, 37.0f));
    const float v = raw ("syCircuit");
    EXPECT_EQ (v, std::round (v));
    EXPECT_GE (v, 0.0f);
    EXPECT_LE (v, 5.0f);

    auto wheelAt = [this] (float y, float dy) {
        juce::MouseWheelDetails wheel { 0.0f, dy, false, false, false };
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, onPage ({ 640.0f, y }),
                                 juce::Time::currentTimeMillis(), wheel);
        pump();
    };
    auto* mira = byPid (*page, "miRate");
    const int x0 = mira->getX();
    wheelAt (400.0f, -1.0f);
    EXPECT_EQ (page->row1Scroll, 80.0f);
    EXPECT_EQ (mira->getX(), x0 - 80);
    wheelAt (650.0f, -1.0f);
    EXPECT_EQ (page->row1Scroll, 80.0f);
    wheelAt (400.0f, 1.0f);
    EXPECT_EQ (page->row1Scroll, 0.0f);
}

TEST_F (PreFxPageWindow, LooksLikeItsReference)
{
    expectLooksLike ("editor-prefx");
}

//==============================================================================
// Reordering the board with real mouse sequences.

/** The page x of board insertion index `index` in the current board order. */
float insertionX (const PreFxPage& page, int index)
{
    if (index == 0)
        return 7.6f;
    const int u = page.displayOrder[(size_t) index - 1];
    return page.slotX (u) + page.bodyWidth (u);
}

TEST_F (PreFxPageWindow, GripDragsReorderTheBoardAndEscapeOrAReleaseOutsideCancels)
{
    const std::array<int, 13> factory { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    processor.setPedalOrder (factory);
    processor.apvts.state.setProperty ("rigEdited", false, nullptr);
    page->refresh();
    const auto grip = centreOf (*page->grips[0]);
    const auto to = onPage ({ insertionX (*page, 5), 150.0f });

    // Escape mid-drag: the key reaches the page, which took the focus on the lift.
    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    auto t = juce::Time::currentTimeMillis();
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, grip, {}, 0.0f, 0.0f, t);
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, grip, down, 0.0f, 0.0f, t += 1);
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, to, down, 0.0f, 0.0f, t += 20);
    EXPECT_EQ (page->dropIndex, 5);
    EXPECT_TRUE (peer().handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, to, {}, 0.0f, 0.0f, t += 20);
    pump();
    EXPECT_EQ (processor.getPedalOrder(), factory);

    // Each cancelled pedal eases back to its slot before the next press: frames on the stopped
    // interface clock, stepped by hand.
    auto settle = [this] {
        for (int i = 0; i < 200 && page->liftState != PreFxPage::idle; ++i)
        {
            vorn::ui::UiClock::step (16.0);
            page->liftTimer->timerCallback();
        }
        ASSERT_EQ (page->liftState, PreFxPage::idle);
    };
    settle();
    drag (grip, onPage ({ insertionX (*page, 5), 400.0f }));   // "release to cancel"
    EXPECT_EQ (processor.getPedalOrder(), factory);
    EXPECT_FALSE ((bool) processor.apvts.state.getProperty ("rigEdited"));

    settle();
    drag (grip, to);
    const std::array<int, 13> moved { 11, 12, 1, 2, 3, 4, 0, 5, 6, 7, 8, 9, 10 };
    EXPECT_EQ (processor.getPedalOrder(), moved);
    EXPECT_TRUE ((bool) processor.apvts.state.getProperty ("rigEdited"));
    EXPECT_EQ (page->displayOrder, (std::array<int, 7> { 1, 2, 3, 4, 0, 5, 6 }));

    // A double-click on a pedal body (no control there) puts the factory order back.
    juce::Point<float> body;
    for (float y = 20.0f; y < 290.0f && body.isOrigin(); y += 3.0f)
        if (page->bodyUnitAt ({ page->drawnLeft (2) + 90.0f, y }) == 2)
            body = onPage ({ page->drawnLeft (2) + 90.0f, y });
    ASSERT_FALSE (body.isOrigin());
    t = juce::Time::currentTimeMillis();
    for (int i = 0; i < 2; ++i)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, body, {}, 0.0f, 0.0f, t += 20);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, body, down, 0.0f, 0.0f, t += 20);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, body, {}, 0.0f, 0.0f, t += 20);
    }
    pump();
    EXPECT_EQ (processor.getPedalOrder(), factory);
}

//==============================================================================
// The board's drags held mid-gesture, before the release: the lifted pedal over the sliding
// board, the same pedal held below the board with its cancel hint, a post-cab unit moved along
// row 1, and ZAZOZUVE taken from row 1 to the board. Each picture is taken at display scales 1
// and 2, and each gesture ends without changing an order.

/** A page point on the page's own surface (no control there) where `hits` holds, scanning the
    rectangle on a 3-unit grid; the origin when there is none. */
template <typename Hit>
juce::Point<float> bareSpot (const PreFxPage& page, juce::Rectangle<float> area, Hit&& hits)
{
    for (float y = area.getY() + 2.0f; y < area.getBottom(); y += 3.0f)
        for (float x = area.getX() + 2.0f; x < area.getRight(); x += 3.0f)
            if (page.pageItselfAt ({ x, y }) && hits (juce::Point<float> (x, y)))
                return { x, y };
    return {};
}

TEST_F (PreFxPageWindow, DragsHeldMidGestureLookLikeTheirReferences)
{
    const std::array<int, 13> factory { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    processor.setPedalOrder (factory);
    const auto postOrder = processor.apvts.state.getProperty ("postOrder");
    page->refresh();
    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    auto t = juce::Time::currentTimeMillis();
    juce::Point<float> held;
    // Moves in steps with the button held; no message loop runs, so nothing but these events
    // moves the gesture.
    auto moveTo = [&] (juce::Point<float> to) {
        for (int i = 1; i <= 6; ++i)
            mouse (held + (to - held) * (float) i / 6.0f, down, t += 20);
        held = to;
    };
    auto press = [&] (juce::Point<float> at) {
        mouse (at, {}, t += 20);
        mouse (at, down, t += 1);
        held = at;
    };
    auto release = [&] {
        mouse (held, {}, t += 20);
        juce::ModifierKeys::currentModifiers = {};
        pump();
    };
    // The lift's easing run to rest on the stopped clock: the picture cannot depend on how many
    // timer ticks came before it.
    auto settle = [this] {
        for (int i = 0; i < 100; ++i)
        {
            vorn::ui::UiClock::step (16.0);
            page->liftTimer->timerCallback();
        }
    };
    auto expectBothScales = [this] (const juce::String& name) {
        expectLooksLike (name);
        expectLooksLike (name + "-2x", 2.0f);
    };

    // The first stock pedal lifted by its grip and held over the gap after the fifth.
    const auto grip = centreOf (*page->grips[0]);
    press (grip);
    moveTo (onPage ({ insertionX (*page, 5), 150.0f }));
    settle();
    EXPECT_EQ (page->dropIndex, 5);
    expectBothScales ("editor-prefx-lift");
    EXPECT_TRUE (peer().handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    release();
    settle();
    ASSERT_EQ (page->liftState, PreFxPage::idle);

    // Held below the board: the cancel hint under the pedal.
    press (grip);
    moveTo (onPage ({ insertionX (*page, 5), 400.0f }));
    settle();
    EXPECT_TRUE (page->outsideDropZone);
    expectBothScales ("editor-prefx-lift-cancel");
    release();
    settle();
    ASSERT_EQ (page->liftState, PreFxPage::idle);

    // MIRA taken by its body and held at the gap in front of MAGNETAR.
    const auto mira = bareSpot (*page, page->tile (100), [this] (juce::Point<float> p) { return page->postUnitAt (p) == 1; });
    ASSERT_FALSE (mira.isOrigin());
    const auto magnetar = page->tile (-1);
    press (onPage (mira));
    moveTo (onPage ({ magnetar.getX() + 10.0f, magnetar.getCentreY() }));
    EXPECT_EQ (page->postDragLabel(), "MIRA");
    EXPECT_EQ (page->postDropIndex, 0);
    expectBothScales ("editor-prefx-post-drag");
    moveTo (onPage ({ 640.0f, 640.0f }));   // below row 1: the release moves nothing
    release();

    // ZAZOZUVE taken from row 1 and held over the board, between the third and fourth pedals.
    const auto zazozuve = bareSpot (*page, page->tile (103), [this] (juce::Point<float> p) { return page->captureBodyAt (p) == 4; });
    ASSERT_FALSE (zazozuve.isOrigin());
    press (onPage (zazozuve));
    moveTo (onPage ({ insertionX (*page, 3), 150.0f }));
    EXPECT_EQ (page->rowDragLabel(), "ZAZOZUVE");
    EXPECT_EQ (page->rowDropIndex, 3);
    expectBothScales ("editor-prefx-row-drag");
    moveTo (onPage ({ 640.0f, 596.0f }));   // off the board and off its own tiles: the release moves nothing
    release();

    EXPECT_EQ (processor.getPedalOrder(), factory);
    EXPECT_EQ (processor.apvts.state.getProperty ("postOrder"), postOrder);
}

TEST_F (PreFxPageWindow, ChainBsBoardDropWritesTheOrderChainBPlays)
{
    ASSERT_NE (processor.chainB, nullptr);
    auto* pageB = editor->pagesB.size() > 1 ? dynamic_cast<PreFxPage*> (editor->pagesB[1]) : nullptr;
    ASSERT_NE (pageB, nullptr);
    const std::array<int, 13> factory { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    processor.setPedalOrder (factory);
    pageB->refresh();
    auto& grip = *pageB->grips[0];
    auto event = [&] (juce::Point<float> at) {
        const auto local = grip.getLocalPoint (pageB, at);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &grip, &grip, now, local, now, 1, false);
    };
    const juce::Point<float> to (insertionX (*pageB, 5), 150.0f);
    grip.mouseDown (event (grip.getBounds().toFloat().getCentre()));
    grip.mouseDrag (event (to));
    grip.mouseUp (event (to));
    EXPECT_EQ (processor.getPedalOrder(), (std::array<int, 13> { 11, 12, 1, 2, 3, 4, 0, 5, 6, 7, 8, 9, 10 }));
    processor.setPedalOrder (factory);
}

TEST_F (PreFxPageWindow, CtrlZAfterADropBringsTheOldOrderBack)
{
    const std::array<int, 13> before { 11, 0, 7, 1, 2, 12, 3, 4, 5, 6, 8, 9, 10 };
    processor.setPedalOrder (before);
    page->refresh();
    if (auto* history = processor.undoHistory.get())
        history->commitNow();   // the set-up's own order is not the step under test

    drag (centreOf (*page->grips[0]), onPage ({ insertionX (*page, 5), 150.0f }));
    ASSERT_NE (processor.getPedalOrder(), before);
    const auto dropped = processor.apvts.state.getProperty ("pedalOrder").toString();

    const juce::KeyPress ctrlZ ('z', juce::ModifierKeys::ctrlModifier, 0);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::ctrlModifier;
    EXPECT_TRUE (peer().handleKeyPress (ctrlZ));
    juce::ModifierKeys::currentModifiers = {};
    pump();
    EXPECT_EQ (processor.getPedalOrder(), before);
    EXPECT_NE (processor.apvts.state.getProperty ("pedalOrder").toString(), dropped);
    EXPECT_EQ (page->displayOrder, (std::array<int, 7> { 0, 1, 2, 3, 4, 5, 6 }));
    processor.setPedalOrder ({ 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
}

} // namespace pre_fx_page_window_test
