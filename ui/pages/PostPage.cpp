/*
 * Builds, paints and drives one editor page that lays a doubler, a delay, a reverb and a
 * harmonizer over pictures of rack gear. The constructor loads the art, runs the build methods and
 * ends with refresh(), which sets visibility, captions and the style lever from the processor's
 * current values. Controls write parameters and painting reads them back, so the drawing keeps no
 * copy of the sound settings. The page itself remembers the last factory choices, in
 * tlPresetIndex, slPresetIndex and shapeIndex. Menus and dialogs answer later, through callbacks
 * that check that the page still exists or avoid touching it.
 */
#include "PostPage.h"

#include "VornArt.h"
#include "engine/Params.h"
#include "engine/factory/SpaceLabPresets.h"
#include "engine/factory/TimeLabPresets.h"
#include "ui/Art.h"
#include "ui/Colours.h"
#include "ui/PanelBox.h"
#include "ui/UiClock.h"
#include "ui/VornLookAndFeel.h"
#include "ui/rigbar/ModulePresets.h"

#include <cmath>
#include <utility>

namespace vorn::ui
{

// Each row holds a name, four voices as step, pan and level, and four on flags. Steps count notes
// of the chosen scale, so 2 is a third, 4 a fifth and 7 an octave. The row order is the meaning of
// shapeIndex, and the length is repeated as plain 8s and 9s in applyShape(), the shape pads and
// paintRorevIri(): a new row means changing those too.
const std::array<HarmonyShape, 9> kShapes { {
    { "TRIAD", { { 2, -0.45f, 0.8f }, { 4, 0.45f, 0.75f }, { 0, 0, 0 }, { 0, 0, 0 } }, { true, true, false, false } },
    { "TRIAD+8VA", { { 2, -0.45f, 0.8f }, { 4, 0.45f, 0.75f }, { 7, 0, 0.6f }, { 0, 0, 0 } }, { true, true, true, false } },
    { "3RD ABOVE", { { 2, 0, 0.8f }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } }, { true, false, false, false } },
    { "3RD BELOW", { { -2, 0, 0.8f }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } }, { true, false, false, false } },
    { "OCTAVES", { { 7, -0.5f, 0.7f }, { -7, 0.5f, 0.7f }, { 0, 0, 0 }, { 0, 0, 0 } }, { true, true, false, false } },
    { "POWER 5THS", { { 4, -0.3f, 0.8f }, { -3, 0.3f, 0.7f }, { 0, 0, 0 }, { 0, 0, 0 } }, { true, true, false, false } },
    { "SUS4", { { 3, -0.4f, 0.75f }, { 4, 0.4f, 0.75f }, { 0, 0, 0 }, { 0, 0, 0 } }, { true, true, false, false } },
    { "7TH CHORD", { { 2, -0.6f, 0.75f }, { 4, 0, 0.7f }, { 6, 0.6f, 0.65f }, { 0, 0, 0 } }, { true, true, true, false } },
    { "UNISON WIDE", { { 0, -0.9f, 0.7f }, { 0, 0.9f, 0.7f }, { 0, 0, 0 }, { 0, 0, 0 } }, { true, true, false, false } },
} };

// The position in this list is the number that the key menu writes to vlKey, so C must stay at 0
// and the semitones in rising order.
const std::array<const char*, 12> kNotes { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

namespace
{
// Colours of the rack drawing.
const juce::Colour kPageBg { 0xff0b0b0d };
// Black at alpha 0x73, about 45 %, laid over a module that is switched off.
const juce::Colour kVeil { 0x73000000 };
const juce::Colour kLabelGrey { 0xffd8d6d0 };
// kLabelGrey at about 45 % alpha, for the WIDTH caption while ping-pong is off.
const juce::Colour kLabelFaint { 0x73d8d6d0 };
const juce::Colour kLcdFace { 0xff070604 };
const juce::Colour kSyncPlate { 0xff1c1d1c };
const juce::Colour kSyncText { 0xffe6e5e2 };
// Takes the place of amber on the reverb display, and tints the FREEZE button, while the tail is
// frozen.
const juce::Colour kIce { 0xff9fdcff };
// Alpha 0xd9 is about 85 %, so a little of the rack picture shows through the voice map.
const juce::Colour kMapFace { 0xd91a1209 };

// The module help texts serve twice: mouseMove() shows them over the bare parts of the picture,
// and the rack's bypass buttons show them with a line on bypass added.
const juce::String kTimeLabHelp ("TIME LAB (delay): repeats what you play, like an echo. Set the gap between repeats, "
                                 "how many repeats you hear and how loud they are.");
const juce::String kSpaceLabHelp ("DUZOZ UDU (reverb): puts your guitar in a room, hall or plate so it sounds like a "
                                  "real space. DECAY sets how long it rings; the mix sets how much of the room you hear.");
const juce::String kRorevIriHelp ("ROREVIRI (harmonizer): adds up to four harmony notes that follow what you play, in "
                                  "the key and scale you pick.");
const juce::String kFreezeHelp (
    "FREEZE: holds the reverb that's ringing right now, forever, so you can keep playing over it (your new notes stay "
    "dry and clear). Click = latch (click again and it fades out with DECAY). Press and hold = momentary (frozen only "
    "while held). Right-click: MIDI learn.");

/** Whether a mouse button is down now: the system's modifier state, or a mouse source the
    window dispatches from. */
bool mouseButtonHeld()
{
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return true;
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging())
            return true;
    return false;
}

/** Halves to even: the rounding of text box positions and of the read-outs' whole numbers. */
int evenRound (double v) { return (int) std::nearbyint (v); }

// Rounds the position only. The width and height are page pixels and do not follow rackScale, so a
// caller that wants a scaling box must multiply them first.
juce::Rectangle<int> box (juce::Point<float> topLeft, int w, int h)
{
    return { evenRound (topLeft.x), evenRound (topLeft.y), w, h };
}

// Pads to at least two characters: 3 becomes "03", 12 stays "12" and 100 stays "100".
juce::String twoDigits (int n) { return juce::String (n).paddedLeft ('0', 2); }

// Gives a null image when no resource has that name, which is why the drawing code tests the image
// before it uses it. The image cache shares one decoded copy between requests for the same data.
juce::Image embeddedJpeg (const char* resource)
{
    int size = 0;
    if (const char* data = VornArt::getNamedResource (resource, size))
        return juce::ImageCache::getFromMemory (data, size);
    return {};
}

/** A lamp picture stretched into the square of side d x 128 / 62 around c; a missing picture is skipped. */
void lamp (juce::Graphics& g, juce::Point<float> c, float d, bool lit, const char* onName, const char* offName)
{
    const auto& image = art::img (lit ? onName : offName);
    if (image.isNull())
        return;
    // d is in page pixels: a d of 6 gives a picture about 12.4 pixels wide. A lamp grows with the
    // rack only if its caller multiplies rackScale into d, as paintRorevIri() does.
    const float side = d * 128.0f / 62.0f;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, juce::Rectangle<float> (c.x - side / 2.0f, c.y - side / 2.0f, side, side),
                 juce::RectanglePlacement::stretchToFit);
}

// Clamps before converting, since a float outside 0 to 1 would not fit the 8-bit alpha. An a of
// 0.32 gives 82.
juce::Colour alphaOf (juce::Colour c, float a)
{
    return c.withAlpha ((juce::uint8) (a <= 0.0f ? 0 : a >= 1.0f ? 255 : juce::roundToInt (a * 255.0f)));
}

// Returns a raw pointer that the caller has to pass on. The callers here add it to controls and
// then show it, or position it first and do the same.
juce::Label* makeLabel (const juce::String& text, juce::Font font, juce::Colour colour)
{
    auto* label = new juce::Label ({}, text);
    label->setFont (font);
    label->setColour (juce::Label::textColourId, colour);
    label->setJustificationType (juce::Justification::centred);
    // The mouse passes through to whatever lies beneath, so a caption does not interrupt the
    // page's own mouseMove() help.
    label->setInterceptsMouseClicks (false, false);
    // Removes the label's default border, which would take room from the narrow boxes used here.
    label->setBorderSize ({});
    return label;
}
} // namespace

//==============================================================================
PostPage::PostPage (VornProcessor& processorToEdit, EditorServices& editorServices)
    : PageBase (processorToEdit, editorServices)
{
    // The build calls add child components, and later ones lie above earlier ones where they
    // overlap. refresh() has to come last: it works through pointers that the build methods fill,
    // and its null checks would otherwise skip the controls and leave them in their starting
    // state.
    rackImage = embeddedJpeg ("post_rack_noknobs_jpg");
    buildTimeLab();
    buildSpaceLab();
    binaryImage = embeddedJpeg ("rack_binary_jpg");
    buildBinary();
    buildRorevIri();
    buildButtons();
    buildColumns();
    buildClickAreas();
    refresh();
}

PostPage::~PostPage() = default;

// Maps a rectangle from the rack picture's own grid, 1280 by 1010 units, to page pixels. Position
// and size are both scaled, so a width of 64 units becomes 64 * rackScale pixels.
juce::Rectangle<float> PostPage::rackRect (float x, float y, float w, float h) const
{
    const auto p = rackPoint (x, y);
    return { p.x, p.y, w * rackScale, h * rackScale };
}

// The same mapping as rackRect(), but measured from the corner of the BINARY strip, whose grid is
// 1280 by 154 units. Mixing up the two moves a control to the other picture.
juce::Rectangle<float> PostPage::stripRect (float x, float y, float w, float h) const
{
    const auto p = stripPoint (x, y);
    return { p.x, p.y, w * rackScale, h * rackScale };
}

// Takes the value in the parameter's own units and converts it to the 0 to 1 range the host works
// with. The begin and end calls make it one complete edit for a host that records automation. An
// id without a parameter is ignored, so callers need no check before writing.
void PostPage::writeDirect (const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}

// The centre and radius are page pixels here, unlike rackPress(), which takes rack units, so
// callers convert with rackPoint() or stripPoint() first. The knob's middle is raised by r * lift:
// a radius of 21.648 and a lift of 0.2 move it up about 4.3 pixels.
juce::Slider* PostPage::rackKnob (const juce::String& id, juce::Point<float> centre, float r, bool bipolar, float lift,
                                  float ringPad, float shadow, bool glow)
{
    auto* knob = addKnob (id, { centre.x, centre.y - r * lift }, r, "arc", colours::amber, bipolar);
    // Stored in pixels, not as a ratio: a radius of 21.648 with a shadow of 1.5 gives about 32.5.
    knob->getProperties().set ("shadowMaxDy", (double) (r * shadow));
    knob->getProperties().set ("ringPad", (double) ringPad);
    if (glow)
        knob->getProperties().set ("glowScale", 0.3);
    return knob;
}

// Centre and size are in rack units and are converted here, so the press area keeps to the button
// printed in the picture at whatever scale the rack is drawn. pid names the parameter the button
// stands for and is left out where there is none, as for TAP and the preset arrows.
PressButton* PostPage::rackPress (juce::Point<float> centre, float w, float h, std::function<void()> action,
                                  const juce::String& tooltip, std::function<bool()> isLit, const juce::String& pid)
{
    const auto c = rackPoint (centre.x, centre.y);
    const juce::Rectangle<float> area (c.x - w * rackScale / 2.0f, c.y - h * rackScale / 2.0f, w * rackScale, h * rackScale);
    return addPress (area.toNearestInt(), std::move (action), std::move (isLit), tooltip, 4.0f, pid);
}

