// The cabinet page in the editor's window under Xvfb: microphones dragged on the photograph and
// in the side view, the dual stage's cab pick, presses that start on a control, and the page's
// buttons, tabs and combo menus, all by mouse events sent through the window's peer.

#include "EditorWindowFixture.h"
#include "ui/pages/cab/CabPage.h"
#include "ui/pages/cab/MenuTextCombo.h"

#include <map>

namespace cab_page_window_test
{
using editor_window_test::pump;
using editor_window_test::raw;
using editor_window_test::setPlain;
using vorn::ui::CabPage;

/** Counts the change gestures the host sees, per parameter index. */
struct GestureCount : juce::AudioProcessorListener
{
    std::map<int, int> begun, ended;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begun[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ended[index]; }
};

constexpr float kPageY = 104.0f;

struct CabWindow : editor_window_test::EditorWindow
{
    GestureCount gestures;

    void SetUp() override
    {
        EditorWindow::SetUp();
        setPlain (processor, "cabType", 0.0f);
        setPlain (processor, "cabBOn", 0.0f);
        for (const char* id : { "mic1Pos", "mic2Pos" })
            setPlain (processor, id, 0.0f);
        for (const char* id : { "mic1Dist", "mic2Dist" })
            setPlain (processor, id, 1.0f);
        click ({ 236 + 2 * 112 + 53, 84 });   // CAB
        page().stateStamp();
        processor.addListener (&gestures);
    }
    void TearDown() override
    {
        processor.removeListener (&gestures);
        EditorWindow::TearDown();
        if (! processor.cabA.hasUserIr[0].load() || ! processor.cabA.hasUserIr[1].load())
            processor.loadDefaultCab (false);   // the window tests after this one start from the built-in cabinet
    }

    CabPage& page() { return *dynamic_cast<CabPage*> (editor->pages[2]); }
    juce::Point<float> onCanvas (juce::Point<float> pagePoint) const { return pagePoint.translated (0.0f, kPageY); }

    /** A press at `from`, moves through `to` (and on to `back` when given), the release at the last. */
    void dragThrough (juce::Point<float> from, std::initializer_list<juce::Point<float>> points, juce::ModifierKeys extra = {})
    {
        using Source = juce::MouseInputSource::InputSourceType;
        auto t = juce::Time::currentTimeMillis();
        // Keys held come from the keyboard's state, which X would keep; the test holds them here.
        const auto heldBefore = juce::ModifierKeys::currentModifiers;
        juce::ModifierKeys::currentModifiers = extra;
        const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier | extra.getRawFlags());
        peer().handleMouseEvent (Source::mouse, from, extra, 0.0f, 0.0f, t);
        peer().handleMouseEvent (Source::mouse, from, down, 0.0f, 0.0f, t += 1);
        auto last = from;
        for (auto to : points)
        {
            for (int i = 1; i <= 6; ++i)
                peer().handleMouseEvent (Source::mouse, last + (to - last) * (float) i / 6.0f, down, 0.0f, 0.0f, t += 20);
            last = to;
        }
        peer().handleMouseEvent (Source::mouse, last, extra, 0.0f, 0.0f, t += 20);
        juce::ModifierKeys::currentModifiers = heldBefore;
        pump();
    }

    int index (const char* id) { return processor.apvts.getParameter (id)->getParameterIndex(); }
    void expectOnePairOn (std::initializer_list<const char*> ids)
    {
        int pairs = 0;
        for (const char* id : ids)
        {
            EXPECT_EQ (gestures.begun[index (id)], 1) << id;
            EXPECT_EQ (gestures.ended[index (id)], 1) << id;
            pairs += 2;
        }
        int total = 0;
        for (auto& [i, n] : gestures.begun)
            total += n;
        for (auto& [i, n] : gestures.ended)
            total += n;
        EXPECT_EQ (total, pairs) << "gestures on other parameters";
        gestures.begun.clear();
        gestures.ended.clear();
    }
};

