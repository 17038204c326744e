/*
 * Runs the amplifier page: one set of controls that is moved, hidden and restyled for five amp
 * faces and four private skins. The constructor creates the controls, `refresh` derives their
 * layout from the parameters and the capture slot, and `paint` draws art, legends and lamps around
 * them. `stateStamp` folds much of what those two depend on into one number, so that a change
 * shows. User actions write parameters or load captures through the processor; the shared
 * `switchingMode` flag keeps `selectAmp` from changing modes and cabs while another method is
 * already doing so.
 */
#include "AmpPage.h"

#include "VornArt.h"
#include "engine/Params.h"
#include "engine/RizuvirurAmp.h"
#include "engine/factory/RigCatalog.h"
#include "store/ContentFolders.h"
#include "store/NameText.h"
#include "ui/ArtGeometry.h"
#include "ui/Art.h"
#include "ui/Colours.h"
#include "ui/ControlFocus.h"
#include "ui/Juce7Font.h"
#include "ui/UiClock.h"
#include "ui/VornLookAndFeel.h"
#include "ui/library/Library.h"
#include "ui/pages/RoswellRadioZone.h"
#include "ui/panels/CaptureBrowser.h"
#include "platform/OpenExternally.h"

#include <cmath>

namespace vorn::ui
{

namespace
{
/** Layout rounding: to the nearest integer, ties to even. */
int roundEven (double v)
{
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return (int) std::nearbyint (v);
}

juce::String accentText (juce::uint32 argb)
{
    // The value is widened without a sign, so 0xff9a8cff becomes "ff9a8cff", eight digits and no
    // more.
    return juce::String::toHexString ((juce::int64) argb);
}

// This order is the index into `ampKnobs` and into the coordinate tables of the faces. OUTPUT
// stands last because the presets in `selectAmp` cover only the first six.
const char* const kAmpKnobIds[7] { "ampGain", "ampBass", "ampMid", "ampTreble", "ampMaster", "ampPresence", "ampOutput" };

// Indexed by the amp model. Entry 3 also serves as the tooltip of the capture nameplate.
const char* const kSelectorTips[5] {
    "VADUDA: sparkling American-style clean combo (blackface flavour). Huge headroom, glassy highs and firm lows; for "
    "cleans, funk, worship and as a pedal platform. Pushed hard it gives a soft, warm edge.",
    "DOZO: tweed-style crunch (a jumped 1950s four-input head). Warm, touch-sensitive breakup that cleans up with your "
    "guitar's volume; for blues, classic rock, country and roots rhythm.",
    "RIVAVOVORA: modern high-gain head. Tight lows, thick saturated mids and a fast attack; for metal, djent and "
    "hard-rock rhythm, and singing leads with a boost in front.",
    "CAPTURE: plays any NAM capture (.nam) of a real amp, pedal or full rig, with VORN's tone controls, cab and effects. "
    "Click the face to browse the capture library, or drop a .nam here.",
    "DIVEZI DO: VORN's bass head on its 8x10. Round, warm tube bass that growls when you dig in; 5-way FREQ for the "
    "MIDDLE knob, ULTRA LO / ULTRA HI and a 9-band graphic EQ. For rock, funk, slap, fingerstyle and dub.",
};

// Four texts are enough for faces 0 to 3: face 4 hides the shared knobs, and `refresh` leaves
// their tooltips alone there.
const char* const kGainTips[4] {
    "GAIN: how hard the clean preamp is pushed: low = glassy clean, high = warm edge",
    "GAIN: from edge-of-breakup to full tweed crunch (roll your guitar's volume back to clean up)",
    "GAIN: saturation, from tight crunch to full high-gain lead",
    "GAIN: drive into the loaded capture (5 = the capture as it was recorded)",
};

// BASS .. OUTPUT; GAIN's text depends on the face.
const char* const kKnobTips[6] {
    "BASS: low end around 110 Hz (\xc2\xb1" "12 dB)",
    "MID: midrange around 700 Hz (\xc2\xb1" "10 dB): cut for a scooped sound, boost to cut through a band",
    "TREBLE: highs from 2.5 kHz up (\xc2\xb1" "12 dB)",
    "MASTER: the amp's level (\xc2\xb1" "6 dB around 5)",
    "PRESENCE: top-end air above 5 kHz (\xc2\xb1" "8 dB)",
    "OUTPUT: overall amp volume into the cab (\xc2\xb1" "12 dB around 5)",
};

/** The title line under the controls: centred on the page, and narrow enough that the dark
    backing a label gets when drawn small (the dual view) stays clear of the mode panel. */
const juce::Rectangle<int> kTitleArea { 465, 640, 350, 22 };
// Indexed by `face()`. The dot is written as UTF-8 bytes, which is why `titleLine` passes these
// through `u8`.
const char* const kTitleSuffix[5] { " \xc2\xb7 CLEAN", " \xc2\xb7 CRUNCH", " \xc2\xb7 HIGH GAIN", " \xc2\xb7 NAM", " \xc2\xb7 BASS" };

// The index is the value of `anChannel`, so the order cannot change without changing what the
// notes call each channel.
const char* const kChannelNames[3] { "CLEAN", "CRUNCH", "BLAST" };

// The factory VODOVE 810 cab: a dynamic microphone for the left, a ribbon for the right.
const char* const kBassCabMic1 = "VORN Bass 8x10 - Dynamic (VORN original, CC0).wav";
// `loadVodove810` looks both names up in the factory IR folder as they stand, so they have to
// match the files there.
const char* const kBassCabMic2 = "VORN Bass 8x10 - Ribbon (VORN original, CC0).wav";

// How long, in milliseconds, a note from `showNote` stands in place of the RIZUVIRUR status line.
constexpr float kNoteMs = 2500.0f;

juce::String u8 (const char* text)
{
    // juce::String reads a plain `const char*` as ASCII, so the two bytes of a middle dot have to
    // come through this route.
    return juce::String::fromUTF8 (text);
}

/** The bank that plays a channel and voicing: CLEAN 0/1, CRUNCH 2, BLAST 3/4. */
int bankOf (int channel, int voicing)
{
    // The voicing is ignored on channel 1; channel 2 with voicing 1 gives 3 + 1 = 4. Callers limit
    // the channel to 0..2 and the voicing to 0..1 first, as a larger voicing would name another
    // channel's bank or none at all.
    return channel == 0 ? voicing : channel == 1 ? 2 : 3 + voicing;
}

juce::Image decodeResource (const juce::String& name)
{
    // When no data comes back the result is an invalid image, and the drawing code tests for that
    // instead of failing. The image cache lets a later request for the same data share the decoded
    // pixels.
    int size = 0;
    if (const char* data = VornArt::getNamedResource (name.toRawUTF8(), size))
        return juce::ImageCache::getFromMemory (data, size);
    return {};
}

float physicalScale (juce::Graphics& g)
{
    // Callers take the double-size art once this passes 1.01; the small margin keeps a scale of 1
    // with rounding noise on the single-size art.
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

/** Restores the page's label scale on every way out of paint. */
struct LabelScaleScope
{
    // The label scale is a static of the page base, so it has to be put back. Scopes nest: the one
    // in `drawQbLabel` opens and closes inside the one `paint` holds.
    explicit LabelScaleScope (float s) : saved (PageBase::sLabelScale) { PageBase::sLabelScale = s; }
    ~LabelScaleScope() { PageBase::sLabelScale = saved; }
    float saved;
};

void setAlphaByte (juce::Component& c, float alpha)
{
    // Snaps the alpha to a step of 1/255: 0.35 gives 89.25, rounded to 89, and so 0.349. The ends
    // 0 and 1 come through exactly.
    const int byte = juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f));
    c.setAlpha ((float) byte / 255.0f);
}

void placeLever (BatToggle& lever, juce::Point<float> centre, float scale, juce::Rectangle<int> box, bool frontView)
{
    // The centre is in page units, not relative to the box, so both have to be moved together.
    // Centre (258, 399), for example, is the middle of the box (221, 362, 74, 74).
    lever.lever = centre;
    lever.size = scale;
    lever.ortho = frontView;
    lever.baseBounds = box;
    lever.setBounds (box);
    lever.repaint();   // the lever is drawn again for its new place
}

/** One bright LED: bezel, glow when lit, lens and specular dot. */
void drawBrightLed (juce::Graphics& g, juce::Point<float> c, bool lit, juce::Colour glow, juce::Colour innerLit,
                    juce::Colour outerLit, juce::Colour innerUnlit, juce::Colour outerUnlit)
{
    // Painted from the back to the front: bezel of radius 4.5, glow of 5.7 when lit, lens of 2.7,
    // then the dot. The glow lies over the bezel and under the lens; drawn later it would tint the
    // lens.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff050505), c.x - 4.5f, c.y - 4.5f, juce::Colour (0xff6a6a6e),
                                             c.x + 4.5f, c.y + 4.5f, false));
    g.fillEllipse (c.x - 4.5f, c.y - 4.5f, 9.0f, 9.0f);
    if (lit)
    {
        g.setColour (glow);
        g.fillEllipse (c.x - 5.7f, c.y - 5.7f, 11.4f, 11.4f);
    }
    g.setGradientFill (juce::ColourGradient (lit ? innerLit : innerUnlit, c.x - 1.2f, c.y - 1.2f, lit ? outerLit : outerUnlit,
                                             c.x + 2.7f, c.y + 2.7f, true));
    g.fillEllipse (c.x - 2.7f, c.y - 2.7f, 5.4f, 5.4f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (lit ? 0xb2 : 0x40)));
    g.fillEllipse (c.x - 1.7f, c.y - 1.7f, 1.6f, 1.6f);
}

/** A jewel image drawn so its lens centre (ox, oy pixels of a nominal N-pixel image) lands on
    `centre`, S units across. */
void drawJewelImage (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float N, float S, float ox,
                     float oy)
{
    if (! image.isValid())
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The lens offset is in pixels of the nominal image, and S / N turns it into page units. With
    // S = 52.25, N = 55 and ox = 27.4 the factor is 0.95, so the image starts 26.03 units left of
    // the centre. The scale below uses the real image size instead, so art of another size still
    // fills S units.
    const float k = S / N;
    g.drawImageTransformed (image, juce::AffineTransform::scale (S / (float) image.getWidth(), S / (float) image.getHeight())
                                       .translated (centre.x - ox * k, centre.y - oy * k));
}

// The suffixes 1 and 2 belong to the single and the double-size image, each with its nominal size,
// drawn size and lens offset. `cx` and `cy` give the lens centre on the page.
struct JewelPlace
{
    const char* name;
    float cx, cy, n1, n2, s1, s2, ox1, oy1, ox2, oy2;
};

// Indexed by face, 0 to 3; face 4 draws its own lamp in `drawQbPlate`. The name is the first part
// of the image's resource name, as in "dozo_jewel_on_2x".
constexpr JewelPlace kJewels[4] {
    { "vaduda", 1022.0f, 397.0f, 58.0f, 117.0f, 52.038887f, 52.4875f, 29.05f, 29.5f, 58.1f, 59.0f },
    { "dozo", 1027.0f, 421.0f, 55.0f, 110.0f, 52.25f, 52.25f, 27.4f, 27.9f, 54.9f, 55.7f },
    { "rivavovora", 1047.4f, 388.8f, 55.0f, 110.0f, 52.25f, 52.25f, 27.4f, 27.9f, 54.9f, 55.7f },
    { "capture", 1047.3f, 388.9f, 55.0f, 110.0f, 52.25f, 52.25f, 27.4f, 27.9f, 54.9f, 55.7f },
};

void drawJewelOf (juce::Graphics& g, const JewelPlace& j, juce::Point<float> centre, bool on)
{
    // Size, width and lens offset switch together with the image. The offset of the single-size
    // image used with the double-size one would put the lens about 13 units off its place.
    const bool hi = physicalScale (g) > 1.01f;
    const auto name = juce::String (j.name) + (on ? "_jewel_on_" : "_jewel_off_") + (hi ? "2x" : "1x");
    drawJewelImage (g, art::img (name.toRawUTF8()), centre, hi ? j.n2 : j.n1, hi ? j.s2 : j.s1, hi ? j.ox2 : j.ox1,
                    hi ? j.oy2 : j.oy1);
}
} // namespace

//==============================================================================
void placeDozoKnob (juce::Slider& knob, juce::Point<float> c)
{
    // The box stands on whole units while the centre need not, so the remainder is handed over in
    // `cOffX` and `cOffY`. A centre of (300.4, 420.2) gives a box at (244, 363) and offsets of
    // 56.4 and 57.2.
    const juce::Rectangle<int> box (roundEven (c.x - 56.7), roundEven (c.y - 57.0), 114, 114);
    knob.setBounds (box);
    auto& props = knob.getProperties();
    props.set ("cOffX", (double) (c.x - (float) box.getX()));
    props.set ("cOffY", (double) (c.y - (float) box.getY()));
    props.set ("skirt", 30.0);
    // The other style flags are switched off as well, since the same slider may still carry those
    // of the face shown before. `betel46` is not touched here; the callers in `refresh` clear it
    // themselves.
    props.set ("dozoStrip", true);
    props.set ("whiteStrip", false);
    props.set ("hw", 0);
    props.set ("blackKnob", false);
    props.set ("cycKnob", false);
    knob.repaint();
}

void drawPartHiDpi (juce::Graphics& g, const juce::Image& img1x, const juce::Image& img2x, juce::Rectangle<float> dest)
{
    // Without a valid double-size image the single-size one is used at any scale. Either is
    // stretched to `dest`, so the choice alters the sharpness and not the size or the place.
    const auto& img = physicalScale (g) > 1.01f && img2x.isValid() ? img2x : img1x;
    if (! img.isValid())
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (g.getClipBounds().isEmpty())
        return;
    juce::AffineTransform t;
    if (img.getWidth() > 0 && img.getHeight() > 0)
        t = juce::AffineTransform::scale (dest.getWidth() / (float) img.getWidth(), dest.getHeight() / (float) img.getHeight())
                .translated (dest.getX(), dest.getY());
    g.drawImageTransformed (img, t);
}