// The knob radius is fixed in pixels while the centres come from rack units, so the knobs move
// with the picture but do not grow with it.
void PostPage::buildTimeLab()
{
    constexpr float r = 21.648f;
    const auto knob = [this] (const char* id, float x, float y) {
        return rackKnob (id, rackPoint (x, y), r, false, 0.2f, 1.0f, 1.5f, true);
    };
    timeKnob = knob ("tlTime", 315.0f, 180.0f);
    knob ("tlFb", 447.0f, 180.0f);
    knob ("tlMix", 575.0f, 180.0f);
    knob ("tlMod", 705.0f, 180.0f);
    knob ("tlHiCut", 831.5f, 180.0f);
    knob ("tlLoCut", 957.0f, 180.0f);
    // Sits exactly on top of timeKnob. refresh() shows one of the two, depending on tlSync: free
    // time in milliseconds, or a note length.
    noteKnob = knob ("tlNote", 315.0f, 180.0f);
    noteKnob->setVisible (false);
    // The two escaped bytes are the UTF-8 form of a middle dot. A plain juce::String constructor
    // expects ASCII, so the text has to go through fromUTF8.
    noteKnob->setTooltip (juce::String::fromUTF8 ("TIME (SYNC on): musical note length (1/16, 1/8T, 1/8, 1/8D, 1/4T, "
                                                  "1/4, 1/4D...). LCD shows ms \xc2\xb7 note"));

    // Only the centre follows the rack. The lever's area is a fixed 28 by 44 pixels around it.
    const auto pp = rackPoint (1058.0f, 196.0f);
    addBatToggle ("tlPingPong", juce::Rectangle<float> (pp.x - 14.0f, pp.y - 22.0f, 28.0f, 44.0f).toNearestInt(), pp, 0.7f,
                  true, 0.0f,
                  "PING-PONG on / off (up = on): true stereo ping-pong. The first repeat on the left, then right, then "
                  "left... Off = the regular stereo delay");
    // The radius is 0.62 of the 21.648 used for the main row.
    rackKnob ("tlWidth", rackPoint (1138.0f, 196.0f), 13.42176f, false, 0.2f, 1.0f, 1.5f, true)
        ->setTooltip ("WIDTH (ping-pong): how far each repeat is panned. 100 % = hard left / right, 0 % = centred");
}

void PostPage::buildSpaceLab()
{
    // The same radius as the Time Lab row, so that both rows of knobs match.
    constexpr float r = 21.648f;
    const std::pair<const char*, float> knobs[] = { { "slDecay", 441.5f }, { "slSize", 564.0f }, { "slPre", 690.0f },
                                                    { "slMix", 812.0f },   { "slDamp", 932.6f }, { "slMod", 1054.4f } };
    for (const auto& [id, x] : knobs)
        rackKnob (id, rackPoint (x, 509.5f), r, false, 0.2f, 1.0f, 1.5f, true);

    // The SHIMMER group: knob, caption, on lever, style lever and its three captions.
    constexpr float sr = 15.1536f;
    // The whole SHIMMER group is laid out from this one point. S comes from rack units, but the
    // offsets to the caption and both levers are pixels, so the group keeps its inner spacing at
    // any rackScale and must be moved by changing S.
    const auto S = rackPoint (700.0f, 424.0f);
    shimmerKnob = rackKnob ("slShimmer", S, sr, false, 0.2f, 1.0f, 1.5f, true);
    shimmerKnob->setTooltip ("SHIMMER: amount and length of the octave-up voice that regenerates in the reverb tail");

    auto* caption = makeLabel ("SHIMMER", VornLookAndFeel::uiFont (11.0f, true).withExtraKerningFactor (0.12f), colours::text);
    caption->setJustificationType (juce::Justification::centredLeft);
    caption->setBounds ((int) (S.x + sr + 12.0f), (int) S.y - 9, 74, 18);
    controls.add (caption);
    addAndMakeVisible (caption);

    const juce::Point<float> L (S.x + sr + 98.0f, S.y);
    auto* shimOn = addBatToggle ("slShimOn", juce::Rectangle<float> (L.x - 14.0f, S.y - 22.0f, 28.0f, 44.0f).toNearestInt(), L,
                                 0.7f, true, 0.0f,
                                 "SHIMMER on / off (up = on, light = on): octave-up feedback voice in the Duzoz Udu "
                                 "tail, on any reverb type");
    shimOn->setIndicatorLed (true, true, 0.0f);

    // The style lever stands 52 pixels to the right of the on lever, which leaves room for two
    // areas of 28 and 32 pixels without overlap.
    const juce::Point<float> T (L.x + 52.0f, S.y);
    styleSwitch = new ThreeWayChoiceToggle (T, 0.7f);
    styleSwitch->setBounds (juce::Rectangle<float> (T.x - 16.0f, S.y - 26.0f, 32.0f, 52.0f).toNearestInt());
    styleSwitch->setTooltip (
        "SHIMMER STYLE (up = AIR, middle = CLASSIC FB, down = VIOLIN). AIR: octaves climb inside a wide plate reverb, "
        "softer and wider each pass. CLASSIC FB: the octave rises inside the reverb's own feedback loop. VIOLIN: the "
        "octave-up string section that swells in the tail.");
    // The lever reports the place that was picked: 0 for up, 1 for middle, 2 for down.
    // chooseShimStyle() stores the style and ends with refresh(), and that call is what moves the
    // lever.
    styleSwitch->onChoose = [this] (int p) { chooseShimStyle (p); };
    controls.add (styleSwitch);
    addAndMakeVisible (styleSwitch);

    // The order has to match the lever places 0, 1 and 2, because refresh() lights styleLabels by
    // the same index.
    const char* names[] = { "AIR", "CLASSIC FB", "VIOLIN" };
    for (int i = 0; i < 3; ++i)
    {
        auto* label = makeLabel (names[i], VornLookAndFeel::uiFont (9.0f, true).withExtraKerningFactor (0.1f), colours::text);
        label->setJustificationType (juce::Justification::centredLeft);
        // Three rows of 14 pixels, starting 22 above the lever's centre: their tops are at -22, -8
        // and +6, so each caption stands next to its lever place.
        label->setBounds ((int) (T.x + 18.0f), (int) S.y - 22 + 14 * i, 76, 14);
        controls.add (label);
        addAndMakeVisible (label);
        styleLabels[(size_t) i] = label;
    }

    // The handler captures the page and reads loadIrButton when it is clicked. Capturing the
    // pointer itself would copy it before this assignment has taken place.
    loadIrButton = addButton ("LOAD IR", { 40, 362, 166, 26 }, [this] {
        // The menu call returns at once and the answer comes later, when the page may already be
        // gone, hence the SafePointer. A dismissed menu answers 0, which irMenuResult() ignores.
        irMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (loadIrButton),
                                [safe = juce::Component::SafePointer<PostPage> (this)] (int r) {
                                    if (safe != nullptr)
                                        safe->irMenuResult (r);
                                });
    });
    loadIrButton->setTooltip ("LOAD IR: use a real space (a reverb impulse response, .wav / .aiff / .flac, up to 20 s) in "
                              "Duzoz Udu's IR mode. Zero latency. MIX and DAMP still work; the low end is kept clean. "
                              "Saved with rigs and exported in .vornrig");
}

// Both BINARY versions are built together. dbAmt and dbCenter share the place at 560 and dbSpread
// and dbSpr2 the one at 720, and refresh() shows the pair that belongs to the running version.
// DRIFT and WIDTH serve both versions.
void PostPage::buildBinary()
{
    // Unlike the delay and reverb knobs, these scale with the rack.
    const float r = 26.0f * rackScale;
    const auto knob = [this, r] (const char* id, float x, const char* tip) {
        auto* k = rackKnob (id, stripPoint (x, 66.0f), r, false, 0.0f, 1.0f, 1.2f, false);
        k->setTooltip (tip);
        return k;
    };
    const auto on = stripPoint (215.0f, 77.0f);
    addBatToggle ("dbOn", juce::Rectangle<float> (on.x - 14.0f, on.y - 20.0f, 28.0f, 40.0f).toNearestInt(), on, 0.62f, true,
                  0.0f,
                  "BINARY (doubler / widener): makes one guitar sound like two takes panned left and right. On / off: "
                  "up = on");
    dbAmtKnob = knob ("dbAmt", 560.0f,
                      "DOUBLE (CLASSIC): level of the two extra 'takes' panned hard left and right (level-held: it gets "
                      "wider, not louder)");
    dbSpreadKnob = knob ("dbSpread", 720.0f,
                         "SPREAD (CLASSIC): how late the doubles are (6-30 ms). Short = tight double, long = big and loose");
    dbDriftKnob = knob ("dbDrift", 880.0f,
                        "DRIFT: the natural timing / pitch wander of a real double take (0 = robotic, right = loose player)");
    knob ("dbWidth", 1040.0f,
          "WIDTH: stereo width (0 = mono, 100 % = as is, 200 % = extra wide). The lows stay centred");
    dbCenterKnob = knob ("dbCenter", 560.0f,
                         "CENTER: how much of the original stays in the middle (0 = left and right are two separate "
                         "takes: the widest, starkest double)");
    dbSpr2Knob = knob ("dbSpr2", 720.0f,
                       "SPREAD: how late the right-hand take is (0.5-30 ms). Short = tight and wide, long = big and loose");
    // This lever belongs to version 2 only: refresh() hides it in CLASSIC, and paintBinary()
    // leaves out its caption.
    const auto wide = stripPoint (468.0f, 77.0f);
    dbWideToggle = addBatToggle ("dbWide", juce::Rectangle<float> (wide.x - 14.0f, wide.y - 20.0f, 28.0f, 40.0f).toNearestInt(),
                                 wide, 0.62f, true, 0.0f,
                                 "WIDE (up = on, light = on): the tight wide double: the right side is the left 1 ms "
                                 "later, no drift, no tone change. SPREAD and DRIFT rest");
    dbWideToggle->setIndicatorLed (true, true, 0.0f);
}

