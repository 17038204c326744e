// The POST FX page's spine: the rack's art placement and every module's controls, buttons and click areas.

#include "ui/pages/post/PostPage.h"
#include "ui/pages/post/PostPageShared.h"

#include "engine/Params.h"
#include "engine/factory/SpaceLabPresets.h"
#include "engine/factory/TimeLabPresets.h"
#include "ui/Colours.h"
#include "ui/UiClock.h"
#include "ui/VornLookAndFeel.h"
#include "VornArt.h"

#include <utility>

namespace vorn::ui
{
using namespace postpage;

namespace
{
/** Whether a mouse button is down now: the system's modifier state, or a mouse source the
    window dispatches from. */
bool mouseButtonHeld()
{
    // Either sign of a held button is enough. The freeze handler relies on this to tell a real
    // press from the button's own repaint flash, so a false negative would swallow a press.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return true;
    // Asks each input source as well, since the modifier state alone may not show the button that
    // a source is still dragging with.
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging())
            return true;
    return false;
}

// Gives a null image when no resource has that name, so callers always get a valid object.
// Decoding goes through the image cache, which lets repeated requests for the same data share one
// decoded picture.
juce::Image embeddedJpeg (const char* resource)
{
    int size = 0;
    // The lookup also fills in `size`, which the decoder needs, so it must run before the cache
    // call.
    if (const char* data = VornArt::getNamedResource (resource, size))
        return juce::ImageCache::getFromMemory (data, size);
    return {};
}

// The caller takes the raw pointer and must hand it to the page's control list, which owns it,
// besides making it visible. Text starts centred; captions that sit to the right of a knob or
// lever change that to left.
juce::Label* makeLabel (const juce::String& text, juce::Font font, juce::Colour colour)
{
    auto* label = new juce::Label ({}, text);
    label->setFont (font);
    label->setColour (juce::Label::textColourId, colour);
    label->setJustificationType (juce::Justification::centred);
    // Clicks fall through to whatever lies beneath, so a caption never blocks the art or a control
    // it overlaps.
    label->setInterceptsMouseClicks (false, false);
    // Dropping the default border gives the text the whole of its bounds, which matters for rows
    // as low as 14 units.
    label->setBorderSize ({});
    return label;
}
} // namespace

