/*
 * Draws and runs a cascading menu of rigs over the canvas, anchored at the rig bar. Opening it
 * builds a fresh tree of nodes from the factory catalogue, the saved rigs and the setlist; the
 * layout step then turns that tree, the path of open folders and the remembered scroll offsets
 * into columns with row rectangles. Painting and hit-testing read just those columns, so a change
 * of path or scroll must be followed by a new layout. Columns and scroll offsets refer to nodes by
 * address, so the tree must stay unchanged between two openings. A chosen leaf closes the menu
 * first and then runs its action.
 */
#include "PresetMenu.h"

#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "platform/OpenExternally.h"
#include "store/RigStore.h"
#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"
#include "ui/rigbar/RigBar.h"

#include <algorithm>
#include <cmath>

namespace vorn::ui
{

namespace
{
constexpr float kRowH = 30.0f;
// Separators are shorter than normal rows, so a row's position can't be had by multiplying its
// index by kRowH; the code sums rowHeight instead.
constexpr float kSeparatorH = 11.0f;
constexpr float kBandH = 18.0f;       // arrow band above and below a scrolling list
// Used twice in rebuild: in the "n of 6" tag and to disable "Add to setlist" once six entries are
// stored.
constexpr int kSetlistMax = 6;
const juce::String kRigExtension (".vornrig");

// Serves the total height, the centring offset and the row rectangles alike, so the three always
// agree on where a row lies.
float rowHeight (const PresetMenu::Node& n) { return n.separator ? kSeparatorH : kRowH; }

juce::Font titleFont() { return VornLookAndFeel::uiFont (10.5f, true).withExtraKerningFactor (0.22f); }
juce::Font tagFont() { return VornLookAndFeel::uiFont (9.5f, true).withExtraKerningFactor (0.08f); }

/** dim or any colour moved towards white: each channel c becomes 255 - (255 - c) / k. */
juce::Colour towardsWhite (juce::Colour c, float k)
{
    // With k = 1.25 a channel of 155 becomes 255 - 100 / 1.25 = 175. A k of 1 changes nothing, and
    // a larger k keeps the result between the input and 255, so the cast can't overflow.
    const auto ch = [k] (juce::uint8 v) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) v) / k); };
    return juce::Colour (ch (c.getRed()), ch (c.getGreen()), ch (c.getBlue()), c.getAlpha());
}

// Strokes one polyline through the points in order. Rounded picks curved joints and round caps
// (ticks and arrows), otherwise mitred joints and square caps (the folder icon); closed adds the
// segment back to the first point.
void strokePath (juce::Graphics& g, std::initializer_list<juce::Point<float>> points, float width, bool rounded,
                 bool closed = false)
{
    juce::Path p;
    bool first = true;
    for (auto pt : points)
    {
        if (first)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
        first = false;
    }
    if (closed)
        p.closeSubPath();
    g.strokePath (p, juce::PathStrokeType (width, rounded ? juce::PathStrokeType::curved : juce::PathStrokeType::mitered,
                                           rounded ? juce::PathStrokeType::rounded : juce::PathStrokeType::square));
}
} // namespace

PresetMenu::PresetMenu (RigBar* rigBar) : bar (rigBar)
{
    setWantsKeyboardFocus (true);
    // The popup goes through a replaceable function, so the manage menu can be presented
    // differently without touching the code that builds it or handles its result. The result
    // arrives later, after this call has returned.
    presentMenu = [] (const juce::PopupMenu& menu, juce::Component* target, juce::Rectangle<int> screenArea,
                      std::function<void (int)> onResult) {
        // showMenuAsync is not a const method, so the const menu is copied before it is shown.
        juce::PopupMenu shown (menu);
        shown.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target).withTargetScreenArea (screenArea),
                            std::move (onResult));
    };
}

PresetMenu::~PresetMenu() = default;

//==============================================================================
void PresetMenu::open (int canvasHeight)
{
    // Bounds come first because layout reads the height. Sitting at 0, 0 also makes this
    // component's own coordinates equal to those of its parent.
    setBounds (0, 0, 1280, canvasHeight);
    if (bar != nullptr)
    {
        const auto b = bar->getBounds();
        // The bar's well in parent coordinates: 8 px in from each side, 25 px down, 30 px high. A
        // bar 400 wide gives an anchor 384 wide. showManageMenu uses the same rectangle in the
        // bar's local coordinates.
        anchor = { b.getX() + 8, b.getY() + 25, juce::roundToInt ((float) b.getWidth() - 16.0f), 30 };
    }
    // The old nodes are gone after this call, so the path and the scroll offsets keyed by node
    // address are dropped before layout looks at them. A leftover address could otherwise match a
    // new node and hand it a foreign offset.
    rebuild();
    openPath.clear();
    scrollOf.clear();
    hoverCol = hoverRow = scrollCol = -1;
    scrollDir = 0;
    pressed = dragging = false;
    layout();
    setVisible (true);
    toFront (true);
    // Escape reaches keyPressed through the keyboard focus, which a component can take only once
    // it is showing, hence after setVisible.
    grabKeyboardFocus();
    repaint();
}