void PostPage::buildRorevIri()
{
    const float r = 26.6f * rackScale;
    // Left edges of the four voice columns, 226 units apart. paintRorevIri() places the voice
    // lamps with the same spacing, at 280 + 226 * i, which is 12 units into each column, so the
    // two have to be changed together.
    const float columns[] = { 268.0f, 494.0f, 720.0f, 946.0f };
    for (int i = 0; i < 4; ++i)
    {
        const float x = columns[i];
        rackKnob (pid::voice (i, "Step"), rackPoint (x + 81.0f, 852.0f), r, true, 0.4f, 6.0f, 1.62f, false);
        rackKnob (pid::voice (i, "Level"), rackPoint (x + 161.0f, 852.0f), r, false, 0.4f, 6.0f, 1.62f, false);

        auto* on = new PressButton ({}, 3.0f);
        // The lit look follows the button's own toggle state. Capturing the raw pointer is sound
        // because the button holds this handler, so the handler cannot outlive it.
        on->isLit = [on] { return on->getToggleState(); };
        const auto c = rackPoint (x + 12.0f, 867.0f);
        on->setBounds (juce::Rectangle<float> (c.x - 27.0f * rackScale, c.y - 20.5f * rackScale, 54.0f * rackScale,
                                               41.0f * rackScale)
                           .toNearestInt());
        on->setTooltip ("Voice " + juce::String (i + 1) + " on/off");
        addToggle (pid::voice (i, "On"), on);
    }
    rackKnob ("vlMix", rackPoint (185.0f, 888.0f), 28.0f * rackScale, false, 0.4f, 6.0f, 1.62f, false);

    auto* bypass = new PressButton ({}, 4.0f);
    bypass->isLit = [bypass] { return bypass->getToggleState(); };
    // Two opposite corners rather than a centre and a size: the button covers 59 by 55 rack units.
    const auto a = rackPoint (155.0f, 744.0f), b = rackPoint (214.0f, 799.0f);
    bypass->setBounds (juce::Rectangle<float> (a, b).toNearestInt());
    bypass->setTooltip (kRorevIriHelp + " BYPASS: on / bypass");
    addToggle ("vlOn", bypass);

    // The six small pads under the read-outs: key, scale and shape, each down and up.
    const auto stepKey = [this] (int by) { setParam ("vlKey", (float) (((int) getParam ("vlKey") + by) % 12)); };
    // The same wrap over nine scales: adding 8 goes one down, so scale 0 leads to 8.
    const auto stepScale = [this] (int by) { setParam ("vlScale", (float) (((int) getParam ("vlScale") + by) % 9)); };
    // The shape pads step a preset of several parameters: no single one to learn.
    const struct { float x; std::function<void()> step; const char* pid; } pads[] = {
        { 775.0f, [stepKey] { stepKey (11); }, "vlKey" },
        { 833.0f, [stepKey] { stepKey (1); }, "vlKey" },
        { 896.6f, [stepScale] { stepScale (8); }, "vlScale" },
        { 957.4f, [stepScale] { stepScale (1); }, "vlScale" },
        { 1027.8f, [this] { applyShape ((shapeIndex + 8) % 9); }, "" },
        { 1094.2f, [this] { applyShape ((shapeIndex + 1) % 9); }, "" },
    };
    // Each pad is 49 by 37 units, centred on one shared line, so only x differs between them.
    for (size_t i = 0; i < 6; ++i)
    {
        const auto c = rackPoint (pads[i].x, 772.0f);
        const juce::Rectangle<float> area (c.x - 24.5f * rackScale, c.y - 18.5f * rackScale, 49.0f * rackScale, 37.0f * rackScale);
        steppers[i] = addPress (area.toNearestInt(), pads[i].step, {}, {}, 3.0f, pads[i].pid);
    }
}

// Presses that only flip a parameter are made from the lit and flip helpers. FREEZE is the
// exception: it needs to know how long it was held, so it works from button state changes instead
// of a click action.
void PostPage::buildButtons()
{
    // Both helpers return a handler that keeps the id as a bare pointer. That holds for string
    // literals, which live as long as the program; a pointer into a temporary string would dangle
    // by the first click.
    const auto lit = [this] (const char* id) { return [this, id] { return getParam (id) > 0.5f; }; };
    const auto flip = [this] (const char* id) { return [this, id] { setParam (id, getParam (id) > 0.5f ? 0.0f : 1.0f); }; };
    const auto tap = [this] { processor.tapTempo(); };

    rackPress ({ 185.6f, 115.7f }, 66.0f, 58.0f, flip ("tlOn"), kTimeLabHelp + " BYPASS: on / bypass (pushed in = on)",
               lit ("tlOn"), "tlOn");
    rackPress ({ 1097.0f, 118.9f }, 60.0f, 46.0f, tap, "Tap tempo", {});

    // A toggle rather than a rackPress(), so its lit look comes from its own state and addToggle()
    // connects it to tlSync.
    auto* sync = new PressButton ({}, 4.0f);
    sync->isLit = [sync] { return sync->getToggleState(); };
    const auto c = rackPoint (1004.0f, 118.9f);
    sync->setBounds (juce::Rectangle<float> (c.x - 29.0f * rackScale, c.y - 22.0f * rackScale, 58.0f * rackScale,
                                             44.0f * rackScale)
                         .toNearestInt());
    sync->setTooltip (juce::String::fromUTF8 ("SYNC on / off (pushed in = on): lock delay time to host / tap BPM. TIME "
                                              "knob then picks musical subdivisions; LCD shows ms \xc2\xb7 note"));
    addToggle ("tlSync", sync);

    const int tlCount = (int) timeLabPresets().size(), slCount = (int) spaceLabPresets().size();
    // With no preset chosen yet the index is negative, and stepping back starts from the count:
    // with 20 presets that gives 19, the last one. From index 0 it passes -1, which
    // applyTlPreset() wraps to the last as well.
    tlPrevButton = rackPress ({ 862.8f, 292.5f }, 82.0f, 56.0f,
                              [this, tlCount] { applyTlPreset ((tlPresetIndex < 0 ? tlCount : tlPresetIndex) - 1); },
                              "Previous Time Lab preset", {});
    // No special case is needed going forward: a starting index of -1 leads to 0, the first
    // preset, and a step past the end is wrapped by applyTlPreset().
    tlNextButton = rackPress ({ 964.4f, 292.5f }, 82.0f, 56.0f, [this] { applyTlPreset (tlPresetIndex + 1); },
                              "Next Time Lab preset", {});
    rackPress ({ 184.2f, 446.8f }, 66.0f, 58.0f, flip ("slOn"), kSpaceLabHelp + " BYPASS: on / bypass (pushed in = on)",
               lit ("slOn"), "slOn");

    // The click action stays empty because the state handler below already writes slFreeze when
    // the button goes down. An action here would change it a second time on release.
    freezeButton = rackPress ({ 296.4f, 527.4f }, 84.0f, 38.0f, {}, kFreezeHelp, lit ("slFreeze"), "slFreeze");
    // Click = latch; a press held over 400 ms that froze the tail freezes it only while held.
    // The record is shared by copies of the handler and lives as long as it.
    struct PressRecord
    {
        // wasDown tells real presses from other state changes, latchedOn says that this press was
        // the one that froze the tail, and flashing marks a down state to be ignored together with
        // its release.
        bool wasDown = false, latchedOn = false, flashing = false;
        double pressedAtMs = 0.0;
    };
    auto record = std::make_shared<PressRecord>();
    freezeButton->onStateChange = [this, record] {
        const bool down = freezeButton->getState() == juce::Button::buttonDown;
        // The handler also runs when the pointer enters or leaves the button. Only a change
        // between down and not down goes further.
        if (down == record->wasDown)
            return;
        record->wasDown = down;
        // A click released before its pressed look was painted makes the framework flash the
        // button down and up once more with no mouse button held: that is no second press.
        if (down && ! mouseButtonHeld())
        {
            record->flashing = true;
            return;
        }
        // The release that belongs to a flash is swallowed too, and the exchange clears the mark
        // so that the next real press counts again.
        if (! down && std::exchange (record->flashing, false))
            return;
        if (juce::ModifierKeys::currentModifiers.isPopupMenu()
            || juce::Desktop::getInstance().getMainMouseSource().getCurrentModifiers().isPopupMenu())
            return;   // that click belongs to MIDI learn
        if (down)
        {
            // Acts on the press, so the tail that gets frozen is the one ringing at that moment
            // and not the one at release. If the tail was already frozen, this press lets it go
            // and latchedOn is false, so the release does nothing.
            record->latchedOn = ! (getParam ("slFreeze") >= 0.5f);
            record->pressedAtMs = UiClock::nowMs();
            setParam ("slFreeze", record->latchedOn ? 1.0f : 0.0f);
        }
        else if (record->latchedOn && UiClock::nowMs() - record->pressedAtMs > 400.0)
        {
            setParam ("slFreeze", 0.0f);
        }
    };

    // The same wrap as for the delay presets: a negative index starts from the count and so
    // reaches the last one.
    slPrevButton = rackPress ({ 296.4f, 571.3f }, 84.0f, 38.0f,
                              [this, slCount] { applySlPreset ((slPresetIndex < 0 ? slCount : slPresetIndex) - 1); },
                              "Previous Duzoz Udu preset", {});
    slNextButton = rackPress ({ 296.4f, 615.0f }, 84.0f, 38.0f, [this] { applySlPreset (slPresetIndex + 1); },
                              "Next Duzoz Udu preset", {});
}

// Fills the margins left and right of the rack. Several of these controls stand for a parameter
// that the rack also offers, such as tlOn, tlSync and slFreeze. The panels behind them are drawn
// in paintColumns() at positions of their own, so moving a control here means moving its panel
// there.
void PostPage::buildColumns()
{
    // Leaves 16 pixels free on either side of the left column.
    const int w = (int) rackX - 32;
    addToggle ("tlOn", new juce::ToggleButton ("TIME LAB"))->setBounds (16, 34, w, 22);
    addToggle ("tlSync", new juce::ToggleButton ("SYNC TO BPM"))->setBounds (16, 62, w, 22);
    addCombo ("tlNote", { 16, 90, w, 26 });
    addButton ("TAP", { 16, 124, w, 30 }, [this] { processor.tapTempo(); });
    // Created empty: refresh() writes the delay time and chooses the colour.
    delayMsLabel = makeLabel ({}, VornLookAndFeel::uiFont (12.0f, true), colours::amber);
    delayMsLabel->setBounds (16, 160, w, 20);
    controls.add (delayMsLabel);
    addAndMakeVisible (delayMsLabel);

    addToggle ("slOn", new juce::ToggleButton ("DUZOZ UDU"))->setBounds (16, 272, w, 22);
    addCombo ("slAlgo", { 16, 300, w, 26 });
    auto* freeze = new juce::ToggleButton ("FREEZE");
    freeze->setTooltip (kFreezeHelp);
    addToggle ("slFreeze", freeze)->setBounds (16, 334, w, 22);

    // The right edge of the rack picture, from which the right-hand column is measured.
    const int R = (int) (rackX + 1280.0f * rackScale);
    tempoLabel = makeLabel ({}, VornLookAndFeel::uiFont (13.0f, true), colours::text);
    tempoLabel->setBounds (R + 10, 40, (int) rackX - 20, 22);
    controls.add (tempoLabel);
    addAndMakeVisible (tempoLabel);
    // Two rows of two pan knobs. The first row ends at 520 + 52 = 572 and the second at 658, and
    // paintColumns() writes the captions V1 to V4 two pixels below, at 574 and 660.
    addSmallKnob ("v1Pan", { R + 18, 520, 52, 52 }, true);
    addSmallKnob ("v2Pan", { R + 98, 520, 52, 52 }, true);
    addSmallKnob ("v3Pan", { R + 18, 606, 52, 52 }, true);
    addSmallKnob ("v4Pan", { R + 98, 606, 52, 52 }, true);
}

