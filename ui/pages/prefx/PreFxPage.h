// The pedal board page: the class, its units and the state its parts share.
#pragma once

#include "engine/Params.h"
#include "ui/ArtGeometry.h"
#include "ui/PageBase.h"
#include "ui/pages/prefx/HoldTapPad.h"
#include "ui/pages/prefx/SingKnobLnF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <tuple>
#include <memory>
#include <vector>

namespace vorn::ui
{

/** The PRE FX page: the pedal board on a slate. The top row holds the seven stock pedals in the
    rig's board order; row 1 (which scrolls sideways) holds ZAZOZUVE, DUREVUDAVEV, the post-cab
    units in their order and the capture pedals; at the foot sit FX LOOP and the VODURU strip.
    Every control is a child in design units; the page builds them once and afterwards only
    moves, shows and hides them. Message thread only. */
class PreFxPage : public PageBase, public juce::SettableTooltipClient
{
public:
    PreFxPage (VornProcessor& processorToEdit, EditorServices& editorServices);
    ~PreFxPage() override;

    /** The drag handle above a stock pedal (PreFxPageGrip.h). */
    class Grip;

    /** A control that travels with a stock pedal. */
    struct Moved
    {
        juce::Component* component;
        int unit;
        juce::Rectangle<int> home;
        int applied;
    };
    /** A control that travels with a row-1 tile: 0 MAGNETAR, 1 MIRA, 2 SPINAR, 3 STARDUST, 4 ZAZOZUVE. */
    struct PostMoved
    {
        juce::Component* component;
        int unit;
        juce::Rectangle<int> home;
        int applied;
    };

    /** The clock of the slides and the lift (PreFxPageLiftTimer.h). */
    class LiftTimer;

    enum LiftState
    {
        idle = 0,
        lifted = 1,
        settling = 2
    };

    // Hit tests in page coordinates.
    /** The stock pedal whose body is under `p` where no control covers the page, or -1. */
    int bodyUnitAt (juce::Point<float> p) const;
    /** The row-1 board unit under `p`: 0..3 a loaded capture slot, 4 ZAZOZUVE, 5 DUREVUDAVEV; -1. */
    int captureBodyAt (juce::Point<float> p) const;
    /** The post-cab unit under `p` (MAGNETAR anywhere on its tile, the others on their bodies); -1. */
    int postUnitAt (juce::Point<float> p) const;
    /** True when no visible control takes the mouse at `p`. */
    bool pageItselfAt (juce::Point<float> p) const;

    // Board reordering.
    static constexpr std::array<int, 13> kFactoryPedalOrder { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    int insertionIndex (float x) const;
    void startLift (int unit, juce::Point<float> pointer);
    void gripDrag (juce::Point<float> pointer);
    void updatePreview();
    void gripUp();
    void beginSettle (const std::array<int, 7>& previousOrder);
    void restoreFactoryOrder();
    bool keyPressed (const juce::KeyPress& key) override;
    /** The board order of the seven with `unit` moved to insertion index `index` (0..7). */
    static std::array<int, 7> movedOrder (const std::array<int, 7>& order, int unit, int index);

    /** The running drag above everything: the lifted pedal with its shadow and cancel hint, or
        the floating label and insertion marker of a row-1 or post-cab drag. */
    void paintOverChildren (juce::Graphics& g) override;
    /** Where the lifted pedal is drawn: grown about its centre by up to 5 % and raised by up to
        6 units with the lift; `snapped` puts the edges on the snapshot's pixels. */
    juce::Rectangle<float> liftedRect (bool snapped = true) const;
    /** The floating box's text of a running post-cab drag and of a running row-1 drag. */
    juce::String postDragLabel() const;
    juce::String rowDragLabel() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    /** Where a dragged row-1 unit goes when dropped on its own tiles: capture pedals right after
        the board (in slot order among the captures there), ZAZOZUVE and DUREVUDAVEV in front. */
    static std::array<int, 13> defaultPlace (std::array<int, 13> order, int unit);
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}
    juce::int64 stateStamp() override;
    void refresh() override;
    /** A .nam dropped on the page: onto a loaded capture pedal it replaces that capture,
        anywhere else it fills the first free slot. Other files are left to the window. */
    bool handleFileDrop (const juce::File& file, juce::Point<int> point) override;