void PresetMenu::close()
{
    // Without this a running auto-scroll would go on laying out a hidden menu. The node tree
    // itself stays in place until the next opening rebuilds it.
    stopTimer();
    setVisible (false);
    openPath.clear();
    scrollOf.clear();
}

//==============================================================================
void PresetMenu::rebuild()
{
    // Replaces the whole tree, which leaves every node pointer in cols dangling until layout runs
    // again; open does both in one go.
    root = Node {};
    root.title = "PRESETS";

    // Here 1 means a factory rig, matched by index, and 2 a user rig, matched by name. With 0 no
    // row is marked as current and nothing can be added to the setlist.
    const int kind = bar != nullptr ? bar->identityKind : 0;
    const juce::String name = bar != nullptr ? bar->identityName : juce::String();
    const int factoryIndex = kind == 1 ? rigIndexByName (name) : -1;
    // The actions outlive this method, so they hold the bar weakly and do nothing if it has been
    // deleted by the time a row is chosen.
    juce::Component::SafePointer<RigBar> safeBar (bar);

    // FACTORY: the groups in browsing order, guitar rigs then bass rigs.
    const auto& rigs = rigPresets();
    const juce::String groupNames[] = { "CLEAN", "CRUNCH", "CHUG", "BASS" };
    Node groups[4];
    auto order = factoryRigsInCategory (false);
    const auto bass = factoryRigsInCategory (true);
    order.insert (order.end(), bass.begin(), bass.end());
    for (int index : order)
    {
        // An index outside the catalogue is skipped before it is used to read the rig's name.
        if (index < 0 || index >= (int) rigs.size())
            continue;
        Node rig;
        rig.label = rigs[(size_t) index].name;
        rig.current = kind == 1 && factoryIndex == index;
        rig.action = [safeBar, index] {
            if (safeBar != nullptr)
                safeBar->loadFactory (index);
        };
        // The group number is clamped to the four groups, so an unexpected value lands in CLEAN or
        // BASS instead of indexing outside the array.
        auto& group = groups[juce::jlimit (0, 3, factoryRigGroup (index))];
        // Passed up from rig to group to FACTORY: it colours the folders on the way to the current
        // rig and lets layout centre them.
        group.holdsCurrent = group.holdsCurrent || rig.current;
        group.children.push_back (std::move (rig));
    }

    Node factory;
    factory.label = "FACTORY";
    // Counts the whole catalogue, while each group's tag counts just the rows placed in that
    // group.
    factory.tag = juce::String ((int) rigs.size());
    factory.submenu = true;
    factory.title = "FACTORY";
    factory.subtitle = factory.tag + " rigs";
    for (int g = 0; g < 4; ++g)
    {
        // An empty group gets no row, so a folder's row number under FACTORY need not equal its
        // group number.
        if (groups[g].children.empty())
            continue;
        groups[g].label = groupNames[g];
        groups[g].tag = juce::String ((int) groups[g].children.size());
        groups[g].title = "FACTORY  /  " + groupNames[g];
        groups[g].submenu = true;
        factory.holdsCurrent = factory.holdsCurrent || groups[g].holdsCurrent;
        factory.children.push_back (std::move (groups[g]));
    }

    // USER: the saved rigs in the store's order, then the manage entry.
    const auto names = RigStore::list (RigStore::rigsDir(), kRigExtension);
    Node user;
    user.label = "USER";
    user.tag = juce::String (names.size());
    user.submenu = true;
    user.title = "USER";
    user.subtitle = "Your saved rigs";
    for (const auto& rigName : names)
    {
        Node rig;
        rig.label = rigName;
        rig.current = kind == 2 && name == rigName;
        // The callback is copied when the tree is built, so one assigned to calls later takes
        // effect with the next opening.
        rig.action = [loadUser = calls.loadUser, rigName] {
            if (loadUser)
                loadUser (rigName);
        };
        user.holdsCurrent = user.holdsCurrent || rig.current;
        user.children.push_back (std::move (rig));
    }
    if (names.isEmpty())
    {
        Node none;
        none.label = "No saved rigs yet: use SAVE AS";
        // A disabled row is still drawn, in a dimmer ink, but hoverAt gives it no highlight and
        // clickAt ignores it without closing the menu.
        none.enabled = false;
        user.children.push_back (std::move (none));
    }
    else
    {
        Node line;
        line.separator = true;
        user.children.push_back (std::move (line));
        Node manage;
        manage.label = "Rename / delete...";
        // Weak for the same reason as the bar: the action is stored and runs later, when the menu
        // might be gone.
        juce::Component::SafePointer<PresetMenu> self (this);
        manage.action = [self] {
            if (self != nullptr)
                self->showManageMenu();
        };
        user.children.push_back (std::move (manage));
    }

    const auto leaf = [] (const juce::String& label, std::function<void()> action) {
        Node n;
        n.label = label;
        n.action = std::move (action);
        return n;
    };
    // The wrapper itself is never empty, so the test in clickAt always passes for it; the check
    // for a callback that was never set has to sit inside.
    const auto call = [] (const std::function<void()>& f) {
        return [f] {
            if (f)
                f();
        };
    };

    const auto setlist = calls.setlist ? calls.setlist() : std::vector<SetlistEntry>();
    // A rig counts as present only if the kind matches too, so a user rig that shares its name
    // with a factory rig is not mistaken for it.
    const bool onSetlist = std::any_of (setlist.begin(), setlist.end(), [&] (const SetlistEntry& e) {
        return e.kind == kind && ((kind == 1 && e.index == factoryIndex) || (kind == 2 && e.name == name));
    });
    // The callback reports whether the rig was added; the bar is repainted only when it was.
    auto add = leaf ("Add to setlist", [addCurrent = calls.addCurrentToSetlist, safeBar] {
        if (addCurrent && addCurrent() && safeBar != nullptr)
            safeBar->repaint();
    });
    add.tag = juce::String ((int) setlist.size()) + " of " + juce::String (kSetlistMax);
    // Needs an identified rig, a free place and no duplicate. With six entries the tag reads "6 of
    // 6" and the row is disabled.
    add.enabled = kind != 0 && (int) setlist.size() < kSetlistMax && ! onSetlist;
    auto clear = leaf ("Clear setlist", call (calls.clearSetlist));
    clear.enabled = ! setlist.empty();
    Node line;
    line.separator = true;

    root.children.push_back (std::move (factory));
    root.children.push_back (std::move (user));
    root.children.push_back (std::move (line));
    root.children.push_back (leaf ("Save current rig as...", call (calls.saveAs)));
    root.children.push_back (std::move (add));
    root.children.push_back (leaf ("Edit setlist...", call (calls.showSetlistEditor)));
    root.children.push_back (std::move (clear));
    root.children.push_back (leaf ("Show rigs folder", [] {
        const auto folder = RigStore::rootDir().getChildFile ("Rigs");
        // Before anything has been saved the folder may not exist, so it is created first to give
        // the file manager something to show.
        if (! folder.isDirectory())
            folder.createDirectory();
        platform::revealInFolder (folder);
    }));
}