// Lays clickable areas over the painted displays. They repeat the rectangles used in
// paintTimeLab(), paintSpaceLab() and paintRorevIri(), so a display that moves there has to move
// here too, or the clicks miss it.
void PostPage::buildClickAreas()
{
    // Takes four edges, not a size: 500, 60, 936, 130 is an area of 436 by 70 units, the delay's
    // LCD.
    const auto area = [this] (float left, float top, float right, float bottom) {
        return rackRect (left, top, right - left, bottom - top).toNearestInt();
    };
    // The handler reads tlPresetIndex when the menu opens, so the tick follows presets applied
    // since the page was built.
    tlDisplay = addClickArea (area (500.0f, 60.0f, 936.0f, 130.0f), [this] (juce::Component& c) {
        showPresetMenu (c, "TimeLab", "TIME LAB", timeLabRows(), tlPresetIndex, [this] (int i) { applyTlPreset (i); });
    }, "Click for the Time Lab preset list");
    slDisplay = addClickArea (area (401.0f, 382.5f, 630.0f, 468.5f), [this] (juce::Component& c) {
        showPresetMenu (c, "SpaceLab", "DUZOZ UDU", spaceLabRows(), slPresetIndex, [this] (int i) { applySlPreset (i); });
    }, "Click for the Duzoz Udu preset list");
    harmonyArea = addClickArea (area (999.0f, 697.0f, 1123.0f, 747.0f), [this] (juce::Component& c) {
        showPresetMenu (c, "RorevIri", "ROREVIRI", shapeRows(), shapeIndex, [this] (int i) { applyShape (i); });
    }, "Click for the RorevIri harmony list");

    // Shared by the key and scale lists. The parameter holds the row number itself, while menu ids
    // start at 1 because 0 means dismissed; hence the r - 1 on the way back. id is kept as a bare
    // pointer and has to be a string literal.
    const auto showList = [this] (juce::Component& c, juce::StringArray items, const char* id) {
        listMenu (items, (int) getParam (id))
            .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&c).withMaximumNumColumns (1).withStandardItemHeight (22),
                            [safe = juce::Component::SafePointer<PostPage> (this), id] (int r) {
                                if (safe != nullptr && r >= 1)
                                    safe->setParam (id, (float) (r - 1));
                            });
    };
    keyArea = addClickArea (area (753.0f, 697.0f, 855.0f, 747.0f), [showList] (juce::Component& c) {
        juce::StringArray notes;
        for (const char* n : kNotes)
            notes.add (n);
        showList (c, notes, "vlKey");
    }, "Click to choose the key");
    // Names the one parameter this area edits. harmonyArea gets no such name, since a shape sets
    // several parameters at once.
    keyArea->getProperties().set ("pid", "vlKey");
    scaleArea = addClickArea (area (873.0f, 697.0f, 981.0f, 747.0f), [showList] (juce::Component& c) {
        showList (c, scaleNames(), "vlScale");
    }, "Click to choose the scale");
    scaleArea->getProperties().set ("pid", "vlScale");
}

//==============================================================================
void PostPage::applyTlPreset (int n)
{
    // Accepts an index one step outside the table, so the arrows need no range check. The table
    // must not be empty, because its size is the divisor below.
    const auto& presets = timeLabPresets();
    const int count = (int) presets.size();
    // In C++ the remainder of a negative number is negative, so the count is added and the
    // remainder taken again. With 20 presets, -1 becomes 19 and 20 becomes 0.
    const int i = ((n % count) + count) % count;
    // Remembered for the LCD line, the tick in the menu and the arrows. Turning a knob afterwards
    // does not reset it here, so it names the last preset applied, not the present sound.
    tlPresetIndex = i;
    applyTimeLab (processor.apvts, i);
    // People count from 1, so index 0 is announced as 01.
    services.toast ("TIME LAB " + twoDigits (i + 1) + ": " + presets[(size_t) i].name);
}

void PostPage::applySlPreset (int n)
{
    const auto& presets = spaceLabPresets();
    const int count = (int) presets.size();
    // The same two-step wrap as in applyTlPreset(): -1 leads to the last preset and the count
    // leads back to the first.
    const int i = ((n % count) + count) % count;
    slPresetIndex = i;
    applySpaceLab (processor.apvts, i);
    services.toast ("DUZOZ UDU " + twoDigits (i + 1) + ": " + presets[(size_t) i].name);
}

// Clamps to the table instead of wrapping, so pads that should go round have to wrap before
// calling. Writes the first three voices from the shape and switches the fourth off. SUS4, for
// example, sets voice 1 to step 3 and voice 2 to step 4, and turns voices 3 and 4 off.
void PostPage::applyShape (int i)
{
    const auto& shape = kShapes[(size_t) juce::jlimit (0, 8, i)];
    shapeIndex = juce::jlimit (0, 8, i);
    for (int v = 0; v < 3; ++v)
    {
        // Voice 1 sounds in every shape, whatever its flag says.
        const bool on = v == 0 || shape.on[v];
        setParam (pid::voice (v, "On"), on ? 1.0f : 0.0f);
        if (! on)
            continue;   // a voice the shape silences keeps its settings
        setParam (pid::voice (v, "Step"), shape.voice[v].step);
        setParam (pid::voice (v, "Pan"), shape.voice[v].pan);
        setParam (pid::voice (v, "Level"), shape.voice[v].level);
    }
    setParam ("v4On", 0.0f);
    // shapeIndex is not a parameter, so the HARMONY read-out needs a repaint of its own, even when
    // the new shape happens to write the values that were already there.
    repaint();
}

// Changes the shimmer style and the knob settings that go with it. AIR and CLASSIC FB bring values
// of their own, and what those replace is parked in the processor, with -1 meaning nothing parked.
// The style is written twice, as a property of the state tree and in slShimStyle, and both have to
// change together.
void PostPage::chooseShimStyle (int p)
{
    // From lever place to stored code: up is 9 for AIR, middle is 6 for CLASSIC FB, down is 0 for
    // VIOLIN. refresh() holds the reverse mapping.
    const int target = p == 0 ? 9 : p == 1 ? 6 : 0;
    const int current = processor.getShimStyle();
    auto& state = processor.apvts.state;
    const auto has = [this] (const char* id) { return processor.apvts.getParameter (id) != nullptr; };

    if (p == 0)
    {
        // Choosing AIR again does nothing. Without this test the second choice would park AIR's
        // own 0.8, 18 and 0.4 over the player's values.
        if (current != 9)
        {
            // AIR's own plate settings; what they replace is parked in the processor.
            processor.airStashShimmer = getParam ("slShimmer");
            processor.airStashDecay = getParam ("slDecay");
            processor.airStashMix = getParam ("slMix");
            // Entering AIR drops whatever CLASSIC FB had parked, so that a later switch to VIOLIN
            // cannot bring back an older value.
            processor.classicFbStash = -1.0f;
            // These three numbers are compared again when AIR is left. Changing one here without
            // changing it there would stop the old value from coming back.
            writeDirect ("slShimmer", 0.8f);
            writeDirect ("slDecay", 18.0f);
            writeDirect ("slMix", 0.4f);
            state.setProperty ("shimStyle", 9.0, nullptr);
            processor.slShimStyle.exchange (9);
        }
    }
    else
    {
        // Leaving AIR comes first and ends in style 0, whichever style was asked for. The block
        // after it then goes on to CLASSIC FB if needed, so that style parks the restored shimmer
        // amount and not AIR's 0.8.
        if (current == 9)
        {
            // Only what still holds the AIR setting goes back: a value the player moved stays.
            if (processor.airStashShimmer >= 0.0f)
            {
                // The comparisons allow a small difference because the value has been through the
                // 0 to 1 range and back. If shimmer was 0.5 before AIR and still reads 0.8, it
                // returns to 0.5; if the player has moved it to 0.6, it stays at 0.6.
                if (has ("slShimmer") && std::abs (getParam ("slShimmer") - 0.8f) < 0.001f)
                    writeDirect ("slShimmer", processor.airStashShimmer);
                // Ten times the tolerance of the other two, as the value compared is 18 and not
                // below 1.
                if (has ("slDecay") && std::abs (getParam ("slDecay") - 18.0f) < 0.01f)
                    writeDirect ("slDecay", processor.airStashDecay);
                if (has ("slMix") && std::abs (getParam ("slMix") - 0.4f) < 0.001f)
                    writeDirect ("slMix", processor.airStashMix);
            }
            // Emptied after use, so a parked value is put back once at most.
            processor.airStashShimmer = processor.airStashDecay = processor.airStashMix = -1.0f;
            state.setProperty ("shimStyle", 0.0, nullptr);
            processor.slShimStyle.exchange (0);
        }
        // Asks the processor again instead of using current, which is out of date if AIR has just
        // been left above.
        if (processor.getShimStyle() != target)
        {
            if (p == 1)
            {
                // CLASSIC FB parks the shimmer amount and sets its own 0.45.
                if (has ("slShimmer"))
                {
                    processor.classicFbStash = getParam ("slShimmer");
                    writeDirect ("slShimmer", 0.45f);
                }
                else
                {
                    processor.classicFbStash = 0.5f;
                }
            }
            else
            {
                // Restores under the same rule as AIR. An amount of 0.7 goes to 0.45 in CLASSIC FB
                // and back to 0.7 in VIOLIN, unless the knob was moved in between.
                if (processor.classicFbStash >= 0.0f && std::abs (getParam ("slShimmer") - 0.45f) < 0.0001f)
                    writeDirect ("slShimmer", processor.classicFbStash);
                processor.classicFbStash = -1.0f;
            }
            state.setProperty ("shimStyle", target, nullptr);
            processor.slShimStyle.exchange (target);
        }
    }
    // Runs on every path, also when nothing changed, so the lever, its captions and the knob's
    // reset value match the stored style.
    refresh();
}

//==============================================================================
juce::PopupMenu PostPage::irMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, "Load reverb IR (.wav / .aiff / .flac)...");
    // Greyed out while no impulse response is loaded.
    menu.addItem (2, "Remove reverb IR", processor.spaceIrPath.isNotEmpty());
    return menu;
}

// Takes the id of the chosen row from irMenu(). Both loading and removing report through a toast;
// the ids 1 and 2 have to match the menu, and other answers, including 0 for a dismissed menu,
// fall through.
void PostPage::irMenuResult (int r)
{
    if (r == 1)
    {
        services.chooseFile ("Load a reverb space (impulse response)", "*.wav;*.aif;*.aiff;*.flac",
                             [safe = juce::Component::SafePointer<PostPage> (this)] (const juce::File& file) {
                                 // The file window can stay open longer than the page, so nothing
                                 // of the page is touched before this test.
                                 if (safe == nullptr)
                                     return;
                                 // An empty message means that the file was loaded. Otherwise it
                                 // holds the text to show the player.
                                 const auto message = safe->processor.loadSpaceIr (file);
                                 safe->services.toast (message.isNotEmpty()
                                                           ? message
                                                           : "DUZOZ UDU IR: " + file.getFileName() + "  (algorithm set to IR)");
                             });
    }
    else if (r == 2)
    {
        processor.clearSpaceIr();
        services.toast ("DUZOZ UDU IR removed");
    }
}

