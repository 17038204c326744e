// The amp page's construction and destruction: every control it makes, and the DOZO knob placement.
#include "AmpPage.h"

#include "AmpFaceArt.h"
#include "AmpUi.h"
#include "RoswellRadioZone.h"
#include "engine/Params.h"
#include "engine/factory/RigCatalog.h"
#include "ui/ArtGeometry.h"
#include "ui/Colours.h"
#include "ui/ControlFocus.h"
#include "ui/ValuePopups.h"
#include "ui/library/Library.h"
#include "ui/panels/CaptureBrowser.h"
#include "platform/OpenExternally.h"

namespace vorn::ui
{

using namespace ampui;

// Builds the amp page once: the constructor decodes the face art, then makes the controls for
// every amp and instrument mode up front, whichever amp is chosen. The controls are kept as raw
// pointers in the page's arrays, where a control's index also selects its parameter, position and
// tooltip, and refresh runs last to arrange them for the current state. Button actions write
// parameters or call the page's own operations. The destructor silences and removes the radio zone
// first. placeDozoKnob gives a knob the DOZO look and its exact centre.
void placeDozoKnob (juce::Slider& knob, juce::Point<float> c)
{
    const juce::Rectangle<int> box (roundEven (c.x - 56.7), roundEven (c.y - 57.0), 114, 114);
    knob.setBounds (box);
    auto& props = knob.getProperties();
    // The box sits on whole units but the centre does not, so the leftover position inside the box
    // is stored for the look to draw from. A box at x 430 for a centre at 486.2 stores 56.2, and
    // the knob still lands on 486.2.
    props.set ("cOffX", (double) (c.x - (float) box.getX()));
    props.set ("cOffY", (double) (c.y - (float) box.getY()));
    props.set ("skirt", 30.0);
    props.set ("dozoStrip", true);
    props.set ("whiteStrip", false);
    props.set ("hw", 0);
    props.set ("blackKnob", false);
    props.set ("cycKnob", false);
    // Setting properties does not repaint a component, and setBounds does nothing when the box is
    // unchanged, so a mere change of look needs this call.
    knob.repaint();
}

//==============================================================================
AmpPage::AmpPage (VornProcessor& processorToEdit, EditorServices& editorServices)
    : PageBase (processorToEdit, editorServices)
{
    // Face art, decoded once.
    const char* const faces[5] { "amp_vaduda", "amp_dozo", "amp_rivavovora", "amp_capture", "amp_vodove" };
    // Paired with the names by index: the resource names carry the file extension after an
    // underscore, as in "amp_dozo_png" and "amp_dozo_2x_png".
    const char* const kinds[5] { "png", "png", "jpg", "jpg", "jpg" };
    for (int i = 0; i < 5; ++i)
    {
        faceArt[(size_t) i] = decodeResource (juce::String (faces[i]) + "_" + kinds[i]);
        // The 2x image sits five slots after its 1x partner: amp_dozo is in slots 1 and 6.
        faceArt[(size_t) i + 5] = decodeResource (juce::String (faces[i]) + "_2x_" + kinds[i]);
    }
    // Skin 4 is RIZUVIRUR, and slot 9 is 4 + 5 for its 2x image. The other skin slots stay empty
    // images.
    skinArt[4] = decodeResource ("amp_rizuvirur_mock_jpg");
    skinArt[9] = decodeResource ("amp_rizuvirur_mock_2x_jpg");

    // The amp knobs, BRIGHT and the power lever.
    const juce::Point<float> knobStart[7] { { 303.7f, 488.7f }, { 486.2f, 488.5f }, { 589.2f, 489.1f }, { 686.1f, 488.5f },
                                            { 782.8f, 488.9f }, { 880.3f, 489.7f }, { 982.1f, 489.4f } };
    // One index selects the parameter id, the start point and the ampKnobs slot, so all three must
    // keep the same order.
    for (int i = 0; i < 7; ++i)
        ampKnobs[(size_t) i] = addKnob (kAmpKnobIds[i], knobStart[i], 36.12f, "amp", juce::Colour (ampAccent[0]), false);
    brightLever = addBatToggle ("ampBright", { 372, 448, 40, 86 }, { 390.6f, 488.1f }, 1.0f, true, 0.0f,
                                "BRIGHT: up = on: adds sparkle and bite around 3 kHz before the amp (great for clean and "
                                "darker guitars)");
    powerLever = addBatToggle ("ampOn", { roundEven (1093.0) - 37, roundEven (396.0) - 37, 74, 74 }, { 1093.0f, 396.0f },
                               1.46153843f, true, 0.0f,
                               "POWER: amp on/off. Off runs the pedals and effects with no amp, at the level they came in.");
    powerLever->ortho = true;
    powerLever->setVisible (false);

    // The amp selector.
    for (int i = 0; i < 5; ++i)
    {
        // Buttons are 102 wide at a pitch of 110, so the five start at 255, 365, 475, 585 and 695.
        // The last ends at 797, and the custom amps continue the row at 805 with the same gap.
        auto* b = addButton (ampNames()[i], { 255 + 110 * i, 668, 102, 30 }, [this, i] { selectAmp (i); });
        b->getProperties().set ("accent", accentText (ampAccent[(size_t) i].getARGB()));
        b->getProperties().set ("ampsel", true);
        selectorButtons[(size_t) i] = b;
    }
    for (int i = 0; i < 5; ++i)
        selectorButtons[(size_t) i]->setTooltip (kSelectorTips[i]);

    // Counts buttons made, not rows read, so a skipped row leaves no hole. If only the last row
    // qualifies, its button still stands at 805.
    int made = 0;
    for (int k = 0; k < (int) kCustomAmps.size(); ++k)
    {
        const auto& row = kCustomAmps[(size_t) k];
        // A row without a base rig always gets its button; one that names a rig needs that rig in
        // the catalogue.
        if (row.baseRig != nullptr && rigIndexByName (row.baseRig) < 0)
            continue;
        auto* b = addButton (row.name, { 805 + 110 * made, 668, 102, 30 }, [this, k] { pickCustomAmp (k); });
        b->getProperties().set ("accent", accentText (row.accent));
        b->getProperties().set ("ampsel", true);
        b->setTooltip (u8 (row.tooltip));
        b->setComponentID ("ampBtn." + juce::String (row.name));
        // Stored by table row, not by position on screen, to match the k that pickCustomAmp
        // receives. Slots of skipped rows stay null, so users of this array must check.
        customAmpButtons[(size_t) k] = b;
        ++made;
    }

    // Uses the same parameter id as powerLever, so the toggle and the lever stand for one amp
    // on/off value.
    ampOnToggle = addToggle ("ampOn", new juce::ToggleButton ("AMP ON"));
    ampOnToggle->setBounds (140, 669, 96, 28);
    ampOnToggle->setTooltip ("AMP ON: off runs your pedals and effects with no amp, at the level they came in, with no "
                             "added latency. For an amp or modeler's FX loop.");
    ampFaceArea = addClickArea ({ 110, 60, 950, 360 }, nullptr, {});
    ampFaceArea->setMouseCursor (juce::MouseCursor::NormalCursor);
    ampFaceArea->setComponentID ("ampFace");

    // The DIVEZI DO bass head: six flat knobs, four levers, nine EQ faders.
    const bool savedSprites = spriteKnobs;
    // spriteKnobs is a member that outlives this block, so it is saved, turned off for these six
    // knobs and then put back. The same saved value is used again after the bass and rotary knobs
    // below, so it has to stay in scope.
    spriteKnobs = false;
    const char* const qbIds[6] { "ampGain", "ampBass", "ampMid", "qbFreq", "ampTreble", "ampMaster" };
    const char* const qbTips[6] { "GAIN: drive into the head", "BASS: low shelf", "MIDDLE: boost / cut at FREQ",
                                  "FREQ: 220 / 450 / 800 / 1.6k / 3k Hz (the MIDDLE knob's centre)", "TREBLE: high shelf",
                                  "MASTER: output level" };
    // The ids, tips, plate positions and qbKnobs slots share one order, with FREQ fourth, between
    // MIDDLE and TREBLE.
    for (int i = 0; i < 6; ++i)
    {
        auto* knob = addKnob (qbIds[i], { qbx::kKnob[(size_t) i][0], qbx::kKnob[(size_t) i][1] }, 21.0f, "bxknob",
                              juce::Colour (ampAccent[4]), false);
        knob->setTooltip (qbTips[i]);
        knob->getProperties().set ("hw", 1);
        qbKnobs[(size_t) i] = knob;
    }
    spriteKnobs = savedSprites;

    const char* const leverIds[4] { "qbChannel", "qbUltraLo", "qbUltraHi", "qbEqOn" };
    const juce::Rectangle<int> leverBoxes[4] { { 604, 362, 36, 56 }, { 644, 362, 36, 56 }, { 685, 362, 36, 56 }, { 728, 362, 36, 56 } };
    const char* const leverTips[4] {
        "CHANNEL: up = DRIVE (the tube head's growl, more with GAIN), down = CLEAN (no breakup at any GAIN; GAIN sets how "
        "hard you hit it)",
        "ULTRA LO: deep, house-shaking lows (+9 dB around 40-60 Hz, slight mid dip) (up = on)",
        "ULTRA HI: +8 dB top end (5-10 kHz) and a slight mid scoop for slap and pick (up = on)",
        "GRAPHIC EQ: the 9 sliders in or out (up = in)",
    };
    for (int i = 0; i < 4; ++i)
        qbLevers[(size_t) i] = addBatToggle (leverIds[i], leverBoxes[i], { qbx::kToggle[(size_t) i][0], qbx::kToggle[(size_t) i][1] },
                                             0.85f, true, 0.0f, leverTips[i]);

    for (int i = 0; i < 9; ++i)
    {
        // Built by hand rather than through addKnob, so this loop must itself do the registering,
        // the parameter attachment and the popup. The controls list owns the fader; qbFaders only
        // points at it.
        auto* fader = new juce::Slider();
        fader->setSliderStyle (juce::Slider::LinearVertical);
        fader->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Pressing the track does not make the cap jump to the mouse; a drag moves it from where
        // it stands.
        fader->setSliderSnapsToMousePosition (false);
        // The value popup shows on drag and on hover, has the page as its parent, and on hover
        // goes away after 1200 ms.
        fader->setPopupDisplayEnabled (true, true, this, 1200);
        fader->getProperties().set ("style", "bxfader");
        fader->getProperties().set ("thumbR", 18);
        fader->getProperties().set ("capScale", 0.7);
        // Taking 17, half the 34-unit width, centres the fader on its slot's x.
        fader->setBounds (roundEven (qbx::kFaderX[(size_t) i] - 17.0f), 342, 34, 96);
        controls.add (fader);
        addAndMakeVisible (fader);
        const auto id = pid::qbEq (i);
        sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (processor.apvts, id, *fader));
        fader->getProperties().set ("pid", id);
        // Must follow the attachment, which sets the parameter's default as the double-click
        // value; this replaces it with 0 dB. Alt-click resets the fader too.
        fader->setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
        // getParameter gives null for an id the processor does not have; such a fader gets no
        // popup.
        if (auto* parameter = processor.apvts.getParameter (id))
            ValuePopups::install (*fader, *parameter);
        const int hz = (int) kQbEqHz[i];
        // From the sixth band on the label is in whole kilohertz: 2000 would read "2k". The
        // division is an integer one and drops any fraction.
        const auto f = i >= 5 ? juce::String (hz / 1000) + "k" : juce::String (hz);
        // The literal is split after the plus-minus sign because a hex escape takes in every hex
        // digit that follows; unsplit, the "12" would become part of the escape.
        fader->setTooltip (u8 ("GRAPHIC EQ ") + f + u8 (" Hz: \xc2\xb1" "12 dB (double-click = 0 dB)"));
        qbFaders[(size_t) i] = fader;
    }

