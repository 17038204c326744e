// The EQ page: its class, with the graphic EQ view and the TEN view.
#pragma once

#include "PresetCombo.h"
#include "dsp/eq/TenEq.h"
#include "ui/PageBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

class TenPresetBar;

/** The EQ page: the amp chain's 9-band graphic EQ, or the TEN 10-band guitar EQ that runs after
    it, with its GRAPHIC (ten faders) and PARAMETRIC (draggable dots over a response display and
    a strip of band cells) modes and its factory and user presets.

    The TEN view has no child controls of its own besides its preset bar, preset list and
    type-in field: its keys, faders, dots and cells are drawn from a private TenEq copy of the
    parameters (`uiEq`, never processing audio) and hit-tested with the same geometry. TEN edits
    write the parameter objects directly inside host gestures that the press holds open until
    the release. Message thread only. */
class EqPage : public PageBase, public juce::SettableTooltipClient
{
public:
    EqPage (VornProcessor& processorToEdit, EditorServices& editorServices);
    ~EqPage() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;
    void paint (juce::Graphics& g) override;
    juce::int64 stateStamp() override;

    /** Shows the TEN view (true) or the graphic view (false). */
    void setTenView (bool ten);
    /** Copies the TEN parameters into `uiEq`. */
    void syncUiEq();
    /** Paints the whole TEN view. */
    void paintTen (juce::Graphics& g);
    /** Centre height of a graphic-view fader cap at `gainDb`: 7.75 units per dB, 0 dB at 334.6. */
    static float faderCapY (float gainDb) { return 334.6f - 7.75f * gainDb; }
    /** The frequency the response sketch shows at page x: each band's centre lies over its own
        fader, log-linear between neighbouring faders and beyond the outer ones (about 54 Hz at
        x 350, 22 kHz at x 910). */
    static float sketchHzAt (float x);
    /** Applies graphic preset 0..5 (FLAT .. DARK JAZZ); `eqOn` stays as it is. */
    void applyGraphicPreset (int index);

    // Pointer editing of the TEN view. The press, drag and release paths take the point (page
    // units), the pointer source's index (0 the first finger or the mouse) and the modifiers,
    // so a second touch point can be driven where the window system sends none.
    void tenDown (juce::Point<float> p, int source, juce::ModifierKeys mods);
    void tenDragTo (juce::Point<float> p, int source, juce::ModifierKeys mods);
    void tenUp (juce::Point<float> p, int source);
    void tenDoubleClick (juce::Point<float> p);
    void tenWheel (juce::Point<float> p, float deltaY, juce::ModifierKeys mods);
    /** A trackpad pinch at `p` by `scaleFactor`: the dot under the point, else the selected
        band, takes Q x 1 / max(scaleFactor, 0.2). */
    void tenMagnify (juce::Point<float> p, float scaleFactor);
    /** Band whose dot lies within 26 units of `p` (the nearest; the lower on a tie), -1 none. */
    int tenDotAt (juce::Point<float> p) const;
    /** Opens the host gesture of `id` once per press. */
    void tenBegin (const juce::String& id);
    /** Multiplies band `band`'s Q by `factor` (within 0.3..12) and selects the band. */
    void tenQ (int band, float factor);
    /** Writes the type-in field's value to the band value it edits and closes the field. */
    void tenApplyTypeIn();
    /** The hover text at `p` of the view on show; empty for none. */
    juce::String tooltipAt (juce::Point<float> p);

    // TEN presets.
    void tenShowMenu (bool show);
    juce::String tenFingerprint() const;
    void applyTenFactory (int index);
    void applyTenUser (const juce::String& name);
    void tenStep (int direction);
    void tenDoSave (const juce::String& name, bool overwrite);
    void tenSave (bool saveAs);
    void tenRename();
    void tenDelete();
    /** The current preset's values no longer match it (to four decimals). */
    bool tenEdited() const;
    /** The name the preset bar shows: the preset's, or "TEN PRESETS". */
    juce::String tenPresetName() const;

    PresetCombo* presetCombo = nullptr;
    juce::Image faceArt, capOn, capOff;
    int faderDrag = -1;
    float faderDragStartDb = 0.0f;
    bool tenView = false;
    bool tenWasOn = false;
    juce::Image tenPlate;
    juce::TextButton* graphicBtn = nullptr;
    juce::TextButton* tenBtn = nullptr;
    dsp::TenEq uiEq;
    int tenEditBand = -1;
    int tenEditPart = 0;
    int tenSelBand = -1;
    int pinchSource = -1;
    float dragStartValue = 0.0f;
    float dragStartFreq = 0.0f;
    float pinchStartDist = 0.0f;
    float pinchStartQ = 1.0f;
    juce::Point<float> pressPos;
    juce::StringArray gestureIds;
    TenPresetBar* presetBar = nullptr;
    juce::Component* presetMenu = nullptr;
    juce::TextEditor* typeIn = nullptr;
    int typeInPart = 0;
    int typeInBand = -1;
    int tenPresetKind = 0;
    int tenFactoryIndex = -1;
    juce::String tenUserName;
    juce::String tenPresetPrint;
    bool dragMoved = false;
    juce::Point<float> lastPos;

private:
    void initTenChrome();
    /** Ends every gesture the current press holds open. */
    void endTenGestures();
    /** One complete host gesture writing the plain value straight to the parameter. */
    void tenWriteOnce (const juce::String& id, float value);
    /** A write inside a gesture already open. */
    void tenWrite (const juce::String& id, float value);
    void tenToggle (const juce::String& id);
    void tenOpenTypeIn (int band, int part);
    int graphicFaderAt (juce::Point<float> p) const;
    /** Draws a full-page picture at the origin. On a scaled display it draws a copy resampled
        once per display scale, pixel for pixel, instead of resampling the picture every paint. */
    static void drawPageArt (juce::Graphics& g, const juce::Image& art, juce::Image& scaled);

    juce::Image faceArtScaled, tenPlateScaled;   // the pictures at the last display scale

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqPage)
};

} // namespace vorn::ui