// The row ids are the version numbers themselves, so the tick and binaryVersionResult() need no
// translation, even though version 2 is listed first.
juce::PopupMenu PostPage::binaryVersionMenu() const
{
    const int version = processor.binaryVersion.engine.load();
    juce::PopupMenu menu;
    menu.addSectionHeader ("BINARY");
    menu.addItem (2, "BINARY (stark double, WIDE mode)", true, version == 2);
    menu.addItem (1, "CLASSIC (original in the centre, as in v1.24)", true, version == 1);
    return menu;
}

// Stores the chosen version in the state tree and in the atomic value that refresh() and
// paintBinary() read. A dismissed menu gives 0 and leaves both alone.
void PostPage::binaryVersionResult (int r)
{
    if (r < 1)
        return;
    const int v = r == 1 ? 1 : 2;
    processor.apvts.state.setProperty ("dbVer", v, nullptr);
    processor.binaryVersion.engine.exchange (v);
    refresh();
    // refresh() swaps the knobs, but the title and the captions under the knobs are painted on the
    // page itself and depend on the version as well.
    repaint();
}

// Builds the menu shared by the delay, reverb and harmonizer lists. The id tells
// presetMenuResult() what was chosen: from 1 factory rows, from 1000 user presets, from 4000
// deletions, and 5000 to save. The two methods have to agree on these ranges.
juce::PopupMenu PostPage::presetMenu (const juce::String& title, const juce::StringArray& factoryRows, int current,
                                      const juce::StringArray& userNames)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("USER PRESETS");
    // A disabled row as a placeholder, so the heading is not left without anything under it.
    if (userNames.isEmpty())
        menu.addItem (-1, "None yet: save one below", false);
    for (int i = 0; i < userNames.size(); ++i)
        menu.addItem (1000 + i, userNames[i]);
    menu.addSectionHeader ("FACTORY PRESETS");
    for (int i = 0; i < factoryRows.size(); ++i)
        menu.addItem (1 + i, factoryRows[i], true, i == current);
    menu.addSeparator();
    menu.addItem (5000, "Save current " + title + " as...");
    // With no user presets there is nothing to delete, so the submenu is left out.
    if (! userNames.isEmpty())
    {
        juce::PopupMenu remove;
        for (int i = 0; i < userNames.size(); ++i)
            remove.addItem (4000 + i, userNames[i]);
        menu.addSubMenu ("Delete a user preset", remove);
    }
    return menu;
}

// Carries out what presetMenu() offered. userNames has to be the very list the menu was built
// from, since an id is only a position in it: 1002 means userNames[2] and 4002 deletes that same
// preset. An answer of 0 matches no branch.
void PostPage::presetMenuResult (int r, const juce::String& module, const juce::String& title,
                                 const juce::StringArray& userNames, const std::function<void (int)>& applyFactory)
{
    const auto q = [] (const juce::String& s) { return "\"" + s + "\""; };
    // The dialogs below answer later, possibly after the page has closed. Their handlers therefore
    // hold the processor and the services by reference and not the page, and those two have to
    // outlive an open dialog.
    auto& proc = processor;
    auto& svc = services;
    if (r >= 1 && r <= 999)
    {
        if (applyFactory != nullptr)
            applyFactory (r - 1);
    }
    else if (r >= 1000 && r <= 3999)
    {
        const auto name = userNames[r - 1000];
        // The toast appears only if the preset could be applied.
        if (ModulePresets::apply (proc, module, name))
            svc.toast (title + " USER: " + name);
    }
    else if (r >= 4000 && r <= 4999)
    {
        const auto name = userNames[r - 4000];
        // Nothing is removed until the player confirms. The handler keeps its own copies of the
        // module and the name, because this call has returned by then.
        svc.confirm ("DELETE PRESET?", "Delete the " + title + " preset " + q (name) + "? It moves to the Trash.", "DELETE",
                     [&svc, module, name, q] {
                         const auto message = ModulePresets::remove (module, name);
                         // An empty message stands for success here, and for save() further down.
                         svc.toast (message.isEmpty() ? "Deleted " + q (name) : message);
                     });
    }
    else if (r == 5000)
    {
        svc.askName ("SAVE " + title + " PRESET", "Name this " + title + " preset:",
                     "My " + title.toLowerCase().removeCharacters (" ") + " preset", "SAVE",
                     [&proc, &svc, module, title, q] (const juce::String& n) {
                         // Copies the names it needs because it may run even later than the
                         // handler around it: when the name is taken, a second dialog has to be
                         // answered first.
                         const auto save = [&proc, &svc, module, title, n, q] (bool overwrite) {
                             const auto message = ModulePresets::save (proc, module, n, overwrite);
                             svc.toast (message.isEmpty() ? "Saved " + title + " preset " + q (n) : message);
                         };
                         // The name must match exactly, case and all, to count as a replacement.
                         if (! ModulePresets::list (module).contains (n, false))
                             save (false);
                         else
                             svc.confirm ("REPLACE PRESET?", q (n) + " already exists. Replace it?", "REPLACE",
                                          [save] { save (true); });
                     });
    }
}

// Reads the user presets each time it opens, so one just saved or deleted is reflected the next
// time. The same list goes into the callback, which keeps ids and names matched even if the stored
// presets change while the menu is open.
void PostPage::showPresetMenu (juce::Component& anchor, const juce::String& module, const juce::String& title,
                               const juce::StringArray& factoryRows, int currentIndex, std::function<void (int)> applyFactory)
{
    const auto names = ModulePresets::list (module);
    presetMenu (title, factoryRows, currentIndex, names)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&anchor).withMaximumNumColumns (1).withStandardItemHeight (22),
                        [safe = juce::Component::SafePointer<PostPage> (this), names, module, title, applyFactory] (int r) {
                            if (safe != nullptr)
                                safe->presetMenuResult (r, module, title, names, applyFactory);
                        });
}

// Ids are the row number plus one, because a popup menu uses 0 for dismissed. current is the plain
// row number, so a value of 0 ticks the first row.
juce::PopupMenu PostPage::listMenu (const juce::StringArray& items, int current)
{
    juce::PopupMenu menu;
    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i], true, i == current);
    return menu;
}

// Rows such as "01  NAME", in table order, so that row i stands for applyTlPreset (i). n is raised
// before use, which starts the numbers at 1.
juce::StringArray PostPage::timeLabRows()
{
    juce::StringArray rows;
    int n = 0;
    for (const auto& preset : timeLabPresets())
        rows.add (twoDigits (++n) + "  " + preset.name);
    return rows;
}

// Built like timeLabRows(), for the reverb presets and applySlPreset().
juce::StringArray PostPage::spaceLabRows()
{
    juce::StringArray rows;
    int n = 0;
    for (const auto& preset : spaceLabPresets())
        rows.add (twoDigits (++n) + "  " + preset.name);
    return rows;
}

// Names without numbers, in the order of kShapes, so that a row number can go straight to
// applyShape().
juce::StringArray PostPage::shapeRows()
{
    juce::StringArray rows;
    for (const auto& shape : kShapes)
        rows.add (shape.name);
    return rows;
}

//==============================================================================
double PostPage::delayMs() const
{
    // With SYNC on the time follows the tempo: the note's length in beats times 60000, divided by
    // the BPM. One beat at 120 BPM is 500 ms, and 0.75 beats are 375 ms. With SYNC off the TIME
    // knob's value is used as it is.
    if (getParam ("tlSync") > 0.5f)
    {
        // Keeps the index within the twelve note lengths before it is used on the table.
        const int note = juce::jlimit (0, 11, (int) getParam ("tlNote"));
        return noteBeats()[(size_t) note] * 60000.0 / processor.tempoBpm.load();
    }
    return getParam ("tlTime");
}

// Index 2 gives "P03" and the name. A negative index means that no preset was applied and gives an
// empty line.
juce::String PostPage::presetLine (int index, const char* name)
{
    return index < 0 ? juce::String() : "P" + twoDigits (index + 1) + " " + name;
}

// The text for the delay's LCD: whole milliseconds, and with SYNC on also a middle dot and the
// note's name. delayMs() decides between tempo and knob by the same test, so the two parts agree.
juce::String PostPage::timeText() const
{
    auto text = juce::String (evenRound (delayMs())) + " ms";
    if (getParam ("tlSync") > 0.5f)
        text += juce::String::fromUTF8 (" \xc2\xb7 ") + noteNames()[juce::jlimit (0, 11, (int) getParam ("tlNote"))];
    return text;
}

// Only the height differs between calls. The typeface is looked up on the first call and the
// outcome is kept, a failed lookup included, so painting does not go back to the disk.
juce::Font PostPage::lcdFont (float height)
{
    // Read once from the system's fonts; a machine without the DejaVu fonts gets the
    // framework's default monospaced face instead.
    static const juce::Typeface::Ptr face = [] {
        const juce::File file ("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");
        juce::MemoryBlock data;
        if (file.existsAsFile() && file.loadFileAsData (data) && data.getSize() > 0)
            return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        return juce::Typeface::Ptr();
    }();
    if (face != nullptr)
        return juce::Font (face).withHeight (height);
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::bold);
}

// Places a voice on the map: pan -1 to 1 covers 90 % of the width and step -14 to 14 covers 90 %
// of the height, with higher steps further up. In a map 100 pixels high, step 7 lies 22.5 pixels
// above the centre. mouseDrag() does the reverse, so 0.45 and 14 must be the same in both.
juce::Point<float> PostPage::voiceDot (int i) const
{
    const auto M = voiceMap();
    return { M.getCentreX() + 0.45f * M.getWidth() * getParam (pid::voice (i, "Pan")),
             M.getCentreY() - 0.45f * M.getHeight() * getParam (pid::voice (i, "Step")) / 14.0f };
}

//==============================================================================
juce::int64 PostPage::stateStamp()
{
    // The parameters whose values go into the stamp. A parameter that is not listed here does not
    // change the stamp by itself.
    static const char* const ids[] = { "tlOn",   "tlPingPong", "slOn",     "vlOn",   "vlKey",  "vlScale", "tlTime",  "tlSync",
                                       "tlNote", "slFreeze",   "slAlgo",   "slShimOn", "dbOn", "dbAmt",   "dbSpread", "dbDrift",
                                       "dbWidth", "dbCenter",  "dbSpr2",   "dbWide", "v1On",   "v2On",    "v3On",    "v4On",
                                       "v1Step", "v2Step",     "v3Step",   "v4Step", "v1Pan",  "v2Pan",   "v3Pan",   "v4Pan",
                                       "v1Level", "v2Level",   "v3Level",  "v4Level" };
    // Each value is mixed in by an xor and then a multiplication, as in the FNV-1a hash. The order
    // therefore counts: two voices that swap their pans give a different stamp, which a plain sum
    // would miss.
    juce::uint64 h = 1469598103934665603ull;
    for (const auto* value : rawValuesOf (ids, std::size (ids)))
    {
        // Counts in thousandths, so 0.4501 and 0.4502 both become 450 and do not change the stamp.
        // A missing parameter counts as 0.
        const auto k = (juce::int64) std::llround ((double) (value != nullptr ? value->load() : 0.0f) * 1000.0);
        h = (h ^ (juce::uint64) k) * 1099511628211ull;
    }
    // While frozen the freeze display pulses: a new stamp every 60 ms repaints it.
    if (getParam ("slFreeze") > 0.5f)
        h ^= (juce::uint64) ((juce::uint32) (juce::int64) UiClock::nowMs() / 60u) << 20;   // the 32-bit counter, wrapping
    // Goes through 32 unsigned bits first, so that a negative number does not fill the upper half
    // with ones before it is shifted.
    const auto u32 = [] (int v) { return (juce::uint64) (juce::uint32) v; };
    // Adds what is not a parameter: the BINARY version, the shimmer style, the harmony shape and
    // the tempo. The tempo counts in tenths of a BPM, the precision shown by tempoLabel.
    h ^= (u32 (processor.binaryVersion.engine.load()) << 56) ^ (u32 (processor.getShimStyle()) << 44)
         ^ (u32 (shapeIndex) << 50) ^ (juce::uint64) std::llround (10.0 * processor.tempoBpm.load());
    return (juce::int64) h;
}