void drawDozoPowerJewel (juce::Graphics& g, juce::Point<float> centre, bool on)
{
    // Only the art and the lens offsets come from row 1; the caller's centre is used instead of
    // the row's own.
    drawJewelOf (g, kJewels[1], centre, on);
}

//==============================================================================
AmpPage::AmpPage (VornProcessor& processorToEdit, EditorServices& editorServices)
    : PageBase (processorToEdit, editorServices)
{
    // Face art, decoded once.
    const char* const faces[5] { "amp_vaduda", "amp_dozo", "amp_rivavovora", "amp_capture", "amp_vodove" };
    const char* const kinds[5] { "png", "png", "jpg", "jpg", "jpg" };
    for (int i = 0; i < 5; ++i)
    {
        // Entry i holds the single-size image and i + 5 the double-size one. `drawFaceArt` relies
        // on this spacing for faces and skins alike, which is why skin 4 fills entries 4 and 9.
        faceArt[(size_t) i] = decodeResource (juce::String (faces[i]) + "_" + kinds[i]);
        faceArt[(size_t) i + 5] = decodeResource (juce::String (faces[i]) + "_2x_" + kinds[i]);
    }
    skinArt[4] = decodeResource ("amp_rizuvirur_mock_jpg");
    skinArt[9] = decodeResource ("amp_rizuvirur_mock_2x_jpg");

    // The amp knobs, BRIGHT and the power lever.
    const juce::Point<float> knobStart[7] { { 303.7f, 488.7f }, { 486.2f, 488.5f }, { 589.2f, 489.1f }, { 686.1f, 488.5f },
                                            { 782.8f, 488.9f }, { 880.3f, 489.7f }, { 982.1f, 489.4f } };
    // These positions last only until the `refresh` at the end of the constructor, which places
    // the knobs for each face that shows them.
    for (int i = 0; i < 7; ++i)
        ampKnobs[(size_t) i] = addKnob (kAmpKnobIds[i], knobStart[i], 36.12f, "amp", juce::Colour (ampAccent[0]), false);
    brightLever = addBatToggle ("ampBright", { 372, 448, 40, 86 }, { 390.6f, 488.1f }, 1.0f, true, 0.0f,
                                "BRIGHT: up = on: adds sparkle and bite around 3 kHz before the amp (great for clean and "
                                "darker guitars)");
    powerLever = addBatToggle ("ampOn", { roundEven (1093.0) - 37, roundEven (396.0) - 37, 74, 74 }, { 1093.0f, 396.0f },
                               1.46153843f, true, 0.0f,
                               "POWER: amp on/off. Off runs the pedals and effects with no amp, at the level they came in.");
    powerLever->ortho = true;
    // Hidden until `refresh` decides: the lever is for faces 0 and 1 and for the private skins.
    powerLever->setVisible (false);

    // The amp selector.
    for (int i = 0; i < 5; ++i)
    {
        // The buttons stand 110 units apart and are 102 wide, so the last one ends at 797. The
        // custom amps go on from 805, on the same grid.
        auto* b = addButton (ampNames()[i], { 255 + 110 * i, 668, 102, 30 }, [this, i] { selectAmp (i); });
        b->getProperties().set ("accent", accentText (ampAccent[(size_t) i].getARGB()));
        b->getProperties().set ("ampsel", true);
        selectorButtons[(size_t) i] = b;
    }
    for (int i = 0; i < 5; ++i)
        selectorButtons[(size_t) i]->setTooltip (kSelectorTips[i]);

    // Counts the buttons made, not the rows read, so a row skipped for want of its base rig leaves
    // no gap in the line. Its `customAmpButtons` entry is not assigned, and `refresh` tests for
    // null before it uses one.
    int made = 0;
    for (int k = 0; k < (int) kCustomAmps.size(); ++k)
    {
        const auto& row = kCustomAmps[(size_t) k];
        if (row.baseRig != nullptr && rigIndexByName (row.baseRig) < 0)
            continue;
        auto* b = addButton (row.name, { 805 + 110 * made, 668, 102, 30 }, [this, k] { pickCustomAmp (k); });
        b->getProperties().set ("accent", accentText (row.accent));
        b->getProperties().set ("ampsel", true);
        b->setTooltip (u8 (row.tooltip));
        b->setComponentID ("ampBtn." + juce::String (row.name));
        customAmpButtons[(size_t) k] = b;
        ++made;
    }

    // A second control for `ampOn`. The power lever exists on some faces only, while `refresh`
    // never hides this toggle.
    ampOnToggle = addToggle ("ampOn", new juce::ToggleButton ("AMP ON"));
    ampOnToggle->setBounds (140, 669, 96, 28);
    ampOnToggle->setTooltip ("AMP ON: off runs your pedals and effects with no amp, at the level they came in, with no "
                             "added latency. For an amp or modeler's FX loop.");
    // Has no click action: the area carries the tooltip that `refresh` gives it, and the ordinary
    // cursor below does not promise a click.
    ampFaceArea = addClickArea ({ 110, 60, 950, 360 }, nullptr, {});
    ampFaceArea->setMouseCursor (juce::MouseCursor::NormalCursor);
    ampFaceArea->setComponentID ("ampFace");

    // The DIVEZI DO bass head: six flat knobs, four levers, nine EQ faders.
    const bool savedSprites = spriteKnobs;
    // Holds for the knobs created until the saved value is put back; the knobs of the bass plate
    // further down are created with the flag on. A knob moved across these lines is made under the
    // other setting.
    spriteKnobs = false;
    // Five of the six knobs drive the same parameters as the ordinary amp knobs, so both sets show
    // the same values; only `qbFreq` belongs to the bass head alone.
    const char* const qbIds[6] { "ampGain", "ampBass", "ampMid", "qbFreq", "ampTreble", "ampMaster" };
    const char* const qbTips[6] { "GAIN: drive into the head", "BASS: low shelf", "MIDDLE: boost / cut at FREQ",
                                  "FREQ: 220 / 450 / 800 / 1.6k / 3k Hz (the MIDDLE knob's centre)", "TREBLE: high shelf",
                                  "MASTER: output level" };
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
        auto* fader = new juce::Slider();
        fader->setSliderStyle (juce::Slider::LinearVertical);
        fader->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // A press beside the cap leaves the value alone and a drag moves it from where it stands.
        // With snapping, each click on the slot would make the band's gain jump.
        fader->setSliderSnapsToMousePosition (false);
        fader->setPopupDisplayEnabled (true, true, this, 1200);
        fader->getProperties().set ("style", "bxfader");
        fader->getProperties().set ("thumbR", 18);
        fader->getProperties().set ("capScale", 0.7);
        fader->setBounds (roundEven (qbx::kFaderX[(size_t) i] - 17.0f), 342, 34, 96);
        controls.add (fader);
        addAndMakeVisible (fader);
        const auto id = pid::qbEq (i);
        sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (processor.apvts, id, *fader));
        fader->getProperties().set ("pid", id);
        // Has to follow the attachment, which gives the slider the parameter's range and a
        // double-click value of its own. The last argument makes a single click with Alt reset the
        // band too.
        fader->setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
        if (auto* parameter = processor.apvts.getParameter (id))
            ValuePopups::install (*fader, *parameter);
        const int hz = (int) kQbEqHz[i];
        // Bands from index 5 up are written in kilohertz by whole division, 4000 as "4k", so they
        // have to be whole kilohertz. The legends in `drawQbPlate` follow the same rule.
        const auto f = i >= 5 ? juce::String (hz / 1000) + "k" : juce::String (hz);
        fader->setTooltip (u8 ("GRAPHIC EQ ") + f + u8 (" Hz: \xc2\xb1" "12 dB (double-click = 0 dB)"));
        qbFaders[(size_t) i] = fader;
    }

    // The CAPTURE amp's controls: loading, quality, removal and the capture-sharing site.
    importButton = addButton ("IMPORT CAPTURE", { 440, 600, 150, 30 }, [this] { importCapture(); });
    // `capQuality` is 0 for FULL and 1 for LITE; `refresh` lights the two buttons by comparing it
    // with 0.5.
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
        // The browser is null until it is first opened, and that case counts as closed.
        showCaptureBrowser (! (captureBrowser != nullptr && captureBrowser->isVisible()));
    });
    auditionButton->setTooltip ("AUDITION: try the .nam captures in a folder of yours, one after another with the arrow "
                                "keys. Nothing is kept until you press KEEP.");
    prevArrow = addInvisible ({ 172, 263, 46, 46 }, [this] { stepCaptureFolder (-1); }, "PREVIOUS capture in the folder");
    nextArrow = addInvisible ({ 1062, 263, 46, 46 }, [this] { stepCaptureFolder (1); }, "NEXT capture in the folder");
    for (auto* arrow : { prevArrow, nextArrow })
    {
        arrow->setVisible (false);
        // The arrows are painted by `drawNameplate` from the state of these invisible buttons.
        // Without the repaint, hovering and pressing would not show.
        arrow->onStateChange = [this] { repaint(); };
    }
    // The full-rig question: every answer is remembered for the capture file.
    bypassButton = addButton ("BYPASS", { 768, 199, 96, 30 }, [this] {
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
        modeButtons[(size_t) m] = addButton (modeNames[m], { px + 10 + 64 * m, py + 6, 60, 22 }, [this, m] { setInstrumentMode (m); });
        modeButtons[(size_t) m]->setTooltip (modeTips[m]);
    }

    spriteKnobs = true;
    const char* const bassIds[4] { "bxXover", "bxLow", "bxDi", "bxComp" };
    const char* const bassTips[4] {
        "XOVER: crossover frequency (40-400 Hz). Below it your bass stays clean and tight; above it goes through the amp",
        "CLEAN LOW: level of the clean low band (on DIVEZI DO, noon = level with the amp; left = off, the amp gets only the "
        "highs)",
        "DI BLEND: mixes in the clean, compressed direct signal (full range) for definition and punch",
        "COMP: bass compressor on the clean low + DI paths (left = off, right = studio squash)",
    };
    // Knob offsets from the panel's left edge, 64 units apart. `drawBassPlate` repeats them to
    // centre the legends, so both lists have to change together.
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
        // The rotary knobs take the places of the last two bass knobs, 232 and 296. `refresh`
        // never shows both sets, as it settles on one mode.
        rotaryKnobs[(size_t) i] = addKnob (rotaryIds[i], { kBassPlate.getX() + bassD[i + 2], kBassPlate.getY() + 54.0f }, 13.0f,
                                           "arc", colours::amber, false);
        rotaryKnobs[(size_t) i]->setTooltip (rotaryTips[i]);
    }
    bassCabButton = addButton ("BASS CAB", { (int) (kBassPlate.getX() + kBassPlate.getWidth()) - 90, py + 6, 80, 22 }, [this] {
        // Has to come before the load: `loadVodove810` fills both IR slots, and `restoreUserIrs`
        // is meant to bring back what they held.
        processor.stashUserIrs();
        loadVodove810();
    });
    bassCabButton->setTooltip ("Loads the VODOVE 810 bass cab IRs (VORN's own 8x10: dynamic + ribbon mic) on the CAB page");
    spinarButton = addButton ("SPINAR", { px + 10, py + 42, 74, 26 }, [this] { setParam ("rtOn", getParam ("rtOn") > 0.5f ? 0.0f : 1.0f); });
    spinarButton->setTooltip ("SPINAR rotary speaker on / off (off = the keys go straight to the post FX)");
    slowFastButton = addButton ("SLOW", { px + 96, py + 42, 84, 26 }, [this] { setParam ("rtFast", getParam ("rtFast") > 0.5f ? 0.0f : 1.0f); });
    slowFastButton->setTooltip ("Rotor speed: SLOW (chorale) / FAST (tremolo). The rotors speed up and slow down with real "
                                "inertia");
    spriteKnobs = savedSprites;

    nameplateArea = addClickArea (kCaptureNameplate, [this] (juce::Component&) { importCapture(); }, kSelectorTips[3]);
    nameplateArea->setComponentID ("captureNameplate");

    // The third private skin's touch zone; refresh shows it with that skin only.
    radioZone = std::make_unique<RoswellRadioZone> (processor.radioEgg);
    radioZone->setBounds (212, 203, 166, 176);
    radioZone->setMouseCursor (juce::MouseCursor::NormalCursor);
    addChildComponent (*radioZone);

    // A rig or session that left bass, keys or the bass head on under RIZUVIRUR is put right
    // before the page first shows it (chain B never holds RIZUVIRUR).
    if (! processor.isChainB)
        processor.migrateRizuvirurBassLeak();

    // Stands last because it touches nearly all the controls created above without asking whether
    // they exist.
    refresh();
}

AmpPage::~AmpPage()
{
    // The audio side stops listening to the radio zone before the page goes.
    processor.radioEgg.active.exchange (false);
    // Both are destroyed here and not with the members, so they go while the rest of the page is
    // still whole.
    radioZone.reset();
    captureBrowser.reset();
}

//==============================================================================
void AmpPage::importCapture()
{
    const auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    // The loaded capture's path lets the menu tick its item; with nothing loaded the file stays
    // invalid and no item is ticked. A menu pick and a browsed file end in the same
    // `loadPickedCapture`.
    const juce::File current = slot.loaded.load() && slot.getInfo().path.isNotEmpty() ? juce::File (slot.getInfo().path)
                                                                                     : juce::File();
    showCaptureMenu ([this] (const juce::File& f) { loadPickedCapture (f); },
                     [this] {
                         services.chooseFile ("Import a NAM capture (.nam)", "*.nam",
                                              [this] (const juce::File& f) { loadPickedCapture (f); });
                     },
                     current);
}

void AmpPage::showCaptureMenu (std::function<void (const juce::File&)> onPick, std::function<void()> onBrowse,
                               const juce::File& current)
{
    // The menu opens at the import button also when the nameplate was clicked.
    Library::showMenu (*importButton, Library::captures, std::move (onPick), std::move (onBrowse), {}, current);
}