//==============================================================================
float PresetMenu::columnWidth (const Node& node)
{
    // The 36 px are the 18 px margins that paintColumn leaves on both sides of the title and the
    // subtitle.
    float w = titleFont().getStringWidthFloat (node.title) + 36.0f;
    if (node.subtitle.isNotEmpty())
        w = std::max (w, VornLookAndFeel::uiFont (11.0f, false).getStringWidthFloat (node.subtitle) + 36.0f);
    for (const auto& row : node.children)
    {
        if (row.separator)
            continue;
        // Folder rows are measured in the bold font they are drawn with, and get more room for the
        // folder icon and the arrow.
        float rw = VornLookAndFeel::uiFont (13.0f, row.submenu).getStringWidthFloat (row.label)
                   + (row.submenu ? 40.0f : 18.0f) + 22.0f;
        if (row.tag.isNotEmpty())
            rw += tagFont().getStringWidthFloat (row.tag) + 12.0f + (row.submenu ? 22.0f : 26.0f);
        w = std::max (w, rw);
    }
    // Kept between 210 and 380 px; longer labels are fitted when drawn. A folder row with a 60 px
    // label and a 20 px tag asks for 60 + 40 + 22 + 20 + 12 + 22 = 176 and so gets 210. The root
    // column takes the anchor's width instead.
    return w < 210.0f ? 210.0f : std::ceil (std::min (w, 380.0f));
}

bool PresetMenu::opensLeft (juce::Rectangle<float> parent, const Node& child)
{
    // Left is preferred whenever the child fits with a 6 px gap and a 6 px margin. For a child 210
    // wide, a parent at x = 300 leaves 84 and opens left; one at x = 200 leaves -16 and opens
    // right. paintColumn asks the same question, so the arrow points where the column appears.
    return parent.getX() - 6.0f - columnWidth (child) >= 6.0f;
}

