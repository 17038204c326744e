// The CAB page: the cabinet photograph with its microphones, the settings column and the lower drawer.
#pragma once

#include "dsp/cab/DualCab.h"
#include "engine/CabTones.h"
#include "ui/PageBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>
#include <vector>

namespace vorn::ui
{

class MenuTextCombo;
namespace eqmic
{
class SnapDistSlider;
}

/** The CAB page: the photograph of the cabinet being edited with its two microphones on it
    (both cabinets side by side while the dual cab is on), a right-hand column with the cabinet
    settings and one panel per microphone, and a lower drawer with the MIC DISTANCE, IR EQ and
    DUAL CAB views.

    A microphone is placed by dragging it on the photograph: sideways across the speaker
    (position), up and down away from the grille (distance). Each microphone loads, steps
    through, drops or clears its own IR through the processor's IR operations, whose outcome
    the editor toasts. The editor builds one page on chain A and one on chain B; each edits only
    its own processor. Nothing listens to parameters: the state stamp folds what the page shows
    and `refresh` brings the controls' texts, toggles, visibility and dimming in line.
    Message thread only. */
class CabPage : public PageBase
{
public:
    CabPage (VornProcessor& processorToEdit, EditorServices& editorServices);
    ~CabPage() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    juce::int64 stateStamp() override;
    void refresh() override;
    bool handleFileDrop (const juce::File& file, juce::Point<int> point) override;

    /** Shows the controls of the cab being edited and of the drawer view; only changed
        visibility is set. */
    void updateVis();

    // ---- state read by every part of the page ---------------------------------------------
    /** The cab whose controls show: `editCab` while the dual cab is on, else cab A. */
    int shownCab() const;
    /** The cab is out of the chain because the loaded amp capture already holds one. */
    bool smartBypassActive() const;
    /** A mic of a cab (0 A, 1 B) plays a user IR file. */
    bool hasIr (int cab, int mic) const;
    /** That mic's IR file, copied under its cabinet's lock (whether it plays or not). */
    juce::File irFile (int cab, int mic) const;

    // ---- microphone geometry (page design units) --------------------------------------------
    /** Art transform of a cab: page = k x art + (dx, dy). */
    struct ArtXf
    {
        float k, dx, dy;
    };
    ArtXf xf (int cab) const;
    /** Size factor of the microphone drawing: 1 in the single view, 0.47 / 0.6 in the dual. */
    float geoK() const;
    /** Speaker centre (art units) a mic of the painted cab stands on. */
    juce::Point<float> speaker (int mic) const;
    /** The painted cab shows a bass cabinet photograph (cab A only). */
    bool bassArt() const;
    /** Parameter ID of a mic field of the painted cab. */
    juce::String gmid (int mic, const char* field) const;
    /** Head point: where the mic's capsule sits on the speaker. */
    juce::Point<float> micPoint (int mic) const;
    /** Body point: the head point moved down and right as the mic moves off the grille. */
    juce::Point<float> bodyPoint (int mic) const;
    /** Normalised (0..1) distance of a mic of a cab. */
    float distNormC (int cab, int mic) const;
    /** The distance drawn for a mic of the painted cab (the side view's eased value for the
        shown cab). */
    float shownU (int mic) const;
    /** A mic's point in the MIC DISTANCE side view. */
    juce::Point<float> sideMic (int mic) const;
    /** The side view's x of a normalised distance: the grille end of the axis (0 in) to its
        far end (12 in). */
    static float sideX (float u);
    /** Left edge of a mic's distance bubble in the side view, kept inside the view. */
    static float sideBubbleLeft (float micX);
    /** Segments of an IR EQ curve at a physical pixel scale: one per device pixel of the plot,
        never fewer than one per design unit. */
    static int eqCurveSegments (float scale);
    /** Top-left of a band's info box for a handle at p in the panel whose left edge is panelX:
        to the right of the handle unless it would leave the panel, then kept inside it. */
    static juce::Point<float> eqInfoBoxAt (juce::Point<float> p, float panelX);
    /** Distance in inches of a mic of the shown cab. */
    float distIn (int mic) const;
    float micSpriteScale (int mic) const;
    /** Metric text of a distance: centimetres with one decimal, from 1 m metres with two. */
    static juce::String distText (float inches);
    /** A press at p (page units) hits this mic of the painted cab: near its body or head, or
        on an opaque part of its sprite. */
    bool micHit (int mic, juce::Point<float> p) const;
    /** Both mics of the painted cab; `bypassed` draws them unlit, `active` false desaturates. */
    void drawMics (juce::Graphics& g, bool bypassed, bool active);