void AmpPage::loadPickedCapture (const juce::File& file)
{
    processor.useModernCaptureGain();
    // An empty message means that the load worked, here and in the other capture paths; any other
    // text is the reason for the failure, fit to be shown.
    const auto message = processor.loadAmpCapture (file, true);
    if (message.isNotEmpty())
    {
        services.toast (message);
        return;
    }
    // Model 3 is the CAPTURE amp. The page selects it only on chain B and only after a load that
    // worked, so a refused file does not switch chain B's amp from here.
    if (processor.isChainB)
        setParam ("ampModel", 3.0f);
    auto name = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot].getInfo().name;
    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();
    services.toast ("Loaded " + name);
}

bool AmpPage::handleFileDrop (const juce::File& file, juce::Point<int>)
{
    // Folders are dealt with first, since the extension test below would turn them away. False
    // means that the page has no use for the drop; a .nam file that fails to load still returns
    // true, as its toast has reported the outcome.
    if (file.getFullPathName().isNotEmpty() && file.isDirectory())
    {
        dropCaptureFolder (file);
        return true;
    }
    if (! file.hasFileExtension ("nam"))
        return false;
    processor.useModernCaptureGain();
    auto message = processor.loadAmpCapture (file, true);
    if (message.isEmpty())
        message = "Loaded " + processor.frontSlots[(size_t) VornProcessor::captureAmpSlot].getInfo().name
                  + " on the CAPTURE amp";
    services.toast (message);
    return true;
}

void AmpPage::dropCaptureFolder (const juce::File& folder)
{
    processor.useModernCaptureGain();
    const auto files = VornProcessor::scanCaptureFolder (folder);

    juce::String message;
    if (files.isEmpty())
        message = "No .nam captures in " + folder.getFileName();
    else
    {
        // Stored before any load is tried and cleared again below if none works, so a folder of
        // broken files also ends the one used before it. A folder without any captures leaves the
        // earlier one as it was.
        processor.captureFolder = folder.getFullPathName();
        processor.captureFolderFiles = files;
        processor.captureFolderIndex = 0;
        bool loadedOne = false;
        auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
        // Stops at the first file that loads. With files a, b and c where a is broken, b's empty
        // message replaces a's failure and the index ends at 1.
        for (int k = 0; k < files.size() && ! loadedOne; ++k)
        {
            const auto& candidate = files.getReference (k);
            // Raised only around a load that walks a folder, here and in `stepCaptureFolder`, and
            // then put back to its former value. The page's loads of a single file run without it.
            const bool wasStepping = processor.keepCaptureFolder;
            processor.keepCaptureFolder = true;
            processor.requestReprepareBothChains();
            // `slot.load` runs first, being an argument; `finishAmpCaptureLoad` then takes its
            // result and returns the message that decides whether this file counts as loaded.
            message = processor.finishAmpCaptureLoad (candidate, slot.load (candidate), true);
            processor.keepCaptureFolder = wasStepping;
            if (message.isEmpty())
            {
                processor.captureFolderIndex = k;
                processor.apvts.state.setProperty ("rigEdited", true, nullptr);
                loadedOne = true;
            }
        }
        if (! loadedOne)
        {
            processor.captureFolder = {};
            processor.captureFolderFiles.clear();
            processor.captureFolderIndex = -1;
        }
    }

    if (message.isNotEmpty())
        services.toast (message);
    else
    {
        if (processor.isChainB)
            setParam ("ampModel", 3.0f);
        // Counts the files found in the folder, which includes any that failed before one loaded.
        services.toast ("Capture folder " + folder.getFileName() + ": " + juce::String (processor.captureFolderFiles.size())
                        + " captures");
    }
    refresh();
    repaint();
}

void AmpPage::stepCaptureFolder (int step)
{
    const int n = processor.captureFolderFiles.size();
    juce::String message, lastFailure;
    bool played = false;
    if (n == 0)
        message = "No capture folder";
    else
    {
        auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
        const int index = processor.captureFolderIndex;
        // Attempt n comes back to the capture that plays now: a folder of one reloads it.
        for (int a = 1; a <= n && ! played; ++a)
        {
            // The second remainder keeps k within 0..n-1 on the way back. From index 0 with step
            // -1 and n = 5, the first attempt is (-1 + 5) % 5 = 4, the last file.
            const int k = ((index + a * step) % n + n) % n;
            const auto candidate = processor.captureFolderFiles[k];
            // Files moved or deleted since the folder was read are passed over without a word;
            // only a load that was tried and failed leaves a message.
            if (candidate.getFullPathName().isEmpty() || ! candidate.existsAsFile())
                continue;
            const bool wasStepping = processor.keepCaptureFolder;
            processor.keepCaptureFolder = true;
            processor.useModernCaptureGain();
            processor.requestReprepareBothChains();
            const auto result = processor.finishAmpCaptureLoad (candidate, slot.load (candidate), true);
            processor.keepCaptureFolder = wasStepping;
            if (result.isEmpty())
            {
                // The index moves only after a load that worked, so when all attempts fail the
                // next step starts from the same place.
                processor.captureFolderIndex = k;
                processor.sendChangeMessage();
                played = true;
            }
            else
                lastFailure = result;
        }
        // A real load failure tells more than the general text, which is left for a folder whose
        // files have all gone.
        if (! played)
            message = lastFailure.isNotEmpty() ? lastFailure : juce::String ("No playable captures left in the folder");
    }

    if (message.isNotEmpty())
        services.toast (message);
    else if (processor.isChainB)
        setParam ("ampModel", 3.0f);
    refresh();
    repaint();
}

void AmpPage::showCaptureBrowser (bool show)
{
    if (! show)
    {
        if (captureBrowser != nullptr && captureBrowser->isVisible())
        {
            // The restore comes before `onClose`, because that callback refreshes the page, which
            // should then read the capture brought back.
            if (captureBrowser->snapshot.valid)
                captureBrowser->restore();
            captureBrowser->onClose();
        }
        // Also runs with no panel open, so the button cannot stay lit beside a closed panel.
        auditionButton->setToggleState (false, juce::dontSendNotification);
        return;
    }
    if (captureBrowser == nullptr)
    {
        // Built on first use and then kept: closing only hides it, and later openings find the
        // same object.
        captureBrowser = std::make_unique<CaptureBrowser> (processor, services);
        captureBrowser->onClose = [this] {
            captureBrowser->setVisible (false);
            refresh();
        };
        addChildComponent (*captureBrowser);
        captureBrowser->setBounds (kAuditionPanelRect);
        ControlFocus::release (*captureBrowser);   // built after the window applied the rule
    }
    // The list is brought up to date before the panel appears. The focus comes last of all, as a
    // hidden component cannot take the keyboard.
    captureBrowser->refresh();
    captureBrowser->setVisible (true);
    // With the keys on its list the arrows, Return and Escape work at once.
    captureBrowser->toFront (false);
    captureBrowser->focusList();
    auditionButton->setToggleState (true, juce::dontSendNotification);
}

void AmpPage::removeCapture()
{
    processor.clearAmpCapture();
    // Chain A keeps the CAPTURE amp, empty; chain B goes back to DOZO.
    if (processor.isChainB && (int) getParam ("ampModel") == 3)
        setParam ("ampModel", 1.0f);
}

//==============================================================================
bool AmpPage::bankAvailable (int bank) const
{
    // Tells whether the bank's models came with the program, not whether they are loaded yet; for
    // that the page reads `loadedCount`.
    return RizuvirurAmp::bankEmbedded (bank);
}

// `anOn` gives skin 4 whatever the amp model is. Skins 1 to 3 need model 3, a loaded capture and a
// capture name that holds both the marker text and one of three names, ignoring case. The first
// match wins, everything else is 0, and a parameter that cannot be found counts as off.
int AmpPage::privateSkin() const
{
    auto* anOn = processor.apvts.getRawParameterValue ("anOn");
    if (anOn != nullptr && anOn->load() > 0.5f)
        return 4;
    auto* model = processor.apvts.getRawParameterValue ("ampModel");
    const auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    if (model == nullptr || (int) model->load() != 3 || ! slot.loaded.load())
        return 0;
    const auto name = slot.getInfo().name;
    if (! name.containsIgnoreCase ("PRIVATE TEST"))
        return 0;
    if (name.containsIgnoreCase ("ANTARES EL34"))
        return 1;
    if (name.containsIgnoreCase ("SIRIUS Deluxe"))
        return 2;
    if (name.containsIgnoreCase ("XJZ Crunch Dry XL"))
        return 3;
    return 0;
}

int AmpPage::faceFor (float ampModel, int skin)
{
    // Under a skin, model 4 is shown as face 2, so the bass head's own controls never appear
    // beneath skin art. Without a skin it stays 4, and a value out of range is limited: 7 also
    // gives 4.
    if (skin != 0 && ampModel >= 4.0f)
        return 2;
    return juce::jlimit (0, 4, (int) ampModel);
}

int AmpPage::face() const
{
    return faceFor (getParam ("ampModel"), privateSkin());
}

juce::String AmpPage::titleLine() const
{
    const int f = face();
    return ampNames()[f] + u8 (kTitleSuffix[f]);
}

juce::String AmpPage::xoverReadout (float hz)
{
    // Cuts the fraction off and does not round: 119.8 reads "119 Hz".
    return juce::String ((int) hz) + " Hz";
}

juce::String AmpPage::rizuvirurStatusLine() const
{
    const auto prefix = u8 ("RIZUVIRUR \xc2\xb7 ");
    // A fresh note comes before everything else; after it come the loading state and then the bank
    // that plays.
    if ((juce::uint32) UiClock::nowMs() < rizuvirurNoteUntilMs)
        return prefix + rizuvirurNote;
    const int ch = juce::jlimit (0, 2, (int) getParam ("anChannel"));
    const int v = (int) getParam ("anVoicing") > 0 ? 1 : 0;
    const int wanted = bankOf (ch, v);
    if (processor.rizuvirur.loadedCount.load() < 1)
        return prefix + "loading models";
    // `wanted` is what the switches ask for and `r` the bank that answers, negative if there is
    // none. If the switches ask for bank 4 and bank 3 answers, the line names bank 3 and adds that
    // bank 4 is not delivered yet.
    const int r = processor.rizuvirur.resolveBank (juce::roundToInt (getParam ("anChannel")), juce::roundToInt (getParam ("anVoicing")));
    auto text = prefix + (r >= 0 ? rizuvirurBankName (r) : juce::String ("no models"));
    if (r != wanted)
        text << u8 ("  \xc2\xb7  ") << rizuvirurBankName (wanted) << " not delivered yet";
    return text;
}

void AmpPage::showNote (const juce::String& text)
{
    rizuvirurNote = text;
    // `stateStamp` has a bit that lasts until this moment, so the stamp changes when the note runs
    // out and the ordinary status line can return.
    rizuvirurNoteUntilMs = (juce::uint32) UiClock::nowMs() + (juce::uint32) kNoteMs;
    repaint();
}

float AmpPage::keysBannerLevel() const
{
    if (getParam ("keysOn") <= 0.5f)
        return 0.0f;
    // Full for 2.1 s after the start, then falling evenly to nothing at 2.5 s: at 2.3 s the level
    // is 0.2 / 0.4 = 0.5. `drawKeysBanner` and `mouseDown` use the same times on their own, so all
    // three have to agree.
    const double t = (UiClock::nowMs() - keysBannerStartMs) * 0.001;
    if (t < 0.0 || t >= 2.5)
        return 0.0f;
    return t <= 2.1 ? 1.0f : (float) ((2.5 - t) / 0.4);
}