void PresetMenu::layout()
{
    // Columns are rebuilt from scratch, so references into cols held by a caller are invalid after
    // layout; node references stay good because the tree is not touched.
    cols.clear();
    const auto H = (float) getHeight();
    const Node* node = &root;
    for (size_t level = 0;; ++level)
    {
        Col c;
        c.node = node;
        c.headerH = node->subtitle.isNotEmpty() ? 46.0f : 32.0f;
        float rowsH = 0.0f;
        for (const auto& row : node->children)
            rowsH += rowHeight (row);
        const float natural = c.headerH + 6.0f + rowsH + 6.0f;
        // On a canvas 840 high the limit is 812. A column with 30 rows and a 32 px header needs 32
        // + 12 + 900 = 944, so it scrolls and is cut to 812.
        c.scrollable = natural > H - 28.0f;
        const float height = c.scrollable ? std::floor (H - 28.0f) : natural;

        float x, width, wantedTop;
        if (level == 0)
        {
            x = (float) anchor.getX();
            width = (float) anchor.getWidth();
            wantedTop = (float) anchor.getBottom() + 4.0f;
        }
        else
        {
            const auto& parent = cols.back();
            width = columnWidth (*node);
            x = opensLeft (parent.bounds, *node) ? parent.bounds.getX() - 6.0f - width : parent.bounds.getRight() + 6.0f;
            // Puts the child's first row level with the folder row that opened it, as long as the
            // clamp below leaves the column there. The path entry is valid here: the loop goes
            // down a level only after checking it.
            wantedTop = parent.rows[(size_t) openPath[level - 1]].getY() - 6.0f - c.headerH;
        }
        // Keeps 22 px free below and 6 px above, the upper limit winning. A scrolling column at
        // 840 gets 840 - 22 - 812 = 6, so it fills the height exactly.
        const float top = std::max (6.0f, std::min (H - 22.0f - height, wantedTop));
        c.bounds = { x, top, width, height };
        c.list = { x, top + 6.0f + c.headerH, width, height - 12.0f - c.headerH };
        if (c.scrollable)
        {
            // The arrow bands are taken out of the list. In the 812 px example the list is 812 -
            // 12 - 32 - 36 = 732 high, which leaves 900 - 732 = 168 to scroll.
            c.list = { x, c.list.getY() + kBandH, width, std::max (0.0f, c.list.getHeight() - 2.0f * kBandH) };
            c.maxScroll = std::max (0.0f, rowsH - c.list.getHeight());
        }

        // A column seen for the first time since opening centres the current rig (or the folder
        // that leads to it) in its visible list.
        auto stored = scrollOf.find (node);
        if (stored == scrollOf.end())
        {
            float before = 0.0f, wanted = 0.0f;
            for (const auto& row : node->children)
            {
                if (row.current || (row.submenu && row.holdsCurrent))
                {
                    // With that 732 px list, a current row that has 450 px of rows above it gives
                    // 450 - 351 = 99, which puts it in the middle. Rows near either end give
                    // values out of range, which the clamp below corrects.
                    wanted = before - 0.5f * (c.list.getHeight() - kRowH);
                    break;
                }
                before += rowHeight (row);
            }
            stored = scrollOf.emplace (node, wanted).first;
        }
        c.scroll = c.scrollable ? juce::jlimit (0.0f, c.maxScroll, stored->second) : 0.0f;
        // The clamped value is written back so that scrollColumn compares against the offset
        // really in use.
        stored->second = c.scroll;

        float y = c.list.getY() - c.scroll;
        for (const auto& row : node->children)
        {
            // Separators get a rectangle too, so a row index is always also the index of the child
            // node.
            c.rows.push_back ({ c.list.getX() + 5.0f, y, width - 10.0f, rowHeight (row) });
            y += rowHeight (row);
        }
        cols.push_back (std::move (c));

        if (level < openPath.size())
        {
            // Follows the path only while it names an existing folder row; the first entry that
            // doesn't is cut off along with all deeper ones. This also ends the loop, since the
            // path is finite.
            const int r = openPath[level];
            if (r >= 0 && r < (int) node->children.size() && node->children[(size_t) r].submenu)
            {
                node = &node->children[(size_t) r];
                continue;
            }
            openPath.resize (level);
        }
        break;
    }
}

// Positive delta moves towards the end of the list. Going past either end is clamped, and when
// nothing changes there is no new layout.
void PresetMenu::scrollColumn (int col, float delta)
{
    if (col < 0 || col >= (int) cols.size() || ! cols[(size_t) col].scrollable)
        return;
    const auto& c = cols[(size_t) col];
    float next = c.scroll + delta;
    next = next < 0.0f ? 0.0f : std::min (next, c.maxScroll);
    auto& stored = scrollOf[c.node];
    if (next != stored)
    {
        stored = next;
        // This rebuilds cols, so c must not be used below. Open child columns are placed again
        // too, following their folder row.
        layout();
        repaint();
    }
}

