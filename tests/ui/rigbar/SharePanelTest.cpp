// The share popover driven by mouse and key events: where the card sits against its anchor and
// the canvas edges, row hovering and clicks, outside clicks, Escape, the paste and creator
// fields, and the status notice.

#include "support/UiEvents.h"
#include "ui/rigbar/SharePanel.h"

#include <gtest/gtest.h>

namespace share_panel_test
{
namespace
{
// Runs the message loop for 5 ms, so that clicks and text changes which JUCE delivers as messages
// arrive before the test looks at the result.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }

/** An open panel over the canvas, its anchor where the rig bar's SHARE pill sits, whose actions
    are recorded. */
struct SharePanel : ::testing::Test
{
    vorn::ui::SharePanel panel;
    juce::StringArray actions;

    void SetUp() override
    {
        // Set before the bounds, because the first setBounds changes the size and so calls
        // resized(), which places the card from the anchor.
        panel.anchor = { 1032, 2, 62, 20 };
        panel.setBounds (0, 0, 1280, 840);
        panel.presetName = "Lead";
        panel.onSaveFile = [this] { actions.add ("file"); };
        panel.onCopyLink = [this] { actions.add ("link"); };
        panel.onCopyCode = [this] { actions.add ("code"); };
        panel.onImport = [this] (const juce::String& text) { actions.add ("import:" + text); };
        panel.onCreatorChanged = [this] (const juce::String& text) { actions.add ("creator:" + text); };
        panel.setVisible (true);
    }