    // The CAPTURE amp's controls: loading, quality, removal and the capture-sharing site.
    importButton = addButton ("IMPORT CAPTURE", { 440, 600, 150, 30 }, [this] { importCapture(); });
    // FULL writes 0 and LITE writes 1 to the same parameter. The two buttons touch at x 664, so
    // they read as one two-way switch.
    fullButton = addButton ("FULL", { 604, 600, 60, 30 }, [this] { setParam ("capQuality", 0.0f); });
    liteButton = addButton ("LITE", { 664, 600, 60, 30 }, [this] { setParam ("capQuality", 1.0f); });
    removeButton = addButton ("REMOVE", { 740, 600, 100, 30 }, [this] { removeCapture(); });
    getCapturesButton = addButton ("GET CAPTURES", { 290, 600, 136, 30 },
                                   [] { platform::openLink (Library::siteListingAddress (Library::captures)); });
    importButton->setTooltip ("LOAD CAPTURE: pick a NAM capture (.nam) from the library or your disk; it plays on the "
                              "CAPTURE amp");
    fullButton->setTooltip ("FULL: the capture's full-size network (best detail, more CPU)");
    liteButton->setTooltip ("LITE: the capture's lighter network (less CPU, nearly the same sound; handy in dual mode)");
    removeButton->setTooltip ("REMOVE: unload the capture from the CAPTURE amp");
    getCapturesButton->setTooltip ("Opens TONE3000's most-downloaded NAM captures in your browser. Download one, then drop "
                                   "it here.");
    auditionButton = addButton ("AUDITION", kAuditionBtnRect, [this] {
        // The panel does not exist before its first use, so the null check comes first. Missing or
        // hidden asks for it to open, visible asks for it to close.
        showCaptureBrowser (! (captureBrowser != nullptr && captureBrowser->isVisible()));
    });
    auditionButton->setTooltip ("AUDITION: try the .nam captures in a folder of yours, one after another with the arrow "
                                "keys. Nothing is kept until you press KEEP.");
    prevArrow = addInvisible ({ 172, 263, 46, 46 }, [this] { stepCaptureFolder (-1); }, "PREVIOUS capture in the folder");
    nextArrow = addInvisible ({ 1062, 263, 46, 46 }, [this] { stepCaptureFolder (1); }, "NEXT capture in the folder");
    for (auto* arrow : { prevArrow, nextArrow })
    {
        arrow->setVisible (false);
        // The buttons themselves are invisible and the page paints the chevrons, brighter when
        // hovered or held and shifted when pressed. A button's state change therefore has to
        // repaint the page.
        arrow->onStateChange = [this] { repaint(); };
    }
    // The full-rig question: every answer is remembered for the capture file.
    bypassButton = addButton ("BYPASS", { 768, 199, 96, 30 }, [this] {
        // True stands for switching the cab off and false for keeping it; the other two buttons of
        // this group use the same meaning.
        processor.setFullRigGuessChoice (true);
        services.toast ("VORN cab bypassed for this capture (remembered)");
    });
    keepCabButton = addButton ("KEEP CAB", { 872, 199, 104, 30 }, [this] {
        processor.setFullRigGuessChoice (false);
        services.toast ("VORN cab kept for this capture (remembered)");
    });
    changeButton = addButton ("CHANGE", { 0, 0, 70, 20 },
                              [this] { processor.setFullRigGuessChoice (processor.fullRigAnswer.load() != 1); });
    bypassButton->setTooltip ("The capture already includes a cab: switch VORN's cab off for this capture");
    keepCabButton->setTooltip ("Keep VORN's cab on for this capture");
    changeButton->setTooltip ("Flip your cab choice for this capture");