//==============================================================================
void AmpPage::selectAmp (int i)
{
    // One row for each amp model, with columns in the order of the first six `kAmpKnobIds`.
    // Picking an amp therefore overwrites the knobs as they stand; OUTPUT goes to 5 for all amps.
    static constexpr float defs[5][6] {
        { 4.0f, 5.0f, 5.0f, 6.0f, 5.0f, 5.5f },
        { 6.0f, 5.5f, 6.0f, 6.5f, 5.0f, 6.0f },
        { 7.5f, 6.0f, 4.5f, 6.5f, 4.5f, 6.5f },
        { 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f },
        { 5.0f, 4.5f, 5.5f, 5.0f, 5.0f, 5.0f },
    };
    const bool known = i >= 0 && i < 5;
    processor.cabLogEvent ("USER picked amp " + (known ? ampNames()[i] : juce::String (i)) + " (AMP page)");
    // RIZUVIRUR has to go first: as long as `anOn` is set, its skin covers whichever model is
    // chosen.
    setParam ("anOn", 0.0f);
    setParam ("ampModel", (float) i);
    if (known)
        for (int k = 0; k < 6; ++k)
            setParam (kAmpKnobIds[k], defs[i][k]);
    setParam ("ampOutput", 5.0f);

    if (i == 4)
    {
        juce::StringArray ids { "qbFreq", "qbUltraLo", "qbUltraHi", "qbEqOn", "qbChannel" };
        for (int b = 0; b < 9; ++b)
            ids.add (pid::qbEq (b));
        for (const auto& id : ids)
            if (auto* parameter = processor.apvts.getParameter (id))
                setParam (id, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }

    // The rest changes instrument modes and cabs. When `setInstrumentMode` calls in, it has set
    // the modes already and sees to the cab itself, so going on would do that work a second time.
    if (switchingMode)
        return;
    const bool wasBass = getParam ("bassOn") > 0.5f;
    // Picking the CAPTURE amp leaves the instrument mode and the cab as they are.
    if (i == 3)
        return;
    setParam ("keysOn", 0.0f);
    if (i == 4 && ! wasBass)
    {
        setParam ("bassOn", 1.0f);
        setParam ("bxLink", 1.0f);
        // Stashing has to come before the bass cab overwrites both IR slots, or there would be
        // nothing of the player's to bring back.
        processor.stashUserIrs();
        loadVodove810();
    }
    else if (wasBass)
    {
        setParam ("bassOn", 0.0f);
        // If no IRs could be brought back, the default cab goes in, so that the bass cab does not
        // stay behind under a guitar amp.
        if (! processor.restoreUserIrs())
            processor.loadDefaultCab (false);
    }
}

void AmpPage::loadVodove810()
{
    const auto dir = ContentFolders::factoryDir (Library::irs);
    // Both microphones are tried before either message is looked at, and the cab is switched on in
    // stereo whatever the outcome. If both fail, the first message is the one shown.
    const auto first = processor.loadIr (0, dir.getChildFile (kBassCabMic1));
    const auto second = processor.loadIr (1, dir.getChildFile (kBassCabMic2));
    setParam ("cabOn", 1.0f);
    setParam ("cabStereo", 1.0f);
    // A load that failed says why, instead of claiming the cab is in.
    if (first.isNotEmpty() || second.isNotEmpty())
        services.toast (first.isNotEmpty() ? first : second);
    else
        services.toast ("VODOVE 810 bass cab loaded (VORN 8x10: dynamic L / ribbon R)");
}

void AmpPage::setInstrumentMode (int m)
{
    const bool savedSwitching = switchingMode;
    // While this is set, `selectAmp` changes the amp and its knobs and then stops. The guard puts
    // the former value back on every way out.
    switchingMode = true;
    const juce::ScopeGuard restore { [this, savedSwitching] { switchingMode = savedSwitching; } };

    // Read before the next line overwrites it, because the branches below ask about the mode
    // before the click. Pressing BASS while it is on thus leaves amp and cab alone.
    const bool wasBass = getParam ("bassOn") > 0.5f;
    setParam ("bassOn", m == 1 ? 1.0f : 0.0f);
    if (m == 1 && ! wasBass)
        setParam ("bxLink", 1.0f);
    setParam ("keysOn", m == 2 ? 1.0f : 0.0f);
    const bool isBassHead = (int) getParam ("ampModel") == 4;
    // The bass head is swapped only on the way into or out of bass mode. On entering, any other
    // amp gives way to model 4 and its cab; on leaving, model 4 gives way to model 2, while
    // another amp chosen in the meantime stays.
    if (m == 1 && ! isBassHead && ! wasBass)
    {
        selectAmp (4);
        processor.stashUserIrs();
        loadVodove810();
    }
    else if (isBassHead && m != 1 && wasBass)
    {
        selectAmp (2);
        if (m == 0 && ! processor.restoreUserIrs())
            processor.loadDefaultCab (false);
    }
}

void AmpPage::pickCustomAmp (int k)
{
    // The index is checked before the row is read, and a row of another skin has no effect here.
    if (k < 0 || k >= (int) kCustomAmps.size() || kCustomAmps[(size_t) k].skin != 4)
        return;
    // Serves the log only: the switch goes ahead either way, and the models are requested further
    // down.
    const bool ready = processor.rizuvirur.loadedCount.load() > 0;
    processor.cabLogEvent (juce::String ("USER picked amp ") + kCustomAmps[(size_t) k].name + " (AMP page)"
                           + (ready ? ", models ready" : ", models still loading: the previous amp plays until they are in"));
    {
        // The braces end the flag's scope before `anOn` is turned on.
        const bool savedSwitching = switchingMode;
        switchingMode = true;
        const juce::ScopeGuard restore { [this, savedSwitching] { switchingMode = savedSwitching; } };
        const bool wasBass = getParam ("bassOn") > 0.5f;
        // RIVAVOVORA stays underneath RIZUVIRUR in place of the bass head, knobs as they are.
        if ((int) getParam ("ampModel") == 4)
            setParam ("ampModel", 2.0f);
        setParam ("keysOn", 0.0f);
        if (wasBass)
        {
            setParam ("bassOn", 0.0f);
            if (! processor.restoreUserIrs())
                processor.loadDefaultCab (false);
        }
    }
    // Comes after bass, keys and the bass head have been cleared, so that the skin does not start
    // on top of them.
    setParam ("anOn", 1.0f);
    processor.requestRizuvirurLoad();

    const int ch = juce::jlimit (0, 2, (int) getParam ("anChannel"));
    const int v = (int) getParam ("anVoicing") > 0 ? 1 : 0;
    if (! bankAvailable (bankOf (ch, v)))
    {
        // If the bank for the present switches did not come with the program, the first available
        // one is taken in this order: both BLAST voicings, CRUNCH, then both CLEAN voicings. If
        // none is available the switches stay as they are.
        static constexpr int fallback[5][2] { { 2, 0 }, { 2, 1 }, { 1, 0 }, { 0, 0 }, { 0, 1 } };
        for (const auto& f : fallback)
            if (bankAvailable (bankOf (f[0], f[1])))
            {
                setParam ("anChannel", (float) f[0]);
                setParam ("anVoicing", (float) f[1]);
                break;
            }
    }
    refresh();
    repaint();
}

//==============================================================================
void AmpPage::mouseDown (const juce::MouseEvent& e)
{
    const auto p = logical (e);
    if (getParam ("keysOn") > 0.5f)
    {
        const double t = (UiClock::nowMs() - keysBannerStartMs) * 0.001;
        const bool showing = t >= 0.0 && t < 2.5;
        const bool bassHeadFace = (int) getParam ("ampModel") >= 4 && privateSkin() == 0;
        // Has to match the place where `drawKeysBanner` paints the banner, which is lower on the
        // bass head's face; otherwise the click would miss what the player sees.
        const juce::Rectangle<float> banner (360.0f, bassHeadFace ? 540.0f : 260.0f, 560.0f, 76.0f);
        if (showing && banner.contains (p))
        {
            // A start far in the past puts the elapsed time beyond 2.5 s at once. The banner goes,
            // while keys mode stays on and the small badge takes over.
            keysBannerStartMs = -1e9;
            repaint();
        }
    }
    if (privateSkin() == 4)
        handleRizuvirurClick ({ juce::roundToInt (p.x), juce::roundToInt (p.y) });
}

void AmpPage::handleRizuvirurClick (juce::Point<int> q)
{
    const int ch = juce::jlimit (0, 2, (int) getParam ("anChannel"));
    const int v = (int) getParam ("anVoicing") > 0 ? 1 : 0;
    auto channelAvailable = [this] (int c) {
        // One bank is enough for a channel to count as available, so selecting it still needs a
        // look at the voicing.
        return c == 0 ? bankAvailable (0) || bankAvailable (1) : c == 1 ? bankAvailable (2) : bankAvailable (3) || bankAvailable (4);
    };
    auto selectChannel = [&] (int n) {
        if (n == ch)
            return;
        if (! channelAvailable (n))
        {
            showNote (juce::String (kChannelNames[n]) + " models not delivered yet");
            return;
        }
        setParam ("anChannel", (float) n);
        // Switches the voicing if the new channel lacks the present one. Going to BLAST with
        // voicing 1 asks for bank 4; if only bank 3 is there, the voicing becomes 0. CRUNCH has
        // bank 2 for both voicings, so nothing flips there.
        if (! bankAvailable (bankOf (n, v)))
            setParam ("anVoicing", (float) (1 - v));
        repaint();
    };
    auto selectVoicing = [&] (int n) {
        if (n == v)
            return;
        // Tested before the bank, because on CRUNCH both voicings lead to the same one and the
        // lever would seem to move for nothing.
        if (ch == 1)
        {
            showNote ("CRUNCH has one voicing");
            return;
        }
        const int b = bankOf (ch, n);
        if (bankAvailable (b))
        {
            setParam ("anVoicing", (float) n);
            repaint();
        }
        else
            showNote (rizuvirurBankName (b) + " models not delivered yet");
    };

    // The printed names are tested first: channels between x 278 and 357, voicings between 385 and
    // 420, each in bands of y. A click at (300, 420) lies below 426 and picks CRUNCH. What hits no
    // name goes on to the levers below.
    if (q.x >= 278)
    {
        if (q.x < 358 && q.y >= 390)
        {
            if (q.y < 410)
                return selectChannel (0);
            if (q.y < 426)
                return selectChannel (1);
            if (q.y < 442)
                return selectChannel (2);
        }
        else if (q.x >= 385 && q.x < 421 && q.y >= 394)
        {
            if (q.y < 416)
                return selectVoicing (0);
            if (q.y < 438)
                return selectVoicing (1);
        }
    }
    // Compares squares to avoid a root: 484 is 22 squared, so a lever answers within 22 units of
    // its centre. The first circle reaches into the column of names: (278, 420) gives 324 + 16 =
    // 340, but there the name has already won.
    const auto d2 = [] (juce::Point<int> a, int cx, int cy) { return (a.x - cx) * (a.x - cx) + (a.y - cy) * (a.y - cy); };
    if (d2 (q, 260, 416) <= 484)
    {
        // The lever goes round to the next channel and skips one without models: from CRUNCH it
        // tries BLAST and then CLEAN.
        const int a = (ch + 1) % 3, b = (ch + 2) % 3;
        if (channelAvailable (a))
            selectChannel (a);
        else if (channelAvailable (b))
            selectChannel (b);
        else   // names the two channels that are missing, in channel order
            showNote (juce::String (kChannelNames[juce::jmin (a, b)]) + " and " + kChannelNames[juce::jmax (a, b)]
                      + " models not delivered yet");
    }
    else if (d2 (q, 370, 416) <= 484)
        selectVoicing (1 - v);
}

//==============================================================================
juce::int64 AmpPage::stateStamp()
{
    // Asking for the stamp has a side effect: it notices keys mode coming on and starts the
    // banner's clock. `keysWasOn` keeps later calls from starting it again.
    if (getParam ("keysOn") > 0.5f)
    {
        if (! keysWasOn)
            keysBannerStartMs = UiClock::nowMs();
        keysWasOn = true;
    }
    else
        keysWasOn = false;
    const float level = keysBannerLevel();

    // A constant table, so that its parameters are looked up once.
    static const char* const kStamped[] { "ampOn", "ampModel", "ampBright", "qbEqOn", "capQuality", "cabAuto", "cabOn", "bassOn",
                                          "bxXover", "keysOn", "rtOn", "rtFast" };
    // Starts from the FNV offset and mixes with its prime, one whole value at a time. Values count
    // in thousandths, so 0.5 goes in as 500 and a change far below 0.001 can pass unnoticed. A
    // parameter that is not found counts as 0.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const auto* value : rawValuesOf (kStamped, std::size (kStamped)))
    {
        const auto v = (std::uint64_t) (std::int64_t) std::llround ((double) (value != nullptr ? value->load() : 0.0f) * 1000.0);
        h = (h ^ v) * 0x100000001b3ull;
    }

    const auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    const bool loaded = slot.loaded.load();
    std::uint64_t n = 0;
    const auto name = slot.getInfo().name;
    // The capture's name goes in as a polynomial in base 101, where the order of the letters
    // counts too. Long names overflow, which simply wraps in unsigned arithmetic.
    for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
        n = n * 101u + (std::uint64_t) *c;

    const auto u = [] (std::int64_t v) { return (std::uint64_t) v; };
    std::uint64_t stamp = h ^ n;
    // The + 2 here and the + 1 for the folder index lift their resting value of -1 above zero,
    // which would otherwise turn into a run of one bits across the whole stamp.
    stamp ^= u (processor.fullRigAnswer.load() + 2) << 44;
    stamp ^= u (processor.captureFolderIndex + 1) << 22;
    stamp ^= u (processor.captureFolderFiles.size()) << 48;
    stamp ^= u (getParam ("anOn") > 0.5f ? 1 : 0) << 49;
    stamp ^= u ((int) getParam ("anChannel")) << 46;
    stamp ^= u ((int) getParam ("anVoicing")) << 45;
    stamp ^= u (processor.rizuvirur.loadedCount.load() > 0 ? 1 : 0) << 44;
    stamp ^= u (loaded ? 1 : 0) << 40;
    // The banner's level in steps of a fortieth: full gives 41 and half gives 21. The stamp
    // therefore changes during the fade and holds still while the banner stands.
    stamp ^= level > 0.0f ? u ((int) (level * 40.0f) + 1) << 56 : 0;
    const auto now = (juce::uint32) UiClock::nowMs();
    stamp ^= u (rizuvirurNoteUntilMs > now ? 1 : 0) << 43;
    return (juce::int64) stamp;
}

void AmpPage::refresh()
{
    // Works from the present state alone and can run again at any time. The numbered order
    // matters, since later steps override earlier ones: the skins, for example, move knobs that
    // step 10 has just placed.
    const int skin = privateSkin();
    const int f = face();
    const bool bass = getParam ("bassOn") > 0.5f;
    const bool keys = getParam ("keysOn") > 0.5f;
    // Keys take precedence if both switches are on.
    const int mode = keys ? 2 : bass ? 1 : 0;
    const auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    const bool loaded = slot.loaded.load();
    const bool chainB = processor.isChainB;
    // Both chains show the capture buttons on the CAPTURE face only: the same amp looks the same
    // in A and in B.
    const bool captureShown = f == 3 && skin != 4;

    // 1. Radio zone: with the third private skin only.
    if (radioZone != nullptr)
    {
        radioZone->setVisible (skin == 3);
        radioZone->toFront (false);
    }

    // 2.-3. Amp knobs: accent, visibility and the face's tooltips.
    for (int i = 0; i < 7; ++i)
    {
        auto* knob = ampKnobs[(size_t) i];
        knob->getProperties().set ("accent", accentText (ampAccent[(size_t) f].getARGB()));
        knob->setVisible (f != 4);
        if (f != 4)
        {
            // GAIN has a text for each face. The other six are shifted by one, because `kKnobTips`
            // starts with BASS: knob 6 reads entry 5.
            const juce::String tip = i == 0 ? kGainTips[f] : u8 (kKnobTips[i - 1]);
            knob->setTooltip (tip);
            // Where the property exists it is kept equal to the new tooltip, as it would otherwise
            // still hold the former face's text.
            if (knob->getProperties().contains ("tip0"))
                knob->getProperties().set ("tip0", tip);
        }
    }

    // 4. Amp face area and the capture folder's step arrows.
    ampFaceArea->setVisible (f != 3);
    ampFaceArea->setBounds (f == 4 ? juce::Rectangle<int> (100, 78, 990, 183) : juce::Rectangle<int> (60, 70, 1160, 250));
    ampFaceArea->setTooltip (skin == 4 ? u8 (kCustomAmps[3].tooltip) : u8 (kSelectorTips[f]));
    const bool folderHasFiles = processor.captureFolderFiles.size() > 0;
    prevArrow->setVisible (f == 3 && folderHasFiles);
    nextArrow->setVisible (f == 3 && folderHasFiles);

    // 5. DIVEZI DO controls.
    const bool eqOut = getParam ("qbEqOn") < 0.5f;
    for (auto* c : qbKnobs)
        c->setVisible (f == 4);
    for (auto* c : qbLevers)
        c->setVisible (f == 4);
    for (auto* c : qbFaders)
    {
        c->setVisible (f == 4);
        // Repaints only on a change. A fader without the property is read as the opposite of what
        // is wanted, so the first pass always sets it.
        if ((bool) c->getProperties().getWithDefault ("unlit", ! eqOut) != eqOut)
        {
            c->getProperties().set ("unlit", eqOut);
            c->repaint();
        }
    }

    // 6. BRIGHT and power levers.
    brightLever->setVisible (f != 4);
    // Not final for the other faces: steps 11 and 12 show the lever again for the private skins.
    powerLever->setVisible (f < 2);

    // 7. Selector lights; a skin without a button lights the amp buttons as skin 0 does.
    int litSkin = skin;
    // Row skin - 1 is the one with that skin's button. If it was not made, the light falls back to
    // the amp button, so the line is not left dark.
    if (skin >= 1 && skin <= 4 && customAmpButtons[(size_t) skin - 1] == nullptr)
        litSkin = 0;
    for (int i = 0; i < 5; ++i)
        selectorButtons[(size_t) i]->setToggleState (litSkin == 0 && f == i, juce::dontSendNotification);
    for (int k = 0; k < 4; ++k)
        if (auto* b = customAmpButtons[(size_t) k])
            b->setToggleState (litSkin != 0 && kCustomAmps[(size_t) k].skin == litSkin, juce::dontSendNotification);

    // 8. Instrument modes.
    modeButtons[0]->setToggleState (mode == 0, juce::dontSendNotification);
    modeButtons[1]->setToggleState (mode == 1, juce::dontSendNotification);
    modeButtons[2]->setToggleState (keys, juce::dontSendNotification);
    for (auto* k : bassKnobs)
        k->setVisible (mode == 1);
    bassCabButton->setVisible (mode == 1);
    for (auto* k : rotaryKnobs)
        k->setVisible (keys);
    spinarButton->setVisible (keys);
    slowFastButton->setVisible (keys);
    spinarButton->setToggleState (getParam ("rtOn") > 0.5f, juce::dontSendNotification);
    const bool fast = getParam ("rtFast") > 0.5f;
    slowFastButton->setToggleState (fast, juce::dontSendNotification);
    if (slowFastButton->getButtonText() != (fast ? "FAST" : "SLOW"))
    {
        slowFastButton->setButtonText (fast ? "FAST" : "SLOW");
        slowFastButton->repaint();
    }

    // 9. Keys mode dims the amp's controls: the amp is out of the path.
    const float keysAlpha = keys ? 0.35f : 1.0f;
    juce::Array<juce::Component*> dimmed;
    for (auto* c : ampKnobs)
        dimmed.add (c);
    for (auto* c : qbKnobs)
        dimmed.add (c);
    for (auto* c : qbFaders)
        dimmed.add (c);
    for (auto* c : qbLevers)
        dimmed.add (c);
    dimmed.add (brightLever);
    dimmed.add (powerLever);
    for (auto* c : dimmed)
    {
        // All these controls are set on each pass, so leaving keys mode gives them their opacity
        // and their response to the mouse back.
        c->setEnabled (! keys);
        setAlphaByte (*c, keysAlpha);
    }

    // 10. Knobs and levers where the face has them.
    if (f <= 3)
    {
        for (int i = 0; i < 7; ++i)
        {
            auto& knob = *ampKnobs[(size_t) i];
            auto& props = knob.getProperties();
            if (f == 0)
            {
                const float x = kVadudaKnobs[(size_t) i][0], y = kVadudaKnobs[(size_t) i][1];
                const juce::Rectangle<int> box (roundEven (x - 43.0f), roundEven (y - 45.0f), 86, 86);
                knob.setBounds (box);
                props.set ("cOffX", (double) (x - (float) box.getX()));
                props.set ("cOffY", (double) (y - (float) box.getY()));
                props.set ("betel46", false);
                props.set ("dozoStrip", false);
                props.set ("whiteStrip", true);
                props.set ("hw", 0);
                props.set ("blackKnob", false);
                props.set ("cycKnob", false);
                props.set ("skirt", 23.0);
            }
            else if (f == 1)
            {
                placeDozoKnob (knob, { kDozoKnobs[(size_t) i][0], kDozoKnobs[(size_t) i][1] });
                props.set ("betel46", false);
            }
            else
            {
                const float x = kBetelKnobs[(size_t) i][0], y = kBetelKnobs[(size_t) i][1];
                // A knob with the `sprite` property gets one and a half times the half-width of a
                // plain one, which makes boxes of 64 and 43 units.
                const double s = (bool) props.getWithDefault ("sprite", false) ? 31.89375 : 21.2625;
                juce::Rectangle<int> box (roundEven (x - s), roundEven (y - s), roundEven (2.0 * s), roundEven (2.0 * s));
                knob.setBounds (box);
                props.set ("cOffX", (double) (x - (float) box.getX()));
                props.set ("cOffY", (double) (y - (float) box.getY()));
                props.set ("whiteStrip", false);
                props.set ("dozoStrip", false);
                props.set ("hw", skin == 2 ? 2 : 1);
                props.set ("blackKnob", true);
                props.set ("skirt", 19.6875);
                props.set ("betel46", f == 2);
                if (f == 2)
                {
                    // Face 2 replaces the box just worked out with a fixed one of 100 units at y =
                    // 346. All its knobs then have their centre at y = 396, and only x comes from
                    // the table.
                    box = { roundEven (x - 50.0f), 346, 100, 100 };
                    knob.setBounds (box);
                    props.set ("cOffX", (double) (x - (float) box.getX()));
                    props.set ("cOffY", 50.0);
                    props.set ("skirt", 19.6875);
                }
            }
            knob.repaint();
        }
        if (f == 0)
        {
            placeLever (*brightLever, { 258.0f, 399.0f }, 1.4615384f, { 221, 362, 74, 74 }, true);
            placeLever (*powerLever, { 1093.0f, 396.0f }, 1.4615384f, { 1056, 359, 74, 74 }, true);
        }
        else if (f == 1)
        {
            placeLever (*brightLever, { 272.0f, 416.0f }, 1.3076923f, { 240, 384, 64, 64 }, true);
            placeLever (*powerLever, { 1088.0f, 416.0f }, 1.3076923f, { 1056, 384, 64, 64 }, true);
        }
        else
        {
            placeLever (*brightLever, { 377.6f, 396.1f }, 1.0f, { 359, 356, 40, 86 }, false);
            powerLever->setVisible (false);
        }
        // The levers are raised after the knobs, so where two boxes overlap the lever lies on top
        // and gets the mouse.
        for (auto* knob : ampKnobs)
            knob->toFront (false);
        brightLever->toFront (false);
        powerLever->toFront (false);
    }

    // 11. Private skins.
    for (auto* knob : ampKnobs)
        knob->getProperties().set ("skinKnob", skin);
    // Skins 1 to 3 exist only with the CAPTURE amp, so step 10 has already placed these knobs; the
    // skin's own table now overrides the positions and keeps the other style flags.
    if (skin >= 1 && skin <= 3 && f != 4)
    {
        const auto& record = kMockSkin[(size_t) skin];
        for (int i = 0; i < 7; ++i)
        {
            auto& knob = *ampKnobs[(size_t) i];
            const float x = record.knobs[(size_t) i][0], y = record.knobs[(size_t) i][1];
            const juce::Rectangle<int> box (roundEven (x - 34.0f), roundEven (y - 34.0f), 68, 68);
            knob.setBounds (box);
            auto& props = knob.getProperties();
            props.set ("cOffX", (double) (x - (float) box.getX()));
            props.set ("cOffY", (double) (y - (float) box.getY()));
            props.set ("skirt", (double) record.skirt);
            props.set ("betel46", false);
            knob.repaint();
        }
        const auto placeSkinLever = [] (BatToggle& lever, std::array<float, 2> c) {
            lever.lever = { c[0], c[1] };
            lever.size = 1.0f;
            lever.baseBounds = { roundEven (c[0] - 18.0f), roundEven (c[1] - 23.0f), 36, 46 };
            lever.setBounds (lever.baseBounds);
            lever.repaint();
            lever.setAlpha (1.0f);
        };
        placeSkinLever (*brightLever, record.bright);
        placeSkinLever (*powerLever, record.power);
        powerLever->setVisible (true);
    }
    else if (skin == 0 || skin == 4 || f == 4)
        for (auto* lever : { brightLever, powerLever })
            if (lever->getAlpha() == 0.0f)
                setAlphaByte (*lever, keysAlpha);

    // 12. The RIZUVIRUR face: six knobs in the DOZO manner, no BRIGHT, no OUTPUT.
    if (skin == 4)
    {
        brightLever->setVisible (false);
        for (auto* knob : ampKnobs)
        {
            // All seven knobs are hidden first and six of them shown again below, which is what
            // leaves OUTPUT hidden.
            knob->setVisible (false);
            knob->getProperties().set ("dozoStrip", false);
        }
        const int order[6] { 0, 1, 2, 3, 5, 4 };   // GAIN, BASS, MID, TREBLE, PRESENCE, MASTER
        for (int j = 0; j < 6; ++j)
        {
            // The coordinates belong to places on the face and `order` says which knob goes there:
            // the fifth place takes knob 5, PRESENCE, and the sixth takes knob 4, MASTER.
            auto& knob = *ampKnobs[(size_t) order[j]];
            knob.getProperties().set ("betel46", false);
            placeDozoKnob (knob, { kRizuvirurKnobs[(size_t) j][0], kRizuvirurKnobs[(size_t) j][1] });
            knob.setVisible (true);
            knob.toFront (false);
        }
        placeLever (*powerLever, { 1088.0f, 416.0f }, 1.3076923f, { 1056, 384, 64, 64 }, true);
        powerLever->setVisible (true);
        setAlphaByte (*powerLever, keysAlpha);
        powerLever->toFront (false);
    }

    // 13. The CAPTURE amp's controls.
    auto plate = kCaptureNameplate;
    if (f == 3)
    {
        juce::Array<juce::Component*> over;
        for (auto* knob : ampKnobs)
            over.add (knob);
        over.add (brightLever);
        for (auto* c : over)
        {
            // The click area must not lie over a knob. Each visible control that overlaps it pulls
            // its bottom edge to 4 units above the control's top: a knob starting at 310 brings an
            // edge of 330 up to 306. The plate only shrinks, and the shortest result stands.
            const auto b = c->getBounds();
            if (c->isVisible() && b.getWidth() > 0 && b.getHeight() > 0 && plate.getWidth() > 0 && plate.getHeight() > 0
                && plate.intersects (b))
            {
                const int bottom = b.getY() - 4;
                if (bottom < plate.getBottom())
                {
                    if (bottom < plate.getY())
                        plate.setY (bottom);
                    plate.setBottom (bottom);
                }
            }
        }
        // The name gets the plate's height less 58 units, so below 80 there would be hardly room
        // for it. The full rectangle is then used in spite of the overlap.
        if (plate.getHeight() < 80)
            plate = kCaptureNameplate;
    }
    nameplateArea->setBounds (plate);
    nameplateArea->setVisible (f == 3 && skin != 4);
    {
        // The whole name on hover: the plate may show a long one cut in the middle.
        const auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
        const auto name = slot.loaded.load() ? slot.getInfo().name : juce::String();
        const auto tip = name.isNotEmpty() ? name + "\n" + kSelectorTips[3] : juce::String (kSelectorTips[3]);
        if (nameplateArea->getTooltip() != tip)
            nameplateArea->setTooltip (tip);
    }

    if (importButton->getButtonText() != "LOAD CAPTURE")
        importButton->setButtonText ("LOAD CAPTURE");
    importButton->setVisible (captureShown);
    getCapturesButton->setVisible (captureShown);

    // The one capture button limited to chain A; the others follow the CAPTURE face on both
    // chains.
    auditionButton->setVisible (captureShown && ! chainB);
    // Hidden with its button (another amp, or the private skin), the panel ends its audition as
    // every other close does: the rig's own capture comes back, so the rig a save writes next is
    // the player's and not the capture last heard.
    auto* panel = captureBrowser.get();
    if (panel != nullptr && panel->isVisible() && ! auditionButton->isVisible())
    {
        if (panel->snapshot.valid)
            panel->restore();
        // Hidden directly and not through `onClose`, because that callback would call `refresh`
        // again while it is still running.
        panel->setVisible (false);
    }
    auditionButton->setToggleState (panel != nullptr && panel->isVisible(), juce::dontSendNotification);

    removeButton->setVisible (captureShown && loaded);
    removeButton->setEnabled (loaded);

    const auto info = slot.getInfo();
    // The two quality buttons offer a choice only for a capture with `isA2` set, so they are
    // hidden for all others.
    const bool liteShown = f == 3 && skin != 4 && loaded && info.isA2;
    fullButton->setVisible (liteShown);
    liteButton->setVisible (liteShown);
    fullButton->setToggleState (getParam ("capQuality") <= 0.5f, juce::dontSendNotification);
    liteButton->setToggleState (getParam ("capQuality") > 0.5f, juce::dontSendNotification);

    const int answer = processor.fullRigAnswer.load();
    const bool cabAuto = getParam ("cabAuto") > 0.5f;
    const bool askCab = fullRigQuestionShown();
    bypassButton->setVisible (askCab);
    keepCabButton->setVisible (askCab);
    // CHANGE appears once an answer of 0 or 1 exists, while the question needs -1, so the two are
    // never on screen together. A capture that declares itself a full rig was never asked about
    // and has nothing to change.
    const bool canChange = f == 3 && loaded && info.fullRigGuessed && ! info.fullRigDeclared && (answer == 0 || answer == 1)
                           && cabAuto;
    changeButton->setVisible (canChange);
    // Uses the plate as shortened above. The button ends 12 units from its right edge and 6 above
    // its bottom edge.
    if (canChange)
        changeButton->setBounds (plate.getRight() - 86, plate.getBottom() - 28, 74, 22);

    if (f == 3)
    {
        // The nameplate's click area may cover much of this face, so the controls are raised above
        // it again, followed by the buttons that are visible.
        for (auto* knob : ampKnobs)
            knob->toFront (false);
        brightLever->toFront (false);
        for (juce::Component* c : { (juce::Component*) bypassButton, (juce::Component*) keepCabButton,
                                    (juce::Component*) changeButton, (juce::Component*) prevArrow, (juce::Component*) nextArrow })
            if (c->isVisible())
                c->toFront (false);
    }
    // Last of all, so that the open panel also covers the controls raised just before.
    if (panel != nullptr && panel->isVisible())
        panel->toFront (false);
}

//==============================================================================
void AmpPage::paint (juce::Graphics& g)
{
    const auto m = getTransform();
    // The mean of the horizontal and vertical scale of the page's transform: a page shown at half
    // size gives 0.5. The legend helpers read it to enlarge small text, and the scope puts it back
    // when painting ends.
    const LabelScaleScope labelScale ((std::abs (m.mat00) + std::abs (m.mat11)) / 2.0f);

    const int skin = privateSkin();
    const int f = face();
    const bool keys = getParam ("keysOn") > 0.5f;

    // Painted from back to front: the art fills the background, and plates, legends and lamps go
    // over it. JUCE paints the child controls after this method, on top of it all.
    drawFaceArt (g, skin, f);
    if (f == 4)
        drawQbPlate (g);
    // Faces 2 and 3 have all their control names drawn here. The art of faces 0 and 1 already
    // carries the knob names, so those get only the names of the levers.
    if (skin == 0 && (f == 2 || f == 3))
        drawKnobNames (g);
    if (skin == 0 && (f == 0 || f == 1))
        drawLeverNames (g, f);
    drawBassPlate (g);
    if (keys)
        drawKeysBanner (g, f);

    // Face 4 has no branch because `drawQbPlate` has already drawn its lamp.
    if (skin == 4)
        drawRizuvirurFace (g);
    else if (f == 0)
    {
        drawBrightLed (g, { 295.0f, 399.0f }, getParam ("ampBright") > 0.5f, juce::Colour (0x409a8cff), juce::Colour (0xffb1a6ff),
                       juce::Colour (0xff60579f), juce::Colour (0xff403c59), juce::Colour (0xff100d23));
        drawJewel (g, 0);
    }
    else if (f == 1 || f == 2)
        drawJewel (g, f);
    else if (f == 3)
    {
        if (skin == 0)
            drawJewel (g, 3);
        else
            drawSkinOverlays (g, skin);
    }

    if (skin == 0 && (f == 2 || f == 3))
    {
        const juce::Colour red (0xffff5a2a);
        drawBrightLed (g, { 400.0f, 396.0f }, getParam ("ampBright") > 0.5f, juce::Colour (0x40ff5a2a), red.brighter (0.3f),
                       red.darker (0.6f), juce::Colour (0xff3a120c).brighter (0.2f), juce::Colour (0xff240b07));
    }

    drawNameplate (g);

    // Skin 4 has put its status line into the same area, so a title would be written over it.
    if (skin != 4)
        drawLabel (g, titleLine(), kTitleArea, 12.0f, juce::Colour (ampAccent[(size_t) f]),
                   juce::Justification::centred, true);
}

void AmpPage::drawSkinOverlays (juce::Graphics& g, int skin) const
{
    const auto& record = kMockSkin[(size_t) skin];
    const auto& parts = skinParts[(size_t) skin];
    const auto rect = [] (const std::array<float, 4>& r) { return juce::Rectangle<float> (r[0], r[1], r[2], r[3]); };
    // Only the off states have pictures: with a switch on, nothing is painted and the skin's art
    // shows through. The parts come in pairs, the single-size image followed by the double-size
    // one.
    if (getParam ("ampOn") <= 0.5f)
    {
        drawPartHiDpi (g, parts[2], parts[3], rect (record.powerOff));
        drawPartHiDpi (g, parts[4], parts[5], rect (record.jewelOff));
    }
    if (getParam ("ampBright") <= 0.5f)
    {
        drawPartHiDpi (g, parts[0], parts[1], rect (record.brightOff));
        drawPartHiDpi (g, parts[6], parts[7], rect (record.ledOff));
    }
    else if (skin == 2)
    {
        // Skin 2 alone has its lit LED drawn, at the centre of the rectangle that the unlit
        // picture would fill.
        const juce::Colour lens (0xffb8d8ff);
        drawBrightLed (g, rect (record.ledOff).getCentre(), true, juce::Colour (0x40b8d8ff), lens.brighter (0.3f),
                       lens.darker (0.6f), lens, lens);
    }
}

//==============================================================================
juce::String AmpPage::captureKindLine (const CaptureInfo& info)
{
    auto line = info.archLabel;
    if (info.isA2)
        line << u8 (" \xc2\xb7 FULL/LITE");
    line << u8 (" \xc2\xb7 ") << info.displayKind();
    // Make and model stand in when there is no gear text. The trim removes the blank left over
    // when one of them is empty, and with both empty the part is left out along with its dot.
    auto gear = info.gear;
    if (gear.isEmpty())
        gear = (info.gearMake + " " + info.gearModel).trim();
    if (gear.isNotEmpty())
        line << u8 (" \xc2\xb7 ") << NameText::upperCase (gear);
    return line;
}

juce::String AmpPage::captureCategoryLine (const CaptureInfo& info)
{
    // An empty line is not drawn, so a capture without a category does not show its vibe either.
    if (info.category.isEmpty())
        return {};
    return NameText::upperCase (info.category) + u8 (" \xe2\x80\x94 ") + info.vibe;
}

juce::String AmpPage::fullRigStatusLine (const CaptureInfo& info, bool cabAuto, int choice)
{
    // What the capture declares outranks a guess, and no answer is looked at then. A guess gives a
    // line only with smart bypass on and an answer of 0 or 1; before that, the question is shown
    // instead.
    if (info.fullRigDeclared)
        return cabAuto ? u8 ("FULL RIG CAPTURE \xc2\xb7 VORN CAB BYPASSED")
                       : u8 ("FULL RIG CAPTURE \xc2\xb7 CAB STILL ON (SMART BYPASS OFF)");
    if (info.fullRigGuessed && cabAuto && (choice == 0 || choice == 1))
        return choice == 1 ? u8 ("LOOKS LIKE A FULL RIG \xc2\xb7 VORN CAB BYPASSED (YOUR CHOICE)")
                           : u8 ("LOOKS LIKE A FULL RIG \xc2\xb7 VORN CAB KEPT (YOUR CHOICE)");
    return {};
}

juce::String AmpPage::captureInputLine (double inputDbu, float calibrationDbu, bool calibrated)
{
    // An input nobody calibrated has no level of its own to compare with: the parameter's
    // resting value is not the player's.
    const auto input = "CAPTURE INPUT " + juce::String (inputDbu, 1) + u8 (" dBu \xc2\xb7 ");
    if (! calibrated)
        return input + "YOUR INPUT NOT CALIBRATED";
    return input + "YOUR CAL " + juce::String ((double) calibrationDbu, 1) + " dBu";
}

juce::String AmpPage::folderCounterLine (int index, int count, const juce::String& folderPath)
{
    // The index counts from 0 and the shown number from 1: index 2 of 12 reads "3 / 12", followed
    // by the folder's own name without its path.
    return juce::String (index + 1) + " / " + juce::String (count) + u8 ("  \xc2\xb7  ")
           + NameText::upperCase (juce::File (folderPath).getFileName());
}

bool AmpPage::fullRigQuestionShown() const
{
    const auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    // The question makes sense only if the answer would change something: smart bypass and the cab
    // are on, and a loaded capture plays on the CAPTURE amp. An answer of -1 stands for none yet,
    // and any other ends the question.
    if (! (getParam ("cabAuto") > 0.5f && getParam ("cabOn") > 0.5f && (int) getParam ("ampModel") == 3 && slot.loaded.load()))
        return false;
    const auto info = slot.getInfo();
    return ! info.fullRigDeclared && info.fullRigGuessed && processor.fullRigAnswer.load() == -1;
}

// Gathers the texts and boxes of the nameplate without drawing anything; `drawNameplate` paints
// what it finds and skips a text left empty.
AmpPage::Nameplate AmpPage::nameplate() const
{
    Nameplate plate;
    const int skin = privateSkin();
    plate.shown = face() == 3 && getParam ("keysOn") <= 0.5f && skin != 4;
    if (! plate.shown)
        return plate;

    // Takes the click area's bounds, which `refresh` may have shortened, so the text keeps clear
    // of the knobs as well. `wide` stops the sums below from giving a negative size on a small
    // plate.
    const auto R = nameplateArea != nullptr ? nameplateArea->getBounds() : kCaptureNameplate;
    const auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    const auto info = slot.getInfo();
    plate.loaded = slot.loaded.load();
    const auto wide = [] (int w) { return juce::jmax (0, w); };
    if (! plate.loaded)
    {
        plate.invite = { "DROP A .NAM CAPTURE HERE", { R.getX(), R.getY(), R.getWidth(), wide (R.getHeight() - 36) } };
        // The button the note names is the one on the page, whatever it reads.
        plate.inviteNote = { u8 ("A1 and A2 (Full / Lite) amp captures \xc2\xb7 or click ")
                                 + (importButton != nullptr ? importButton->getButtonText() : juce::String ("LOAD CAPTURE")),
                             { R.getX(), R.getBottom() - 32, R.getWidth(), 22 } };
    }
    else
    {
        const int n = processor.captureFolderFiles.size();
        const bool folder = n >= 1;
        // The name, kind and category lines are for skin 0. With a folder in use the name gives up
        // 110 units on each side for the arrows, otherwise 16.
        if (skin == 0)
            plate.name = { NameText::upperCase (info.name),
                           folder ? juce::Rectangle<int> (R.getX() + 110, R.getY(), wide (R.getWidth() - 220), wide (R.getHeight() - 58))
                                  : juce::Rectangle<int> (R.getX() + 16, R.getY(), wide (R.getWidth() - 32), wide (R.getHeight() - 58)) };
        if (folder)
        {
            plate.arrows = true;
            const auto look = [] (const juce::Button* b, float& chevronY, bool& bright, bool& down) {
                // The arrows borrow their look from the invisible buttons: pressed moves the
                // chevron down by one unit, and either hovering or pressing brightens it.
                down = b != nullptr && b->getState() == juce::Button::buttonDown;
                bright = b != nullptr && b->getState() != juce::Button::buttonNormal;
                chevronY = down ? 287.0f : 286.0f;
            };
            look (prevArrow, plate.previousChevronY, plate.previousBright, plate.previousDown);
            look (nextArrow, plate.nextChevronY, plate.nextBright, plate.nextDown);
            plate.counter = { folderCounterLine (processor.captureFolderIndex, n, processor.captureFolder),
                              { R.getX() + 110, R.getY() + 8, wide (R.getWidth() - 220), 22 } };
        }
        if (skin == 0)
        {
            // Each line's box is as wide as its text (within the plate): drawn small in the dual
            // view a short line grows over a backing as wide as its box, and a box spanning the
            // plate would lay that backing across the grille and past the half's frame.
            const auto fitted = [] (const juce::String& text, juce::Rectangle<int> area) {
                const auto font = VornLookAndFeel::withGlyphsFor (VornLookAndFeel::uiFont (12.0f, true), text);
                // The text's width is rounded up and 24 units are added, within the area. In an
                // area of 400, a text of 150.3 gives 151 + 24 = 175; the difference of 225 is odd,
                // so the box becomes 176 and leaves 112 on both sides.
                int w = juce::jmin (area.getWidth(), (int) std::ceil (juce7::lineWidth (font, text)) + 24);
                w += (area.getWidth() - w) & 1;   // the same centre to the pixel: the line does not move
                return area.withSizeKeepingCentre (w, area.getHeight());
            };
            const auto kind = captureKindLine (info), category = captureCategoryLine (info);
            plate.kind = { kind, fitted (kind, { R.getX() + 80, R.getBottom() - 52, wide (R.getWidth() - 160), 16 }) };
            plate.category = { category, fitted (category, { R.getX() + 16, R.getBottom() - 70, wide (R.getWidth() - 32), 16 }) };
        }
        // The 90 units left free on the right are for the CHANGE button, which starts 86 units
        // from that edge.
        plate.status = { fullRigStatusLine (info, getParam ("cabAuto") > 0.5f, processor.fullRigAnswer.load()),
                         { R.getX(), R.getBottom() - 28, wide (R.getWidth() - 90), 16 } };
        if (fullRigQuestionShown())
            plate.question = { u8 ("Looks like a full-rig capture \xe2\x80\x94 bypass VORN cab?"), { 316, 192, 446, 44 } };
    }
    if (plate.loaded && info.hasInputLevel)
        plate.input = { captureInputLine (info.inputLevel, getParam ("inCal"), processor.isCalibrated()), { 290, 700, 620, 18 } };
    return plate;
}

AmpPage::PlateName AmpPage::nameOnPlate (const juce::String& name, juce::Rectangle<int> area)
{
    // A long name shrinks as every fitted text does, to 0.6 of its height at most; what still does
    // not fit keeps its start and its end, where the captures of one series differ. Names in
    // scripts the interface's face lacks are drawn in a face that has them.
    auto font = VornLookAndFeel::withGlyphsFor (VornLookAndFeel::uiFont (32.0f, false).withExtraKerningFactor (0.22f), name);
    const float avail = (float) area.getWidth() - 2.0f;
    const float w = juce7::lineWidth (font, name);
    // If the name is 500 wide and 400 are available, the height goes down to 0.8. At a width of
    // 1000 the ratio of 0.4 is held at 0.6, and the ellipsis then shortens what is still too wide.
    if (w > avail && w > 0.0f)
        font = font.withHeight (font.getHeight() * juce::jmax (avail / w, 0.6f));
    return { VornLookAndFeel::middleEllipsis (font, name, avail), font };
}

void AmpPage::drawNameplate (juce::Graphics& g) const
{
    const auto plate = nameplate();
    if (! plate.shown)
        return;
    const auto centred = juce::Justification::centred;
    const auto label = [&g, centred] (const PlateText& t, float size, juce::Colour colour) {
        if (t.text.isNotEmpty())
            drawLabel (g, t.text, t.area, size, colour, centred, true);
    };
    const juce::Colour accent (ampAccent[3]), light (0xffcfcfd6);

    label (plate.invite, 22.0f, light);
    label (plate.inviteNote, 13.0f, colours::dim);

    if (plate.name.text.isNotEmpty())
    {
        // The name alone is drawn without `drawLabel`, because its font has already been fitted to
        // this very text.
        const auto shown = nameOnPlate (plate.name.text, plate.name.area);
        g.setColour (juce::Colour (0xffe8e8ee));
        g.setFont (shown.font);
        g.drawText (shown.text, plate.name.area, centred, false);
    }
    if (plate.arrows)
    {
        const auto arrow = [&g] (juce::Rectangle<float> box, float tipX, float tailX, float cy, bool bright, bool down) {
            art::drawNine (g, art::img (down ? "btn_down" : "btn_up"), box, 40, 12.0f);
            // The tip and tail positions decide the direction, and their middle is the middle of
            // the box: 192.148 and 197.852 meet at 195, which is 172 + 23. The path is stroked
            // twice, first dark and 1.2 units lower as a shadow.
            juce::Path chevron;
            chevron.startNewSubPath (tailX, cy - 9.2f);
            chevron.lineTo (tipX, cy);
            chevron.lineTo (tailX, cy + 9.2f);
            const juce::PathStrokeType stroke (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
            g.strokePath (chevron, stroke, juce::AffineTransform::translation (0.0f, 1.2f));
            g.setColour (juce::Colour (bright ? 0xffe8e8ee : 0xdbe8e8ee));
            g.strokePath (chevron, stroke);
        };
        arrow ({ 172.0f, 263.0f, 46.0f, 46.0f }, 192.148f, 197.852f, plate.previousChevronY, plate.previousBright,
               plate.previousDown);
        arrow ({ 1062.0f, 263.0f, 46.0f, 46.0f }, 1087.852f, 1082.148f, plate.nextChevronY, plate.nextBright, plate.nextDown);
        label (plate.counter, 13.0f, accent);
    }
    label (plate.kind, 12.0f, accent);
    label (plate.category, 12.0f, light);
    label (plate.status, 11.0f, colours::dim);
    if (plate.question.text.isNotEmpty())
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xd1));
        // The box runs from x 300 to 984, so that BYPASS and KEEP CAB, between 768 and 976, stand
        // inside it next to the question.
        g.fillRoundedRectangle (300.0f, 192.0f, 684.0f, 44.0f, 9.0f);
        g.setColour (juce::Colour (0xbfffb04a));
        g.drawRoundedRectangle (301.0f, 193.0f, 682.0f, 42.0f, 9.0f, 1.3f);
        drawLabel (g, plate.question.text, plate.question.area, 15.0f, juce::Colour (0xfff2efe8),
                   juce::Justification::centredLeft, true);
    }
    label (plate.input, 11.0f, colours::dim);
}