//==============================================================================
int PresetMenu::topColumnAt (juce::Point<float> p) const
{
    // Searched from the deepest column back, the reverse of the painting order, so where columns
    // overlap the one drawn on top gets the pointer.
    for (int c = (int) cols.size() - 1; c >= 0; --c)
        if (cols[(size_t) c].bounds.contains (p))
            return c;
    return -1;
}

// Gives -1 over the upper band, 1 over the lower and 0 elsewhere. The bands lie just outside the
// list, so a point is never in a band and on a row at once.
int PresetMenu::arrowBandAt (const Col& c, juce::Point<float> p)
{
    if (! c.scrollable || p.x < c.list.getX() || p.x >= c.list.getRight())
        return 0;
    if (p.y >= c.list.getY() - kBandH && p.y < c.list.getY())
        return -1;
    if (p.y >= c.list.getBottom() && p.y < c.list.getBottom() + kBandH)
        return 1;
    return 0;
}

// True anywhere over a column, with row -1 on the header, a band or a margin; false only outside
// all columns, which clickAt takes as a request to close. Testing the list first keeps rows
// scrolled out of view from being hit.
bool PresetMenu::hitRow (juce::Point<float> p, int& col, int& row) const
{
    col = topColumnAt (p);
    row = -1;
    if (col < 0)
        return false;
    const auto& c = cols[(size_t) col];
    if (c.list.contains (p))
        for (size_t r = 0; r < c.rows.size(); ++r)
            if (c.rows[r].contains (p))
            {
                row = (int) r;
                break;
            }
    return true;
}

void PresetMenu::hoverAt (int col, int row)
{
    if (col < 0 || col >= (int) cols.size() || row < 0 || row >= (int) cols[(size_t) col].node->children.size())
        return;
    const auto& n = cols[(size_t) col].node->children[(size_t) row];
    hoverCol = col;
    if (n.separator || ! n.enabled)
    {
        // Crossing a separator or a disabled row removes the highlight but leaves the open folders
        // as they are.
        hoverRow = -1;
        repaint();
        return;
    }
    hoverRow = row;
    // Keeps the path up to this column and drops the rest. With path {0, 2} open, hovering folder
    // row 1 of the root gives {1}, while hovering a rig in column 1 gives {0} and closes column 2.
    std::vector<int> path (openPath.begin(), openPath.begin() + std::min ((size_t) col, openPath.size()));
    if (n.submenu)
        path.push_back (row);
    if (path != openPath)
    {
        openPath = std::move (path);
        layout();
    }
    repaint();
}

void PresetMenu::clickAt (juce::Point<float> p)
{
    int col = -1, row = -1;
    if (! hitRow (p, col, row))
    {
        close();
        return;
    }
    if (const int band = arrowBandAt (cols[(size_t) col], p); band != 0)
    {
        // One click on a band moves the list by 90 px, three normal rows.
        scrollColumn (col, 90.0f * (float) band);
        return;
    }
    if (row < 0)
        return;
    const auto& n = cols[(size_t) col].node->children[(size_t) row];
    if (n.separator || ! n.enabled)
        return;
    if (n.submenu)
    {
        // Opens the folder just as hovering does, which is how a tap opens one.
        hoverAt (col, row);
        return;
    }
    // The browser is closed before the rig loads: the action may open a dialog or menu of its
    // own, and the tree it came from is gone with the next opening anyway.
    auto action = n.action;
    close();
    if (action)
        action();
}

//==============================================================================
void PresetMenu::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const int top = topColumnAt (p);
    const int band = top >= 0 ? arrowBandAt (cols[(size_t) top], p) : 0;
    if (band != 0)
    {
        // Repaints only on a change, since the band under the pointer is drawn with a brighter
        // arrow.
        if (scrollCol != top || scrollDir != band)
            repaint();
        scrollCol = top;
        scrollDir = band;
        // Starting it anew on every move would keep resetting the interval, so a running timer is
        // left alone.
        if (! isTimerRunning())
            startTimerHz (60);
    }
    else
    {
        if (scrollDir != 0)
            repaint();
        scrollCol = -1;
        scrollDir = 0;
        stopTimer();
    }

    int col = -1, row = -1;
    if (hitRow (p, col, row) && row >= 0)
        hoverAt (col, row);
    else if (hoverRow != -1)
    {
        hoverRow = -1;
        repaint();
    }
}

void PresetMenu::mouseExit (const juce::MouseEvent&)
{
    hoverCol = hoverRow = -1;
    repaint();
}

void PresetMenu::mouseDown (const juce::MouseEvent& e)
{
    // A mouse acts on the press. A touch waits for its release, because until then it may still
    // turn into a drag that scrolls the list.
    if (! e.source.isTouch())
    {
        clickAt (e.position);
        return;
    }
    const int col = topColumnAt (e.position);
    if (col < 0)
    {
        close();
        return;
    }
    pressed = true;
    dragging = false;
    pressCol = col;
    pressPos = e.position;
    // The offset at the press is the fixed reference for the whole drag.
    pressScroll = cols[(size_t) col].scroll;
}

