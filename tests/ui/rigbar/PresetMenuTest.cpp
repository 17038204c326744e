// The rig browser driven by mouse and key events without a display: the root column's rows and
// tags, columns opening and closing with hover, scrolling of tall columns, and clicks (a leaf
// closes the browser before its action runs).

#include "tests/support/RecordingRigHost.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"
#include "engine/factory/RigPresets.h"
#include "platform/OpenExternally.h"
#include "store/RigStore.h"
#include "ui/rigbar/NameDialog.h"
#include "ui/rigbar/PresetMenu.h"
#include "ui/rigbar/RigBar.h"

#include <gtest/gtest.h>

namespace preset_menu_test
{
using vorn::ui::PresetMenu;
using vorn::ui::RigBar;

using RecordingHost = vorntest::RecordingRigHost;

// Builds an event at p in the component's own coordinates, with the press position equal to the
// current one, a click count of 1 and no drag. No button flag is set, so the handlers under test
// can tell a move from a press only by which method is called.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1, false);
}

/** A rig bar where the window puts it and a browser over a 1280 x 840 canvas. */
struct Browser
{
    // Members are built from top to bottom and destroyed in reverse, which matters here: the bar
    // refers to the host and the menu holds a pointer to the bar, so each must outlive the one
    // below it.
    UserDirScope userDir;
    RecordingHost host;
    RigBar bar { sharedProcessor(), host };
    PresetMenu menu { &bar };
    std::vector<PresetMenu::SetlistEntry> setlist;

    Browser()
    {
        bar.setBounds (732, 0, 396, 64);
        // The menu asks for the setlist through this call, so a test can fill the member after
        // construction. The lambda holds this, so a Browser must not be copied or moved.
        menu.calls.setlist = [this] { return setlist; };
    }

    void saveUserRigs (int count)
    {
        const juce::ValueTree rig ("VORN_RIG");
        // Names count from 1, so saving two gives "Rig 1" and "Rig 2". An empty string from save
        // means success. A failed ASSERT leaves only this helper; the calling test goes on.
        for (int i = 1; i <= count; ++i)
            ASSERT_EQ (vorn::RigStore::save (vorn::RigStore::rigsDir(), "Rig " + juce::String (i), ".vornrig", rig, false), "");
    }

    int rowOf (int col, const juce::String& label) const
    {
        // The search runs over the node's children, and the index found is used on the column's
        // rows as well. This relies on the two lists having the same order, separators included.
        const auto& rows = menu.cols[(size_t) col].node->children;
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r].label == label)
                return (int) r;
        ADD_FAILURE() << "no row " << label;
        return -1;
    }
    juce::Point<float> centreOf (int col, int row) const { return menu.cols[(size_t) col].rows[(size_t) row].getCentre(); }
    // The handlers are called directly, so their effects can be checked at once without running
    // the message loop. A press does not send a move first; tests that need a column open must
    // hover before they click.
    void move (juce::Point<float> p) { menu.mouseMove (mouseAt (menu, p)); }
    void press (juce::Point<float> p) { menu.mouseDown (mouseAt (menu, p)); }
    void hover (int col, const juce::String& label) { move (centreOf (col, rowOf (col, label))); }
    void click (int col, const juce::String& label) { press (centreOf (col, rowOf (col, label))); }
    // The reference points into the live tree, so it must not be kept across another open or a
    // replacement of root.children.
    const PresetMenu::Node& rootRow (const juce::String& label) const { return menu.root.children[(size_t) rowOf (0, label)]; }
};

/** True when some pixel of the area is the amber of the scroll chevrons. */
bool showsAmber (const juce::Image& image, juce::Rectangle<float> area)
{
    // Clipping to the image keeps the loops off pixels that do not exist when the area reaches
    // past an edge.
    const auto r = area.toNearestInt().getIntersection (image.getBounds());
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Red must be well above blue, which leaves out greys and whites of any brightness,
            // since their channels are about equal.
            if (c.getRed() > 150 && c.getRed() > c.getBlue() + 80)
                return true;
        }
    return false;
}

/** A root holding one folder of `rigs` leaves, the `current`-th one current (-1 none). */
PresetMenu::Node groupOf (int rigs, int current)
{
    PresetMenu::Node folder;
    folder.label = "GROUP";
    folder.title = "FACTORY  /  GROUP";
    folder.submenu = true;
    for (int i = 0; i < rigs; ++i)
    {
        PresetMenu::Node rig;
        rig.label = "R" + juce::String (i);
        // With -1 no index matches, so neither a leaf nor the folder is marked.
        rig.current = i == current;
        folder.holdsCurrent = folder.holdsCurrent || rig.current;
        folder.children.push_back (rig);
    }
    return folder;
}