void AmpPage::drawFaceArt (juce::Graphics& g, int skin, int faceIndex) const
{
    // Faces and skins share one layout, the double-size image 5 entries after the single-size one.
    // Without a valid single-size image nothing is drawn, even if the other exists.
    const auto& pair = skin != 0 ? skinArt : faceArt;
    const int index = skin != 0 ? skin : faceIndex;
    const auto& one = pair[(size_t) index];
    const auto& two = pair[(size_t) index + 5];
    if (! one.isValid())
        return;
    // The larger art is used only if it is exactly twice the size, so that both cover the same
    // area. The scale is then 0.5 and the offsets are zero, and the controls stay in register with
    // the picture.
    if (physicalScale (g) > 1.01f && two.isValid() && two.getWidth() == 2 * one.getWidth()
        && two.getHeight() == 2 * one.getHeight())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        const float w1 = (float) one.getWidth(), h1 = (float) one.getHeight();
        const float w2 = (float) two.getWidth(), h2 = (float) two.getHeight();
        const float s = juce::jmin (w1 / w2, h1 / h2);
        g.drawImageTransformed (two, juce::AffineTransform::scale (s).translated ((w1 - w2 * s) / 2.0f, (h1 - h2 * s) / 2.0f));
        return;
    }
    g.drawImageAt (one, 0, 0);
}