    // ---- IR actions --------------------------------------------------------------------------
    /** Previous (-1) or next (+1) IR on a mic of the shown cab: through the user's folder when
        it plays one of the user's IRs, else through every factory IR, pack by pack. */
    void stepIr (int mic, int dir);
    /** LOAD IR of a mic panel: the library's IR menu with a browse item. */
    void loadIr (int mic);
    /** LOAD IR of the DUAL CAB view: cab B's mic 1. */
    void loadIrB();
    /** DEFAULT CAB: the built-in stereo cabinet, pressed again the player's own IRs back. */
    void defaultCab();
    /** 8x10: the VODOVE 810 bass cabinet on both mics of cab A, in stereo. */
    void vodove810();
    /** A cab A type button: drops bass-cab IRs from cab A (a guitar cab was asked for). */
    void cabATypeAction (int type);
    /** Shows drawer view 0 MIC DISTANCE, 1 IR EQ or 2 DUAL CAB. */
    void setView (int k);

    /** The IR EQ and mic tone of a mic of the shown cab. */
    dsp::MicTone toneOf (int mic) const;
    /** Where a band's handle sits in the IR EQ view (on the curve); p is left alone while the
        mic's EQ is off. */
    void eqHandlePos (int mic, int band, juce::Point<float>& p) const;
    /** The lower drawer: its plate and the MIC DISTANCE, IR EQ or DUAL CAB view. */
    void drawDrawer (juce::Graphics& g);
    /** The DUAL CAB view: wiring, cab B's read-outs, the status line and the blend meter. */
    void drawDualCab (juce::Graphics& g);
    /** The MIC DISTANCE view's cabinet in profile with both mics at their distances. */
    void drawSideView (juce::Graphics& g);

    /** The IR EQ handle (mic, band) at p, the lower band on a tie; (-1, -1) for none. Only in the
        IR EQ view with the mic's EQ on; a finger reaches 22 units, the mouse 12. */
    std::pair<int, int> eqHitTest (juce::Point<float> p, bool touch) const;
    /** Writes one band parameter of a mic of the shown cab (plain value), opening no gesture. */
    void eqSet (int mic, const char* field, float plain);
    /** A pointer event as the IR EQ handles see it: where, which mouse or finger, the keys. */
    struct EqPointer
    {
        juce::Point<float> p;
        int source = 0;
        bool touch = false;
        juce::ModifierKeys mods;
    };
    static EqPointer eqPointer (const juce::MouseEvent& e);
    /** The IR EQ branches of press (true when the press was theirs), drag and release. */
    bool eqMouseDown (const EqPointer& e);
    void eqMouseDrag (const EqPointer& e);
    void eqMouseUp (const EqPointer& e);
    /** Begins or ends the gesture of every parameter a band owns. */
    void eqGesture (int mic, int band, bool begin);
    /** The distance the wheel gives without Alt: the next of the usual placements (0, 1, 2, 4,
        6, 8 and 12 in) towards the speaker or away from it. */
    static float wheelStepInches (float inches, bool towards);

    /** The smart-bypass note over the dual stage and the veiled drawer. */
    static void drawCapNote (juce::Graphics& g);

    /** The factory IRs in stepping order: packs by name, files in library order within each. */
    static juce::Array<juce::File> factoryRing();

    static constexpr juce::uint32 kMicColour[2] { 0xff4cd964, 0xffe8a33a };