TEST_F (CabWindow, MicsDragAcrossTheSpeakerAndOffTheGrille)
{
    auto& p = page();
    struct Case
    {
        const char* name;
        int mic;
        juce::Point<float> move;
        bool alt;
        float pos, dist;
    };
    const Case cases[] {
        { "mic 2 60 right", 1, { 60.0f, 0.0f }, false, 1.0f, 1.0f },
        { "mic 1 60 left", 0, { -60.0f, 0.0f }, false, 1.0f, 1.0f },
        { "28 down snaps 5 in to 4", 1, { 0.0f, 28.0f }, false, 0.0f, 4.0f },
        { "Alt 27.3 down stores 4.9", 0, { 0.0f, 27.3f }, true, 0.0f, 4.9f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const char* posId = c.mic == 0 ? "mic1Pos" : "mic2Pos";
        const char* distId = c.mic == 0 ? "mic1Dist" : "mic2Dist";
        setPlain (processor, posId, 0.0f);
        setPlain (processor, distId, 1.0f);
        p.stateStamp();
        gestures.begun.clear();
        gestures.ended.clear();
        const auto from = onCanvas (p.bodyPoint (c.mic));
        dragThrough (from, { from + c.move }, c.alt ? juce::ModifierKeys (juce::ModifierKeys::altModifier) : juce::ModifierKeys());
        EXPECT_NEAR (raw (processor, posId), c.pos, 1e-6f);
        EXPECT_NEAR (raw (processor, distId), c.dist, 1e-6f);
        expectOnePairOn ({ posId, distId });
    }

    // Out and back to the press point: both start values exactly.
    setPlain (processor, "mic2Pos", 0.25f);
    setPlain (processor, "mic2Dist", 2.0f);
    p.stateStamp();
    const auto from = onCanvas (p.bodyPoint (1));
    dragThrough (from, { from + juce::Point<float> (33.0f, 41.0f), from });
    EXPECT_EQ (raw (processor, "mic2Pos"), 0.25f);
    EXPECT_EQ (raw (processor, "mic2Dist"), 2.0f);
    expectOnePairOn ({ "mic2Pos", "mic2Dist" });
}

TEST_F (CabWindow, SideViewDragSetsTheDistance)
{
    auto& p = page();
    const auto from = onCanvas (p.sideMic (1));
    dragThrough (from, { juce::Point<float> (140.0f + 362.0f * 0.5f, from.y) });
    EXPECT_EQ (raw (processor, "mic2Dist"), 6.0f);
    EXPECT_EQ (raw (processor, "mic1Dist"), 1.0f);
    expectOnePairOn ({ "mic2Dist" });

    // Not in the IR EQ view.
    click ({ 184 + 42, kPageY + 451 + 13 });   // IR EQ tab
    EXPECT_EQ (p.view, 1);
    const auto again = onCanvas (p.sideMic (1));
    dragThrough (again, { again + juce::Point<float> (-100.0f, 0.0f) });
    EXPECT_EQ (raw (processor, "mic2Dist"), 6.0f);
}

TEST_F (CabWindow, AClickOnTheOtherCabEditsIt)
{
    setPlain (processor, "cabBOn", 1.0f);
    editor->timerCallback();
    auto& p = page();
    ASSERT_EQ (p.editCab, 0);
    click (onCanvas ({ 602.0f, 300.0f }));
    EXPECT_EQ (p.editCab, 1);
    EXPECT_TRUE (p.cabTypeBtn[1][0]->isVisible());
    EXPECT_FALSE (p.cabTypeBtn[0][0]->isVisible());
    click (onCanvas ({ 200.0f, 417.0f }));   // cab A's label
    EXPECT_EQ (p.editCab, 0);
}

TEST_F (CabWindow, APressOnAControlMovesNoMic)
{
    auto& p = page();
    const auto mic = onCanvas (p.bodyPoint (0));
    dragThrough (onCanvas ({ 900.0f, 683.0f }), { mic, mic + juce::Point<float> (-40.0f, 30.0f) });   // from STEREO
    EXPECT_EQ (raw (processor, "mic1Pos"), 0.0f);
    EXPECT_EQ (raw (processor, "mic1Dist"), 1.0f);
    EXPECT_EQ (p.dragMic, -1);
}

TEST_F (CabWindow, ButtonsTabsAndTogglesTakeClicks)
{
    auto& p = page();
    const auto centre = [this] (juce::Component* c) { return editor->getLocalPoint (c, c->getLocalBounds().getCentre()).toFloat(); };

    click (centre (p.cabTypeBtn[0][1]));
    EXPECT_EQ (raw (processor, "cabType"), 1.0f);
    const float cabOn = raw (processor, "cabOn");
    click ({ 1054.0f + 45.0f, kPageY + 49.0f + 14.0f });
    EXPECT_NE (raw (processor, "cabOn"), cabOn);
    click (centre (p.viewTab[2]));
    EXPECT_EQ (p.view, 2);
    EXPECT_TRUE (p.viewTab[2]->getToggleState());
    EXPECT_TRUE (p.dualControls.front()->isVisible());
    click (centre (p.viewTab[0]));
    EXPECT_EQ (p.view, 0);

    ASSERT_TRUE (p.hasIr (0, 0));
    click (centre (p.clearIrBtn[0][0]));
    EXPECT_FALSE (p.hasIr (0, 0));
    editor->timerCallback();   // the stamp moves, the "×" goes
    EXPECT_FALSE (p.clearIrBtn[0][0]->isVisible());
}

TEST_F (CabWindow, TheImpedanceMenuOffersOhmsAndSetsTheChoice)
{
    auto& p = page();
    setPlain (processor, "cabOhms", 1.0f);
    auto* box = p.ohmsCombo[0];
    using Source = juce::MouseInputSource::InputSourceType;
    const juce::ModifierKeys pressed (juce::ModifierKeys::leftButtonModifier);
    bool offeredThree = false;

    // The menu is its own window and may close while the loop runs (a loaded machine can be slow
    // enough for it to give up): then it is opened again, up to three times.
    for (int attempt = 0; attempt < 3 && raw (processor, "cabOhms") != 2.0f; ++attempt)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump (100);
        click (editor->getLocalPoint (box, box->getLocalBounds().getCentre()).toFloat());
        pump (100);
        // The open menu is a window of its own: its third row is "16 ohms".
        juce::Component* menu = nullptr;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != editor.get() && c->isShowing())
                menu = c;
        if (menu == nullptr)
            continue;
        std::vector<juce::Component*> rows;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (child->getHeight() == 22 && child->isShowing())
                    rows.push_back (child);
                collect (*child);
            }
        };
        collect (*menu);
        EXPECT_EQ (rows.size(), 3u);
        if (rows.size() != 3u)
            continue;
        offeredThree = true;
        std::sort (rows.begin(), rows.end(), [] (auto* a, auto* b) { return a->getScreenY() < b->getScreenY(); });
        // A menu follows the pointer and its buttons by polling them: the pointer rests on the
        // row, then the button goes down and up, each long enough for the menu to see it. Each
        // step goes through the menu's peer only while it is still there.
        const juce::Component::SafePointer<juce::Component> openMenu (menu);
        const auto at = menu->getLocalPoint (rows[2], rows[2]->getLocalBounds().getCentre()).toFloat();
        const auto send = [&] (juce::ModifierKeys mods) {
            auto* menuPeer = openMenu != nullptr ? openMenu->getPeer() : nullptr;
            if (menuPeer == nullptr)
                return false;
            menuPeer->handleMouseEvent (Source::mouse, at, mods, 0.0f, 0.0f, juce::Time::currentTimeMillis());
            return true;
        };
        if (! send ({}))
            continue;
        pump (300);
        juce::ModifierKeys::currentModifiers = pressed;
        const bool down = send (pressed);
        pump (150);
        juce::ModifierKeys::currentModifiers = {};
        if (down)
            send ({});
        pump (200);
    }
    EXPECT_TRUE (offeredThree);
    EXPECT_EQ (raw (processor, "cabOhms"), 2.0f);
    EXPECT_EQ (box->getSelectedId(), 3);
}

//==============================================================================
// The IR EQ handles by the mouse.

TEST_F (CabWindow, EqHandleDragIsOneGesturePerBandParameterAndHoverShowsTheHand)
{
    page().setView (1);
    setPlain (processor, "mic2EqHigh", 0.0f);
    pump();
    juce::Point<float> h;
    page().eqHandlePos (1, 3, h);
    dragThrough (onCanvas (h), { onCanvas (h + juce::Point<float> (20.0f, -12.0f)) });
    EXPECT_NEAR (raw (processor, "mic2EqHigh"), 4.0f, 0.01f);
    for (const char* id : { "mic2EqHighHz", "mic2EqHigh" })
    {
        const int index = processor.apvts.getParameter (id)->getParameterIndex();
        EXPECT_EQ (gestures.begun[index], 1) << id;
        EXPECT_EQ (gestures.ended[index], 1) << id;
    }
    page().eqHandlePos (1, 3, h);
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, onCanvas (h), {}, 0.0f, 0.0f,
                             juce::Time::currentTimeMillis());
    EXPECT_EQ (page().eqHover.mic, 1);
    EXPECT_EQ (page().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    setPlain (processor, "mic2EqHigh", 0.0f);
}

} // namespace cab_page_window_test