void AmpPage::drawJewel (juce::Graphics& g, int faceIndex) const
{
    const auto& j = kJewels[faceIndex];
    drawJewelOf (g, j, { j.cx, j.cy }, getParam ("ampOn") > 0.5f);
}

void AmpPage::drawKnobNames (juce::Graphics& g) const
{
    static const char* const kNames[8] { "GAIN", "BRIGHT", "BASS", "MID", "TREBLE", "MASTER", "PRESENCE", "OUTPUT" };
    static constexpr float kNameX[8] { 280.0f, 378.0f, 476.0f, 574.0f, 671.0f, 769.0f, 867.0f, 965.0f };
    const float s = sLabelScale;
    const bool small = s > 0.05f && s < 0.95f;
    // A page shown between 0.05 and 0.95 counts as small, and the text grows so as not to fall
    // below about 7 pixels. At 0.5 the size is 14; at 0.8 it would be 8.75 and is raised to 10.
    const float size = small ? juce::jmax (7.0f / s, 10.0f) : 10.5f;
    const float Y = small ? 434.0f : 431.0f;
    const float a = getParam ("keysOn") > 0.5f ? 0.45f : 1.0f;
    g.setFont (VornLookAndFeel::uiFont (size, true).withExtraKerningFactor (0.06f));
    for (int i = 0; i < 8; ++i)
    {
        const float x = kNameX[i];
        // The shadow is drawn first, 0.8 units lower. Keys mode fades it together with the name:
        // 153 becomes 69.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (153.0f * a))));
        g.drawText (kNames[i], juce::Rectangle<float> (x - 65.0f, Y - 0.6f * size + 0.8f, 130.0f, 1.2f * size),
                    juce::Justification::centred, false);
        g.setColour (juce::Colour (0xffe8e4da).withAlpha (juce::jlimit (0.0f, 1.0f, 0.92f * a)));
        g.drawText (kNames[i], juce::Rectangle<float> (x - 65.0f, Y - 0.6f * size, 130.0f, 1.2f * size),
                    juce::Justification::centred, false);
    }
}