void PostPage::refresh()
{
    // Shimmer style: the lever shows what is stored, never the click itself.
    const int style = processor.getShimStyle();
    // The reverse of the mapping in chooseShimStyle(). A stored code other than 9 or 6 puts the
    // lever down, at VIOLIN.
    const int p = style == 9 ? 0 : style == 6 ? 1 : 2;
    // A negative position marks a lever that has not been placed yet. It has to be set once even
    // if its value already matches.
    if (styleSwitch != nullptr && (p != styleSwitch->value || styleSwitch->position < 0.0f))
    {
        styleSwitch->value = p;
        // Place 0 gives 1.0, fully up, place 1 gives 0.5 and place 2 gives 0.0, fully down.
        styleSwitch->position = 1.0f - 0.5f * (float) p;
        styleSwitch->repaint();
    }
    const bool labelLit[] = { style == 9, style == 6, p == 2 };
    for (size_t i = 0; i < 3; ++i)
        if (styleLabels[i] != nullptr)
        {
            // The captions of the two styles not in use fade to about 45 %.
            const float alpha = labelLit[i] ? 1.0f : 115.0f / 255.0f;
            if (styleLabels[i]->getAlpha() != alpha)
                styleLabels[i]->setAlpha (alpha);
        }
    // The reset value follows the style: 0.8 and 0.45 are the amounts that chooseShimStyle()
    // writes for AIR and CLASSIC FB. A double-click or an Alt-click returns the knob to it.
    if (shimmerKnob != nullptr)
        shimmerKnob->setDoubleClickReturnValue (true, style == 9 ? 0.8 : style == 6 ? 0.45 : 0.5,
                                                juce::ModifierKeys::altModifier);

    // BINARY version: each pair of knobs shares one place.
    const bool stark = processor.binaryVersion.engine.load() == 2;
    // Accepts null, and touches a component only if its visibility really changes, so repeated
    // refreshes cost little.
    const auto show = [] (juce::Component* c, bool visible) {
        if (c != nullptr && c->isVisible() != visible)
            c->setVisible (visible);
    };
    show (dbAmtKnob, ! stark);
    show (dbSpreadKnob, ! stark);
    show (dbCenterKnob, stark);
    show (dbSpr2Knob, stark);
    show (dbWideToggle, stark);
    // In WIDE mode SPREAD and DRIFT have no say, so both knobs fade to 40 %. paintBinary() greys
    // their captions under the same condition.
    const float resting = stark && getParam ("dbWide") > 0.5f ? 0.4f : 1.0f;
    for (auto* knob : { dbSpr2Knob, dbDriftKnob })
        if (knob != nullptr && knob->getAlpha() != resting)
            knob->setAlpha (resting);

    // Swaps the two knobs that share the TIME place.
    const bool sync = getParam ("tlSync") > 0.5f;
    show (timeKnob, ! sync);
    show (noteKnob, sync);

    if (delayMsLabel != nullptr)
    {
        // No notification is sent, because this text only mirrors the processor and is not an edit
        // by the user.
        delayMsLabel->setText (juce::String (juce::roundToInt (delayMs())) + " ms", juce::dontSendNotification);
        const auto colour = getParam ("tlOn") > 0.5f ? colours::amber : colours::dim;
        if (delayMsLabel->findColour (juce::Label::textColourId) != colour)
            delayMsLabel->setColour (juce::Label::textColourId, colour);
    }
    if (tempoLabel != nullptr)
        tempoLabel->setText (juce::String (processor.tempoBpm.load(), 1) + " BPM", juce::dontSendNotification);

    if (loadIrButton != nullptr)
    {
        const juce::String text = processor.spaceIrPath.isNotEmpty() ? "IR LOADED" : "LOAD IR";
        if (loadIrButton->getButtonText() != text)
            loadIrButton->setButtonText (text);
    }
}

//==============================================================================
void PostPage::mouseDown (const juce::MouseEvent& event)
{
    // Clears an earlier drag first, since the returns below would otherwise leave an old voice
    // selected for mouseDrag().
    dragVoice = -1;
    const auto at = event.position;

    // The BINARY title is painted and not a component, so its area is worked out here: it starts
    // where paintBinary() puts the title and covers both lines of text.
    const juce::Rectangle<float> title (rackX + 262.0f * rackScale, binaryY + 50.0f * rackScale, 200.0f, 40.0f);
    if (title.contains (at))
    {
        // With no component to attach the menu to, it gets the title's area in screen coordinates
        // instead.
        const auto area = localAreaToGlobal (title.toNearestInt());
        binaryVersionMenu().showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (area),
                                           [safe = juce::Component::SafePointer<PostPage> (this)] (int r) {
                                               if (safe != nullptr)
                                                   safe->binaryVersionResult (r);
                                           });
        return;
    }

    if (! voiceMap().contains (at))
        return;
    // A dot has to be closer than 24 pixels to be picked up, and the closest one wins. At equal
    // distance the lower voice number stays, because the test below is strict.
    float best = 24.0f;
    for (int i = 0; i < 4; ++i)
    {
        // Voices that are off have no dot on the map, so they cannot be grabbed.
        if (getParam (pid::voice (i, "On")) < 0.5f)
            continue;
        const float d = voiceDot (i).getDistanceFrom (at);
        if (d < best)
        {
            best = d;
            dragVoice = i;
        }
    }
    if (dragVoice < 0)
        return;
    // Opens one edit for pan and one for step, which stay open for the whole drag, so the host
    // sees a single movement. mouseUp() has to close the same two.
    for (const char* field : { "Pan", "Step" })
        if (auto* q = processor.apvts.getParameter (pid::voice (dragVoice, field)))
            q->beginChangeGesture();
}

// Turns the mouse position back into pan and step, the reverse of voiceDot(). It writes inside the
// edits opened by mouseDown(), which is why it does not use writeDirect(): that would open and
// close one for each mouse move.
void PostPage::mouseDrag (const juce::MouseEvent& event)
{
    if (dragVoice < 0)
        return;
    const auto& e = event;
    const auto M = voiceMap();
    // Clamped, so dragging beyond the map holds the voice at the end of its range.
    const float pan = juce::jlimit (-1.0f, 1.0f, (e.position.x - M.getCentreX()) / (0.45f * M.getWidth()));
    // Steps are whole notes of the scale, so the dot jumps from one to the next. In a map 100
    // pixels high, 20 pixels above the centre gives 6.2, which is rounded to 6.
    const float step = juce::jlimit (-14.0f, 14.0f,
                                     (float) std::round ((M.getCentreY() - e.position.y) / (0.45f * M.getHeight()) * 14.0f));
    if (auto* q = processor.apvts.getParameter (pid::voice (dragVoice, "Pan")))
        q->setValueNotifyingHost (q->convertTo0to1 (pan));
    if (auto* q = processor.apvts.getParameter (pid::voice (dragVoice, "Step")))
        q->setValueNotifyingHost (q->convertTo0to1 (step));
}

// Closes the edits opened in mouseDown(), for the same voice and fields. A press that caught no
// dot opened none, so there is nothing to close.
void PostPage::mouseUp (const juce::MouseEvent&)
{
    if (dragVoice >= 0)
        for (const char* field : { "Pan", "Step" })
            if (auto* q = processor.apvts.getParameter (pid::voice (dragVoice, field)))
                q->endChangeGesture();
    dragVoice = -1;
}

// Picks the page's own tooltip by where the pointer is. Knobs and buttons receive the mouse
// themselves, so this covers the bare picture between them.
void PostPage::mouseMove (const juce::MouseEvent& event)
{
    const auto at = event.position;
    juce::String tip;
    // The height within the rack picture in rack units, so the bands below hold at any scale: 10
    // to 345 is the delay, up to 670 the reverb and up to 1000 the harmonizer.
    const float r = (at.y - rackY) / rackScale;
    if (at.x < rackX || at.x > rackX + 1280.0f * rackScale)
        tip = {};
    else if (at.y >= binaryY && at.y < rackY)
        tip = "BINARY (doubler / widener): makes one guitar sound like two takes panned left and right, for a wide "
              "stereo sound.";
    else if (r >= 10.0f && r < 345.0f)
        tip = kTimeLabHelp;
    else if (r >= 345.0f && r < 670.0f)
        tip = kSpaceLabHelp;
    else if (r >= 670.0f && r < 1000.0f)
        tip = kRorevIriHelp;
    // Set only when the text changes, since this runs on each movement of the mouse.
    if (getTooltip() != tip)
        setTooltip (tip);
}

//==============================================================================
void PostPage::drawArt (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, juce::Image& render)
{
    // An empty clip means that nothing of this picture would show, so the costly resampling is put
    // off until it does.
    if (image.isNull() || g.getClipBounds().isEmpty())
        return;
    // The art is resampled once per physical size; each repaint then copies it about one to one.
    const float P = g.getInternalContext().getPhysicalPixelScaleFactor();
    // P is the number of physical pixels for one page pixel. At a factor of 2, an area 1000 wide
    // needs a copy 2000 wide. The minimum of 1 keeps a collapsed area from asking for an empty
    // image.
    const int W = juce::jmax (1, juce::roundToInt (area.getWidth() * P)), H = juce::jmax (1, juce::roundToInt (area.getHeight() * P));
    // The kept copy is judged by its size alone, so each picture needs a render image of its own,
    // as paint() provides.
    if (render.getWidth() != W || render.getHeight() != H)
        render = image.rescaled (W, H, juce::Graphics::highResamplingQuality);
    // Placed on whole physical pixels, the copy is a plain blit.
    const float X = std::round (area.getX() * P) / P, Y = std::round (area.getY() * P) / P;
    // Puts the resampling quality back at the end, so the low setting does not reach later
    // drawing.
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // The copy is in physical pixels, so it is shrunk by 1 / P first and moved into place after
    // that. In the other order the offset would shrink too.
    g.drawImageTransformed (render, juce::AffineTransform::scale (1.0f / P).translated (X, Y));
}