void PresetMenu::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressed || pressCol < 0 || pressCol >= (int) cols.size())
        return;
    const float d = e.position.y - pressPos.y;
    // Up to 6 px of movement still counts as a tap, and a column that doesn't scroll never starts
    // a drag.
    if (! dragging && std::abs (d) > 6.0f && cols[(size_t) pressCol].scrollable)
    {
        dragging = true;
        hoverRow = -1;
    }
    // The target follows from the press, not from the last event, so rounding or clamping never
    // adds up. Pressed at offset 100 and moved 30 px up, the target is 130; if the column is at
    // 120, the delta is 10.
    if (dragging)
        scrollColumn (pressCol, (pressScroll - d) - cols[(size_t) pressCol].scroll);
}

void PresetMenu::mouseUp (const juce::MouseEvent&)
{
    if (! pressed)
        return;
    const bool dragged = dragging;
    pressed = dragging = false;
    // Uses the press position, so a finger that slid a few pixels still picks the row it first
    // touched.
    if (! dragged)
        clickAt (pressPos);
}

void PresetMenu::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int col = topColumnAt (e.position);
    if (col < 0 || ! cols[(size_t) col].scrollable)
        return;
    // Negative because a positive deltaY means wheel up, towards the start of the list: 0.25 moves
    // it back by 56 px.
    scrollColumn (col, -224.0f * wheel.deltaY);
    // Rows sliding under a resting pointer light up but open no folder.
    int c = -1, r = -1;
    if (hitRow (e.position, c, r) && r >= 0)
    {
        const auto& n = cols[(size_t) c].node->children[(size_t) r];
        if (! n.submenu && ! n.separator)
        {
            hoverCol = c;
            hoverRow = r;
            repaint();
        }
    }
}

bool PresetMenu::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown() && ! mods.isCommandDown())
    {
        close();
        return true;
    }
    return false;
}

void PresetMenu::timerCallback()
{
    if (scrollCol < 0 || scrollCol >= (int) cols.size() || scrollDir == 0)
    {
        stopTimer();
        return;
    }
    // Copied as a value because scrollColumn may rebuild cols. An unchanged offset afterwards
    // means the end was reached, and the timer stops; at 60 ticks a second, 6 px each make about
    // 360 px a second.
    const float before = cols[(size_t) scrollCol].scroll;
    scrollColumn (scrollCol, 6.0f * (float) scrollDir);
    if (scrollCol >= (int) cols.size() || cols[(size_t) scrollCol].scroll == before)
        stopTimer();
}

//==============================================================================
juce::PopupMenu PresetMenu::manageMenu (const juce::StringArray& names)
{
    juce::PopupMenu menu;
    for (int i = 0; i < names.size(); ++i)
    {
        juce::PopupMenu one;
        // The id carries both the action and the row: for the third name, 3002 renames and 4002
        // deletes. handleManageResult decodes it against the same list.
        one.addItem (3000 + i, "Rename...");
        one.addItem (4000 + i, "Delete...");
        menu.addSubMenu (names[i], one);
    }
    if (names.isEmpty())
        menu.addItem (-1, "No saved rigs yet: use SAVE AS", false);
    return menu;
}

void PresetMenu::handleManageResult (int result, const juce::StringArray& names, const BarCalls& calls)
{
    // Only ids of the rigs the menu listed act: anything else (dismissed, stale) does nothing.
    if (result >= 3000 && result < 3000 + names.size() && calls.renameRig)
        calls.renameRig (names[result - 3000]);
    else if (result >= 4000 && result < 4000 + names.size() && calls.deleteRig)
        calls.deleteRig (names[result - 4000]);
}

void PresetMenu::showManageMenu()
{
    if (bar == nullptr || ! presentMenu)
        return;
    // Read afresh: the names the menu acts on are the ones it shows.
    const auto names = RigStore::list (RigStore::rigsDir(), kRigExtension);
    const juce::Rectangle<int> well (8, 25, juce::roundToInt ((float) bar->getWidth() - 16.0f), 30);
    // The popup answers later, so the names and the callbacks are captured by value; the handler
    // is then independent of this menu, which is already closed.
    presentMenu (manageMenu (names), bar, bar->localAreaToGlobal (well),
                 [names, barCalls = calls] (int result) { handleManageResult (result, names, barCalls); });
}

//==============================================================================
void PresetMenu::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));
    // Shallow columns first, so a deeper one lies on top where they overlap, as topColumnAt
    // expects.
    for (int i = 0; i < (int) cols.size(); ++i)
        paintColumn (g, i);
}

