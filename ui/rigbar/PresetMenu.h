#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

namespace vorn::ui
{

class RigBar;

/** Column fill and outline of the rig browser. */
inline const juce::Colour kPanel { 0xf6121215 };
inline const juce::Colour kEdge { 0xff34343c };

/** The rig browser: a cascade of columns over the whole canvas, opened under the rig bar's name
    well. The root column holds the FACTORY and USER folders and the rig and setlist actions;
    hovering a folder opens its column beside it, a click on a rig closes the browser and then
    loads the rig through the rig bar. Columns taller than the window scroll (wheel, arrow bands,
    touch drag) and open with the current rig in the middle. Message thread only. */
class PresetMenu : public juce::Component,
                   public juce::Timer
{
public:
    /** One row and, for a folder, the column it opens. */
    struct Node
    {
        juce::String label;
        juce::String tag;        // short right-aligned text (counts); empty for none
        juce::String title;      // header of the column this node opens
        juce::String subtitle;   // second header line; empty for none
        bool submenu = false;
        bool current = false;    // the rig now loaded
        bool enabled = true;
        bool holdsCurrent = false;
        bool separator = false;
        std::function<void()> action;
        std::vector<Node> children;
    };

    /** One column on screen. Rows are already shifted by the scroll offset. */
    struct Col
    {
        const Node* node = nullptr;
        juce::Rectangle<float> bounds;
        juce::Rectangle<float> list;   // visible rows; without the arrow bands when it scrolls
        std::vector<juce::Rectangle<float>> rows;
        float headerH = 32.0f;
        float scroll = 0.0f;
        float maxScroll = 0.0f;
        bool scrollable = false;
    };

    /** One setlist entry as the rig bar lists it: kind 1 factory (with its index), 2 user. */
    struct SetlistEntry
    {
        int kind = 0;
        int index = -1;
        juce::String name;
    };

    /** The rig bar's operations the rows call, beside its loadFactory, which the browser calls
        directly. The window binds them to the rig bar's operations of the same names; a row whose
        operation is not bound closes the browser and does nothing. */
    struct BarCalls
    {
        std::function<void()> saveAs;
        std::function<bool()> addCurrentToSetlist;
        std::function<void()> showSetlistEditor;
        std::function<void()> clearSetlist;
        std::function<std::vector<SetlistEntry>()> setlist;
        std::function<void (const juce::String&)> loadUser;
        std::function<void (const juce::String&)> renameRig;
        std::function<void (const juce::String&)> deleteRig;
    };

    explicit PresetMenu (RigBar* rigBar);
    ~PresetMenu() override;

    /** Covers a canvas of this height, anchors the root column under the rig bar's name well,
        rebuilds the tree from the current state and shows the browser with the keyboard focus. */
    void open (int canvasHeight);
    /** Hides the browser and forgets the open columns and scroll offsets. */
    void close();

    void rebuild();
    void layout();
    void scrollColumn (int col, float delta);
    bool hitRow (juce::Point<float> p, int& col, int& row) const;
    void hoverAt (int col, int row);
    void clickAt (juce::Point<float> p);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void timerCallback() override;

    /** The rename and delete menu of the saved rigs: per rig a submenu with "Rename..." (3000 + i)
        and "Delete..." (4000 + i); one disabled line when there are none. */
    static juce::PopupMenu manageMenu (const juce::StringArray& names);
    /** Carries out a manage menu result against the names the menu was built from. */
    static void handleManageResult (int result, const juce::StringArray& names, const BarCalls& calls);

    BarCalls calls;
    /** Shows a menu targeted at a component and screen area, then calls back with the result.
        Tests put their own in place to read and answer the menu; by default an asynchronous
        popup menu. */
    std::function<void (const juce::PopupMenu& menu, juce::Component* target, juce::Rectangle<int> screenArea,
                        std::function<void (int)> onResult)>
        presentMenu;

    RigBar* bar = nullptr;
    Node root;
    std::vector<Col> cols;
    std::vector<int> openPath;
    int hoverCol = -1, hoverRow = -1;
    juce::Rectangle<int> anchor;
    std::map<const Node*, float> scrollOf;
    int scrollCol = -1, scrollDir = 0;
    bool pressed = false, dragging = false;
    int pressCol = -1;
    juce::Point<float> pressPos;
    float pressScroll = 0.0f;

private:
    int topColumnAt (juce::Point<float> p) const;
    static int arrowBandAt (const Col& c, juce::Point<float> p);
    static float columnWidth (const Node& node);
    /** Whether the column `child` opens from a row of `parent` lies to its left (the browser
        opens leftwards and turns right only where the canvas ends): its rows' arrows point there. */
    static bool opensLeft (juce::Rectangle<float> parent, const Node& child);
    void showManageMenu();
    void paintColumn (juce::Graphics& g, int index) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenu)
};

/** Draws a scrolling column's fades, arrows and thumb; `dir` is the arrow band the mouse rests on
    (-1 upper, +1 lower, 0 none). */
template <typename Column>
void paintScroll (juce::Graphics& g, const Column& column, int dir);

} // namespace vorn::ui