// The build methods fill the member pointers that refresh works on, so refresh has to come last.
// Controls are created in the order of these calls, so moving a call can also change which of two
// overlapping controls lies on top.
PostPage::PostPage (VornProcessor& processorToEdit, EditorServices& editorServices)
    : PageBase (processorToEdit, editorServices)
{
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

// The corner is scaled and shifted by the rack's origin, while the size is only scaled. The voice
// map's 258, 704, 430, 104 becomes about 405.1, 532.7, 264.5, 64.0 in page units.
juce::Rectangle<float> PostPage::rackRect (float x, float y, float w, float h) const
{
    const auto p = rackPoint (x, y);
    return { p.x, p.y, w * rackScale, h * rackScale };
}

// Shares the rack's scale and left edge but starts from binaryY, so the BINARY strip lines up with
// the rack and sits above it. A strip y of 66 lands at 3 + 0.615 * 66 = 43.59.
juce::Rectangle<float> PostPage::stripRect (float x, float y, float w, float h) const
{
    const auto p = stripPoint (x, y);
    return { p.x, p.y, w * rackScale, h * rackScale };
}

// Takes the value in the parameter's own units and converts it to the 0..1 range that the host
// call expects. The begin and end calls let the host see a complete touch, so they must stay
// paired around the write. An unknown id is ignored.
void PostPage::writeDirect (const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}

// Unlike rackPress, this expects `centre` and `r` already in page units, so callers convert with
// rackPoint or stripPoint first. `lift` and `shadow` are fractions of the radius: with r = 21.648,
// a lift of 0.2 raises the knob by about 4.33 units and a shadow of 1.5 gives 32.47.
juce::Slider* PostPage::rackKnob (const juce::String& id, juce::Point<float> centre, float r, bool bipolar, float lift,
                                  float ringPad, float shadow, bool glow)
{
    auto* knob = addKnob (id, { centre.x, centre.y - r * lift }, r, "arc", colours::amber, bipolar);
    knob->getProperties().set ("shadowMaxDy", (double) (r * shadow));
    knob->getProperties().set ("ringPad", (double) ringPad);
    if (glow)
        knob->getProperties().set ("glowScale", 0.3);
    return knob;
}

// Centre and size are in rack pixels and are converted here, so passing page units would scale
// them twice. `action` may be empty when the caller handles the button's state itself, and `pid`
// stays empty when the button stands for no single parameter.
PressButton* PostPage::rackPress (juce::Point<float> centre, float w, float h, std::function<void()> action,
                                  const juce::String& tooltip, std::function<bool()> isLit, const juce::String& pid)
{
    const auto c = rackPoint (centre.x, centre.y);
    // Built around the centre and rounded only at the end: a 66 by 58 button becomes 40.59 by
    // 35.67 units before rounding to whole ones.
    const juce::Rectangle<float> area (c.x - w * rackScale / 2.0f, c.y - h * rackScale / 2.0f, w * rackScale, h * rackScale);
    return addPress (area.toNearestInt(), std::move (action), std::move (isLit), tooltip, 4.0f, pid);
}

// TIME and the note knob are two controls for the same spot, one for free milliseconds and one for
// synced note lengths. Both are kept in members because only one of them may be shown at a time.
void PostPage::buildTimeLab()
{
    // A page-unit radius, equal to 35.2 rack pixels at the scale of 0.615. It does not follow
    // rackScale, so a change of scale means changing this number as well.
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
    // Placed exactly over TIME and hidden at once; while both were visible, the later one would
    // cover the other and take its mouse input.
    noteKnob = knob ("tlNote", 315.0f, 180.0f);
    noteKnob->setVisible (false);
    noteKnob->setTooltip (juce::String::fromUTF8 ("TIME (SYNC on): musical note length (1/16, 1/8T, 1/8, 1/8D, 1/4T, "
                                                  "1/4, 1/4D...). LCD shows ms \xc2\xb7 note"));

    // The lever's click box is 28 by 44 page units centred on this point. These sizes are not
    // scaled with the art, only the position is.
    const auto pp = rackPoint (1058.0f, 196.0f);
    addBatToggle ("tlPingPong", juce::Rectangle<float> (pp.x - 14.0f, pp.y - 22.0f, 28.0f, 44.0f).toNearestInt(), pp, 0.7f,
                  true, 0.0f,
                  "PING-PONG on / off (up = on): true stereo ping-pong. The first repeat on the left, then right, then "
                  "left... Off = the regular stereo delay");
    // The radius is 0.62 of the main knobs' 21.648.
    rackKnob ("tlWidth", rackPoint (1138.0f, 196.0f), 13.42176f, false, 0.2f, 1.0f, 1.5f, true)
        ->setTooltip ("WIDTH (ping-pong): how far each repeat is panned. 100 % = hard left / right, 0 % = centred");
}

// The shimmer group is laid out as a chain: the caption and on lever are offset from the knob's
// centre S, the style lever from the on lever, and the style captions from the style lever. Moving
// S therefore moves the whole group together.
void PostPage::buildSpaceLab()
{
    constexpr float r = 21.648f;
    const std::pair<const char*, float> knobs[] = { { "slDecay", 441.5f }, { "slSize", 564.0f }, { "slPre", 690.0f },
                                                    { "slMix", 812.0f },   { "slDamp", 932.6f }, { "slMod", 1054.4f } };
    for (const auto& [id, x] : knobs)
        rackKnob (id, rackPoint (x, 509.5f), r, false, 0.2f, 1.0f, 1.5f, true);

    // The SHIMMER group: knob, caption, on lever, style lever and its three captions.
    constexpr float sr = 15.1536f;
    // In page units this is about 676.9, 360.5, which puts the on lever at x 790.1 and the style
    // lever at 842.1.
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

    const juce::Point<float> T (L.x + 52.0f, S.y);
    // Created raw like the labels here; adding it to `controls` below is what gives it an owner.
    styleSwitch = new ThreeWayChoiceToggle (T, 0.7f);
    styleSwitch->setBounds (juce::Rectangle<float> (T.x - 16.0f, S.y - 26.0f, 32.0f, 52.0f).toNearestInt());
    styleSwitch->setTooltip (
        "SHIMMER STYLE (up = AIR, middle = CLASSIC FB, down = VIOLIN). AIR: octaves climb inside a wide plate reverb, "
        "softer and wider each pass. CLASSIC FB: the octave rises inside the reverb's own feedback loop. VIOLIN: the "
        "octave-up string section that swells in the tail.");
    // Positions run from top to bottom as 0, 1, 2, the same numbering that chooseShimStyle takes
    // and the same order as the caption array below. All three have to change together.
    styleSwitch->onChoose = [this] (int p) { chooseShimStyle (p); };
    controls.add (styleSwitch);
    addAndMakeVisible (styleSwitch);

    const char* names[] = { "AIR", "CLASSIC FB", "VIOLIN" };
    // Rows are 14 units apart starting 22 above the lever's centre, so the middle caption lies
    // level with the lever. The pointers are kept by position, so index 2 is VIOLIN.
    for (int i = 0; i < 3; ++i)
    {
        auto* label = makeLabel (names[i], VornLookAndFeel::uiFont (9.0f, true).withExtraKerningFactor (0.1f), colours::text);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setBounds ((int) (T.x + 18.0f), (int) S.y - 22 + 14 * i, 76, 14);
        controls.add (label);
        addAndMakeVisible (label);
        styleLabels[(size_t) i] = label;
    }

    // This button stands in the left column, in page units rather than rack pixels. The handler
    // reads loadIrButton only when clicked, by which time the assignment has been made. The menu
    // is shown asynchronously, so its result arrives after the handler has returned.
    loadIrButton = addButton ("LOAD IR", { 40, 362, 166, 26 }, [this] {
        irMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (loadIrButton),
                                [safe = juce::Component::SafePointer<PostPage> (this)] (int r) {
                                    // The page may be deleted while the menu is still open; the
                                    // safe pointer is then null and the choice is dropped. A
                                    // dismissed menu passes 0, which irMenuResult treats as
                                    // nothing to do.
                                    if (safe != nullptr)
                                        safe->irMenuResult (r);
                                });
    });
    loadIrButton->setTooltip ("LOAD IR: use a real space (a reverb impulse response, .wav / .aiff / .flac, up to 20 s) in "
                              "Duzoz Udu's IR mode. Zero latency. MIX and DAMP still work; the low end is kept clean. "
                              "Saved with rigs and exported in .vornrig");
}