void AmpPage::drawLeverNames (juce::Graphics& g, int faceIndex) const
{
    // The art prints the knob names 22 units below each knob's skirt; the lever names share
    // that line, that ink and that size, and scale with the face as the printed names do.
    static constexpr float kNameY[2] { kVadudaKnobs[0][1] + 23.0f + 22.0f, kDozoKnobs[0][1] + 30.0f + 22.0f };
    static const juce::Colour kInk[2] { juce::Colour (0xffece2c8), juce::Colour (0xff2c2218) };
    const auto& parts = kFaceParts[(size_t) faceIndex];
    // Both lever names use one row, worked out from the face's first knob. The 7 is half the
    // height of the 14-unit box, which puts the text's middle on that row.
    const int y = juce::roundToInt (kNameY[faceIndex] - 7.0f);
    g.setColour (kInk[faceIndex]);
    g.setFont (VornLookAndFeel::uiFont (12.0f, true));
    VornLookAndFeel::drawFitted (g, "BRIGHT", { juce::roundToInt (parts.brightX) - 40, y, 80, 14 }, juce::Justification::centred, 1);
    VornLookAndFeel::drawFitted (g, "POWER", { juce::roundToInt (parts.powerX) - 40, y, 80, 14 }, juce::Justification::centred, 1);
}

void AmpPage::drawLever (juce::Graphics& g, juce::Point<float> c, float position)
{
    const float s = 17.0f / 13.0f;
    g.setColour (juce::Colour (0x8c1a1612));
    g.fillEllipse (c.x - 15.561538f, c.y - 12.226923f, 31.123077f, 28.9f);
    const juce::Rectangle<float> base (c.x - 11.115385f, c.y - 11.115385f, 22.230769f, 22.230769f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd8cfc4), c.x - 4.0f, c.y - 6.0f, juce::Colour (0xff6e675e), c.x + 6.0f,
                                             c.y + 8.0f, true));
    g.fillEllipse (base);
    g.setColour (juce::Colour (0x993a3530));
    g.drawEllipse (base, 0.8f);

    // -1 is up, 0 the middle and 1 down, as y grows downwards. The bat is built around the origin
    // and then moved by about 9.2 units for a full throw; the gradient moves by about 14.4, so the
    // light on it shifts as well.
    const auto move = juce::AffineTransform::translation (c.x, c.y - 2.0f + position * 7.0f * s);
    const float Y = c.y + position * 11.0f * s;
    juce::Path bat;
    bat.addRoundedRectangle (-3.4f, -3.1384615f, 6.8f, 20.923077f, 2.6153846f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff0e6d8), c.x - 3.0f, Y - 8.0f, juce::Colour (0xff7a7268), c.x + 4.0f,
                                             Y + 8.0f, false));
    g.fillPath (bat, move);
    juce::Path shine;
    shine.addRoundedRectangle (-1.496f, -1.0461538f, 1.904f, 11.507692f, 1.5692308f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    g.fillPath (shine, move);
}

void AmpPage::drawRizuvirurFace (juce::Graphics& g) const
{
    const int ch = juce::jlimit (0, 2, (int) getParam ("anChannel"));
    const int v = (int) getParam ("anVoicing") > 0 ? 1 : 0;
    // Channels 0, 1 and 2 become -1, 0 and 1, that is up, middle and down. The two-way voicing
    // lever stops at 0.85 on either side.
    drawLever (g, { kRizuvirurLevers[0][0], kRizuvirurLevers[0][1] }, (float) (ch - 1));
    drawLever (g, { kRizuvirurLevers[1][0], kRizuvirurLevers[1][1] }, v > 0 ? 0.85f : -0.85f);

    // Labels of banks that did not come with the program are painted over in the plate's colour.
    const bool covered[5] {
        // The first three entries are the channel names, covered if the channel has no bank at
        // all. The last two are the voicing names and depend on the channel in use: on BLAST
        // without bank 4, the second is covered. CRUNCH covers neither.
        ! bankAvailable (0) && ! bankAvailable (1),
        ! bankAvailable (2),
        ! bankAvailable (3) && ! bankAvailable (4),
        ch != 1 && ((ch == 0 && ! bankAvailable (0)) || (ch == 2 && ! bankAvailable (3))),
        ch != 1 && ((ch == 0 && ! bankAvailable (1)) || (ch == 2 && ! bankAvailable (4))),
    };
    const auto& plateImage = skinArt[4];
    for (int i = 0; i < 5; ++i)
    {
        if (! covered[i])
            continue;
        // Stands in when the art is missing; otherwise the colour is taken from the art near the
        // label. The sample table counts pixels from 1, hence the 1 taken off after the limit to
        // the image's size.
        juce::Colour colour (0xb8d8c39a);
        if (plateImage.isValid())
            colour = plateImage
                         .getPixelAt (juce::jmin (plateImage.getWidth(), kRizuvirurLabelSample[(size_t) i][0]) - 1,
                                      juce::jmin (plateImage.getHeight(), kRizuvirurLabelSample[(size_t) i][1]) - 1)
                         .withAlpha ((juce::uint8) 0xb8);
        const auto& r = kRizuvirurLabelRect[(size_t) i];
        g.setColour (colour);
        g.fillRoundedRectangle (r[0], r[1], r[2], r[3], 2.0f);
    }

    drawDozoPowerJewel (g, { 1027.0f, 421.0f }, getParam ("ampOn") > 0.5f);
    const auto text = rizuvirurStatusLine();
    drawLabel (g, text, kTitleArea, 12.0f, colours::amber, juce::Justification::centred, true);
}

namespace
{
/** One legend of the bass head's plate: a black shadow one unit down, then the ink. */
/** The size a bass-head label of size `base` is drawn at: grown a little when the page is drawn small. */
float qbLabelSize (float base)
{
    const float s = PageBase::sLabelScale;
    // The growth ends at 1.2 times the base. At a scale of 0.5 a base of 9.5 gives the smaller of
    // 22 and 11.4, and at 0.9 a base of 12.5 gives the smaller of 12.2 and 15.
    return s > 0.05f && s < 0.95f ? juce::jmin (11.0f / s, 1.2f * base) : base;
}

void drawQbLabel (juce::Graphics& g, const juce::String& text, float x, bool xIsLeft, float cy, float w, float base)
{
    const float size = qbLabelSize (base);
    // `x` is either the left edge or the middle of the label; the height follows the enlarged
    // size, so the text stays centred on `cy`.
    const int left = xIsLeft ? (int) x : roundEven (x - w / 2.0f);
    const juce::Rectangle<int> r (left, roundEven (cy - (size + 6.0f) / 2.0f), (int) w, roundEven (size + 6.0f));
    // The size already allows for the page's scale, so the scale counts as 1 while the label is
    // drawn and is not applied a second time.
    const LabelScaleScope unscaled (1.0f);
    PageBase::drawLabel (g, text, r.translated (0, 1), size, juce::Colours::black.withAlpha ((juce::uint8) 0x99),
                         juce::Justification::centred, true);
    PageBase::drawLabel (g, text, r, size, qbx::ink, juce::Justification::centred, true);
}
} // namespace