// Works from back to front: the background, the two pictures, then the read-outs and veils of each
// module. The child components are painted after this, so knobs and levers lie on top of all of
// it.
void PostPage::paint (juce::Graphics& g)
{
    g.fillAll (kPageBg);
    drawArt (g, rackImage, rackRect (0.0f, 0.0f, 1280.0f, 1010.0f), rackRender);
    drawArt (g, binaryImage, stripRect (0.0f, 0.0f, 1280.0f, 154.0f), binaryRender);
    paintBinary (g);
    paintTimeLab (g);
    paintSpaceLab (g);
    paintRorevIri (g);
    paintColumns (g);
}

// The veil goes down before the text, so the captions are not darkened by it. They turn to the dim
// colour instead when the module is off.
void PostPage::paintBinary (juce::Graphics& g)
{
    const bool on = getParam ("dbOn") > 0.5f;
    const bool current = processor.binaryVersion.engine.load() == 2;
    const bool wide = current && getParam ("dbWide") > 0.5f;
    if (! on)
    {
        g.setColour (kVeil);
        g.fillRect (stripRect (82.0f, 0.0f, 1130.0f, 154.0f));
    }
    const auto title = box (stripPoint (262.0f, 50.0f), 200, 22);
    drawLabel (g, "BINARY", title, 17.0f, on ? colours::text : colours::dim, juce::Justification::centredLeft, true);
    drawLabel (g, juce::String::fromUTF8 (current ? "DOUBLER \xc2\xb7 WIDENER" : "DOUBLER \xc2\xb7 WIDENER \xc2\xb7 CLASSIC"),
               { title.getX(), evenRound (stripPoint (262.0f, 50.0f).y + 22.0f), 200, 14 }, 10.0f, colours::dim,
               juce::Justification::centredLeft, true);
    lamp (g, stripPoint (215.0f, 30.0f), 3.5f, on, "led_on", "led_off");

    const auto pct = [] (double v) { return juce::String (evenRound (v)) + " %"; };
    const auto ms = [] (double v) { return juce::String (v, 1) + " ms"; };
    // One entry for each visible knob. active decides between the bright and the dim colours, for
    // the caption as well as the value.
    struct Column
    {
        float x;
        juce::String label, value;
        bool active;
    };
    // dbCenter and dbWidth already hold percentages, while dbAmt and dbDrift run on a smaller
    // scale and are multiplied by 100. In WIDE mode SPREAD and DRIFT show the fixed 1.0 ms and 0 %
    // of that mode, not what their knobs say.
    const Column columns[] = {
        { 560.0f, current ? "CENTER" : "DOUBLE", current ? pct (getParam ("dbCenter")) : pct (100.0 * getParam ("dbAmt")), on },
        { 720.0f, "SPREAD", wide ? juce::String ("1.0 ms") : ms (getParam (current ? "dbSpr2" : "dbSpread")), on && ! wide },
        { 880.0f, "DRIFT", wide ? juce::String ("0 %") : pct (100.0 * getParam ("dbDrift")), on && ! wide },
        { 1040.0f, "WIDTH", pct (getParam ("dbWidth")), on },
    };
    // The caption goes below the knob, and the value to its right, level with the knob's centre at
    // 66 units.
    for (const auto& c : columns)
    {
        const auto centre = stripPoint (c.x, 118.0f);
        drawLabel (g, c.label, box ({ centre.x - 40.0f, centre.y - 7.0f }, 80, 14), 10.0f, c.active ? kLabelGrey : colours::dim,
                   juce::Justification::centred, true);
        drawLabel (g, c.value, box ({ stripPoint (c.x + 36.0f, 0.0f).x, stripPoint (0.0f, 66.0f).y - 7.0f }, 56, 14), 10.0f,
                   c.active ? colours::amber : colours::dim, juce::Justification::centredLeft, false);
    }
    if (current)
    {
        const auto centre = stripPoint (468.0f, 118.0f);
        drawLabel (g, "WIDE", box ({ centre.x - 30.0f, centre.y - 7.0f }, 60, 14), 10.0f, on ? kLabelGrey : colours::dim,
                   juce::Justification::centred, true);
    }
}

// The order matters here: the captions and the SYNC plate come before the veil and darken with the
// module, while the LCD and the power lamp come after it and handle the off state themselves.
void PostPage::paintTimeLab (juce::Graphics& g)
{
    const bool on = getParam ("tlOn") > 0.5f;
    const bool pp = getParam ("tlPingPong") > 0.5f;
    const bool sync = getParam ("tlSync") > 0.5f;
    const int y235 = evenRound (rackPoint (0.0f, 235.0f).y - 7.0f);

    const int ppW = evenRound (64.0f * rackScale), widthW = evenRound (40.0f * rackScale);
    drawLabel (g, "PING-PONG", { evenRound (rackPoint (1058.0f, 0.0f).x - ppW / 2.0f), y235, ppW, 14 }, 9.5f, kLabelGrey,
               juce::Justification::centred, true);
    drawLabel (g, "WIDTH", { evenRound (rackPoint (1138.0f, 0.0f).x - widthW / 2.0f), y235, widthW, 14 }, 9.5f,
               pp ? kLabelGrey : kLabelFaint, juce::Justification::centred, true);

    const auto c = rackPoint (1058.0f, 162.0f);
    // The ping-pong lamp needs both the effect and the whole delay to be on.
    const bool ppLit = on && pp;
    if (ppLit)
    {
        // A round glow that fades from the centre to nothing at 14 pixels, the radius of the
        // circle filled with it.
        juce::ColourGradient glow (juce::Colour (0xb2ffb040), c, juce::Colour (0x00ffb040), c.translated (14.0f, 0.0f), true);
        glow.addColour (0.35, juce::Colour (0x59ffb040));
        g.setGradientFill (glow);
        g.fillEllipse (c.x - 14.0f, c.y - 14.0f, 28.0f, 28.0f);
    }
    lamp (g, c, 5.0f, ppLit, "led_on_amber", "led_off_amber");
    if (ppLit)
    {
        g.setColour (juce::Colour (0xccffb848));
        g.fillEllipse (c.x - 3.5f, c.y - 3.5f, 7.0f, 7.0f);
        g.setColour (juce::Colour (0xffffe2a0));
        g.fillEllipse (c.x - 2.0f, c.y - 2.0f, 4.0f, 4.0f);
    }

    // A patch of plain rack face over the art's printed TAP legend, so SYNC can sit there.
    const float sx = rackImage.isValid() ? (float) rackImage.getWidth() / 1280.0f : 1.0f;
    const float sy = rackImage.isValid() ? (float) rackImage.getHeight() / 1010.0f : 1.0f;
    if (rackImage.isValid())
    {
        juce::Graphics::ScopedSaveState saved (g);
        const auto patch = rackRect (973.0f, 93.0f, 64.0f, 50.0f);
        // The copy below lands on whole pixels and may reach slightly past the patch, so the clip
        // cuts it to size.
        g.reduceClipRegion (patch.toNearestInt());
        // Covers this spot with the part of the picture 93 units to its right, taken at the same
        // height.
        g.drawImage (rackImage, (int) patch.getX(), (int) patch.getY(), evenRound (64.0f * rackScale),
                     evenRound (50.0f * rackScale), evenRound (1066.0f * sx), evenRound (93.0f * sy), evenRound (64.0f * sx),
                     evenRound (50.0f * sy));
    }
    g.setColour (kSyncPlate);
    g.fillRoundedRectangle (rackRect (987.0f, 110.0f, 37.0f, 17.0f), 2.0f * rackScale);
    drawLabel (g, "SYNC", box (rackPoint (978.0f, 110.6f), evenRound (52.0f * rackScale), evenRound (16.0f * rackScale)), 12.0f,
               kSyncText, juce::Justification::centred, true);

    // Half the width of the patch's clip circle comes from this, and the full value is the radius
    // of the glow around the lit lamp.
    const float syncR = 13.0f * rackScale;
    if (on && sync)
    {
        if (rackImage.isValid())
        {
            juce::Graphics::ScopedSaveState saved (g);
            const auto centre = rackPoint (1004.0f, 77.0f);
            juce::Path circle;
            circle.addEllipse (centre.x - syncR / 2.0f, centre.y - syncR / 2.0f, syncR, syncR);
            g.reduceClipRegion (circle);
            const auto at = rackPoint (989.0f, 62.0f);
            // Shifted by the same 93 units as the patch above, from 1082 to 989, and cut to a
            // circle so that no square edge shows.
            g.drawImage (rackImage, (int) at.x, (int) at.y, evenRound (30.0f * rackScale), evenRound (30.0f * rackScale),
                         evenRound (1082.0f * sx), evenRound (62.0f * sy), evenRound (30.0f * sx), evenRound (30.0f * sy));
        }
        const auto centre = rackPoint (1004.0f, 78.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x47ffb040), centre, juce::Colour (0x00ffb040),
                                                 centre.translated (syncR, 0.0f), true));
        g.fillEllipse (centre.x - syncR, centre.y - syncR, 2.0f * syncR, 2.0f * syncR);
    }
    else
    {
        lamp (g, rackPoint (1004.0f, 78.0f), 5.0f, false, "led_on_amber", "led_off_amber");
    }

    // Everything drawn so far is darkened from here; what follows stays at full strength.
    if (! on)
    {
        g.setColour (kVeil);
        g.fillRect (rackRect (0.0f, 40.0f, 1280.0f, 290.0f));
    }

    // The LCD: the last factory preset applied over the delay time.
    const auto lcd = rackRect (500.0f, 60.0f, 436.0f, 70.0f);
    g.setColour (kLcdFace);
    g.fillRect (lcd);
    // With the delay off, the text keeps its amber colour at about 30 % alpha.
    g.setColour (on ? colours::amber : colours::amber.withAlpha ((juce::uint8) 0x4c));
    auto timeArea = lcd;
    // With a preset applied, the upper 38 % of the LCD holds its name and the lower 62 % the time
    // at a height of 22. Without one, the time has the whole LCD and a height of 24.
    if (tlPresetIndex >= 0)
    {
        g.setFont (lcdFont (14.0f));
        const juce::Rectangle<float> line (lcd.getX() + 10.0f, lcd.getY(), juce::jmax (0.0f, lcd.getWidth() - 20.0f),
                                           0.38f * lcd.getHeight());
        g.drawText (presetLine (tlPresetIndex, timeLabPresets()[(size_t) tlPresetIndex].name), line,
                    juce::Justification::centredLeft, true);
        timeArea = { lcd.getX(), lcd.getY() + 0.38f * lcd.getHeight(), lcd.getWidth(), 0.62f * lcd.getHeight() };
        g.setFont (lcdFont (22.0f));
    }
    else
    {
        g.setFont (lcdFont (24.0f));
    }
    VornLookAndFeel::drawFitted (g, timeText(), timeArea.toNearestInt(), juce::Justification::centred, 1);

    lamp (g, rackPoint (185.6f, 71.5f), 6.0f, on, "led_on_amber", "led_off_amber");
}

