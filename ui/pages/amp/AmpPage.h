// The amp page: its class, the custom-amp table and the DOZO knob placement.
#pragma once

#include "engine/CaptureInfo.h"
#include "ui/PageBase.h"
#include "ui/PageConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace vorn::ui
{

class CaptureBrowser;
class RoswellRadioZone;

/** An amp of the selector that is not an `ampModel` choice: a skin of the page, switched on by
    its own button. A row with a base rig gets a button only when that factory rig exists. */
struct CustomAmp
{
    const char* name;
    const char* baseRig;   // null: no rig is loaded
    int skin;
    juce::uint32 accent;
    const char* tooltip;
};

inline constexpr std::array<CustomAmp, 4> kCustomAmps { {
    { "-", "-", 1, 0xffe0484a, "" },
    { "-", "-", 2, 0xffd8e2ee, "" },
    { "-", "-", 3, 0xff8be07a, "" },
    { "RIZUVIRUR", nullptr, 4, 0xffffae42, "RIZUVIRUR: CLEAN 1 / CLEAN 2, CRUNCH, BLAST 1 / BLAST 2." },
} };

namespace qbx
{
inline const char* const kKnobLabel[6] { "GAIN", "BASS", "MIDDLE", "FREQ", "TREBLE", "MASTER" };
} // namespace qbx

/** Places a knob the DOZO way: a 114-unit box around `centre`, the look's centre offsets set
    so the knob lands exactly on it, and the DOZO strip skin. */
void placeDozoKnob (juce::Slider& knob, juce::Point<float> centre);

/** The AMP page: the amp selector, the photographed face of the chosen amp with its knobs and
    levers, the DIVEZI DO bass head, the CAPTURE amp's controls, the RIZUVIRUR channels and the
    guitar / bass / keys panel.

    The page polls: each editor tick folds what it shows into a state stamp, and a change
    re-derives the whole arrangement in `refresh`. Every write goes through `setParam` (one host
    gesture, mirrored to a linked chain) or the processor's own cab operations. Message thread
    only; processor values are read as atomics, the capture's record as the slot's copy. */
class AmpPage : public PageBase
{
public:
    /** The middle of the band the page leaves free under the amp's face, above its buttons:
        where a passing message covers none of its controls. */
    static constexpr int kToastBandCentre = 546;

    AmpPage (VornProcessor& processorToEdit, EditorServices& editorServices);
    ~AmpPage() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    juce::int64 stateStamp() override;
    void refresh() override;

    /** Picks amp model i: log line, RIZUVIRUR off, the amp's knob defaults, the bass head's
        reset for 4, and (unless a mode change runs) the move into or out of bass mode. */
    void selectAmp (int i);
    /** Loads the VODOVE 810 bass cab IRs on both microphones, stereo, cab on. */
    void loadVodove810();
    /** GUITAR (0), BASS (1) or KEYS (2). */
    void setInstrumentMode (int m);
    /** The action of custom-amp row k: switches the RIZUVIRUR amp on. */
    void pickCustomAmp (int k);
    /** The RIZUVIRUR face's labels and levers at page point q. */
    void handleRizuvirurClick (juce::Point<int> q);
    /** 0 none, 1..3 a private test skin of the CAPTURE amp, 4 RIZUVIRUR. */
    int privateSkin() const;
    /** The face the page lays out and draws (0..4). */
    int face() const;
    /** The face for an `ampModel` value and a skin: 2 under any skin when the model is 4 or
        more, else the model truncated into 0..4. */
    static int faceFor (float ampModel, int skin);

    /** The line under the controls: the amp's name and kind ("RIVAVOVORA · HIGH GAIN"). */
    juce::String titleLine() const;
    /** The RIZUVIRUR face's status line: the bank that plays, or a note while one shows. */
    juce::String rizuvirurStatusLine() const;
    /** The bass panel's crossover readout: whole hertz ("119 Hz" for 119.9). */
    static juce::String xoverReadout (float hz);

    /** Whether all five gain captures of RIZUVIRUR bank 0..4 came with the program. */
    virtual bool bankAvailable (int bank) const;

    /** LOAD CAPTURE and the nameplate: the capture library's menu at the import button, the
        loaded capture ticked; a pick loads it, the browse item opens the file chooser. */
    void importCapture();
    /** A ".nam" file (any letter case) loads on the CAPTURE amp; a folder becomes the capture
        folder and its first capture that loads plays. False for anything else. */
    bool handleFileDrop (const juce::File& file, juce::Point<int> point) override;
    /** Shows the capture library's menu (the program's own menu; tests answer it). */
    virtual void showCaptureMenu (std::function<void (const juce::File&)> onPick, std::function<void()> onBrowse,
                                  const juce::File& current);
    /** The step arrows: loads the previous (-1) or next (+1) playable capture of the capture
        folder, wrapping round; missing files are passed over. */
    void stepCaptureFolder (int step);

    /** AUDITION: opens the audition panel (made the first time, kept after) over the right half
        of the page with the keys on it, or closes it, putting the rig's capture back unless the
        player pressed KEEP. The button is lit exactly while the panel shows; when refresh hides
        the button, it closes the panel the same way. */
    void showCaptureBrowser (bool show);

    /** One RIZUVIRUR lever, position -1 (up) .. +1 (down). */
    static void drawLever (juce::Graphics& g, juce::Point<float> centre, float position);

    /** One text of the capture nameplate and where it goes; an empty text is not drawn. */
    struct PlateText
    {
        juce::String text;
        juce::Rectangle<int> area;
    };
    /** What the capture nameplate shows now, derived from the capture, the folder, the full-rig
        answer and the parameters; paint draws it as it stands. */
    struct Nameplate
    {
        bool shown = false;       // the CAPTURE face, not in keys mode, not under RIZUVIRUR
        bool loaded = false;
        PlateText invite, inviteNote;                  // empty slot
        PlateText name;                                // loaded; private skins show none
        bool arrows = false;                           // a capture folder with files
        float previousChevronY = 286.0f, nextChevronY = 286.0f;
        bool previousBright = false, nextBright = false;   // the arrow's button is hovered or held
        bool previousDown = false, nextDown = false;
        PlateText counter, kind, category, status;
        PlateText question;                            // on its banner; empty when not asked
        PlateText input;                               // after either branch
    };
    Nameplate nameplate() const;
    /** The capture's name as the plate draws it in `area`: the text, cut in the middle when even
        the smallest size does not fit it, and its font. */
    struct PlateName
    {
        juce::String text;
        juce::Font font;
    };
    static PlateName nameOnPlate (const juce::String& name, juce::Rectangle<int> area);

    /** "A2 · FULL/LITE · AMP · <GEAR>": architecture, the lite mark, the kind and the gear. */
    static juce::String captureKindLine (const CaptureInfo& info);
    /** "<CATEGORY> — vibe", or empty without a category. */
    static juce::String captureCategoryLine (const CaptureInfo& info);
    /** The full-rig decision as it stands; empty while nothing was decided. */
    static juce::String fullRigStatusLine (const CaptureInfo& info, bool cabAuto, int choice);
    /** "CAPTURE INPUT -18.0 dBu · YOUR CAL 12.0 dBu". */
    static juce::String captureInputLine (double inputDbu, float calibrationDbu, bool calibrated);
    /** "3 / 5  ·  <FOLDER>": the index counted from 1, the count and the folder's name. */
    static juce::String folderCounterLine (int index, int count, const juce::String& folderPath);
    /** Whether the page asks if the loaded capture already holds a cab (BYPASS / KEEP CAB). */
    bool fullRigQuestionShown() const;

    // Images decoded once: the five faces and the RIZUVIRUR skin, 1x then 2x.
    std::array<juce::Image, 10> faceArt;
    std::array<juce::Image, 10> skinArt;
    /** Per skin: bright switch off, power switch off, power jewel off, bright LED off, each 1x
        then 2x. No art ships for the private skins, so these stay empty and draw nothing. */
    std::array<std::array<juce::Image, 8>, 4> skinParts;

    /** The audition panel: made at the first AUDITION, kept for the page's life. */
    std::unique_ptr<CaptureBrowser> captureBrowser;
    /** The radio zone of the third private skin. */
    std::unique_ptr<RoswellRadioZone> radioZone;

    // Controls the page arranges again (owned by PageBase).
    std::array<juce::Slider*, 6> qbKnobs {};
    std::array<juce::Slider*, 9> qbFaders {};
    std::array<BatToggle*, 4> qbLevers {};
    bool switchingMode = false;
    std::array<juce::TextButton*, 3> modeButtons {};   // GUITAR, BASS, KEYS
    juce::TextButton* bassCabButton = nullptr;
    juce::TextButton* spinarButton = nullptr;
    juce::TextButton* slowFastButton = nullptr;
    std::array<juce::Slider*, 4> bassKnobs {};         // bxXover, bxLow, bxDi, bxComp
    std::array<juce::Slider*, 2> rotaryKnobs {};       // rtDrive, rtBal
    std::array<juce::Slider*, 7> ampKnobs {};          // gain, bass, mid, treble, master, presence, output
    std::array<juce::TextButton*, 5> selectorButtons {};
    std::array<juce::TextButton*, 4> customAmpButtons {};   // null where a row has none
    juce::String rizuvirurNote;
    juce::uint32 rizuvirurNoteUntilMs = 0;
    juce::TextButton* importButton = nullptr;
    juce::TextButton* removeButton = nullptr;
    juce::TextButton* fullButton = nullptr;
    juce::TextButton* liteButton = nullptr;
    BatToggle* brightLever = nullptr;
    BatToggle* powerLever = nullptr;
    juce::Button* ampOnToggle = nullptr;
    juce::TextButton* getCapturesButton = nullptr;
    juce::Button* prevArrow = nullptr;
    juce::Button* nextArrow = nullptr;
    juce::TextButton* bypassButton = nullptr;
    juce::TextButton* keepCabButton = nullptr;
    juce::TextButton* changeButton = nullptr;
    ClickArea* nameplateArea = nullptr;
    ClickArea* ampFaceArea = nullptr;
    double keysBannerStartMs = -1e9;
    bool keysWasOn = false;
    juce::TextButton* auditionButton = nullptr;

    /** The KEYS MODE banner's strength now: 1, fading to 0 from 2.1 s to 2.5 s after keys mode
        came on; 0 when keys mode is off or the banner was dismissed. */
    float keysBannerLevel() const;

private:
    /** The pick handler: a capture from the library or the chooser goes on the CAPTURE amp. */
    void loadPickedCapture (const juce::File& file);
    /** Installs a dropped folder and plays its first capture that loads. */
    void dropCaptureFolder (const juce::File& folder);
    /** REMOVE: the CAPTURE amp empties; chain B falls back to DOZO. */
    void removeCapture();

    /** Shows a RIZUVIRUR message on the face's status line for 2.5 s. */
    void showNote (const juce::String& text);
    void drawFaceArt (juce::Graphics& g, int skin, int faceIndex) const;
    void drawJewel (juce::Graphics& g, int faceIndex) const;
    void drawKnobNames (juce::Graphics& g) const;
    /** BRIGHT and POWER under their levers on the VADUDA and DOZO faces (faces 0 and 1), on the
        line and in the ink of the knob names the art prints. */
    void drawLeverNames (juce::Graphics& g, int faceIndex) const;
    void drawRizuvirurFace (juce::Graphics& g) const;
    void drawQbPlate (juce::Graphics& g) const;
    void drawBassPlate (juce::Graphics& g) const;
    void drawKeysBanner (juce::Graphics& g, int faceIndex) const;
    void drawSkinOverlays (juce::Graphics& g, int skin) const;
    void drawNameplate (juce::Graphics& g) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpPage)
};

} // namespace vorn::ui