void AmpPage::drawQbPlate (juce::Graphics& g) const
{
    const auto inkTicks = qbx::ink.withAlpha ((juce::uint8) 0xa6);
    // The long ticks at y 360, 390 and 420 stand for +12, 0 and -12, as the scale at the right
    // says, with short ones halfway. They are fixed numbers and have to match the travel of the
    // faders, whose bounds the constructor sets.
    for (float x : qbx::kFaderX)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xd9));
        g.fillRoundedRectangle (x - 3.0f, 352.0f, 6.0f, 76.0f, 3.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.drawLine (x - 2.5f, 427.0f, x + 2.5f, 427.0f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        g.drawLine (x - 3.0f, 353.0f, x + 3.0f, 353.0f, 1.0f);
        g.setColour (inkTicks);
        for (float y : { 360.0f, 390.0f, 420.0f })
        {
            g.drawLine (x - 12.0f, y, x - 4.5f, y, 1.0f);
            g.drawLine (x + 4.5f, y, x + 12.0f, y, 1.0f);
        }
        for (float y : { 375.0f, 405.0f })
        {
            g.drawLine (x - 9.0f, y, x - 4.5f, y, 1.0f);
            g.drawLine (x + 4.5f, y, x + 9.0f, y, 1.0f);
        }
    }

    // The pilot lamp: always lit, whatever the power lever says.
    const juce::Point<float> c (784.0f, 385.0f);
    // The lamp's parts are fractions of this diameter, so changing it scales the lamp as a whole.
    // The ridges run from 5/12 of it to the rim, and the lens is 7/12 wide.
    const float d = 32.3f;
    auto circle = [] (juce::Point<float> centre, float diameter) {
        return juce::Rectangle<float> (diameter, diameter).withCentre (centre);
    };
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.fillEllipse (circle (c + juce::Point<float> (d / 16.0f, d / 12.0f), 13.0f * d / 12.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9a9ca2), c.x - d / 2.0f, c.y - d / 2.0f, juce::Colour (0xff1a1a1c),
                                             c.x + d / 2.0f, c.y + d / 2.0f, false));
    g.fillEllipse (circle (c, d));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    for (int i = 0; i < 28; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / 28.0f;
        // Angle 0 points up and the angle grows clockwise, since y grows downwards. The 28 ridges
        // stand about 12.9 degrees apart.
        const juce::Point<float> dir (std::sin (a), -std::cos (a));
        g.drawLine ({ c + dir * (5.0f * d / 12.0f), c + dir * (d / 2.0f) }, d / 30.0f);
    }
    g.setColour (juce::Colour (0x38ff8a1e));
    g.fillEllipse (circle (c, d));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffc070), c.x - d / 6.0f, c.y - d / 6.0f, juce::Colour (0xff8a2a00),
                                             c.x + 7.0f * d / 24.0f, c.y + 7.0f * d / 24.0f, true));
    g.fillEllipse (circle (c, 7.0f * d / 12.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xbf));
    g.fillEllipse (c.x - 3.0f * d / 16.0f, c.y - 5.0f * d / 24.0f, d / 8.0f, 11.0f * d / 120.0f);

    drawQbLabel (g, "INPUT", 151.0f, true, 351.0f, 70.0f, 12.0f);
    for (int i = 0; i < 6; ++i)
        drawQbLabel (g, qbx::kKnobLabel[i], qbx::kKnob[(size_t) i][0], false, 429.0f, 68.0f, 12.5f);

    const auto& freqs = qbFreqNames();
    const float freqLeft[5] { 407.0f, 393.0f, 430.0f, 466.0f, 452.0f };
    const float freqY[5] { 419.22339f, 368.20679f, 344.5f, 368.20679f, 419.22339f };
    // The two lowest positions sit level with the FREQ name under the knob: each keeps a gap of
    // two units from it, at whatever size the page draws them.
    const float nameHalf = 0.5f * VornLookAndFeel::uiFont (qbLabelSize (12.5f), true).getStringWidthFloat (qbx::kKnobLabel[3]);
    const float freqX = qbx::kKnob[3][0];
    for (int i = 0; i < 5 && i < freqs.size(); ++i)
    {
        float left = freqLeft[i];
        if (i == 0 || i == 4)
        {
            const float half = 0.5f * VornLookAndFeel::uiFont (qbLabelSize (9.5f), true).getStringWidthFloat (freqs[i]);
            // The smaller value keeps the label at its usual centre unless FREQ comes too close;
            // the last label is treated in mirror image. With FREQ at 447, its half width 14 and
            // the label's 9, the limit is 447 - 14 - 2 - 9 = 422, so the label moves from 424 to
            // 422.
            const float centre = i == 0 ? juce::jmin (left + 17.0f, freqX - nameHalf - 2.0f - half)
                                        : juce::jmax (left + 17.0f, freqX + nameHalf + 2.0f + half);
            left = centre - 17.0f;
        }
        drawQbLabel (g, freqs[i], left, true, freqY[i], 34.0f, 9.5f);
    }

    const char* const upper[4] { "", "ULTRA", "ULTRA", "GRAPHIC" };
    const char* const lower[4] { "DRIVE", "LO", "HI", "EQ" };
    const char* const below[4] { "CLEAN", "OFF", "OFF", "OFF" };
    for (int i = 0; i < 4; ++i)
    {
        const float tx = qbx::kToggle[(size_t) i][0];
        if (*upper[i] != 0)
            drawQbLabel (g, upper[i], tx, false, 345.0f, 42.0f, 9.0f);
        drawQbLabel (g, lower[i], tx, false, 356.0f, 42.0f, 9.5f);
        // The channel lever has a name at both ends and no LED. The other three LEDs follow the
        // lever's own toggle state rather than the parameter.
        if (i >= 1 && qbLevers[(size_t) i] != nullptr)
        {
            const bool on = qbLevers[(size_t) i]->getToggleState();
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff050505), tx - 3.5f, 332.0f, juce::Colour (0xff6a6a6e), tx + 3.5f,
                                                     339.0f, false));
            g.fillEllipse (tx - 3.5f, 332.0f, 7.0f, 7.0f);
            if (on)
            {
                g.setColour (juce::Colour (0x38ffa030));
                g.fillEllipse (tx - 4.6f, 330.9f, 9.2f, 9.2f);
            }
            g.setColour (juce::Colour (on ? 0xffffa030 : 0xff3a2008));
            g.fillEllipse (tx - 2.1f, 333.4f, 4.2f, 4.2f);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (on ? 0xb2 : 0x33)));
            g.fillEllipse (tx - 1.3f, 334.2f, 1.3f, 1.3f);
        }
        drawQbLabel (g, below[i], tx, false, 425.0f, 34.0f, 9.0f);
    }

    drawQbLabel (g, "POWER", 749.0f, true, 418.0f, 70.0f, 11.0f);
    for (int i = 0; i < 9; ++i)
    {
        const int hz = (int) kQbEqHz[i];
        drawQbLabel (g, i < 5 ? juce::String (hz) : juce::String (hz / 1000) + "k", qbx::kFaderX[(size_t) i], false, 452.0f, 34.0f,
                     10.0f);
    }
    drawQbLabel (g, "+12", 1111.0f, true, 360.0f, 26.0f, 9.5f);
    drawQbLabel (g, "0", 1111.0f, true, 390.0f, 26.0f, 9.5f);
    drawQbLabel (g, "-12", 1111.0f, true, 420.0f, 26.0f, 9.5f);
    drawQbLabel (g, "Hz", 1113.0f, true, 452.0f, 22.0f, 9.5f);
}

namespace
{
/** One legend of the bass and keys plate. Drawn small (the dual view) it grows to 1.2 times its
    size at most, as the bass head's legends do, and a legend centred under its knob keeps 2
    units clear of either side of its slot: the plate's knobs stand 64 units apart, and grown as
    far as a lone label would, or fitted edge to edge, each legend runs into its neighbour. */
void drawPlateLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float base, juce::Colour colour,
                     juce::Justification justification)
{
    const float s = PageBase::sLabelScale;
    if (! (s > 0.05f && s < 0.95f))
    {
        PageBase::drawLabel (g, text, area, base, colour, justification, true);
        return;
    }
    const float size = juce::jmin (11.0f / s, 1.2f * base);
    // Only a centred legend gives up the 4 units, as it has a neighbour on either side. At a scale
    // of 0.5 a base of 10.5 grows to 12.6, and a 64 by 14 box becomes 60 by 15.
    const int width = justification == juce::Justification::centred ? area.getWidth() - 4 : area.getWidth();
    const LabelScaleScope unscaled (1.0f);
    PageBase::drawLabel (g, text, area.withSizeKeepingCentre (width, juce::jmax (area.getHeight(), roundEven (size + 2.0f))), size,
                         colour, justification, true);
}
} // namespace

void AmpPage::drawBassPlate (juce::Graphics& g) const
{
    // 0.3 * 94 is 28.2, so the limit applies and the corner comes out at 22.
    art::drawNine (g, art::img ("plate"), kBassPlate, 48, juce::jmin (0.3f * 94.0f, 22.0f));
    const int px = (int) kBassPlate.getX(), py = (int) kBassPlate.getY();
    const juce::Colour legend (0xffd8d6d0);
    const auto leftCentred = juce::Justification::centredLeft;
    if (getParam ("bassOn") > 0.5f)
    {
        const char* const names[4] { "XOVER", "CLEAN LOW", "DI BLEND", "COMP" };
        // The knob offsets from the constructor again; each legend's 64-unit slot starts 32 to the
        // left of its knob's centre.
        const int d[4] { 104, 168, 232, 296 };
        for (int i = 0; i < 4; ++i)
            drawPlateLabel (g, names[i], { px + d[i] - 32, py + 74, 64, 14 }, 10.5f, legend, juce::Justification::centred);
        drawPlateLabel (g, xoverReadout (getParam ("bxXover")), { px + 14, py + 46, 60, 16 }, 11.0f, colours::amber, leftCentred);
        drawPlateLabel (g, "XOVER", { px + 14, py + 62, 60, 14 }, 10.0f, colours::dim, leftCentred);
    }
    else if (getParam ("keysOn") > 0.5f)
    {
        drawPlateLabel (g, "DRIVE", { px + 200, py + 74, 64, 14 }, 10.5f, legend, juce::Justification::centred);
        drawPlateLabel (g, "HORN / DRUM", { px + 260, py + 74, 76, 14 }, 10.5f, legend, juce::Justification::centred);
        const auto& led = art::img (getParam ("rtOn") > 0.5f ? "led_on" : "led_off");
        if (led.isValid())
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            const float side = 7.22581f;
            // 3.6129 is half the side, so the LED is centred on (px + 90, py + 80), just left of
            // the STEREO IN legend.
            g.drawImageTransformed (led, juce::AffineTransform::scale (side / (float) led.getWidth(), side / (float) led.getHeight())
                                             .translated ((float) px + 90.0f - 3.6129f, (float) py + 80.0f - 3.6129f));
        }
        drawPlateLabel (g, "STEREO IN", { px + 98, py + 73, 90, 14 }, 10.0f, colours::dim, leftCentred);
    }
    else
    {
        // With neither mode on, the panel has no knobs to label and explains what the two modes do
        // instead.
        drawLabel (g, "BASS: clean lows / DI blend / bass comp", { px + 10, py + 38, 324, 14 }, 10.0f, colours::dim, leftCentred, true);
        drawLabel (g, "KEYS: stereo in / amp off / SPINAR", { px + 10, py + 56, 324, 14 }, 10.0f, colours::dim, leftCentred, true);
    }
}

void AmpPage::drawKeysBanner (juce::Graphics& g, int faceIndex) const
{
    const double t = (UiClock::nowMs() - keysBannerStartMs) * 0.001;
    // Limited before it is rounded, because a value above 255 would wrap in the byte. An alpha of
    // 0.78 gives 199.
    const auto alphaByte = [] (float a) { return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, a) * 255.0f); };
    if (t >= 0.0 && t < 2.5)
    {
        // The same fade as in `keysBannerLevel`, applied to the backing, the frame and both lines
        // of text so that they vanish together.
        const float a = t <= 2.1 ? 1.0f : (float) ((2.5 - t) / 0.4);
        const juce::Point<float> q (360.0f, faceIndex == 4 ? 540.0f : 260.0f);
        g.setColour (juce::Colours::black.withAlpha (alphaByte (0.78f * a)));
        g.fillRoundedRectangle (q.x, q.y, 560.0f, 76.0f, 10.0f);
        g.setColour (juce::Colour (0xffffb04a).withAlpha (alphaByte (0.6f * a)));
        g.drawRoundedRectangle (q.x + 1.0f, q.y + 1.0f, 558.0f, 74.0f, 10.0f, 1.2f);
        const int qx = (int) q.x, qy = (int) q.y;
        drawLabel (g, u8 ("KEYS MODE  \xc2\xb7  AMP OFF"), { qx, qy + 6, 560, 40 }, 18.0f,
                   juce::Colour (0xfff2efe8).withAlpha (alphaByte (a)), juce::Justification::centred, true);
        drawLabel (g, "Stereo input to the POST FX (amp and cab bypassed, pedals still work)", { qx, qy + 42, 560, 22 }, 12.0f,
                   colours::dim.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colours::dim.getAlpha() * a))),
                   juce::Justification::centred, true);
        return;
    }
    // Once the banner is over, this small badge stays for as long as keys mode is on, at a place
    // that suits the face.
    const juce::Point<int> p = faceIndex == 4 ? juce::Point<int> (1012, 92) : juce::Point<int> (976, 196);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xb8));
    g.fillRoundedRectangle ((float) p.x, (float) p.y, 142.0f, 22.0f, 11.0f);
    g.setColour (juce::Colour (0x8cffb04a));
    g.drawRoundedRectangle ((float) p.x + 0.5f, (float) p.y + 0.5f, 141.0f, 21.0f, 11.0f, 1.0f);
    drawLabel (g, u8 ("KEYS  \xc2\xb7  AMP OFF"), { p.x, p.y, 142, 22 }, 11.0f, juce::Colour (0xffffb04a),
               juce::Justification::centred, true);
}

} // namespace vorn::ui