    // GUITAR, BASS and KEYS on the instrument-mode panel.
    const int px = (int) kBassPlate.getX(), py = (int) kBassPlate.getY();
    const char* const modeNames[3] { "GUITAR", "BASS", "KEYS" };
    const char* const modeTips[3] {
        "GUITAR: the full rig (pedals, amp, cab)",
        "BASS MODE: splits your signal. The lows below XOVER stay clean (they skip the amp), the amp gets the rest, and a "
        "compressed DI can be blended in",
        "KEYS MODE: stereo input to the post FX with no amp or cab, with the SPINAR rotary speaker. Your pedals and capture "
        "pedals still work. For keyboards, synths and drum machines",
    };
    for (int m = 0; m < 3; ++m)
    {
        // The index is the mode number passed to setInstrumentMode: 0 GUITAR, 1 BASS, 2 KEYS. At a
        // pitch of 64 the buttons start 10, 74 and 138 units into the plate.
        modeButtons[(size_t) m] = addButton (modeNames[m], { px + 10 + 64 * m, py + 6, 60, 22 }, [this, m] { setInstrumentMode (m); });
        modeButtons[(size_t) m]->setTooltip (modeTips[m]);
    }

    // On for both the four bass knobs and the two rotary knobs, until the saved value returns
    // after the last button of this panel.
    spriteKnobs = true;
    const char* const bassIds[4] { "bxXover", "bxLow", "bxDi", "bxComp" };
    const char* const bassTips[4] {
        "XOVER: crossover frequency (40-400 Hz). Below it your bass stays clean and tight; above it goes through the amp",
        "CLEAN LOW: level of the clean low band (on DIVEZI DO, noon = level with the amp; left = off, the amp gets only the "
        "highs)",
        "DI BLEND: mixes in the clean, compressed direct signal (full range) for definition and punch",
        "COMP: bass compressor on the clean low + DI paths (left = off, right = studio squash)",
    };
    const float bassD[4] { 104.0f, 168.0f, 232.0f, 296.0f };
    for (int i = 0; i < 4; ++i)
    {
        bassKnobs[(size_t) i] = addKnob (bassIds[i], { kBassPlate.getX() + bassD[i], kBassPlate.getY() + 54.0f }, 13.0f, "arc",
                                         colours::amber, false);
        bassKnobs[(size_t) i]->setTooltip (bassTips[i]);
    }
    const char* const rotaryIds[2] { "rtDrive", "rtBal" };
    const char* const rotaryTips[2] {
        "DRIVE: the rotary cabinet's tube preamp, from clean to growl (level held)",
        "HORN / DRUM: balance between the low drum rotor (left) and the treble horn (right)",
    };
    for (int i = 0; i < 2; ++i)
    {
        // The + 2 puts the rotary knobs on the third and fourth columns, 232 and 296, exactly
        // where the DI and COMP knobs are. Both sets shown together would cover each other.
        rotaryKnobs[(size_t) i] = addKnob (rotaryIds[i], { kBassPlate.getX() + bassD[i + 2], kBassPlate.getY() + 54.0f }, 13.0f,
                                           "arc", colours::amber, false);
        rotaryKnobs[(size_t) i]->setTooltip (rotaryTips[i]);
    }
    bassCabButton = addButton ("BASS CAB", { (int) (kBassPlate.getX() + kBassPlate.getWidth()) - 90, py + 6, 80, 22 }, [this] {
        // The stash has to come first, while the user's own IRs are still in place; loadVodove810
        // then puts the VODOVE pair on both microphones.
        processor.stashUserIrs();
        loadVodove810();
    });
    bassCabButton->setTooltip ("Loads the VODOVE 810 bass cab IRs (VORN's own 8x10: dynamic + ribbon mic) on the CAB page");
    // The switch is stored as a float, so it is read against 0.5 and written back as the opposite
    // end: 1 becomes 0, and 0 becomes 1.
    spinarButton = addButton ("SPINAR", { px + 10, py + 42, 74, 26 }, [this] { setParam ("rtOn", getParam ("rtOn") > 0.5f ? 0.0f : 1.0f); });
    spinarButton->setTooltip ("SPINAR rotary speaker on / off (off = the keys go straight to the post FX)");
    slowFastButton = addButton ("SLOW", { px + 96, py + 42, 84, 26 }, [this] { setParam ("rtFast", getParam ("rtFast") > 0.5f ? 0.0f : 1.0f); });
    slowFastButton->setTooltip ("Rotor speed: SLOW (chorale) / FAST (tremolo). The rotors speed up and slow down with real "
                                "inertia");
    spriteKnobs = savedSprites;