// Here the veil comes first, so the display is painted over it at full strength and dims through
// its own text colour.
void PostPage::paintSpaceLab (juce::Graphics& g)
{
    const bool on = getParam ("slOn") > 0.5f;
    // A freeze shows only while the reverb is on. With it off, the display and the button look as
    // usual, even if slFreeze is set.
    const bool frozen = on && getParam ("slFreeze") > 0.5f;
    if (! on)
    {
        g.setColour (kVeil);
        g.fillRect (rackRect (0.0f, 360.0f, 1280.0f, 300.0f));
    }
    const auto L = rackRect (401.0f, 382.5f, 229.0f, 86.0f);
    g.setColour (kLcdFace);
    g.fillRect (L);
    if (frozen)
    {
        // An icy tint that is strongest in the middle and gone at the corners.
        g.setGradientFill (juce::ColourGradient (kIce.withAlpha ((juce::uint8) 0x29), L.getCentre(), kIce.withAlpha ((juce::uint8) 0),
                                                 L.getTopLeft(), true));
        g.fillRect (L);
        g.setColour (kIce.withAlpha ((juce::uint8) 0x8c));
        g.drawRect (L, 1.0f);
    }
    auto T = frozen ? kIce : colours::amber;
    if (! on)
        T = T.withAlpha ((juce::uint8) juce::roundToInt (T.getAlpha() * 0.3f));
    g.setColour (T);

    const auto& algos = reverbAlgos();
    // Limits the index to five reverb types. If the list of names were shorter, the heading would
    // stay empty.
    const int algo = juce::jlimit (0, 4, (int) getParam ("slAlgo"));
    const juce::String head = frozen ? juce::String ("FROZEN") : (algo < algos.size() ? algos[algo] : juce::String());
    const juce::Rectangle<float> top (L.getX() + 8.0f, L.getY() + 2.0f, juce::jmax (0.0f, L.getWidth() - 16.0f),
                                      juce::jmin (juce::jmax (0.0f, L.getHeight() - 4.0f), 0.5f * L.getHeight()));
    // With a preset applied, its name goes on the left and the type in smaller letters on the
    // right of the same line. Otherwise the type stands alone and larger.
    if (slPresetIndex >= 0)
    {
        g.setFont (lcdFont (14.0f));
        g.drawText (presetLine (slPresetIndex, spaceLabPresets()[(size_t) slPresetIndex].name), top,
                    juce::Justification::centredLeft, true);
        g.setFont (lcdFont (11.0f));
        g.drawText (head, top, juce::Justification::centredRight, true);
    }
    else
    {
        g.setFont (lcdFont (18.0f));
        g.drawText (head, top, juce::Justification::centredLeft, true);
    }

    // The decay curve over a six-second window: down by about 1000 when the time equals DECAY.
    const juce::Rectangle<float> B (L.getX() + 8.0f, L.getY() + 4.0f + 0.48f * L.getHeight(), juce::jmax (0.0f, L.getWidth() - 16.0f),
                                    juce::jmax (0.0f, juce::jmax (0.0f, L.getHeight() - 8.0f) - 0.48f * L.getHeight()));
    if (frozen)
    {
        g.setFont (VornLookAndFeel::uiFont (10.0f, true));
        g.drawText ("HOLDING  -  PLAY OVER IT", B, juce::Justification::centred, true);
    }
    else
    {
        // At least 0.2 seconds, so the division below cannot be by zero.
        const float d = juce::jmax (0.2f, getParam ("slDecay"));
        juce::Path curve;
        for (int i = 0; i <= 40; ++i)
        {
            // i / 40 * 6 is the time in seconds. With a DECAY of 3, point 20 is at 3 seconds and v
            // is exp (-6.9), about 0.001, which is the usual 60 dB measure of a reverb's length.
            const float v = std::exp ((float) i / 40.0f * 6.0f * -6.9f / d);
            const juce::Point<float> pt (B.getX() + (float) i * B.getWidth() / 40.0f, B.getBottom() - v * B.getHeight());
            if (i == 0)
                curve.startNewSubPath (pt);
            else
                curve.lineTo (pt);
        }
        g.strokePath (curve, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    lamp (g, rackPoint (184.2f, 401.0f), 6.0f, on, "led_on_amber", "led_off_amber");

    if (frozen)
    {
        // Swings between 0.64 and 1.0, once in about 2.5 seconds. It goes by the clock, so it
        // moves only as often as the page is repainted.
        const float pulse = 0.82f + 0.18f * (float) std::sin (0.0025 * UiClock::nowMs());
        const auto c = rackPoint (296.4f, 527.4f);
        // The same centre and size as freezeButton, so the glow frames it. The two have to be
        // moved together.
        const juce::Rectangle<float> R (c.x - 42.0f * rackScale, c.y - 19.0f * rackScale, 84.0f * rackScale, 38.0f * rackScale);
        g.setColour (alphaOf (kIce, 0.09f * pulse));
        // Three layers, each smaller than the last, add up towards the button and make a soft
        // edge. The corner radius is the expansion plus 4, which keeps the outlines parallel.
        g.fillRoundedRectangle (R.expanded (7.5f), 11.5f);
        g.fillRoundedRectangle (R.expanded (5.0f), 9.0f);
        g.fillRoundedRectangle (R.expanded (2.5f), 6.5f);
        g.setColour (alphaOf (kIce, 0.32f * pulse));
        g.fillRoundedRectangle (R.reduced (2.0f), 3.0f);
        g.setColour (kIce.withAlpha ((juce::uint8) 0xe6));
        g.drawRoundedRectangle (R.reduced (1.5f), 3.0f, 1.2f);
    }
}

void PostPage::paintRorevIri (juce::Graphics& g)
{
    const bool on = getParam ("vlOn") > 0.5f;
    if (! on)
    {
        g.setColour (kVeil);
        g.fillRect (rackRect (0.0f, 690.0f, 1280.0f, 310.0f));
    }
    // Takes four edges, the same as the click areas in buildClickAreas(), and leaves 2 units free
    // inside each one.
    const auto readOut = [this] (float l, float t, float r, float b) {
        const auto a = rackRect (l, t, r - l, b - t).reduced (2.0f);
        return juce::Rectangle<int> (juce::roundToInt (a.getX()), juce::roundToInt (a.getY()), juce::roundToInt (a.getWidth()),
                                     juce::roundToInt (a.getHeight()));
    };
    const auto colour = on ? colours::amber : colours::dim;
    const int key = (int) getParam ("vlKey"), scale = (int) getParam ("vlScale");
    drawLabel (g, keyNames()[key], readOut (753.0f, 697.0f, 855.0f, 747.0f), 12.0f, colour, juce::Justification::centred, true);
    drawLabel (g, scaleNames()[scale], readOut (873.0f, 697.0f, 981.0f, 747.0f), 12.0f, colour, juce::Justification::centred, true);
    // Clamped to the table, because shapeIndex is the page's own value and not limited by a
    // parameter.
    drawLabel (g, kShapes[(size_t) juce::jlimit (0, 8, shapeIndex)].name, readOut (999.0f, 697.0f, 1123.0f, 747.0f), 12.0f,
               colour, juce::Justification::centred, true);
    // Each read-out and the pair of pads under it are named over the read-out.
    const struct { const char* name; float x; } legends[] { { "KEY", 804.0f }, { "SCALE", 927.0f }, { "HARMONY", 1061.0f } };
    const int legendW = evenRound (110.0f * rackScale);
    for (const auto& legend : legends)
        drawLabel (g, legend.name, { evenRound (rackPoint (legend.x, 0.0f).x - (float) legendW / 2.0f),
                                     evenRound (rackPoint (0.0f, 686.0f).y - 7.0f), legendW, 14 },
                   9.5f, on ? kLabelGrey : colours::dim, juce::Justification::centred, true);

    // These lamps scale with the rack, unlike those of the delay and the reverb.
    const float lampSize = rackScale * 8.4f * 1.15f;
    for (int i = 0; i < 4; ++i)
        lamp (g, rackPoint (280.0f + 226.0f * (float) i, 831.0f), lampSize, on && getParam (pid::voice (i, "On")) > 0.5f,
              "led_on_amber", "led_off_amber");
    lamp (g, rackPoint (186.0f, 727.5f), lampSize, on, "led_on_amber", "led_off_amber");

    // The voice map: pan across, step up and down, dot size by level.
    const auto M = voiceMap();
    g.setColour (kMapFace);
    g.fillRect (M);
    g.setColour (colours::amber.withAlpha ((juce::uint8) 0x1f));
    // The grid lines use the same 0.45 as voiceDot(). They fall on steps -14, -7, 0, 7 and 14, so
    // each gap between two lines is an octave.
    const float midY = M.getY() + 0.5f * M.getHeight();
    // Cutting the position to a whole number keeps each line one crisp pixel instead of blurring
    // it over two.
    for (float v : { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f })
        g.fillRect (M.getX(), (float) (int) (midY - v * 0.45f * M.getHeight()), M.getWidth(), 1.0f);
    g.fillRect ((float) (int) (M.getX() + 0.5f * M.getWidth()), M.getY(), 1.0f, M.getHeight());
    for (int i = 0; i < 4; ++i)
    {
        // The same test as in mouseDown(), so the dots that can be grabbed are the ones that can
        // be seen.
        if (getParam (pid::voice (i, "On")) < 0.5f)
            continue;
        const auto c = voiceDot (i);
        // A level of 0 still gives a dot with a radius of 4, and a level of 1 gives one of 9, so a
        // silent voice can be found and dragged.
        const float r = 4.0f + 5.0f * getParam (pid::voice (i, "Level"));
        if (on)
        {
            g.setColour (colours::amber.withAlpha ((juce::uint8) 0x4c));
            g.fillEllipse (c.x - 1.8f * r, c.y - 1.8f * r, 3.6f * r, 3.6f * r);
        }
        g.setColour (on ? colours::amber : colours::dim);
        g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
        g.setColour (juce::Colours::black);
        g.setFont (VornLookAndFeel::uiFont (9.0f, true));
        g.drawText (juce::String (i + 1), juce::Rectangle<float> (c.x - r, c.y - r, 2.0f * r, 2.0f * r),
                    juce::Justification::centred, true);
    }
}

// Draws the panels behind the controls of buildColumns(), with fixed heights and with widths taken
// from the margin beside the rack.
void PostPage::paintColumns (juce::Graphics& g)
{
    const float w = rackX - 20.0f;
    panelBox (g, { 10.0f, 8.0f, w, 182.0f }, {}, 0.0f);
    panelBox (g, { 10.0f, 246.0f, w, 158.0f }, {}, 0.0f);
    const float R = rackX + 1280.0f * rackScale + 10.0f;
    panelBox (g, { R, 8.0f, w, 66.0f }, "TEMPO", 0.0f);
    panelBox (g, { R, 486.0f, w, 196.0f }, "VOICE PAN", 0.0f);
    const int Rx = (int) R;
    // Measured from 10 pixels right of the rack's edge, so Rx + 8 and Rx + 88 line up with the pan
    // knobs at R + 18 and R + 98 in buildColumns().
    const juce::Point<int> places[] = { { Rx + 8, 574 }, { Rx + 88, 574 }, { Rx + 8, 660 }, { Rx + 88, 660 } };
    for (int i = 0; i < 4; ++i)
        drawLabel (g, "V" + juce::String (i + 1), { places[i].x, places[i].y, 52, 14 }, 10.0f, colours::dim,
                   juce::Justification::centred, true);
}

} // namespace vorn::ui