    // ---- members --------------------------------------------------------------------------
    std::array<juce::Image, 5> art;     // 4x12, 2x12, 1x12, VODOVE 810, B4x10
    std::array<juce::Image, 5> art2x;   // double resolution: kinds 3 and 4 only
    int editCab = 0;
    int drawCab = -1;
    int visCab = -1;
    std::array<std::vector<juce::Component*>, 2> cabControls;
    juce::TextButton* cabTypeBtn[2][4] {};
    juce::TextButton* loadIrBtn[2][2] {};
    juce::TextButton* clearIrBtn[2][2] {};
    juce::TextButton* prevIrBtn[2][2] {};
    juce::TextButton* nextIrBtn[2][2] {};
    MenuTextCombo* ohmsCombo[2] {};
    MenuTextCombo* speakerCombo[2] {};
    eqmic::SnapDistSlider* distSlider[2][2] {};
    juce::Slider* eqKnob[2][2][6] {};
    juce::Button* eqOnBtn[2][2] {};
    juce::Button* dualBtn = nullptr;
    juce::Slider* blendSlider = nullptr;
    juce::Button* phaseBtn = nullptr;
    int dragMic = -1;
    juce::Point<float> dragStart;
    float dragStartPos = 0.0f;
    float dragStartDist = 1.0f;
    MenuTextCombo* ampTapCombo = nullptr;
    juce::TextButton* curCabTypeBtn[4] {};
    int view = 0;
    juce::String lastRigKey;
    juce::TextButton* viewTab[3] {};
    std::vector<juce::Component*> dualControls;
    juce::TextButton* dualTypeBtn[3] {};
    juce::TextButton* dualLoadIrBtn = nullptr;
    juce::TextButton* dualClearIrBtn = nullptr;
    juce::Button* timeAlignBtn = nullptr;
    float sideDist[2] { -1.0f, -1.0f };
    int sideDragMic = -1;

    /** An IR EQ handle gesture (the IR EQ view edits it). */
    struct EqDrag
    {
        int mic = -1, handle = -1, source = -1, pinchSource = -1;
        juce::Point<float> start, last, pinchPoint;
        float startHz = 0.0f, startGain = 0.0f, startQ = 0.0f;
        bool qMode = false;
        float pinchDist = 0.0f, pinchQ = 0.0f;
    };
    EqDrag eqDrag;
    struct EqHover
    {
        int mic = -1, handle = -1;
    };
    EqHover eqHover;

private:
    /** The cabinet simulator of a cab. */
    dsp::CabSim& sim (int cab) const;
    /** The cab the geometry works for: `drawCab` while painting, else the shown cab. */
    int paintedCab() const;
    /** Normalised value of a parameter (0 when missing). */
    float norm (const juce::String& id) const;
    /** The four mic distance parameters of `p`, cab A's two then cab B's; null where missing. */
    static std::array<juce::RangedAudioParameter*, 4> distParamsOf (VornProcessor& p);
    /** Found once, as the page is made: the side view eases toward them on every tick. */
    const std::array<juce::RangedAudioParameter*, 4> distParams;
    /** Writes a normalised value when it moved by more than 1e-6 (no gesture of its own). */
    void writeNorm (const juce::String& id, float normalised);
    void beginGesture (const juce::String& id);
    void endGesture (const juce::String& id);
    /** Loads a file on a mic of a cab through the processor; the error text, empty on success. */
    juce::String loadOn (int cab, int mic, const juce::File& file);
    /** The LOAD IR pick of a mic panel: logged, loaded and toasted. */
    void pickIr (int cab, int mic, const juce::File& file);
    /** p lies on a cab's body in the dual stage, grown by `margin` on every side. */
    bool inCabArt (int cab, juce::Point<float> p, float margin) const;
    void paintDualStage (juce::Graphics& g, bool cabSilent);
    /** The stage's floor, and one cabinet's shadow, reflection, glow, photograph and frame. */
    void paintStageBackground (juce::Graphics& g);
    void paintCabStatic (juce::Graphics& g, int cab, bool cabSilent);
    /** What a mic panel shows inside its frame: source, tone curve, read-outs and the IR block. */
    void paintMicPanel (juce::Graphics& g, int mic);
    /** The IR EQ view's panel of one mic. */
    void drawEqPanel (juce::Graphics& g, int mic, float scale);
    /** Repaints the IR EQ panel strip of a mic. */
    void repaintEqStrip (int mic);
    /** The cabinet tones as the chain derives them from the parameters. */
    CabTones tones() const;

    /** The dual stage's still layers (floor and cab A, then cab B) and what they were made for. */
    std::array<juce::Image, 2> stageLayer;
    juce::String stageKey;

    /** The last dual-cab analysis read whole (a publication under way keeps the one before). */
    dsp::DualCab::Analysis analysis;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabPage)
};

} // namespace vorn::ui