    // Calls the handler directly with a mouse-up alone; the panel acts on the release and needs no
    // press before it.
    void click (float x, float y) { panel.mouseUp (testui::mouseUpAt (panel, x, y, false)); }
    void move (float x, float y) { panel.mouseMove (testui::mouseUpAt (panel, x, y, false)); }
    /** A point in the card, in card coordinates. */
    juce::Point<float> at (float dx, float dy) const { return panel.card.getPosition() + juce::Point<float> (dx, dy); }
};
} // namespace

TEST_F (SharePanel, CardFollowsTheAnchorAndStaysInsideThePanel)
{
    struct Case
    {
        juce::Rectangle<int> anchor;
        int w, h;
        float x, y;
    };
    // The card is 360 by 518. Its left edge is the anchor's right edge + 40 - 360, so 662 gives
    // 342, and its top is 10 below the anchor, so 60 gives 70. The far limits are width - 368 and
    // height - 526: the second row wants 942 and gets 912. The lower limit of 8 wins last, as when
    // a height of 400 would give -126.
    const Case cases[] = {
        { { 600, 40, 62, 20 }, 1280, 840, 342.0f, 70.0f },    // right edge 40 px right of the pill's
        { { 1200, 2, 62, 20 }, 1280, 840, 912.0f, 32.0f },    // pushed left: ends 8 px inside
        { { 10, 2, 62, 20 }, 1280, 840, 8.0f, 32.0f },        // never left of 8
        { { 600, 300, 62, 20 }, 1280, 600, 342.0f, 74.0f },   // a short panel lifts it to H - 526
        { { 600, 300, 62, 20 }, 1280, 400, 342.0f, 8.0f },    // but never above 8
        { { 600, 40, 62, 20 }, 300, 840, 8.0f, 70.0f },       // narrower than the card
    };
    for (const auto& c : cases)
    {
        panel.anchor = c.anchor;
        panel.setBounds (0, 0, c.w, c.h);
        // setBounds calls resized() only when the size changes, and the first three rows differ in
        // the anchor alone.
        panel.resized();
        EXPECT_EQ (panel.card, juce::Rectangle<float> (c.x, c.y, 360.0f, 518.0f)) << c.anchor.toString() << " " << c.h;
    }
    // These bounds belong to the last case, with the card at 8, 70. The paste field is thus 18
    // across and 440 down from the card's corner, and the import button ends 18 short of its right
    // edge.
    EXPECT_EQ (panel.creatorField.getBounds(), juce::Rectangle<int> (42, 146, 304, 24));
    EXPECT_EQ (panel.pasteField.getBounds(), juce::Rectangle<int> (26, 510, 224, 36));
    EXPECT_EQ (panel.importButton.getBounds(), juce::Rectangle<int> (256, 510, 94, 36));
}

TEST_F (SharePanel, RowsActOnClickAndEverythingInsideTheCardOrAnchorKeepsItOpen)
{
    panel.resized();
    struct Case
    {
        float dx, dy;
        const char* action;   // nullptr: nothing happens
    };
    // Rows repeat every 64 px. The points at 120 and 173 both hit row 0, 176 falls into the gap
    // and 190 is in row 1 already. Sideways, 20 and 340 hit while 10 and 345 miss.
    const Case cases[] = {
        { 20.0f, 120.0f, "file" }, { 340.0f, 173.0f, "file" }, { 180.0f, 190.0f, "link" }, { 180.0f, 300.0f, "code" },
        { 180.0f, 176.0f, nullptr },   // the gap between rows 0 and 1
        { 10.0f, 150.0f, nullptr },    // the card's margin beside a row
        { 345.0f, 150.0f, nullptr },   // right margin: the row ends 16 px in
        { 180.0f, 40.0f, nullptr },    // the title
        { 180.0f, 450.0f, nullptr },
    };
    for (const auto& c : cases)
    {
        actions.clear();
        const auto p = at (c.dx, c.dy);
        click (p.x, p.y);
        EXPECT_TRUE (panel.isVisible()) << c.dx << "," << c.dy;
        // Comparing the whole list also catches an action that runs twice.
        EXPECT_EQ (actions, c.action != nullptr ? juce::StringArray (c.action) : juce::StringArray())
            << c.dx << "," << c.dy;
    }

    // The SHARE pill lies outside the card but keeps the panel open.
    click (1040.0f, 10.0f);
    // The point lies within the anchor, 1032 to 1094 across and 2 to 22 down, and above the card's
    // top at 32.
    EXPECT_TRUE (panel.isVisible());

    // An action not installed does nothing.
    panel.onCopyCode = nullptr;
    const auto code = at (180.0f, 300.0f);
    // Calling an empty std::function throws, so the panel has to test the callback before it uses
    // it.
    click (code.x, code.y);
    EXPECT_TRUE (panel.isVisible());
}

TEST_F (SharePanel, AClickOutsideTheCardAndAnchorClosesIt)
{
    panel.resized();
    // The last two points sit right at the card's edge: one pixel left of it, and on its bottom
    // edge at 518, which no longer counts as inside.
    for (const auto& p : { juce::Point<float> (100.0f, 700.0f), at (-1.0f, 200.0f), at (180.0f, 518.0f) })
    {
        // The click before has closed the panel, so it is opened again for each point.
        panel.setVisible (true);
        click (p.x, p.y);
        EXPECT_FALSE (panel.isVisible()) << p.toString();
    }
    EXPECT_TRUE (actions.isEmpty());
}

TEST_F (SharePanel, HoverLightsOneRowAtATimeWithAPointingHand)
{
    panel.resized();
    // Reads the painted image, so the test covers what is drawn as well as hoverRow.
    const auto rowColourAt = [this] (float dy) { return testui::paintOf (panel).getPixelAt ((int) at (200.0f, dy).x, (int) at (200.0f, dy).y); };
    // Taken before any hovering, as the unlit colour to compare with at the end.
    const auto plainRow = rowColourAt (170.0f);

    for (int row = 0; row < 3; ++row)
    {
        // The pointer goes to 130, 194 and 258, and the colour is read 40 px lower in the same
        // row.
        const auto p = at (100.0f, 130.0f + 64.0f * (float) row);
        move (p.x, p.y);
        EXPECT_EQ (panel.hoverRow, row);
        EXPECT_EQ (panel.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
        EXPECT_EQ (rowColourAt (170.0f + 64.0f * (float) row), juce::Colour (vorn::ui::SharePanel::kRowHi));
    }
    EXPECT_EQ (rowColourAt (170.0f), plainRow) << "row 0 unlit again";

    // 240 lies in the gap between rows 1 and 2.
    const auto gap = at (100.0f, 240.0f);
    move (gap.x, gap.y);
    EXPECT_EQ (panel.hoverRow, -1);
    EXPECT_EQ (panel.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    const auto p = at (100.0f, 200.0f);
    // Lights row 1 first; hoverRow is already -1 after the gap, so mouseExit would otherwise have
    // nothing to clear.
    move (p.x, p.y);
    panel.mouseExit (testui::mouseUpAt (panel, p.x, p.y, false));
    EXPECT_EQ (panel.hoverRow, -1);
}

TEST_F (SharePanel, EscapeClosesButModifiedEscapeDoesNot)
{
    // A false result tells JUCE that the key was not used, so it can go on to other components.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 'v')));
    EXPECT_TRUE (panel.isVisible());
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel.isVisible());
    EXPECT_TRUE (actions.isEmpty());
}

TEST_F (SharePanel, PastedTextGoesToTheImportUntouchedAndTheCreatorTrimmed)
{
    panel.pasteField.setText ("  VRN1-abc \n", juce::dontSendNotification);
    // The return key and the import button lead to the same callback, hence two equal entries
    // below, spaces and line feed included.
    EXPECT_TRUE (panel.pasteField.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    pump();
    panel.importButton.triggerClick();
    pump();
    EXPECT_EQ (actions, juce::StringArray ("import:  VRN1-abc \n", "import:  VRN1-abc \n"));

    actions.clear();
    // Goes in as typed text would, so the field reports the change, unlike the silent setText
    // above.
    panel.creatorField.insertTextAtCaret ("  Ann ");
    pump();
    ASSERT_FALSE (actions.isEmpty());
    // Only the last report is checked, since one insertion may lead to more than one.
    EXPECT_EQ (actions[actions.size() - 1], "creator:Ann");
}

TEST_F (SharePanel, NoticeDrawsOnlyWhenSetAndStaysInItsThreeLines)
{
    panel.resized();
    const auto amberPixels = [this] (juce::Rectangle<int> area)
    {
        const auto image = testui::paintOf (panel);
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // Counts pixels with strong red, medium green and little blue, which leaves some
                // room for the blended edges of the letters.
                n += (p.getRed() > 180 && p.getGreen() > 100 && p.getBlue() < 110) ? 1 : 0;
            }
        return n;
    };
    const auto c = panel.card.toNearestInt();
    // The area runs from 342 to 388 below the card's top, and the strip checked for overflow from
    // 390 to 406. Both are 324 wide, the card's 360 less 18 on each side.
    const juce::Rectangle<int> noticeArea (c.getX() + 18, c.getY() + 342, 324, 46);
    const juce::Rectangle<int> below (c.getX() + 18, c.getY() + 390, 324, 16);

    // With no notice the area must hold no amber at all, so that whatever is counted next comes
    // from the notice.
    EXPECT_EQ (amberPixels (noticeArea), 0);
    // Eight copies of 36 characters make 288, a text long enough to test the limit.
    panel.notice = juce::String::repeatedString ("Code copied, paste it in a message. ", 8);
    EXPECT_GT (amberPixels (noticeArea), 100);
    EXPECT_EQ (amberPixels (below), 0) << "a long notice never runs into the import section";
}

} // namespace share_panel_test