    // Clicking the nameplate opens the same capture menu as the IMPORT CAPTURE button, so the
    // clicked component is ignored.
    nameplateArea = addClickArea (kCaptureNameplate, [this] (juce::Component&) { importCapture(); }, kSelectorTips[3]);
    nameplateArea->setComponentID ("captureNameplate");

    // The third private skin's touch zone; refresh shows it with that skin only.
    radioZone = std::make_unique<RoswellRadioZone> (processor.radioEgg);
    radioZone->setBounds (212, 203, 166, 176);
    radioZone->setMouseCursor (juce::MouseCursor::NormalCursor);
    // Added without being made visible. The page owns the zone through its unique_ptr, not through
    // the controls list.
    addChildComponent (*radioZone);

    // A rig or session that left bass, keys or the bass head on under RIZUVIRUR is put right
    // before the page first shows it (chain B never holds RIZUVIRUR).
    if (! processor.isChainB)
        processor.migrateRizuvirurBassLeak();

    // Has to stay last, because it arranges the controls made above through pointers that are null
    // until then. Inside a constructor the call resolves to AmpPage's own refresh, even when a
    // derived class overrides it.
    refresh();
}

// Defined in this file because the header only forward-declares CaptureBrowser and
// RoswellRadioZone, and destroying their unique_ptrs needs the full types. Both are reset here
// while the page's other members and its PageBase part still exist.
AmpPage::~AmpPage()
{
    // The audio side stops listening to the radio zone before the page goes.
    processor.radioEgg.active.exchange (false);
    radioZone.reset();
    captureBrowser.reset();
}
} // namespace vorn::ui