// Two positions carry two knobs each: dbAmt and dbCenter at 560, dbSpread and dbSpr2 at 720. They
// belong to different BINARY versions and overlap completely, so only one of each pair can be in
// use, and the members keep all four within reach.
void PostPage::buildBinary()
{
    // 26 rack pixels become 15.99 page units here, so this radius, unlike the ones in the TIME
    // LAB, follows rackScale.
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
    // Coordinates are strip pixels, so this lever moves with binaryY and not with the rack's
    // vertical origin.
    const auto wide = stripPoint (468.0f, 77.0f);
    dbWideToggle = addBatToggle ("dbWide", juce::Rectangle<float> (wide.x - 14.0f, wide.y - 20.0f, 28.0f, 40.0f).toNearestInt(),
                                 wide, 0.62f, true, 0.0f,
                                 "WIDE (up = on, light = on): the tight wide double: the right side is the left 1 ms "
                                 "later, no drift, no tone change. SPREAD and DRIFT rest");
    dbWideToggle->setIndicatorLed (true, true, 0.0f);
}

// Each voice repeats one layout from its column's left edge: on button at 12, step knob at 81,
// level knob at 161. Columns are 226 rack pixels apart. Voice numbers are zero-based in the
// parameter calls and one-based in the tooltips.
void PostPage::buildRorevIri()
{
    const float r = 26.6f * rackScale;
    const float columns[] = { 268.0f, 494.0f, 720.0f, 946.0f };
    for (int i = 0; i < 4; ++i)
    {
        const float x = columns[i];
        rackKnob (pid::voice (i, "Step"), rackPoint (x + 81.0f, 852.0f), r, true, 0.4f, 6.0f, 1.62f, false);
        rackKnob (pid::voice (i, "Level"), rackPoint (x + 161.0f, 852.0f), r, false, 0.4f, 6.0f, 1.62f, false);

        auto* on = new PressButton ({}, 3.0f);
        // The lamp follows the button's own toggle state instead of reading a parameter as the
        // rackPress buttons do. Capturing the raw pointer is fine because the button itself holds
        // this handler, so the two end together.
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
    // These are two opposite corners, not a centre and a size as with the other buttons; the art's
    // bypass button spans 59 by 55 rack pixels.
    const auto a = rackPoint (155.0f, 744.0f), b = rackPoint (214.0f, 799.0f);
    bypass->setBounds (juce::Rectangle<float> (a, b).toNearestInt());
    bypass->setTooltip (kRorevIriHelp + " BYPASS: on / bypass");
    addToggle ("vlOn", bypass);

    // The six small pads under the read-outs: key, scale and shape, each down and up.
    const auto stepKey = [this] (int by) { setParam ("vlKey", (float) (((int) getParam ("vlKey") + by) % 12)); };
    // Stepping down is done by adding one less than the count, because the remainder of a negative
    // number would be negative in C++. For the nine scales, 0 + 8 gives 8 and 5 + 8 gives 13 % 9 =
    // 4; the key does the same with 11 and 12. These counts must match the lists in the menus.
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
    // The table's order is the order promised for `steppers`, down before up for key, scale and
    // shape, so the rows may not be shuffled. The shape pads read shapeIndex at the click, so they
    // continue from whatever the menu last applied.
    for (size_t i = 0; i < 6; ++i)
    {
        const auto c = rackPoint (pads[i].x, 772.0f);
        const juce::Rectangle<float> area (c.x - 24.5f * rackScale, c.y - 18.5f * rackScale, 49.0f * rackScale, 37.0f * rackScale);
        steppers[i] = addPress (area.toNearestInt(), pads[i].step, {}, {}, 3.0f, pads[i].pid);
    }
}

void PostPage::buildButtons()
{
    // The id is captured as a bare pointer and used long after this method has returned, so pass
    // string literals only. This also holds for `flip` below.
    const auto lit = [this] (const char* id) { return [this, id] { return getParam (id) > 0.5f; }; };
    // Reads the parameter at the moment of the click, so it also toggles correctly after the host,
    // a preset or the side column has changed the value.
    const auto flip = [this] (const char* id) { return [this, id] { setParam (id, getParam (id) > 0.5f ? 0.0f : 1.0f); }; };
    const auto tap = [this] { processor.tapTempo(); };

    rackPress ({ 185.6f, 115.7f }, 66.0f, 58.0f, flip ("tlOn"), kTimeLabHelp + " BYPASS: on / bypass (pushed in = on)",
               lit ("tlOn"), "tlOn");
    rackPress ({ 1097.0f, 118.9f }, 60.0f, 46.0f, tap, "Tap tempo", {});

    // SYNC is bound through addToggle rather than rackPress with flip, so it needs its own bounds
    // calculation: 58 by 44 rack pixels around the centre.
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
    // With no preset applied the index is -1, and a plain decrement would give -2, which wraps to
    // the last but one. Substituting the count makes the first press of Previous land on the last
    // preset. From index 0 it asks for -1, which applyTlPreset wraps.
    tlPrevButton = rackPress ({ 862.8f, 292.5f }, 82.0f, 56.0f,
                              [this, tlCount] { applyTlPreset ((tlPresetIndex < 0 ? tlCount : tlPresetIndex) - 1); },
                              "Previous Time Lab preset", {});
    // Needs no special case: -1 becomes 0, the first preset, and stepping past the last one is
    // wrapped by applyTlPreset.
    tlNextButton = rackPress ({ 964.4f, 292.5f }, 82.0f, 56.0f, [this] { applyTlPreset (tlPresetIndex + 1); },
                              "Next Time Lab preset", {});
    rackPress ({ 184.2f, 446.8f }, 66.0f, 58.0f, flip ("slOn"), kSpaceLabHelp + " BYPASS: on / bypass (pushed in = on)",
               lit ("slOn"), "slOn");

    // The action is left empty because freezing needs the press and the release separately, and a
    // click handler would report only one event. With a click action as well, each press would
    // toggle twice.
    freezeButton = rackPress ({ 296.4f, 527.4f }, 84.0f, 38.0f, {}, kFreezeHelp, lit ("slFreeze"), "slFreeze");
    // Click = latch; a press held over 400 ms that froze the tail freezes it only while held.
    // The record is shared by copies of the handler and lives as long as it.
    struct PressRecord
    {
        // `wasDown` finds the real down and up changes, `latchedOn` says that the current press
        // switched the freeze on, and `flashing` marks a down without a mouse button until its
        // matching up arrives.
        bool wasDown = false, latchedOn = false, flashing = false;
        double pressedAtMs = 0.0;
    };
    auto record = std::make_shared<PressRecord>();
    // State changes also arrive for hovering, so only a change of `down` counts. Pressed at 1000
    // ms with the freeze off, it switches on; released at 1200 it stays on, released at 1500 it
    // switches off. If the freeze was on, the press switches it off and the release does nothing.
    freezeButton->onStateChange = [this, record] {
        const bool down = freezeButton->getState() == juce::Button::buttonDown;
        if (down == record->wasDown)
            return;
        // Stored before the early returns below, so that an ignored press still has its release
        // recognised as a change.
        record->wasDown = down;
        // A click released before its pressed look was painted makes the framework flash the
        // button down and up once more with no mouse button held: that is no second press.
        if (down && ! mouseButtonHeld())
        {
            record->flashing = true;
            return;
        }
        // Swallows the up that ends a flash and clears the mark in one step. Otherwise the release
        // branch would run again with the time of the real press, and could undo a latch once 400
        // ms had passed.
        if (! down && std::exchange (record->flashing, false))
            return;
        if (juce::ModifierKeys::currentModifiers.isPopupMenu()
            || juce::Desktop::getInstance().getMainMouseSource().getCurrentModifiers().isPopupMenu())
            return;   // that click belongs to MIDI learn
        if (down)
        {
            // Decided from the parameter's present value and not from a stored one, since the
            // FREEZE switch in the left column writes the same parameter.
            record->latchedOn = ! (getParam ("slFreeze") >= 0.5f);
            record->pressedAtMs = UiClock::nowMs();
            setParam ("slFreeze", record->latchedOn ? 1.0f : 0.0f);
        }
        else if (record->latchedOn && UiClock::nowMs() - record->pressedAtMs > 400.0)
        {
            setParam ("slFreeze", 0.0f);
        }
    };

    // Wraps as the Time Lab's Previous does, with the count standing in for -1. It shares its x
    // and size with the freeze and Next buttons, which form a column about 44 rack pixels apart.
    slPrevButton = rackPress ({ 296.4f, 571.3f }, 84.0f, 38.0f,
                              [this, slCount] { applySlPreset ((slPresetIndex < 0 ? slCount : slPresetIndex) - 1); },
                              "Previous Duzoz Udu preset", {});
    slNextButton = rackPress ({ 296.4f, 615.0f }, 84.0f, 38.0f, [this] { applySlPreset (slPresetIndex + 1); },
                              "Next Duzoz Udu preset", {});
}

// The side columns use whole page units and fill the space on both sides of the rack. Several
// switches here bind parameters that also have a button on the rack, so the parameter is the one
// shared state and neither control needs to know the other.
void PostPage::buildColumns()
{
    // The rack's left edge, cut to 246, less a margin of 16 on each side gives 214.
    const int w = (int) rackX - 32;
    addToggle ("tlOn", new juce::ToggleButton ("TIME LAB"))->setBounds (16, 34, w, 22);
    addToggle ("tlSync", new juce::ToggleButton ("SYNC TO BPM"))->setBounds (16, 62, w, 22);
    addCombo ("tlNote", { 16, 90, w, 26 });
    addButton ("TAP", { 16, 124, w, 30 }, [this] { processor.tapTempo(); });
    delayMsLabel = makeLabel ({}, VornLookAndFeel::uiFont (12.0f, true), colours::amber);
    delayMsLabel->setBounds (16, 160, w, 20);
    controls.add (delayMsLabel);
    addAndMakeVisible (delayMsLabel);

    addToggle ("slOn", new juce::ToggleButton ("DUZOZ UDU"))->setBounds (16, 272, w, 22);
    addCombo ("slAlgo", { 16, 300, w, 26 });
    auto* freeze = new juce::ToggleButton ("FREEZE");
    freeze->setTooltip (kFreezeHelp);
    addToggle ("slFreeze", freeze)->setBounds (16, 334, w, 22);

    // The right edge of the rack, taking it as 1280 pixels wide: 246.4 + 787.2 = 1033.6, cut to
    // 1033. The right column starts here and is as wide as the left one.
    const int R = (int) (rackX + 1280.0f * rackScale);
    tempoLabel = makeLabel ({}, VornLookAndFeel::uiFont (13.0f, true), colours::text);
    tempoLabel->setBounds (R + 10, 40, (int) rackX - 20, 22);
    controls.add (tempoLabel);
    addAndMakeVisible (tempoLabel);
    addSmallKnob ("v1Pan", { R + 18, 520, 52, 52 }, true);
    addSmallKnob ("v2Pan", { R + 98, 520, 52, 52 }, true);
    addSmallKnob ("v3Pan", { R + 18, 606, 52, 52 }, true);
    addSmallKnob ("v4Pan", { R + 98, 606, 52, 52 }, true);
}

// Lays clickable boxes over the rack's read-outs. The three preset lists go through
// showPresetMenu, whose callbacks take a zero-based row, while key and scale write their single
// parameter straight from a plain list.
void PostPage::buildClickAreas()
{
    // Takes the four edges in rack pixels, not a size, and turns them into the corner and size
    // that rackRect wants.
    const auto area = [this] (float left, float top, float right, float bottom) {
        return rackRect (left, top, right - left, bottom - top).toNearestInt();
    };
    // The handler reads tlPresetIndex when clicked, so the ticked row is the one applied last, not
    // the one known at build time.
    tlDisplay = addClickArea (area (500.0f, 60.0f, 936.0f, 130.0f), [this] (juce::Component& c) {
        showPresetMenu (c, "TimeLab", "TIME LAB", timeLabRows(), tlPresetIndex, [this] (int i) { applyTlPreset (i); });
    }, "Click for the Time Lab preset list");
    slDisplay = addClickArea (area (401.0f, 382.5f, 630.0f, 468.5f), [this] (juce::Component& c) {
        showPresetMenu (c, "SpaceLab", "DUZOZ UDU", spaceLabRows(), slPresetIndex, [this] (int i) { applySlPreset (i); });
    }, "Click for the Duzoz Udu preset list");
    harmonyArea = addClickArea (area (999.0f, 697.0f, 1123.0f, 747.0f), [this] (juce::Component& c) {
        showPresetMenu (c, "RorevIri", "ROREVIRI", shapeRows(), shapeIndex, [this] (int i) { applyShape (i); });
    }, "Click for the RorevIri harmony list");

    // Copied into the handlers that use it, since this local is gone by the time of a click. The
    // list ticks the row equal to the parameter's current value. The id is kept as a pointer until
    // the menu closes, so it has to be a literal.
    const auto showList = [this] (juce::Component& c, juce::StringArray items, const char* id) {
        listMenu (items, (int) getParam (id))
            .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&c).withMaximumNumColumns (1).withStandardItemHeight (22),
                            [safe = juce::Component::SafePointer<PostPage> (this), id] (int r) {
                                // Item numbers are one above the stored value because 0 means
                                // dismissed: item 8 of the key list writes 7, which is G.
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
    // Tags the area with the parameter it sets, as rackPress does through its `pid` argument. The
    // harmony list gets no tag because a shape sets several parameters.
    keyArea->getProperties().set ("pid", "vlKey");
    scaleArea = addClickArea (area (873.0f, 697.0f, 981.0f, 747.0f), [showList] (juce::Component& c) {
        showList (c, scaleNames(), "vlScale");
    }, "Click to choose the scale");
    scaleArea->getProperties().set ("pid", "vlScale");
}

// Pan runs to the right and step upwards, hence the minus for y. A pan of 1 or a step of 14
// reaches 45 % of the box from its centre, leaving a margin of 5 %. With pan -0.45 and step 2 the
// dot lies about 53.6 left of and 4.1 above the centre, near 483.7, 560.5.
juce::Point<float> PostPage::voiceDot (int i) const
{
    const auto M = voiceMap();
    return { M.getCentreX() + 0.45f * M.getWidth() * getParam (pid::voice (i, "Pan")),
             M.getCentreY() - 0.45f * M.getHeight() * getParam (pid::voice (i, "Step")) / 14.0f };
}

} // namespace vorn::ui