TEST (PresetMenu, RootRowsCountRigsAndGateTheSetlistActions)
{
    struct Case
    {
        const char* what;
        int kind;                       // the bar's identity: 0 none, 1 factory, 2 user
        std::vector<PresetMenu::SetlistEntry> setlist;
        const char* tag;
        bool addEnabled, clearEnabled;
    };
    const auto& rigs = vorn::rigPresets();
    // An entry holds the kind, the factory index (-1 for a user rig) and the name.
    const PresetMenu::SetlistEntry other { 1, 0, rigs[0].name }, mine { 2, -1, "Rig 2" };
    // Adding needs a loaded rig that is not on the list yet and fewer than six entries; clearing
    // needs at least one entry. Repeated entries count separately, so two copies of the same rig
    // give "2 of 6". The last two cases differ in the entry's kind: a user rig that shares the
    // factory rig's name is not a match.
    const std::vector<Case> cases {
        { "nothing loaded", 0, {}, "0 of 6", false, false },
        { "two others", 2, { other, other }, "2 of 6", true, true },
        { "already on it", 2, { other, mine }, "2 of 6", false, true },
        { "full", 2, std::vector<PresetMenu::SetlistEntry> (6, other), "6 of 6", false, true },
        { "same name as a factory entry", 1, { { 2, -1, rigs[3].name } }, "1 of 6", true, true },
        { "that factory rig", 1, { { 1, 3, rigs[3].name } }, "1 of 6", false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Browser b;
        b.saveUserRigs (3);
        // The identity and the setlist have to be in place before open, because the rows are
        // checked straight after it.
        b.bar.identityKind = c.kind;
        b.bar.identityName = c.kind == 1 ? rigs[3].name : c.kind == 2 ? juce::String ("Rig 2") : juce::String();
        b.setlist = c.setlist;
        b.menu.open (840);

        juce::StringArray labels;
        for (const auto& row : b.menu.root.children)
            labels.add (row.separator ? "--" : row.label);
        EXPECT_EQ (labels.joinIntoString ("|"), "FACTORY|USER|--|Save current rig as...|Add to setlist|Edit setlist...|Clear setlist|Show rigs folder");
        // The factory count is written out here, in the tag and in the subtitle, so adding or
        // removing a preset means changing both lines.
        EXPECT_EQ (b.rootRow ("FACTORY").tag, "87");
        EXPECT_EQ (b.rootRow ("FACTORY").subtitle, "87 rigs");
        EXPECT_EQ (b.rootRow ("USER").tag, "3");
        EXPECT_EQ (b.rootRow ("Add to setlist").tag, c.tag);
        EXPECT_EQ (b.rootRow ("Add to setlist").enabled, c.addEnabled);
        EXPECT_EQ (b.rootRow ("Clear setlist").enabled, c.clearEnabled);
        // A folder is marked by the kind of the rig on show, whether or not that rig is on the
        // setlist.
        EXPECT_EQ (b.rootRow ("FACTORY").holdsCurrent, c.kind == 1);
        EXPECT_EQ (b.rootRow ("USER").holdsCurrent, c.kind == 2);
    }
}

TEST (PresetMenu, FactoryGroupsFollowTheBrowsingOrderAndMarkTheCurrentRig)
{
    Browser b;
    const auto& rigs = vorn::rigPresets();
    b.bar.identityKind = 1;
    b.bar.identityName = rigs[5].name;
    b.menu.open (840);

    const auto& factory = b.rootRow ("FACTORY");
    juce::StringArray groups;
    size_t total = 0;
    int currentRows = 0;
    for (const auto& g : factory.children)
    {
        // The label is followed by a space and the count, so the "CLEAN " and "BASS " checks below
        // match the whole group name and not just its beginning.
        groups.add (g.label + " " + g.tag);
        EXPECT_EQ (g.title, "FACTORY  /  " + g.label);
        EXPECT_EQ (g.tag, juce::String ((int) g.children.size()));
        total += g.children.size();
        for (const auto& rig : g.children)
            currentRows += rig.current ? 1 : 0;
    }
    // The sum over the groups equals the size of the preset table, which would fail if a preset
    // were left out of the groups or, on its own, listed twice.
    EXPECT_EQ (total, rigs.size());
    EXPECT_EQ (currentRows, 1);
    EXPECT_TRUE (groups[0].startsWith ("CLEAN ")) << groups.joinIntoString (",");
    EXPECT_TRUE (groups[groups.size() - 1].startsWith ("BASS ")) << groups.joinIntoString (",");
}

TEST (PresetMenu, HoverOpensAndClosesColumns)
{
    Browser b;
    b.menu.open (840);
    ASSERT_EQ (b.menu.cols.size(), 1u);
    // The column hangs under the bar's name well: x is 732 + 8 = 740, and the top is 4 px below
    // the well's lower edge at 25 + 30 = 55. The height is compared with itself, so only position
    // and width are tested.
    EXPECT_EQ (b.menu.cols[0].bounds, juce::Rectangle<float> (740.0f, 59.0f, 380.0f, b.menu.cols[0].bounds.getHeight()));

    b.hover (0, "FACTORY");
    ASSERT_EQ (b.menu.cols.size(), 2u);
    const auto factoryCol = b.menu.cols[1].bounds;
    EXPECT_EQ (factoryCol.getRight(), 734.0f);                      // opens to the left, 6 px apart
    EXPECT_GE (factoryCol.getWidth(), 210.0f);
    EXPECT_LE (factoryCol.getWidth(), 380.0f);
    b.hover (1, "CRUNCH");
    ASSERT_EQ (b.menu.cols.size(), 3u);
    EXPECT_EQ (b.menu.cols[2].node->title, "FACTORY  /  CRUNCH");

    // Back onto FACTORY: the group column closes, the FACTORY column stays.
    b.hover (0, "FACTORY");
    EXPECT_EQ (b.menu.cols.size(), 2u);
    // Opens the third column again, so that the move to a root row without a submenu has to close
    // two columns at once.
    b.hover (1, "CRUNCH");
    b.hover (0, "Save current rig as...");
    EXPECT_EQ (b.menu.cols.size(), 1u);
    EXPECT_TRUE (b.menu.openPath.empty());

    // A folder with only the disabled line: hovering and clicking it does nothing.
    b.hover (0, "USER");
    ASSERT_EQ (b.menu.cols.size(), 2u);
    ASSERT_EQ (b.menu.cols[1].node->children.size(), 1u);
    EXPECT_EQ (b.menu.cols[1].node->children[0].label, "No saved rigs yet: use SAVE AS");
    EXPECT_EQ (b.rootRow ("USER").tag, "0");
    b.move (b.centreOf (1, 0));
    // A disabled row is treated as no row at all, which is also why the press below leaves the
    // browser open, whereas pressing an enabled leaf closes it.
    EXPECT_EQ (b.menu.hoverRow, -1);
    b.press (b.centreOf (1, 0));
    EXPECT_TRUE (b.menu.isVisible());
    EXPECT_EQ (b.menu.cols.size(), 2u);

    // A sub-column with no room on the left opens to the right of its parent.
    b.menu.anchor = { 100, 25, 200, 30 };
    // The open path is emptied before the layout so that only the root column is rebuilt at the
    // new anchor.
    b.menu.openPath.clear();
    b.menu.layout();
    b.hover (0, "FACTORY");
    // The root column now spans 100 to 300, so a column on its left would have to end at 94, too
    // little for the 210 px minimum width. It goes to the right instead, at 300 + 6 = 306.
    EXPECT_EQ (b.menu.cols[1].bounds.getX(), 306.0f);
}

TEST (PresetMenu, ColumnsScrollOnlyAboveTheWindowHeight)
{
    struct Case { int rigs; bool scrolls; float height; };
    // Rows are 30 px high and the rest of the column takes 44: 25 rigs need 750 + 44 = 794 and
    // fit, while 26 would need 824 and are held to 812, which is 28 less than the window height.
    for (const auto c : { Case { 25, false, 794.0f }, Case { 26, true, 812.0f } })
    {
        SCOPED_TRACE (c.rigs);
        Browser b;
        b.menu.open (840);
        // The real tree is swapped for a synthetic one after open, so the row count does not
        // depend on the presets. The path { 0 } opens its only folder, and layout must run before
        // the columns are read again.
        b.menu.root.children = { groupOf (c.rigs, c.rigs - 3) };
        b.menu.openPath = { 0 };
        b.menu.layout();
        ASSERT_EQ (b.menu.cols.size(), 2u);
        const auto& col = b.menu.cols[1];
        EXPECT_EQ (col.scrollable, c.scrolls);
        EXPECT_FLOAT_EQ (col.bounds.getHeight(), c.height);
        EXPECT_EQ (col.maxScroll > 0.0f, c.scrolls);
    }

    // The USER column (subtitle, divider and manage row) fits 23 saved rigs, not 24.
    for (const auto c : { Case { 23, false, 0 }, Case { 24, true, 0 } })
    {
        SCOPED_TRACE (c.rigs);
        Browser b;
        b.saveUserRigs (c.rigs);
        b.menu.open (840);
        b.hover (0, "USER");
        ASSERT_EQ (b.menu.cols.size(), 2u);
        EXPECT_EQ (b.menu.cols[1].scrollable, c.scrolls);
    }
}

TEST (PresetMenu, TallColumnOpensOnTheCurrentRigAndScrollsWithinItsEnds)
{
    Browser b;
    b.menu.open (840);
    b.menu.root.children = { groupOf (40, 20) };
    // GROUP takes index 0, where FACTORY was laid out by open, so the hover can use the old row
    // position without a new layout.
    b.hover (0, "GROUP");
    ASSERT_EQ (b.menu.cols.size(), 2u);
    // Returns a copy of the column as it is at the time of the call, so each check sees the
    // current scroll, and no reference is held while the menu rebuilds its columns.
    auto col = [&b] { return b.menu.cols[1]; };
    const float visible = col().list.getHeight();
    EXPECT_FLOAT_EQ (col().maxScroll, 40.0f * 30.0f - visible);
    // Row 20 has its centre 20 * 30 + 15 = 615 px down the content, far enough from both ends to
    // be centred without clamping. The tolerance leaves room for half a pixel of rounding.
    EXPECT_NEAR (col().rows[20].getCentreY(), col().list.getCentreY(), 0.51f);   // current rig in the middle

    // Wheel: +0.1 towards the top lowers the offset by 22.4 px.
    const float before = col().scroll;
    b.menu.mouseWheelMove (mouseAt (b.menu, col().list.getCentre()), juce::MouseWheelDetails { 0.0f, 0.1f, false, false, false });
    EXPECT_NEAR (col().scroll, before - 22.4f, 1e-3f);
    EXPECT_EQ (b.menu.cols.size(), 2u);

    // The arrow bands: a click scrolls by 90 and never past an end.
    const auto lowerBand = juce::Point<float> (col().list.getCentreX(), col().list.getBottom() + 9.0f);
    const auto upperBand = juce::Point<float> (col().list.getCentreX(), col().list.getY() - 9.0f);
    const float s = col().scroll;
    b.press (lowerBand);
    EXPECT_NEAR (col().scroll, std::min (s + 90.0f, col().maxScroll), 1e-3f);
    // Twenty clicks ask for 1800 px, more than the 1200 px of content, so the offset has to stop
    // at the end.
    for (int i = 0; i < 20; ++i)
        b.press (lowerBand);
    EXPECT_FLOAT_EQ (col().scroll, col().maxScroll);
    // At the bottom only the upper arrow shows, at the top only the lower one.
    const auto upperArrow = juce::Rectangle<float> (12.0f, 12.0f).withCentre (upperBand);
    const auto lowerArrow = juce::Rectangle<float> (12.0f, 12.0f).withCentre (lowerBand);
    auto shot = juce::Image (juce::Image::ARGB, 1280, 840, true);
    {
        // The block ends the Graphics object before the pixels are read, so that its drawing is
        // complete in the image.
        juce::Graphics g (shot);
        b.menu.paint (g);
    }
    EXPECT_TRUE (showsAmber (shot, upperArrow));
    EXPECT_FALSE (showsAmber (shot, lowerArrow));
    for (int i = 0; i < 20; ++i)
        b.press (upperBand);
    EXPECT_FLOAT_EQ (col().scroll, 0.0f);
    EXPECT_TRUE (b.menu.isVisible());
    // Without clearing, the upper arrow from the first paint would still be in the image and the
    // check that it is gone would fail.
    shot.clear (shot.getBounds());
    {
        juce::Graphics g (shot);
        b.menu.paint (g);
    }
    EXPECT_FALSE (showsAmber (shot, upperArrow));
    EXPECT_TRUE (showsAmber (shot, lowerArrow));

    // Rows sliding under a resting pointer light up, without closing or opening columns.
    const auto resting = col().rows[3].getCentre();
    // One wheel unit is 224 px, so this delta scrolls down by exactly one 30 px row. The pointer
    // stays where row 3 was and is now over row 4.
    b.menu.mouseWheelMove (mouseAt (b.menu, resting), juce::MouseWheelDetails { 0.0f, -30.0f / 224.0f, false, false, false });
    EXPECT_EQ (b.menu.hoverCol, 1);
    EXPECT_EQ (b.menu.hoverRow, 4);
    EXPECT_EQ (b.menu.cols.size(), 2u);
    // Goes back to the top: 30 - 90 is below zero and is clamped to 0, which gives the timed
    // scroll below the whole distance to cover.
    b.press (upperBand);

    // Resting on the lower band runs the 60 Hz scroll until the end, then the timer stops.
    b.move (lowerBand);
    EXPECT_EQ (b.menu.scrollDir, 1);
    EXPECT_TRUE (b.menu.isTimerRunning());
    // The ticks are called by hand, so the test does not wait for real time. The limit of 400 ends
    // the loop even if the timer never stops, and the next check then fails.
    for (int i = 0; i < 400 && b.menu.isTimerRunning(); ++i)
        b.menu.timerCallback();
    EXPECT_FALSE (b.menu.isTimerRunning());
    EXPECT_FLOAT_EQ (col().scroll, col().maxScroll);
    b.move (col().list.getCentre());
    EXPECT_EQ (b.menu.scrollDir, 0);

    // The wheel over a column that does not scroll does nothing.
    const auto rootBefore = b.menu.cols[0].scroll;
    b.menu.mouseWheelMove (mouseAt (b.menu, b.menu.cols[0].list.getCentre()), juce::MouseWheelDetails { 0.0f, -1.0f, false, false, false });
    EXPECT_EQ (b.menu.cols[0].scroll, rootBefore);
}

TEST (PresetMenu, ALeafClosesTheBrowserBeforeItsActionRuns)
{
    Browser b;
    b.saveUserRigs (2);
    // Starts as true so that the check for false fails if the load callback is never called.
    bool visibleDuringLoad = true;
    juce::String loaded;
    b.menu.calls.loadUser = [&] (const juce::String& name) {
        visibleDuringLoad = b.menu.isVisible();
        loaded = name;
    };
    b.menu.open (840);
    b.hover (0, "USER");
    b.click (1, "Rig 2");
    EXPECT_EQ (loaded, "Rig 2");
    EXPECT_FALSE (visibleDuringLoad);
    EXPECT_FALSE (b.menu.isVisible());
    EXPECT_TRUE (b.menu.openPath.empty());
    EXPECT_TRUE (b.menu.scrollOf.empty());

    // A factory rig loads through the rig bar, which makes it the rig on show.
    b.menu.open (840);
    b.hover (0, "FACTORY");
    b.hover (1, "CLEAN");
    // The label is copied before the press, because closing the browser may discard the column it
    // comes from.
    const auto firstClean = b.menu.cols[2].node->children[0].label;
    b.press (b.centreOf (2, 0));
    EXPECT_FALSE (b.menu.isVisible());
    ASSERT_EQ (b.host.factoryLoads.size(), 1u);
    EXPECT_EQ (b.bar.identityName, firstClean);
    EXPECT_EQ (b.bar.identityKind, 1);
}

TEST (PresetMenu, HeadersKeepItOpenOutsideClicksAndEscapeClose)
{
    Browser b;
    b.menu.open (840);
    // This point is 10 px below the column's top edge, in the title area above the first row.
    const auto header = b.menu.cols[0].bounds.getTopLeft() + juce::Point<float> (40.0f, 10.0f);
    b.press (header);
    EXPECT_TRUE (b.menu.isVisible());

    b.press ({ 20.0f, 20.0f });                       // outside every column, e.g. the rig bar's left
    EXPECT_FALSE (b.menu.isVisible());
    EXPECT_TRUE (b.host.factoryLoads.empty());

    b.menu.open (840);
    // A key the browser does not use returns false, which leaves it for other components to
    // handle.
    EXPECT_FALSE (b.menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (b.menu.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (b.menu.isVisible());
    EXPECT_TRUE (b.menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (b.menu.isVisible());
}

TEST (PresetMenu, RootActionsReachTheRigBarAndTheFolder)
{
    Browser b;
    b.saveUserRigs (2);
    juce::StringArray calls;
    b.menu.calls.saveAs = [&] { calls.add ("saveAs"); };
    b.menu.calls.addCurrentToSetlist = [&] { calls.add ("add"); return true; };
    b.menu.calls.showSetlistEditor = [&] { calls.add ("edit"); };
    b.menu.calls.clearSetlist = [&] { calls.add ("clear"); };
    b.menu.calls.renameRig = [&] (const juce::String& n) { calls.add ("rename " + n); };
    b.menu.calls.deleteRig = [&] (const juce::String& n) { calls.add ("delete " + n); };
    b.bar.identityKind = 2;
    b.bar.identityName = "Rig 1";
    // One entry that is not "Rig 1" keeps both "Add to setlist" and "Clear setlist" enabled. A
    // disabled row would ignore its click and leave the browser open.
    b.setlist = { { 1, 0, vorn::rigPresets()[0].name } };

    juce::StringArray launched;
    auto& launcher = vorn::platform::externalLauncher();
    // launcher is a reference to a shared object, so the original is copied here and put back
    // after the loop; the replacement refers to a local variable of this test.
    const auto savedLauncher = launcher;
    launcher = [&] (const juce::StringArray& args) { launched = args; return true; };

    for (const auto* label : { "Save current rig as...", "Add to setlist", "Edit setlist...", "Clear setlist", "Show rigs folder" })
    {
        b.menu.open (840);
        b.click (0, label);
        EXPECT_FALSE (b.menu.isVisible()) << label;
    }
    launcher = savedLauncher;
    // Only four entries are expected from five clicks, since "Show rigs folder" goes to the
    // launcher and not through these calls.
    EXPECT_EQ (calls.joinIntoString ("|"), "saveAs|add|edit|clear");
    EXPECT_TRUE (vorn::RigStore::rigsDir().isDirectory());
    EXPECT_TRUE (launched.joinIntoString (" ").contains (vorn::RigStore::rigsDir().getFullPathName())) << launched.joinIntoString (" ");

    // Rename / delete: a menu of the saved rigs at the bar's name well; results act on its names.
    juce::PopupMenu shown;
    std::function<void (int)> answer;
    juce::Component* target = nullptr;
    // Stands in for showing a real popup: it keeps the menu, its target and the result callback,
    // so the test can read the items and answer with any id it likes.
    b.menu.presentMenu = [&] (const juce::PopupMenu& m, juce::Component* t, juce::Rectangle<int>, std::function<void (int)> done) {
        shown = m;
        target = t;
        answer = std::move (done);
    };
    b.menu.open (840);
    b.hover (0, "USER");
    b.click (1, "Rename / delete...");
    ASSERT_TRUE (answer != nullptr);
    EXPECT_EQ (target, &b.bar);
    juce::StringArray items;
    // The iterator also goes into submenus, so each rig is followed by its two actions. The rig's
    // own row has id 0 and is listed without a number.
    for (juce::PopupMenu::MenuItemIterator it (shown, true); it.next();)
        items.add (it.getItem().text + (it.getItem().itemID != 0 ? " " + juce::String (it.getItem().itemID) : juce::String()));
    EXPECT_EQ (items.joinIntoString ("|"), "Rig 1|Rename... 3000|Delete... 4000|Rig 2|Rename... 3001|Delete... 4001");
    // Ids are 3000 plus the rig's index for rename and 4000 plus the index for delete, so 3001
    // renames "Rig 2" and 4000 deletes "Rig 1". 0 is a dismissed menu, 3002 and 4002 point one
    // past the last rig, and 5000 belongs to neither range.
    for (int result : { 3001, 4000, 0, 4002, 3002, 5000 })   // beyond the two rigs: nothing
        answer (result);
    EXPECT_EQ (calls.joinIntoString ("|"), "saveAs|add|edit|clear|rename Rig 2|delete Rig 1");

    juce::StringArray none;
    const auto empty = PresetMenu::manageMenu ({});
    for (juce::PopupMenu::MenuItemIterator it (empty, true); it.next();)
        none.add (it.getItem().text + (it.getItem().isEnabled ? " on" : " off"));
    EXPECT_EQ (none.joinIntoString ("|"), "No saved rigs yet: use SAVE AS off");
}

} // namespace preset_menu_test