void PresetMenu::paintColumn (juce::Graphics& g, int index) const
{
    const auto& c = cols[(size_t) index];
    const auto b = c.bounds;
    const auto& node = *c.node;

    const auto shadow = juce::Colours::black.withAlpha ((juce::uint8) 0x21);
    g.setColour (shadow);
    const float grow[] = { 8.0f, 6.0f, 4.0f, 2.0f }, down[] = { 7.0f, 6.0f, 5.0f, 4.0f }, corner[] = { 13.0f, 12.0f, 11.0f, 10.0f };
    // Four translucent layers shrink from 8 to 2 px of growth; they overlap most near the panel,
    // which makes the shadow darkest there and soft at its rim.
    for (int s = 0; s < 4; ++s)
        g.fillRoundedRectangle (b.expanded (grow[s]).translated (0.0f, down[s]), corner[s]);

    g.setColour (kPanel);
    g.fillRoundedRectangle (b, 8.0f);
    g.setColour (kEdge);
    g.drawRoundedRectangle (b.reduced (0.5f), 8.0f, 1.0f);
    g.setColour (colours::amber.withAlpha ((juce::uint8) 0x8c));
    g.drawLine (b.getX() + 10.0f, b.getY() + 0.5f, b.getRight() - 10.0f, b.getY() + 0.5f, 1.0f);

    const bool hasSub = node.subtitle.isNotEmpty();
    g.setFont (titleFont());
    g.setColour (index == 0 ? colours::dim : colours::amber.withAlpha ((juce::uint8) 0xeb));
    g.drawText (node.title, juce::Rectangle<float> (b.getX() + 18.0f, b.getY() + 6.0f, b.getWidth() - 36.0f, hasSub ? 28.0f : c.headerH),
                juce::Justification::centredLeft, true);
    if (hasSub)
    {
        g.setFont (VornLookAndFeel::uiFont (11.0f, false));
        g.setColour (colours::dim);
        VornLookAndFeel::drawFitted (g, node.subtitle,
                                     juce::Rectangle<float> (b.getX() + 18.0f, b.getY() + 28.0f, b.getWidth() - 36.0f, 16.0f).toNearestInt(),
                                     juce::Justification::centredLeft, 1);
    }
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
    g.fillRect (b.getX() + 10.0f, b.getY() + 6.0f + c.headerH - 1.0f, b.getWidth() - 20.0f, 1.0f);

    const int openRow = index < (int) openPath.size() ? openPath[(size_t) index] : -1;
    {
        // The block limits the clip to the rows: the scroll arrows drawn after it lie outside the
        // list and would be cut off.
        juce::Graphics::ScopedSaveState clip (g);
        if (c.scrollable)
            g.reduceClipRegion (c.list.toNearestInt());
        for (size_t r = 0; r < c.rows.size(); ++r)
        {
            const auto row = c.rows[r];
            if (c.scrollable && ! row.intersects (c.list))
                continue;
            const auto& n = node.children[r];
            const float m = row.getCentreY();
            if (n.separator)
            {
                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
                g.fillRect (row.getX() + 5.0f, std::floor (m), row.getWidth() - 10.0f, 1.0f);
                continue;
            }
            const bool isOpen = (int) r == openRow;
            const bool isHover = index == hoverCol && (int) r == hoverRow;
            if (isOpen || isHover)
            {
                g.setColour (colours::amber.withAlpha ((juce::uint8) (isOpen ? 0x29 : 0x1a)));
                g.fillRoundedRectangle (row.getX(), row.getY() + 1.0f, row.getWidth(), row.getHeight() - 2.0f, 5.0f);
            }
            const auto ink = ! n.enabled                    ? colours::dim.withAlpha ((juce::uint8) 0x99)
                             : (n.current || (n.submenu && n.holdsCurrent)) ? colours::amber
                                                                            : colours::text.withAlpha ((juce::uint8) 0xeb);
            const float x0 = row.getX() + 13.0f;
            float textX = x0;
            // The room left for the label, with 13 px kept on the left and 12 on the right. Icon,
            // arrow, tick and tag each take their share from it, bounded by what remains, so it
            // never goes negative.
            float w = std::max (0.0f, row.getWidth() - 25.0f);
            if (n.submenu)
            {
                g.setColour (n.holdsCurrent || n.current ? colours::amber.withAlpha ((juce::uint8) 0xe6) : towardsWhite (colours::dim, 1.15f));
                strokePath (g, { { x0, m - 5.0f }, { x0 + 5.0f, m - 5.0f }, { x0 + 6.5f, m - 3.5f }, { x0 + 15.0f, m - 3.5f },
                                 { x0 + 15.0f, m + 5.0f }, { x0, m + 5.0f } },
                            1.25f, false, true);
                // The arrow points to the side its column opens on, at that end of the row.
                const bool left = opensLeft (c.bounds, n);
                // On the left the arrow sits in the margin before the folder icon; on the right it
                // needs room of its own, so only then are 18 px taken from the label.
                const float cx = left ? row.getX() + 7.0f : x0 + w - 4.0f;
                const float iconShare = std::min (w, 25.0f);
                textX += iconShare;
                w -= iconShare;
                g.setColour (isOpen ? colours::amber : towardsWhite (colours::dim, 1.2f));
                const float tip = left ? -2.5f : 2.5f;
                strokePath (g, { { cx - tip, m - 5.0f }, { cx + tip, m }, { cx - tip, m + 5.0f } }, 1.6f, true);
                if (! left)
                    w -= std::min (w, 18.0f);
            }
            else
            {
                // Reserved on every leaf, ticked or not, so tags stay aligned when the current rig
                // changes.
                const float reserved = std::min (w, 18.0f);
                w -= reserved;
                if (n.current)
                {
                    const float cx = textX + w + reserved * 0.5f;
                    g.setColour (colours::amber);
                    strokePath (g, { { cx - 5.0f, m + 0.5f }, { cx - 1.5f, m + 4.0f }, { cx + 5.5f, m - 4.5f } }, 2.0f, true);
                }
            }
            if (n.tag.isNotEmpty())
            {
                const auto font = tagFont();
                const float tw = std::min (w, font.getStringWidthFloat (n.tag) + 4.0f);
                g.setFont (font);
                g.setColour (colours::dim.withAlpha ((juce::uint8) 0xd9));
                g.drawText (n.tag, juce::Rectangle<float> (textX + w - tw, row.getY(), tw, row.getHeight()),
                            juce::Justification::centredRight, true);
                w -= tw;
                w -= std::min (w, 10.0f);
            }
            g.setFont (VornLookAndFeel::uiFont (13.0f, n.submenu));
            g.setColour (ink);
            VornLookAndFeel::drawFitted (g, n.label, juce::Rectangle<float> (textX, row.getY(), w, row.getHeight()).toNearestInt(),
                                         juce::Justification::centredLeft, 1);
        }
    }
    if (c.scrollable)
        paintScroll (g, c, index == scrollCol ? scrollDir : 0);
}