    // Capture pedals.
    int firstFreeSlot() const;
    /** Zones of a loaded capture pedal: 0 PREVIOUS, 1 NEXT, 2 the folder menu, 3 FULL, 4 LITE. */
    void captureZoneAction (int n, int zone);
    void stepCapture (int n, int step);
    void pedalCaptureMenu (int n);
    static juce::PopupMenu pedalCaptureMenuOf (const juce::Array<juce::File>& siblings, const juce::File& current);
    void pedalCaptureMenuResult (int n, const juce::Array<juce::File>& siblings, int result);
    void setCaptureLite (int n, bool lite);
    void removeCapture (int n);
    void addToFirstFreeSlot();
    void addCapture (int n);
    void addIntoSlot (int n, const juce::File& file);
    /** Loads into slot `n` and reports the outcome; a failure toasts and changes nothing else. */
    void loadAndReport (int n, const juce::File& file);
    /** Loads, switches the pedal on and puts an amp or full-rig capture at the board's front;
        a failure toasts its message and touches neither switch nor order. */
    bool loadIntoSlot (int n, const juce::File& file);

    // Layout (design units).
    float slotX (int unit) const;
    float bodyWidth (int unit) const { return unit == 4 ? 135.6f : 181.2f; }
    float drawnLeft (int unit) const;
    float artLeft (int unit) const;
    juce::Rectangle<float> tile (int code, int = 0) const;
    void layoutBoard();
    void layoutRow1();
    void layoutDurevudavev();
    void clampRow1Scroll();
    void collectPostMovers();

    /** Page units per pixel of the whole DUREVUDAVEV photograph in a tile: its body's width or
        the tile's height, whichever is reached first. */
    static float durevudavevScale (juce::Rectangle<float> tile);

    void stepVoduruVoice (int step);

    /** The signal path as one line, from the rig's orders and switches. */
    juce::String signalCaption() const;
    /** The caption above capture pedal `slot`: where it plays in the order, or empty. */
    static juce::String captureChainCaption (const std::array<int, 13>& order, int slot);
    /** "n / N · KIND" of a capture among the captures of its folder. */
    static juce::String capturePositionText (const juce::Array<juce::File>& siblings, const juce::String& path,
                                             const juce::String& kind);
    /** The NEUTRON light at a gain reduction (dB). */
    static float neutronLight (float reductionDb);
    /** The CEPHEID light for a published lamp value; follows and decays `cepheidPeak`. */
    float cepheidLight (float lamp, float intensity);

    /** The processor whose tree holds the board and post-cab orders and the LITE choices: chain
        B plays chain A's, so its page shows those. */
    VornProcessor& orderSource() const;
    bool slotLoaded (int slot) const;
    /** The captures beside slot `slot`'s file; listed at most once a second per slot and again
        when the file changes, so a slow folder cannot stall painting. */
    const juce::Array<juce::File>& siblingsOf (int slot);
    float cepheidLamp() const;