// Draws the fades, arrows and thumb of one scrolling column. The dir argument is -1, 0 or 1 and
// brightens the arrow of the band under the pointer.
template <typename Column>
void paintScroll (juce::Graphics& g, const Column& c, int dir)
{
    const auto list = c.list;
    const float cx = list.getCentreX();
    const auto chevron = [&] (float cy, int towards) {
        const float tip = 2.5f * (float) towards;
        g.setColour (colours::amber.withAlpha (dir == towards ? (juce::uint8) 255 : (juce::uint8) 178));
        juce::Path p;
        p.startNewSubPath (cx - 6.0f, cy - tip);
        p.lineTo (cx, cy + tip);
        p.lineTo (cx + 6.0f, cy - tip);
        g.strokePath (p, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // Half a pixel of tolerance hides the arrow at the very ends in spite of fractional offsets.
    if (c.scroll > 0.5f)
    {
        g.setGradientFill (juce::ColourGradient (kPanel, 0.0f, list.getY(), kPanel.withAlpha (0.0f), 0.0f, list.getY() + 14.0f, false));
        g.fillRect (list.withHeight (14.0f));
        // 9 px outside the list is the middle of the 18 px band that arrowBandAt tests.
        chevron (list.getY() - 9.0f, -1);
    }
    if (c.scroll < c.maxScroll - 0.5f)
    {
        g.setGradientFill (juce::ColourGradient (kPanel.withAlpha (0.0f), 0.0f, list.getBottom() - 14.0f, kPanel, 0.0f, list.getBottom(), false));
        g.fillRect (list.withTrimmedTop (list.getHeight() - 14.0f));
        chevron (list.getBottom() + 9.0f, 1);
    }
    const float v = list.getHeight();
    if (c.maxScroll > 0.0f && v > 0.0f)
    {
        // The thumb's share of the track equals the visible share of the content, but at least 24
        // px. For a 732 px list with 168 to scroll it is 732 * 732 / 900, about 595; at offset 84
        // it starts about 68 px below the top of the list.
        const float length = std::max (24.0f, v * v / (v + c.maxScroll));
        const float top = list.getY() + (c.scroll / c.maxScroll) * (v - length);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x29));
        g.fillRoundedRectangle (c.bounds.getRight() - 5.0f, top, 2.5f, length, 1.25f);
    }
}

// Emits the function for this column type, so code that sees only the template's declaration can
// still link to it.
template void paintScroll<PresetMenu::Col> (juce::Graphics&, const PresetMenu::Col&, int);

} // namespace vorn::ui