    // Photographs, prepared once.
    juce::Image slateCache;
    std::array<juce::Image, 6> stockFace, stockLedOff;
    juce::Image magnetarFace, magnetarLedOff, neutronFace, neutronLedOff, crescentFace, crescentLedOff;
    float cepheidPeak = 0.0f;
    std::array<std::vector<juce::Component*>, 4> captureControls;
    std::array<juce::Rectangle<float>, 4> captureRefRect;
    std::array<std::vector<juce::Rectangle<int>>, 4> captureHomeBounds;
    juce::Button* addCaptureArea = nullptr;
    juce::Rectangle<float> fxLoopRect { 520.0f, 648.0f, 240.0f, 36.0f };
    std::array<juce::Button*, 4> captureRemoveButtons {};
    juce::Rectangle<float> voduruRect { 786.0f, 598.0f, 470.0f, 102.0f };
    std::array<juce::Image, 4> rowFace, rowLedOff;
    juce::Image singLedOn, singLedOff;
    std::array<juce::Image, 7> singKnobArt;
    std::unique_ptr<SingKnobLnF> singLnF;
    std::array<juce::Component*, 8> singKnobs {};
    std::array<std::array<juce::Button*, 5>, 4> captureZones {};
    std::array<int, 7> displayOrder { 0, 1, 2, 3, 4, 5, 6 };
    std::vector<Moved> movers;
    int dragUnit = -1;
    int dropIndex = -1;
    float dragX = 0.0f;
    std::array<float, 7> slideOffset {};
    std::array<float, 7> slideTarget {};
    int liftState = idle;
    juce::Image liftImage;
    int liftedUnit = -1;
    float grabOffsetX = 0.0f;
    float lift = 0.0f;
    float liftGoal = 0.0f;
    bool outsideDropZone = false;
    std::unique_ptr<LiftTimer> liftTimer;

    // The gesture of the page's own surface; each press resets it.
    juce::Point<float> pressPos;
    int pressedBody = -1;
    bool bodyDragStarted = false;
    int pressedRow = -1;
    bool rowDragStarted = false;
    int rowDropIndex = -1;
    juce::Point<float> rowDragPos;
    int pressedPost = -1;
    bool postDragStarted = false;
    int postDropIndex = -1;
    juce::Point<float> postDragPos;
    std::vector<Grip*> grips;
    float row1Scroll = 0.0f;
    std::array<int, 4> shownPostOrder { 0, 1, 2, 3 };
    std::vector<PostMoved> postMovers;

    HoldTapPad* holdTapPad = nullptr;
    juce::Component* voduruList = nullptr;
    juce::Component* miraModeArea = nullptr;
    juce::Component* zazozuveMenuArea = nullptr;
    std::array<juce::Component*, 2> fxLoopHalves {};

    /** The menus the page opens, answered through these (tests answer them directly). */
    void showMiraMenu (juce::Component& target);
    void showZazozuveMenu (juce::Component& target);
    void showVoduruMenu (juce::Component& target);
    juce::PopupMenu miraMenu() const;
    juce::PopupMenu zazozuveMenu() const;
    juce::PopupMenu voduruMenu() const;
    void miraMenuResult (int result);
    void zazozuveMenuResult (int result);
    void voduruMenuResult (int result);
    /** Shows a menu and later calls back with its result (0: dismissed); by default an
        asynchronous popup at the target. Tests put their own in place to read and answer it. */
    std::function<void (const juce::PopupMenu&, juce::Component&, std::function<void (int)>)> presentMenu;

private:
    void openMenu (const juce::PopupMenu& menu, juce::Component& target, void (PreFxPage::*answer) (int));
    juce::Button* addFootswitch (float footX, float footY, float footR, juce::Rectangle<float> rect,
                                 const juce::String& onId, const juce::String& tooltip);
    void addUnitSwitch (int unit, float artX, float artY, const juce::String& id, const juce::String& tooltip);
    void flip (const juce::String& id);
    bool lit (const juce::String& id) const;

    void drawPhoto (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area);
    void paintBoardPedal (juce::Graphics& g, int unit, float pixelScale);
    void paintMagnetar (juce::Graphics& g);
    void paintRowUnits (juce::Graphics& g);
    void paintCaptures (juce::Graphics& g);
    void paintVoduru (juce::Graphics& g);
    void paintFxLoop (juce::Graphics& g);

    struct SiblingCache
    {
        juce::String path;
        double listedMs = -1.0e9;
        juce::Array<juce::File> files;
    };
    std::array<SiblingCache, 4> siblingCache;
    std::map<std::tuple<const void*, int, int>, juce::Image> photoCache;   // at photoCacheScale
    float photoCacheScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreFxPage)
};

} // namespace vorn::ui
