/*
 * Builds and runs an editor page of pedal photographs: seven board pedals on top, a scrolling row
 * of further units and capture slots below, and a synth strip under them. The constructor creates
 * the controls at their design positions and records those as homes; later layouts place a control
 * relative to its home. refresh() takes the pedal order, the post order and the loaded slots from
 * the processor, and layoutBoard() and layoutRow1() then move the controls. paint() computes
 * positions from the same slotX() and tile() as the layouts and hit tests, so pictures, controls
 * and drags agree. A drag goes from a press through a drop index to an order written into
 * orderSource(), followed by refresh(). Function-local caches without locks tie this code to the
 * message thread.
 */
#include "ui/pages/PreFxPage.h"

#include "dsp/modulation/Mira.h"
#include "dsp/pitch/Whammy.h"
#include "engine/rig/PedalOrder.h"
#include "engine/rig/PostCabOrder.h"
#include "ui/Art.h"
#include "ui/Colours.h"
#include "ui/KnobSprites.h"
#include "ui/UiClock.h"
#include "ui/library/Library.h"
#include "ui/VornLookAndFeel.h"
#include "VornArt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

namespace vorn::ui
{

// Named, so the page's helpers stay its own when a unity build joins the page sources.
namespace prefxpage
{
namespace
{
using pedalgeom::kPedal;
using pedalgeom::Pedal;

constexpr float kKnobSize = 18.345602f;
constexpr float kCapR = 16.38f;
constexpr float kRowY = 310.6f;
// An upright tile is 330 x 471 art units at 0.6, which gives 198 x 282.6. The wide tile has the
// same height, so its width is 660 * 282.6 / 346 = 539.0636. A change to one of these numbers must
// keep those ratios or the picture is stretched and the controls placed by art point drift off
// their drawings.
constexpr float kTileW = 198.0f, kTileH = 282.6f, kMagW = 539.0636f;

/** Nearest integer, ties to even: integer bounds made from layout values. */
int ni (float v) { return (int) std::nearbyint (v); }
/** Nearest integer, halves away from zero: offsets, lamps and choice indices. */
int na (float v) { return (int) std::lround (v); }

// Position and size are rounded separately, so the right edge may differ by a pixel from the
// rounded sum: x = 10.4 and w = 20.4 give 10 and 20, ending at 30, while 30.8 alone would round to
// 31. Press zones and controls go through the same rounding, which keeps their sizes constant
// while they move.
juce::Rectangle<int> rectOf (float x, float y, float w, float h) { return { ni (x), ni (y), ni (w), ni (h) }; }

// An unknown resource name gives an invalid image instead of an error. The drawing code tests
// isValid() before it uses a picture, so a missing one leaves its place empty. Decoded pictures
// come from JUCE's image cache, keyed by the embedded data, so asking twice does not have to
// decode twice.
juce::Image loadImage (const char* resource)
{
    int size = 0;
    const char* data = VornArt::getNamedResource (resource, size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}

/** An art point of a unit drawn in rect r: 330 x 471 art units upright, 660 x 346 when wider. */
juce::Point<float> artPoint (juce::Rectangle<float> r, float a, float b)
{
    // The shape of the rectangle picks the art grid, there is no flag for it. A caller that passes
    // a tile with changed proportions would silently switch between the 330 x 471 and the 660 x
    // 346 grid.
    const bool wide = r.getHeight() < r.getWidth();
    return { r.getX() + a * r.getWidth() / (wide ? 660.0f : 330.0f), r.getY() + b * r.getHeight() / (wide ? 346.0f : 471.0f) };
}

// Page units per art unit across and down, chosen by the same width-over-height test as artPoint.
// An upright 198 x 282.6 tile gives 0.6 for both, the wide tile about 0.8168 for both.
float artScaleX (juce::Rectangle<float> r) { return r.getWidth() / (r.getHeight() < r.getWidth() ? 660.0f : 330.0f); }
float artScaleY (juce::Rectangle<float> r) { return r.getHeight() / (r.getHeight() < r.getWidth() ? 346.0f : 471.0f); }

float pixelScaleOf (juce::Graphics& g) { return g.getInternalContext().getPhysicalPixelScaleFactor(); }

bool envSet (const char* name)
{
    // A variable that exists but holds an empty string counts as not set.
    const char* v = std::getenv (name);
    return v != nullptr && *v != 0;
}

/** Advance width of one line of text, as JUCE 8 measures a string's bounds. */
float textWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement line;
    line.addLineOfText (font, text, 0.0f, 0.0f);
    // A glyph count of -1 takes the line to its end, and true includes whitespace, so spaces
    // inside or after the text add to the width.
    return line.getBoundingBox (0, -1, true).getWidth();
}

juce::Font printFont (float size, float tracking)
{
    // The tracking is a share of the font height, not a distance: 0.03 at a height of 10 adds 0.3
    // units between letters. The same tracking therefore looks alike at different sizes.
    return VornLookAndFeel::uiFont (size, true).withExtraKerningFactor (tracking);
}

/** A legend's box width (its advance width plus one font height) and where its visible ink is
    centred inside that box when the glyphs are centred in it. Both depend only on the text and
    the font, so they are measured once per text and size, not on every paint. */
struct PrintLayout
{
    float width = 0.0f, inkCentre = 0.0f;
    // Stays false when the glyph outlines have no area, as with an empty text. pedalPrint then
    // ignores inkCentre and centres the whole box on the anchor.
    bool hasInk = false;
};

const PrintLayout& printLayout (const juce::Font& font, const juce::String& text, float fs, float tracking)
{
    static std::map<juce::String, PrintLayout> measured;   // message thread only
    // The font is not part of the key because pedalPrint builds it from just these two numbers; a
    // caller with a different font for the same size and tracking would get a wrong entry. Four
    // decimals separate the sizes that pixel snapping produces. The returned reference stays valid
    // later, since inserting into a std::map does not move existing entries.
    const auto key = text + "|" + juce::String (fs, 4) + "|" + juce::String (tracking, 4);
    auto found = measured.find (key);
    if (found != measured.end())
        return found->second;
    PrintLayout layout;
    layout.width = textWidth (font, text) + fs;
    if (text.isNotEmpty())
    {
        juce::GlyphArrangement ga;
        ga.addCurtailedLineOfText (font, text, 0.0f, 0.0f, layout.width, false);
        // The glyphs are centred in a box that starts at x = 0, so the ink centre comes out
        // relative to the box's left edge. That is the form pedalPrint needs to subtract it from
        // an anchor. The vertical result is not used beyond testing for a height.
        ga.justifyGlyphs (0, ga.getNumGlyphs(), 0.0f, 0.0f, layout.width, 1.5f * fs, juce::Justification::centred);
        juce::Path ink;
        ga.createPath (ink);
        const auto b = ink.getBounds();
        layout.hasInk = b.getWidth() > 0.0f && b.getHeight() > 0.0f;
        layout.inkCentre = b.getCentreX();
    }
    return measured.emplace (key, layout).first->second;
}

/** Prints one legend onto a photograph drawn in r, anchored at art point (x, y), with a dark
    copy one unit lower as the shadow of the print. */
void pedalPrint (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, float x, float y, float size,
                 float tracking, juce::Colour colour, juce::Justification just, bool optical)
{
    // Both switches are read once, at the first print, so changing the environment while the
    // program runs has no effect.
    static const bool noPrint = envSet ("VORN_NO_PRINT");
    static const bool printLog = envSet ("VORN_PRINT_LOG");

    const float s = juce::jmax (1.0f, pixelScaleOf (g));
    // The height is snapped to device pixels before it is measured, so the layout and the drawn
    // text use the same font. Measuring the unsnapped size would shift right-aligned and centred
    // legends by a fraction of a pixel.
    const float fs = pedalFontHeight (size, s);
    const auto font = printFont (fs, tracking);
    const auto& layout = printLayout (font, text, fs, tracking);
    const float tw = layout.width;
    const float th = 1.5f * fs;
    const auto anchor = artPoint (r, x, y);
    // Just centredLeft and centredRight are told apart; another justification falls through to the
    // centred branch. The anchor is then the left edge, the right edge or the middle of the box.
    // Vertically the box is 1.5 font heights tall and starts 0.75 above the anchor, so the anchor
    // is its middle.
    const int flags = just.getFlags();
    float left = flags == juce::Justification::centredLeft ? anchor.x
               : flags == juce::Justification::centredRight ? anchor.x - tw
                                                             : anchor.x - tw / 2.0f;
    float top = anchor.y - 0.75f * fs;

    // Glyphs carry uneven space at their sides, so centring the advance width can look off. Here
    // the box is moved until the visible ink is centred on the anchor: with a box 50 wide whose
    // ink centre is at 24, left becomes the anchor minus 24 instead of minus 25.
    if (optical && flags == juce::Justification::centred && layout.hasInk)
        left = anchor.x - layout.inkCentre;
    // Moves the box to the nearest device pixel. At a scale of 2 a left edge of 10.3 becomes round
    // (20.6) / 2 = 10.5. This comes after the optical shift, because that shift would otherwise
    // undo the snapping.
    left = std::round (left * s) / s;
    top = std::round (top * s) / s;
    const juce::Rectangle<float> box (left, top, tw, th);

    // The log line is written before the noPrint return, so with both variables set the positions
    // are logged without the text being drawn. The ink bounds are measured again here at the final
    // place, which records the effect of the snapping as well.
    if (printLog)
    {
        juce::GlyphArrangement ga;
        ga.addCurtailedLineOfText (font, text, box.getX(), box.getY(), tw, false);
        ga.justifyGlyphs (0, ga.getNumGlyphs(), box.getX(), box.getY(), tw, th, just);
        juce::Path ink;
        ga.createPath (ink);
        const auto b = ink.getBounds();
        std::cerr << "PRINT|" << r.getX() << "|" << r.getY() << "|" << artScaleX (r) << "|" << text << "|" << anchor.x
                  << "|" << anchor.y << "|" << b.getX() << "|" << b.getRight() << "|"
                  << (flags == juce::Justification::centred ? "C" : flags == juce::Justification::centredLeft ? "L" : "R")
                  << "\n";
    }
    if (noPrint)
        return;
    g.setFont (font);
    // The dark copy goes first and one unit lower, so the coloured text covers it except for the
    // lower rim.
    g.setColour (juce::Colour (0x99000000));
    g.drawText (text, box.translated (0.0f, 1.0f), just, false);
    g.setColour (colour);
    g.drawText (text, box, just, false);
}

/** A pedal's knob labels, one size and tracking for all, and its name line. */
void pedalPrintStd (juce::Graphics& g, juce::Rectangle<float> r, const Pedal& p, const juce::StringArray& labels,
                    const juce::String& name)
{
    // The room for one label is the distance between the first two knobs on the page, less 8 units
    // of air. The first two knobs stand for the whole row, so a pedal given here needs at least
    // two knobs and no pair closer together than those.
    const float limit = (p.knobX[1] - p.knobX[0]) * artScaleX (r) - 8.0f;
    // The fit depends only on the labels and the spacing: measured once, not on every paint.
    static std::map<juce::String, std::pair<float, float>> fits;   // message thread only
    const auto key = labels.joinIntoString ("|") + "|" + juce::String (limit, 4);
    auto found = fits.find (key);
    if (found == fits.end())
        found = fits.emplace (key, pedalLabelFit (labels, limit)).first;
    const auto [size, tracking] = found->second;
    // The pedal is recognised by its address in the kPedal table, not by its contents. Passing a
    // copy of that entry would turn optical centring back on for its labels and its name.
    const bool optical = &p != &kPedal[4];
    // Labels and knobs pair up by index, so there must not be more labels than knob positions in
    // the table. The label's height on the art follows the knob radius, 1.75 radii and 9 units
    // below the knob's centre.
    for (int i = 0; i < labels.size(); ++i)
        pedalPrint (g, r, labels[i], p.knobX[i], p.knobY + 1.75f * p.knobR + 9.0f, size, tracking,
                    juce::Colour (0xffeeeeea), juce::Justification::centred, optical);
    pedalPrint (g, r, name, 0.5f * p.artW, p.nameY + 16.0f, 11.0f, 0.14f, juce::Colour (0xffe4e4de),
                juce::Justification::centred, optical);
}

/** A photograph prepared for the board. Preparing is a pure function of the embedded picture,
    so it runs once per process and every page (chain A's, chain B's, each editor opened)
    shares the result. Message thread only. */
juce::Image preparedPhoto (const char* photo, const Pedal* geom)
{
    static std::map<std::string, juce::Image> prepared;
    // The picture's name is the whole key, so a name has to come with the same geometry whenever
    // it is asked for; a second geometry would get the first one's result. Looking up inserts an
    // empty image, and a picture that failed to load stays invalid and is tried again at the next
    // call.
    auto& image = prepared[photo];
    if (! image.isValid())
    {
        image = pedCutout (loadImage (photo));
        // MAGNETAR's printed pointers run half a radius past the knob rims: its clean disc is wider
        // and takes the brushed face from its own rows, so no pointer tip is copied back in.
        const bool flanger = geom == &kPedal[6];
        if (geom != nullptr)
            image = hideBakedKnobSlashes (image, geom->knobX, geom->knobCount, geom->knobY, geom->knobR, geom->artW,
                                          flanger ? 1.68f : 1.3f, flanger);
        if (std::string (photo) == "ped_cepheid_v162_jpg")
            image = eraseCepheidLever (image);
    }
    return image;
}

juce::Image boardSlate()
{
    // Loaded at the first call and then kept for the life of the process. The full-size picture is
    // not drawn directly; paint() rescales it into slateCache.
    static const juce::Image slate = loadImage ("board_slate_jpg");
    return slate;
}

// The mean uses integer division before it becomes a float, so results are whole numbers: 10, 10
// and 12 give 10, not 10.67. The thresholds in the retouching below compare against these
// truncated values.
float brightnessOf (juce::Colour c) { return (float) ((c.getRed() + c.getGreen() + c.getBlue()) / 3); }

juce::String choiceName (VornProcessor& p, const char* id, int index)
{
    // A parameter that is missing or is not a choice, and an index outside its list, give an empty
    // string, so callers can pass a rounded raw value without checking it first.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter (id)))
        if (index >= 0 && index < choice->choices.size())
            return choice->choices[index];
    return {};
}
/** Places a control `shift` units right of its home: a lever moves with its drawing, by the
    difference to the shift it had. */
void shiftControl (juce::Component* control, juce::Rectangle<int> home, int& applied, int shift)
{
    if (auto* bat = dynamic_cast<BatToggle*> (control))
    {
        // A lever keeps its drawing position and base bounds in its own fields, so the three are
        // moved together by the change since last time: from an applied shift of 100 to 188 they
        // move by 88. Other controls are placed afresh from home. In both cases `applied` has to
        // be written back, or the next call would move the lever by the wrong distance.
        const int d = shift - applied;
        bat->lever.x += (float) d;
        bat->baseBounds.translate (d, 0);
        bat->setBounds (bat->getBounds().translated (d, 0));
    }
    else
    {
        control->setBounds (home.translated (shift, 0));
    }
    applied = shift;
}
} // namespace
} // namespace prefxpage
using namespace prefxpage;

//==============================================================================
const std::array<SingKnob, 7> kSingKnob { {
    { "syLevel", "LEVEL: output volume. .714 = 0 dB on the pedal's scale; noon (.5) is about +3 dB", 408.4f, 465.0f, 296, 354, 520, 576, false },
    { "syFuzz", "FUZZ: how hard the circuit is driven. Roll your guitar volume back to clean it up", 860.0f, 557.0f, 712, 408, 1008, 706, false },
    { "syTone", "TONE: darker (left) to brighter (right)", 1319.2f, 464.8f, 1208, 352, 1432, 576, false },
    { "syCircuit", "CIRCUIT: GE FACE, SI FACE, MUFF, BENDER, OCTAVE, STARVED. The chicken-head snaps to the printed ticks", 872.52f, 1264.54f, 718, 1108, 980, 1370, true },
    { "syBias", "BIAS: resting point of the stages. Left = smoother, right = closer to starved breakup", 462.4f, 1586.66f, 392, 1516, 532, 1658, false },
    { "syTemp", "TEMP: germanium heat. Up = more gain and leakage, softer and woollier, gates sooner", 867.46f, 1578.54f, 800, 1512, 934, 1648, false },
    { "syGate", "GATE: noise gate after the fuzz (0 = off)", 1244.58f, 1577.34f, 1178, 1510, 1312, 1644, false },
} };

// The argument is a unit number as used in the 13-entry pedal order: 0 to 6 are the board pedals
// in the order of the table, 7 to 10 the four capture slots with one shared text, 11 and 12 the
// two pitch and fuzz units of the lower row. Other numbers give an empty tooltip.
juce::String fxtips::pedal (int unit)
{
    static const char* const texts[] = {
        "HORIZON (noise gate): cuts hiss and hum between notes. SUSTAIN evens out your notes a little.",
        "NEUTRON (compressor): evens out loud and soft playing so notes ring longer. BLEND keeps some of your pick attack.",
        "PULSAR (overdrive / boost): pushes the amp harder for more grit and a tighter low end. TIGHT trims the lows before the amp.",
        "VODOVE (octave): adds a note one octave below (OCT -1) and one above (OCT +1) what you play. DIRECT is your normal guitar.",
        "CRESCENT (phaser): a slow swirl or a fast sweep that moves through your tone. SPEED sets how fast it moves.",
        "ORBIT (chorus): a shimmering, doubled sound, like two guitars a hair out of tune with each other.",
        "CEPHEID (optical vibe): the warm, throbbing swirl of a classic vibe pedal. CHORUS or VIBRATO.",
    };
    if (unit >= 0 && unit <= 6)
        return texts[unit];
    if (unit >= 7 && unit <= 10)
        return "CAPTURE pedal: plays a NAM capture of a real pedal (a drive, fuzz or boost) in front of the amp.";
    if (unit == 11)
        return "ZAZOZUVE (pitch shifter): bends your pitch up or down with the TREADLE, like a whammy pedal. Map TREADLE to an expression pedal.";
    if (unit == 12)
        return "DUREVUDAVEV (fuzz): thick, saturated fuzz with six classic circuits. Roll back your guitar volume to clean it up.";
    return {};
}

// Takes a number from the post order, a separate numbering from the pedal units: 0 is the wide
// flanger tile, 1 to 3 are the tiles with codes 100 to 102. Out-of-range numbers give an empty
// string.
juce::String fxtips::post (int unit)
{
    static const char* const texts[] = {
        "MAGNETAR (flanger): a sweeping jet-plane whoosh. Runs after the cab, in stereo.",
        "MIRA (tremolo): pulses your volume up and down, from a gentle throb to a choppy stutter.",
        "SPINAR (rotary speaker): the spinning-speaker sound of an organ cabinet. SLOW = gentle swirl, FAST = warble.",
        "STARDUST (bit crusher): makes your sound gritty and lo-fi, like an old sampler or video game.",
    };
    return unit >= 0 && unit <= 3 ? juce::String (texts[unit]) : juce::String();
}

//==============================================================================
float pedalFontHeight (float size, float pixelScale)
{
    // Rounds the height to whole device pixels: 11.25 at a scale of 2 becomes round (22.5) / 2 =
    // 11.5, at a scale of 1 it becomes 11. Scales below 1 count as 1, so the text is not snapped
    // to a grid coarser than one page unit.
    const float s = juce::jmax (1.0f, pixelScale);
    return std::round (size * s) / s;
}

std::pair<float, float> pedalLabelFit (const juce::StringArray& labels, float limit)
{
    float size = 11.5f, tracking = 0.03f;
    // The longest label decides for the whole set, which is what gives a pedal one common size and
    // tracking.
    auto widest = [&labels] (float sz, float tr) {
        float w = 0.0f;
        for (auto& label : labels)
            w = juce::jmax (w, textWidth (printFont (sz, tr), label));
        return w;
    };
    // Whole steps of 0.01 counted as integers, so the six tracking steps land exactly.
    int trackingSteps = 3;
    // Letter spacing gives way first, from 0.03 down to -0.02, while the size stays at 11.5. The
    // loop ends as soon as the widest label fits, so short labels keep the wide spacing.
    while (widest (size, tracking) > limit && trackingSteps > -2)
        tracking = (float) --trackingSteps * 0.01f;
    // With the tightest spacing reached, the size falls in quarters from 11.5 to no less than 9.5,
    // eight steps at the most. Labels that are still too wide then are returned at 9.5 and -0.02
    // all the same, so the limit is a target and not a guarantee.
    while (widest (size, tracking) > limit && size > 9.5f)
        size -= 0.25f;
    return { size, tracking };
}

//==============================================================================
juce::Image pedCutout (const juce::Image& photo)
{
    if (! photo.isValid())
        return {};
    const int W = photo.getWidth(), H = photo.getHeight();
    // Created cleared and with an alpha channel, whatever format the photograph has, because the
    // result is transparent outside the pedal and half transparent in its shadow.
    juce::Image out (juce::Image::ARGB, juce::jmax (1, W), juce::jmax (1, H), true);
    if (W < 1 || H < 1)
        return out;

    const size_t n = (size_t) W * (size_t) H;
    std::vector<float> luma (n), alpha (n, 1.0f), blur, tmp (n);
    std::vector<juce::uint8> visited (n, 0);
    std::vector<juce::Colour> colour (n);
    const bool hasAlpha = photo.getFormat() != juce::Image::RGB;
    {
        const juce::Image::BitmapData src (photo, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                const auto c = src.getPixelColour (x, y);
                const size_t i = (size_t) y * (size_t) W + (size_t) x;
                // Nearly transparent pixels count as black, whatever colour they store, so they
                // join the dark ground that the fill below removes. A picture in RGB format has no
                // alpha to test.
                colour[i] = c;
                luma[i] = hasAlpha && c.getAlpha() < 8 ? 0.0f
                                                       : 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
            }
    }

    // The ground is found by a flood fill from the picture's border through pixels darker than 26.
    // Dark areas inside the pedal that no dark path joins to the border are not reached and stay
    // opaque. A pixel is marked when it is pushed, so it enters the stack once, and the explicit
    // stack avoids deep recursion on large pictures.
    std::vector<int> stack;
    auto seed = [&] (int x, int y) {
        const int i = y * W + x;
        if (! visited[(size_t) i] && luma[(size_t) i] < 26.0f)
        {
            visited[(size_t) i] = 1;
            stack.push_back (i);
        }
    };
    for (int x = 0; x < W; ++x)
    {
        seed (x, 0);
        seed (x, H - 1);
    }
    for (int y = 0; y < H; ++y)
    {
        seed (0, y);
        seed (W - 1, y);
    }
    while (! stack.empty())
    {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % W, y = i / W;
        if (x > 0) seed (x - 1, y);
        if (x < W - 1) seed (x + 1, y);
        if (y > 0) seed (x, y - 1);
        if (y < H - 1) seed (x, y + 1);
    }
    // Ground pixels get a soft edge instead of a hard cut: a luma of 6 or less becomes
    // transparent, 16 gives 0.5 and 26 would give 1. Since the fill stops at 26, the ramp meets
    // the opaque pedal without a step.
    for (size_t i = 0; i < n; ++i)
        if (visited[i])
            alpha[i] = juce::jlimit (0.0f, 1.0f, (luma[i] - 6.0f) / 20.0f);

    blur = alpha;
    // The blur radius grows with the picture so that shadows look alike at different resolutions:
    // a width of 1000 gives 22 and a window of 45 pixels. Small pictures keep at least 2.
    const int r = juce::jmax (2, (int) lroundf ((float) W * 0.022f));
    const float win = (float) (2 * r + 1);
    // A running sum makes the cost independent of the radius. After writing position i, the sample
    // at i + r + 1 enters and the one at i - r leaves; positions beyond the ends repeat the edge
    // sample. Input and output must be different buffers, because samples are still read r places
    // behind the one just written.
    auto boxPass = [r, win] (const float* in, float* o, int count, int stride) {
        float sum = 0.0f;
        for (int k = -r; k <= r; ++k)
            sum += in[(size_t) juce::jlimit (0, count - 1, k) * (size_t) stride];
        for (int i = 0; i < count; ++i)
        {
            o[(size_t) i * (size_t) stride] = sum / win;
            sum += in[(size_t) juce::jmin (i + r + 1, count - 1) * (size_t) stride];
            sum -= in[(size_t) juce::jmax (i - r, 0) * (size_t) stride];
        }
    };
    // The vertical pass runs the same running sums as boxPass, every column at once, so it walks
    // the buffers row by row instead of striding down each column.
    std::vector<float> sums ((size_t) W);
    // As in boxPass, the source may not be the destination: the row that leaves the sums lies r
    // rows above the one being written. `sums` is reset here, so passes do not influence one
    // another.
    auto verticalPass = [&] (const float* in, float* o) {
        std::fill (sums.begin(), sums.end(), 0.0f);
        for (int k = -r; k <= r; ++k)
        {
            const float* row = in + (size_t) juce::jlimit (0, H - 1, k) * (size_t) W;
            for (int x = 0; x < W; ++x)
                sums[(size_t) x] += row[x];
        }
        for (int i = 0; i < H; ++i)
        {
            float* out = o + (size_t) i * (size_t) W;
            const float* add = in + (size_t) juce::jmin (i + r + 1, H - 1) * (size_t) W;
            const float* sub = in + (size_t) juce::jmax (i - r, 0) * (size_t) W;
            for (int x = 0; x < W; ++x)
            {
                out[x] = sums[(size_t) x] / win;
                sums[(size_t) x] += add[x];
                sums[(size_t) x] -= sub[x];
            }
        }
    };
    // Three box blurs in a row come close to a Gaussian. Each round goes from blur to tmp along
    // the rows and back from tmp to blur down the columns, so the result ends in blur while alpha
    // keeps the sharp outline for the compositing.
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < H; ++y)
            boxPass (blur.data() + (size_t) y * (size_t) W, tmp.data() + (size_t) y * (size_t) W, W, 1);
        verticalPass (tmp.data(), blur.data());
    }

    // The shadow falls to the right and further down. Both distances derive from the width, so a
    // picture 1000 wide gets 6 and 18 pixels whatever its height.
    const int dx = (int) lroundf ((float) W * 0.006f), dy = (int) lroundf ((float) W * 0.018f);
    // Clamps before converting, since a float outside 0 to 255 must not be cast to a byte.
    auto to8 = [] (float v) { return v <= 0.0f ? (juce::uint8) 0 : v >= 1.0f ? (juce::uint8) 255 : (juce::uint8) std::nearbyint (v * 255.0f); };
    juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const size_t i = (size_t) y * (size_t) W + (size_t) x;
            const int sx = x - dx, sy = y - dy;
            // The shadow at a pixel is the blurred outline taken dx to the left and dy above, at
            // 72 percent strength. Where that source lies outside the picture there is no shadow,
            // which also keeps the index in range.
            const float sh = sx >= 0 && sx < W && sy >= 0 && sy < H ? 0.72f * blur[(size_t) sy * (size_t) W + (size_t) sx] : 0.0f;
            const float a = alpha[i];
            // The pedal lies over the shadow, so the shadow contributes just where the pedal lets
            // it through: a pedal alpha of 0.5 over a shadow of 0.4 gives 0.5 + 0.4 * 0.5 = 0.7.
            const float A = a + sh * (1.0f - a);
            if (A <= 0.002f)
            {
                dst.setPixelColour (x, y, juce::Colours::transparentBlack);
                continue;
            }
            const auto c = colour[i];
            // The stored colour is not premultiplied, and the shadow is black, so the pedal's
            // colour is scaled by its share of the total alpha: 0.5 of 0.7 keeps about 71 percent.
            // The test for A above also protects this division from a value near zero.
            const float k = a / A;
            dst.setPixelColour (x, y, juce::Colour (to8 (c.getFloatRed() * k), to8 (c.getFloatGreen() * k),
                                                    to8 (c.getFloatBlue() * k), to8 (A)));
        }
    return out;
}

juce::Image hideBakedKnobSlashes (juce::Image image, const float* knobX, int knobCount, float knobY, float knobR, float artW,
                                  float ringScale, bool fillAlongRow)
{
    // Without a usable knob radius or art width there is no scale to work with, and the picture
    // comes back as it was given.
    if (knobR <= 1.0f || artW <= 1.0f || ! image.isValid())
        return image;
    const int W = image.getWidth(), H = image.getHeight();
    // One scale, taken from the width, serves both directions, so the picture has to have the
    // proportions of the art it was measured on.
    const float s = (float) W / artW;
    auto img = image.createCopy();
    // The work has two stages. The first covers a disc of ringScale radii around each knob with
    // colours from just outside it; the second looks for bright pointer marks that are still there
    // and paints them from their neighbours. R1 is the disc's radius in picture pixels.
    const float r = knobR * s, R1 = ringScale * r, cy = knobY * s;
    const int y0 = juce::jmax (0, (int) std::floor (cy - R1 - 1.0f));
    const int y1 = juce::jmin ((int) std::ceil (cy + R1 + 1.0f), H - 1);
    // Knobs under 8 pixels in radius are left alone, and the copy is returned unchanged.
    if (r < 8.0f)
        return img;

    if (y0 <= y1)
    {
        juce::Image::BitmapData bd (img, juce::Image::BitmapData::readWrite);
        for (int i = 0; i < knobCount; ++i)
        {
            const float cx = knobX[i] * s;
            const int x0 = juce::jmax (0, (int) std::floor (cx - R1 - 1.0f));
            const int x1 = juce::jmin ((int) std::ceil (cx + R1 + 1.0f), W - 1);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                {
                    const float d = std::hypot ((float) x - cx, (float) y - cy);
                    if (d > R1)
                        continue;
                    int sxp = 0, syp = y;
                    // The replacement comes from the same row, just past the end of the disc's
                    // chord at that height, on the side of the knob where the pixel lies. This
                    // keeps a face that is brushed sideways continuous. Reaching 0.12 radii beyond
                    // the chord puts the source outside the disc, so pixels already painted for
                    // this knob are not read again.
                    if (fillAlongRow)
                    {
                        const float dy = (float) y - cy;
                        const float reach = std::sqrt (juce::jmax (0.0f, R1 * R1 - dy * dy)) + 0.12f * r;
                        sxp = juce::jlimit (0, W - 1, (int) lroundf ((float) x >= cx ? cx + reach : cx - reach));
                    }
                    else
                    {
                        // The replacement comes from the same direction at 1.46 knob radii, so
                        // shading around the knob is kept. This needs a ringScale below 1.46, as
                        // the 1.3 passed by preparedPhoto is; with a larger one the source would
                        // lie inside the disc that is being overwritten.
                        const float th = std::atan2 ((float) y - cy, (float) x - cx);
                        sxp = juce::jlimit (0, W - 1, (int) lroundf (cx + 1.46f * r * std::cos (th)));
                        syp = juce::jlimit (0, H - 1, (int) lroundf (cy + 1.46f * r * std::sin (th)));
                    }
                    // The outer 0.08 radii of the disc fade into the photograph. With r = 50 and
                    // ringScale 1.3 the disc ends at 65, and a pixel 63 from the centre gets (65 -
                    // 63) / 4 = 0.5, half old and half new. Further in the replacement is taken
                    // whole.
                    const float t = juce::jlimit (0.0f, 1.0f, (R1 - d) / (0.08f * r));
                    const auto src = bd.getPixelColour (sxp, syp);
                    bd.setPixelColour (x, y, t >= 0.99f ? src : bd.getPixelColour (x, y).interpolatedWith (src, t));
                }
        }
    }

    // A bright pointer found on a knob: its direction in radians, the knob's centre as whole
    // pixels and the knob's radius in pixels.
    struct Mark
    {
        float angle;
        int mx, my;
        float radius;
    };
    std::vector<Mark> marks;
    {
        const juce::Image::BitmapData bd (img, juce::Image::BitmapData::readOnly);
        for (int i = 0; i < knobCount; ++i)
        {
            const float cx = knobX[i] * s;
            // Holds the brightest value in 72 directions, 5 degrees apart, along a short stretch
            // from 0.62 to 1.06 radii. A pointer shows up as a narrow peak, an even cap or rim as
            // a flat curve.
            std::array<int, 72> m {};
            for (int k = 0; k < 72; ++k)
            {
                const float th = (float) k * juce::MathConstants<float>::twoPi / 72.0f;
                int best = 0;
                for (float u = 0.62f; u <= 1.06f; u += 0.04f)
                {
                    const int px = (int) lroundf (cx + u * r * std::cos (th)), py = (int) lroundf (cy + u * r * std::sin (th));
                    if (px >= 0 && px < W && py >= 0 && py < H)
                        best = juce::jmax (best, (int) brightnessOf (bd.getPixelColour (px, py)));
                }
                m[(size_t) k] = best;
            }
            auto sorted = m;
            // nth_element puts the upper median in place without sorting the rest, on a copy,
            // because the directions in `m` must keep their order for the run search.
            std::nth_element (sorted.begin(), sorted.begin() + 36, sorted.end());
            const int med = sorted[36];
            const int T = med + 100;
            int bestPeak = -1, bestAngle = -1;
            for (int k = 0; k < 72; ++k)
            {
                // A run begins at a direction at or above the threshold whose predecessor is not
                // brighter. The index wraps, so a pointer near direction 0 is seen whole.
                if (m[(size_t) k] < T || m[(size_t) ((k + 71) % 72)] > m[(size_t) k])
                    continue;
                int L = 0, peak = -1, peakAt = k;
                for (int j = 0; j < 72; ++j)
                {
                    const int v = m[(size_t) ((k + j) % 72)];
                    if (v < T)
                        break;
                    ++L;
                    if (v > peak)
                    {
                        peak = v;
                        peakAt = (k + j) % 72;
                    }
                }
                // Runs of nine directions, 45 degrees, or more are too broad for a pointer and are
                // ignored, as a highlight on the cap would be. Among the narrow ones the brightest
                // peak wins, so a knob yields at most one mark.
                if (L < 9 && peak > bestPeak)
                {
                    bestPeak = peak;
                    bestAngle = peakAt;
                }
            }
            // The peak must be bright in itself and stand out: with a median of 60 the run needs
            // 160, and a peak of 240 passes both 220 and 170. A knob with a median of 130 would
            // need 240.
            if (bestAngle >= 0 && bestPeak >= 220 && bestPeak >= med + 110)
                marks.push_back ({ (float) bestAngle * juce::MathConstants<float>::twoPi / 72.0f, (int) lroundf (cx),
                                   (int) lroundf (cy), r });
        }
    }
    if (marks.empty())
        return img;

    // Writing goes to a second copy while `src` keeps reading the first one, so a repaired pixel
    // does not become the source for the next and the result does not depend on the scan order
    // within a mark.
    auto result = img.createCopy();
    std::vector<juce::uint8> mask ((size_t) W * (size_t) H, 0);
    const juce::Image::BitmapData src (img, juce::Image::BitmapData::readOnly);
    const float deg = juce::MathConstants<float>::pi / 180.0f;
    for (auto& mk : marks)
        for (int j = -4; j <= 4; ++j)
        {
            // Nine directions from 6 degrees before the mark to 6 degrees after it, so a pointer a
            // little off the 5-degree grid, or wider than one ray, is still covered.
            const float phi = mk.angle + (float) j * 1.5f * deg;
            for (float u = 0.55f; u <= 1.08f; u += 0.03f)
            {
                const float rho = u * mk.radius;
                const int px = (int) lroundf ((float) mk.mx + rho * std::cos (phi)), py = (int) lroundf ((float) mk.my + rho * std::sin (phi));
                // One pixel of margin on each side keeps the 3 x 3 neighbourhood below inside the
                // picture.
                if (! (px > 0 && px < W - 1 && py > 0 && py < H - 1))
                    continue;
                // The reference is the brightness at the same distance from the centre, 16 to 32
                // degrees to either side, where the pointer is not expected. The median of the
                // samples ignores a single bright one. Near the picture's edge, with fewer than
                // four samples, the point is skipped.
                std::vector<float> side;
                for (float off : { -16.0f, 16.0f, -24.0f, 24.0f, -32.0f, 32.0f })
                {
                    const int qx = (int) lroundf ((float) mk.mx + rho * std::cos (phi + off * deg));
                    const int qy = (int) lroundf ((float) mk.my + rho * std::sin (phi + off * deg));
                    if (qx >= 0 && qx < W && qy >= 0 && qy < H)
                        side.push_back (brightnessOf (src.getPixelColour (qx, qy)));
                }
                if (side.size() < 4)
                    continue;
                std::sort (side.begin(), side.end());
                const float ref = side[side.size() / 2];
                // Two thresholds: a point has to be more than 18 brighter than its surroundings to
                // count, and then neighbours more than 8 brighter join it. With a reference of 60
                // those are 78 and 68, which takes in the soft rim of the pointer without marking
                // noise elsewhere.
                if (brightnessOf (src.getPixelColour (px, py)) <= ref + 18.0f)
                    continue;
                for (int by = py - 1; by <= py + 1; ++by)
                    for (int bx = px - 1; bx <= px + 1; ++bx)
                        if (brightnessOf (src.getPixelColour (bx, by)) > ref + 8.0f)
                            mask[(size_t) by * (size_t) W + (size_t) bx] = 1;
            }
        }

    juce::Image::BitmapData dst (result, juce::Image::BitmapData::writeOnly);
    for (auto& mk : marks)
    {
        const int bx0 = juce::jmax (0, (int) std::floor ((float) mk.mx - mk.radius - 6.0f));
        const int bx1 = juce::jmin ((int) std::ceil ((float) mk.mx + mk.radius + 6.0f), W - 1);
        const int by0 = juce::jmax (0, (int) std::floor ((float) mk.my - mk.radius - 6.0f));
        const int by1 = juce::jmin ((int) std::ceil ((float) mk.my + mk.radius + 6.0f), H - 1);
        for (int y = by0; y <= by1; ++y)
            for (int x = bx0; x <= bx1; ++x)
            {
                if (! mask[(size_t) y * (size_t) W + (size_t) x])
                    continue;
                const float rho = std::hypot ((float) (x - mk.mx), (float) (y - mk.my));
                const float al = std::atan2 ((float) (y - mk.my), (float) (x - mk.mx));
                // Candidates are the unmasked pixels on the same circle, 12 to 30 degrees to both
                // sides, so rings and radial shading carry on under the removed pointer. The
                // median by brightness is a colour that really occurs there, not a blend. If all
                // of them are masked or outside, the pixel is left as it is.
                std::vector<juce::Colour> cands;
                for (float d : { 12.0f, 16.0f, 22.0f, 30.0f })
                    for (float sign : { -1.0f, 1.0f })
                    {
                        const int qx = (int) lroundf ((float) mk.mx + rho * std::cos (al + sign * d * deg));
                        const int qy = (int) lroundf ((float) mk.my + rho * std::sin (al + sign * d * deg));
                        if (qx >= 0 && qx < W && qy >= 0 && qy < H && ! mask[(size_t) qy * (size_t) W + (size_t) qx])
                            cands.push_back (src.getPixelColour (qx, qy));
                    }
                if (cands.empty())
                    continue;
                std::sort (cands.begin(), cands.end(),
                           [] (juce::Colour a, juce::Colour b) { return brightnessOf (a) < brightnessOf (b); });
                dst.setPixelColour (x, y, cands[cands.size() / 2]);
            }
    }
    return result;
}

juce::Image eraseCepheidLever (const juce::Image& prepared)
{
    if (! prepared.isValid())
        return {};
    auto img = prepared.createCopy();
    const int W = img.getWidth(), H = img.getHeight();
    // These are pixel positions in one particular picture, so the function fits just that
    // photograph at its embedded size. The mask covers this window alone, 109 x 145 entries, and
    // indices are relative to its corner.
    constexpr int X0 = 272, Y0 = 486, X1 = 380, Y1 = 630, MW = X1 - X0 + 1, MH = Y1 - Y0 + 1;
    std::vector<juce::uint8> mask ((size_t) (MW * MH), 0);
    juce::Image::BitmapData bd (img, juce::Image::BitmapData::readWrite);
    auto inside = [W, H] (int x, int y) { return x >= 0 && x < W && y >= 0 && y < H; };
    // Outside the picture this reads as black, so the comparison with the pixel 78 to the left
    // cannot report a shadow there.
    auto colourAt = [&] (int x, int y) { return inside (x, y) ? bd.getPixelColour (x, y) : juce::Colours::black; };
    auto sumOf = [] (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); };
    // Bright enough means an average of at least 109 over the channels, and grey means that the
    // channels differ by less than 58. Together they pick metal and leave the coloured face.
    auto brightGrey = [&] (juce::Colour c) {
        const int span = juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) - juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
        return sumOf (c) >= 327 && span < 58;
    };
    // No range check here: callers have to stay inside the window. The growth loop below therefore
    // starts one pixel in from its border, as it also looks at the four neighbours.
    auto at = [&] (int x, int y) -> juce::uint8& { return mask[(size_t) ((y - Y0) * MW + (x - X0))]; };

    for (int y = 500; y <= Y1; ++y)
        for (int x = X0; x <= X1; ++x)
        {
            const float d = std::hypot ((float) (x - 328), (float) (y - 582));
            if (d > 80.0f || ! inside (x, y))
                continue;
            const auto c = bd.getPixelColour (x, y);
            // Two things are marked within 80 pixels of the lever's centre: the bright metal, and
            // to its upper left the lever's shadow. Shadow is a pixel more than 12 darker on
            // average than the face 78 pixels to its left; the 16 pixels around the centre are
            // excluded from that test.
            if (brightGrey (c))
                at (x, y) = 1;
            else if (y <= 575 && x <= 333 && d > 16.0f && sumOf (c) / 3 + 12 < sumOf (colourAt (x - 78, y)) / 3)
                at (x, y) = 1;
        }
    // The mask grows by neighbours twice, onto metal or onto very dark pixels, which takes in the
    // outline that the first test missed. As the mask is changed in place, a single pass can run
    // on along the scan direction.
    for (int pass = 0; pass < 2; ++pass)
        for (int y = Y0 + 1; y <= Y1 - 1; ++y)
            for (int x = X0 + 1; x <= X1 - 1; ++x)
            {
                if (at (x, y) || ! inside (x, y))
                    continue;
                if (! (at (x - 1, y) || at (x + 1, y) || at (x, y - 1) || at (x, y + 1)))
                    continue;
                const auto c = bd.getPixelColour (x, y);
                const float R = c.getFloatRed(), G = c.getFloatGreen(), B = c.getFloatBlue();
                if (brightGrey (c) || std::sqrt (0.241f * R * R + 0.691f * G * G + 0.068f * B * B) < 0.28f)
                    at (x, y) = 1;
            }
    // Fills the marked pixels with the face 78 pixels to the left. Going left to right matters:
    // from x = 350 on the source column lies inside the window itself, and by then it has been
    // repaired.
    for (int y = Y0; y <= Y1; ++y)
        for (int x = X0; x <= X1; ++x)
            if (at (x, y) && inside (x, y) && inside (x - 78, y))
                bd.setPixelColour (x, y, bd.getPixelColour (x - 78, y));
    return img;
}

//==============================================================================
void useVuduri (juce::Slider& slider, float knobX, float centreX, float spread, float capRadius)
{
    // Picks one of five views of the knob by where it stands, so that knobs left and right of the
    // centre are seen from different sides. An art x of 95.5 with centre and spread 165 gives
    // round (-2.4 * -69.5 / 165) = 1, and 231.5 gives -1. A spread of 1 or less means straight on
    // and avoids dividing by nearly zero.
    const int pov = spread <= 1.0f ? 0 : juce::jlimit (-2, 2, na (-2.4f * (knobX - centreX) / spread));
    auto& props = slider.getProperties();
    props.set ("knurl", true);
    props.set ("sprite", true);
    props.set ("knobPov", pov);
    props.set ("ringPad", 6.0);
    // With a radius of 0 the property is not touched, so a value the slider already carries stays
    // in force.
    if (capRadius > 0.0f)
        props.set ("capR", (double) capRadius);
    for (auto* name : { "ringR", "ringOffX", "ringOffY", "barrelR" })
        props.remove (name);

    // Without a usable scale the slider keeps its bounds, though the properties above have been
    // set by then.
    const float s = vuduri::scaleFor (slider, vuduri::kView[pov + 2]);
    if (s <= 0.0f)
        return;
    // The exact centre is the slider's corner plus the stored fractional offset. It has to be read
    // before the bounds change, because it is the one thing that must survive the resize.
    const juce::Point<float> c ((float) slider.getX() + (float) (double) props.getWithDefault ("cOffX", 0.0),
                                (float) slider.getY() + (float) (double) props.getWithDefault ("cOffY", 0.0));
    // The box is made to hold the whole sprite around that centre and widened to whole pixels by
    // rounding outwards, so no edge of the sprite is cut off.
    const int left = (int) std::floor (c.x - 282.0f * s), top = (int) std::floor (c.y - 282.77f * s);
    int w = (int) std::ceil (c.x + 282.0f * s) - left, h = (int) std::ceil (c.y + 281.23f * s) - top;
    if (w < 2) w = 1;
    if (h < 2) h = 1;
    slider.setBounds (left, top, w, h);
    // Bounds are whole numbers but the centre is not, so the remainder is stored again relative to
    // the new corner. Leaving this out would make the knob jump to the old offset in the larger
    // box.
    props.set ("cOffX", (double) (c.x - (float) left));
    props.set ("cOffY", (double) (c.y - (float) top));
}

//==============================================================================
SingKnobLnF::~SingKnobLnF() = default;

// The stepped knob takes its angle from a table of six positions, since the ticks printed on the
// photograph are not evenly spaced by a formula; the value is clamped to 0..5 first. The other
// knobs, and an index outside the table, turn linearly between the two end angles.
float SingKnobLnF::angleFor (int which, double value, float sliderPos, float start, float end)
{
    if (which >= 0 && which < 7 && kSingKnob[(size_t) which].stepped)
        return kSingCircuitDeg[(size_t) juce::jlimit (0, 5, (int) std::lround (value))] * juce::MathConstants<float>::pi / 180.0f;
    return start + sliderPos * (end - start);
}

void SingKnobLnF::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos, float rotaryStartAngle,
                                    float rotaryEndAngle, juce::Slider& slider)
{
    const auto& props = slider.getProperties();
    // The slider's properties carry which sprite to draw, the scale and the centre; the
    // constructor sets the first and layoutDurevudavev() the others. A slider without singWhich,
    // or with a sprite that failed to load, draws nothing.
    const int which = (int) props.getWithDefault ("singWhich", -1);
    if (which < 0 || which > 6 || ! sprites[(size_t) which].isValid())
        return;
    const auto& sprite = sprites[(size_t) which];
    const float s = (float) (double) props.getWithDefault ("singScale", 1.0);
    const auto& row = kSingKnob[(size_t) which];
    // The turning point in the sprite's own pixels: the knob's centre on the photograph minus the
    // corner of its cut-out. For the first row that is 408.4 - 296 = 112.4 and 465 - 354 = 111.
    const juce::Point<float> p (row.cx - (float) row.x0, row.cy - (float) row.y0);
    const float angle = angleFor (which, slider.getValue(), sliderPos, rotaryStartAngle, rotaryEndAngle);

    // Space around the turned sprite for the shadow's blur and offset, plus 2 pixels for rounding.
    // A scale of 0.1 gives ceil (1.9) + 2 = 4. Without it the shadow would be cut at the image's
    // edge.
    const int m = (int) std::ceil (11.0f * s + 8.0f * s) + 2;
    juce::Image turned (juce::Image::ARGB, juce::jmax (1, (int) std::ceil ((float) sprite.getWidth() * s) + 2 * m),
                        juce::jmax (1, (int) std::ceil ((float) sprite.getHeight() * s) + 2 * m), true);
    const juce::Point<float> q ((float) m + p.x * s, (float) m + p.y * s);
    {
        juce::Graphics ig (turned);
        ig.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The order of the steps matters: the turning point goes to the origin, then the sprite is
        // rotated and scaled about it, and finally it is moved to q, the same point in the padded
        // image.
        ig.drawImageTransformed (sprite, juce::AffineTransform::translation (-p.x, -p.y)
                                             .rotated (angle)
                                             .scaled (s)
                                             .translated (q.x, q.y));
    }
    juce::Graphics::ScopedSaveState save (g);
    // Moves the origin so that q falls on the knob's exact centre inside the slider. The offset is
    // rounded as a whole, which keeps the turned image on whole units while the knob rotates.
    g.setOrigin ((int) std::lround ((double) props.getWithDefault ("cOffX", 0.0) - q.x),
                 (int) std::lround ((double) props.getWithDefault ("cOffY", 0.0) - q.y));
    const int blur = juce::jmax (1, (int) std::lround (11.0f * s));
    const int off = (int) std::lround (8.0f * s);
    juce::DropShadow (juce::Colour (0x66000000), blur, { off, off }).drawForImage (g, turned);
    // Drawing an image uses the opacity of the current colour, so it is set back to full after the
    // shadow and before the knob itself.
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageAt (turned, 0, 0);
}

//==============================================================================
HoldTapPad::HoldTapPad (std::function<bool()> engagedQuery, std::function<int()> modeQuery)
    : PressButton (engagedQuery, 6.0f), engaged (std::move (engagedQuery)), mode (std::move (modeQuery))
{
}

HoldTapPad::~HoldTapPad() = default;

juce::String HoldTapPad::caption (int m)
{
    // Mode 0, where the pad has no effect on the pitch, shows both words; other values than 1 and
    // 2 fall back to the same caption.
    return m == 1 ? "HOLD" : m == 2 ? "TAP" : "HOLD / TAP";
}

void HoldTapPad::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float W = juce::jmax (0.0f, (float) getWidth() - 4.0f), H = juce::jmax (0.0f, (float) getHeight() - 4.0f);
    if (W > 0.0f && H > 0.0f)
    {
        const juce::Rectangle<float> face (2.0f, 2.0f, W, H);
        const float c = juce::jmin (0.25f * H, 6.0f);
        // The amber state follows the query and not the mouse, so the pad also lights when
        // something other than a click engages the pitch. Either query may be empty and then
        // counts as off or as mode 0.
        const bool on = engaged != nullptr && engaged();
        const int m = mode != nullptr ? mode() : 0;
        g.setColour (juce::Colour (0x73000000));
        g.fillRoundedRectangle (2.0f, 3.5f, W, H, c);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b2a2e), 2.0f, 2.0f, juce::Colour (0xff131215), 2.0f, 2.0f + H, false));
        g.fillRoundedRectangle (face, c);
        const juce::Rectangle<float> edge (2.5f, 2.5f, juce::jmax (0.0f, W - 1.0f), juce::jmax (0.0f, H - 1.0f));
        if (on)
        {
            g.setColour (colours::amber.withAlpha ((juce::uint8) 0x33));
            g.fillRoundedRectangle (face, c);
            g.setColour (colours::amber);
            g.drawRoundedRectangle (edge, c, 1.6f);
        }
        else
        {
            g.setColour (juce::Colour (0xff6c6a70));
            g.drawRoundedRectangle (edge, c, 1.0f);
        }
        g.setColour (on ? colours::amber : m != 0 ? juce::Colour (0xffeeeeea) : colours::dim);
        g.setFont (juce::Font (0.42f * H, juce::Font::bold));
        g.drawText (caption (m), face, juce::Justification::centred, false);
    }
    // Called last, so whatever the base class draws for hover and press lies on top of the face
    // painted here.
    PressButton::paintButton (g, highlighted, down);
}

//==============================================================================
PreFxPage::Grip::Grip (PreFxPage& owner, int unitIndex) : page (owner), unit (unitIndex)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setTooltip ("Drag " + pedalorder::displayName (unit)
                + " (here or anywhere on the pedal) to move it on the board; signal runs left to right. Double-click: factory order");
}

void PreFxPage::Grip::paint (juce::Graphics& g)
{
    // dragUnit is tested as well because a drag may have started on the pedal's body, in which
    // case the mouse is not over this grip.
    const bool hot = isMouseOverOrDragging() || page.dragUnit == unit;
    g.setColour (hot ? colours::amber : juce::Colour (0xff9a9aa2));
    const float cx = (float) getWidth() / 2.0f, cy = (float) getHeight() / 2.0f;
    for (float dx : { -7.0f, 0.0f, 7.0f })
        g.fillEllipse (cx + dx - 2.0f, cy - 2.0f, 4.0f, 4.0f);
}

//==============================================================================
juce::Button* PreFxPage::addFootswitch (float footX, float footY, float footR, juce::Rectangle<float> rect,
                                        const juce::String& onId, const juce::String& tooltip)
{
    // Positions come in as art units and are converted with the scale of the given rectangle. The
    // clickable box reaches 6 art units beyond the drawn radius on each side, so a press just
    // beside the switch still counts.
    const bool wide = rect.getHeight() < rect.getWidth();
    const float u = rect.getWidth() / (wide ? 660.0f : 330.0f), v = rect.getHeight() / (wide ? 346.0f : 471.0f);
    auto* sw = new StompSwitch (u * footR);
    sw->setTooltip (tooltip);
    const float r = (footR + 6.0f) * u;
    const juce::Point<float> c (rect.getX() + footX * u, rect.getY() + footY * v);
    sw->setBounds (ni (c.x - r), ni (c.y - r), ni (2.0f * r), ni (2.0f * r));
    addToggle (onId, sw);
    return sw;
}

bool PreFxPage::lit (const juce::String& id) const
{
    // getParam reads 0 for an ID that names no parameter: such a switch is dark.
    return getParam (id) > 0.5f;
}

void PreFxPage::flip (const juce::String& id)
{
    // Reads on as more than 0.5, like lit(), and writes the opposite end of the range, so a
    // parameter with an intermediate value still lands on exactly 0 or 1.
    setParam (id, processor.apvts.getParameter (id) != nullptr && getParam (id) > 0.5f ? 0.0f : 1.0f);
}

void PreFxPage::addUnitSwitch (int unit, float artX, float artY, const juce::String& id, const juce::String& tooltip)
{
    // Unit 0 to 3 stands for tile code 100 to 103. The place comes from the tile at construction
    // time; later moves are applied by the post movers collected at the end of the constructor.
    const auto c = artPoint (tile (100 + unit), artX, artY);
    addPress (rectOf (c.x - 10.8f, c.y - 10.8f, 22.0f, 22.0f), [this, id] { flip (id); }, [this, id] { return lit (id); },
              tooltip, 10.8f, id);
}

//==============================================================================
PreFxPage::PreFxPage (VornProcessor& processorToEdit, EditorServices& editorServices)
    : PageBase (processorToEdit, editorServices)
{
    spriteKnobs = false;

    // Art: each photograph is cut out of its ground and has its baked knobs painted away.
    auto prepare = [] (const char* photo, const Pedal* geom) { return preparedPhoto (photo, geom); };
    // The rows here follow the kPedal table, not the unit numbers: row 1 is unit 2, row 3 is unit
    // 5, and row 5 is the picture shared by the four capture slots. unitOf below and rowOf in
    // paintBoardPedal() translate between the two and have to change together with this list.
    const char* const stockPhotos[] = { "ped_horizon_jpg", "ped_pulsar_jpg", "ped_vodove_jpg", "ped_orbit_jpg", "ped_cepheid_v162_jpg", "ped_capture_jpg" };
    const char* const stockLeds[] = { "ped_horizon_ledoff_png", "ped_pulsar_ledoff_png", "ped_vodove_ledoff_png", "ped_orbit_ledoff_png", "ped_cepheid_ledoff_png", "ped_capture_ledoff_png" };
    for (int row = 0; row < 6; ++row)
    {
        stockFace[(size_t) row] = prepare (stockPhotos[row], &kPedal[(size_t) row]);
        stockLedOff[(size_t) row] = loadImage (stockLeds[row]);
    }
    const char* const rowPhotos[] = { "ped_mira_jpg", "ped_spinar_jpg", "ped_stardust_jpg", "ped_zazozuve_jpg" };
    const char* const rowLeds[] = { "ped_mira_ledoff_png", "ped_spinar_ledoff_png", "ped_stardust_ledoff_png", "ped_zazozuve_ledoff_png" };
    for (int i = 0; i < 4; ++i)
    {
        // No geometry is passed, so these photographs are cut out but their knob areas are not
        // retouched.
        rowFace[(size_t) i] = prepare (rowPhotos[i], nullptr);
        rowLedOff[(size_t) i] = loadImage (rowLeds[i]);
    }
    singLedOn = loadImage ("ped_durevudavev_led_on_png");
    singLedOff = loadImage ("ped_durevudavev_led_off_png");
    // Same order as kSingKnob, because drawRotarySlider() uses one index for the sprite and for
    // its measurements.
    const char* const singSprites[] = { "kn_durevudavev_level_png", "kn_durevudavev_fuzz_png", "kn_durevudavev_tone_png", "kn_durevudavev_circuit_png",
                                        "kn_durevudavev_bias_png", "kn_durevudavev_temp_png", "kn_durevudavev_gate_png" };
    for (size_t i = 0; i < 7; ++i)
        singKnobArt[i] = loadImage (singSprites[i]);
    singLnF = std::make_unique<SingKnobLnF>();
    singLnF->sprites = singKnobArt;

    // Stock pedals HORIZON, PULSAR, VODOVE, ORBIT, CEPHEID: knobs and footswitches.
    static const int unitOf[] = { 0, 2, 3, 5, 6 };
    static const char* const knobIds[5][3] = { { "hzThresh", "hzRelease", "hzSquash" }, { "puDrive", "puTone", "puLevel" },
                                               { "quSub", "quUp", "quDry" }, { "orRate", "orDepth", "orMix" },
                                               { "cpSpeed", "cpIntensity", "cpVolume" } };
    static const char* const footIds[] = { "hzOn", "puOn", "quOn", "orOn", "cpOn" };
    static const char* const horizonTips[] = {
        "THRESH: gate threshold. Raise it until hiss and hum stop between notes",
        "RELEASE: how fast the gate closes. Left = tight chugs, right = natural fades",
        "SUSTAIN: gentle levelling after the gate (fixed fast attack, auto make-up). Evens out notes and adds a little sustain. For real compression with ATTACK and BLEND, use NEUTRON"
    };
    auto boardKnob = [this] (const char* id, float X, const Pedal& geom, int k, float size, float capR, float artX, float artY) {
        // Converts art units to the page: the board starts at y = 12 and its photographs are drawn
        // at 0.6, so an art x of 165 is 99 units right of X. useVuduri then enlarges the bounds
        // around that same centre and picks the view by the knob's place across the 330-unit face.
        auto* knob = addKnob (id, { X + 0.6f * artX, 12.0f + 0.6f * artY }, size, "arc", colours::amber, false);
        useVuduri (*knob, artX, 165.0f, 165.0f, capR);
        juce::ignoreUnused (geom, k);
        return knob;
    };
    for (int row = 0; row < 5; ++row)
    {
        const auto& geom = kPedal[(size_t) row];
        // X is the photograph's left edge, which lies left of the pedal's body, so art coordinates
        // can be added to it directly.
        const float X = artLeft (unitOf[row]);
        spriteKnobs = true;
        for (int k = 0; k < 3; ++k)
        {
            auto* knob = boardKnob (knobIds[row][k], X, geom, k, kKnobSize, kCapR, geom.knobX[k], geom.knobY);
            if (row == 0)
                knob->setTooltip (horizonTips[k]);
        }
        const juce::String tip = row == 0 ? juce::String ("HORIZON (noise gate): cuts hiss and hum between notes, with gentle SUSTAIN levelling to keep notes even. Footswitch: on / bypass")
                                          : fxtips::pedal (unitOf[row]) + " Footswitch: on / bypass";
        addFootswitch (geom.footX, geom.footY, geom.footR, { X, 12.0f, 198.0f, 282.6f }, footIds[row], tip);
        if (row == 0)
        {
            // Bounds and lever centre are given separately but have to agree: 28.8 + 24 / 2 = 40.8
            // across and 192 + 36 / 2 = 210 down.
            auto* palm = addBatToggle ("ptOn", { ni (X + 28.8f), 192, 24, 36 }, { X + 40.8f, 210.0f }, 0.54f, true, 0.0f,
                                       "PALM TIGHT (up = on, light = on): before the amp, pushes palm-muted notes down faster as they choke, so chugs stay tight. Off on every factory rig; turn it on for extra-tight chugs");
            palm->setIndicatorLed (true, true, 0.0f);
        }
    }

    // NEUTRON: ORBIT's photograph places.
    neutronFace = prepare ("ped_neutron_jpg", &kPedal[3]);
    neutronLedOff = loadImage ("ped_neutron_ledoff_png");
    {
        // This pedal has no row of its own in kPedal and takes the places of row 3;
        // paintBoardPedal() uses the same row for its labels and its LED.
        const auto& geom = kPedal[3];
        const float X = artLeft (1);
        spriteKnobs = true;
        static const char* const ids[] = { "ncSqueeze", "ncAttack", "ncLevel" };
        static const char* const tips[] = {
            "SQUEEZE: how hard it compresses (threshold down + ratio up together). Left = gentle levelling, right = country-chicken-picking squash",
            "ATTACK: left = fast (clamps the pick), right = slow (lets the pick click through, then holds the note)",
            "LEVEL: output volume, -12..+12 dB around unity (make-up is automatic)"
        };
        for (int k = 0; k < 3; ++k)
            boardKnob (ids[k], X, geom, k, kKnobSize, kCapR, geom.knobX[k], geom.knobY)->setTooltip (tips[k]);
        addFootswitch (geom.footX, geom.footY, geom.footR, { X, 12.0f, 198.0f, 282.6f }, "ncOn",
                       "NEUTRON: full dynamics compressor (SQUEEZE, ATTACK, LEVEL, parallel BLEND). Use it for pick attack control, country squash or studio levelling. For gating plus light sustain, HORIZON is enough");
        boardKnob ("ncBlend", X, geom, 0, 12.144f, 0.0f, 68.0f, 334.0f)
            ->setTooltip ("BLEND: parallel compression. Left = dry only, right = fully compressed. Halfway keeps your pick attack with a sustained body");
        spriteKnobs = false;
    }

    // CRESCENT.
    crescentFace = prepare ("ped_eclipse_jpg", &kEcGeom);
    crescentLedOff = loadImage ("ped_eclipse_ledoff_png");
    {
        const float X = artLeft (4);
        spriteKnobs = true;
        boardKnob ("ecSpeed", X, kEcGeom, 0, kKnobSize, kCapR, 168.0f, 79.8f)
            ->setTooltip ("SPEED: sweep rate, 0.1 Hz (slow swoosh) to 10 Hz (fast warble)");
        addFootswitch (kEcGeom.footX, kEcGeom.footY, kEcGeom.footR, { X, 12.0f, 198.0f, 282.6f }, "ecOn",
                       "CRESCENT (phaser): a four-stage phaser, a slow swirl or a fast sweep through your tone. Footswitch: on / bypass");
        addBatToggle ("ecBlock", { ni (X + 76.2f), 155, 24, 36 }, { X + 88.2f, 172.8f }, 0.54f, true, 0.0f,
                      "CRESCENT voicing: up = BLOCK (feedback: deeper, sharper sweep), down = SCRIPT (no feedback: warmer, subtler)");
        addBatToggle ("ecScoop", { ni (X + 116.4f), 155, 24, 36 }, { X + 128.4f, 172.8f }, 0.54f, true, 0.0f,
                      "LOW SCOOP: up = on: the sweep reaches lower, a deeper low throb and a gentle dip in the mids. Down = the standard CRESCENT");
    }

    // PULSAR's TIGHT, CEPHEID's levers, ORBIT's VOICE, CRESCENT's STEREO.
    {
        spriteKnobs = true;
        boardKnob ("puTight", artLeft (2), kPedal[1], 0, 12.672f, 0.0f, 68.0f, 334.0f)
            ->setTooltip ("TIGHT: cuts the lows before the amp (80-250 Hz) for tight palm mutes without losing gain");
        spriteKnobs = false;
        const float cx = artLeft (6);
        addBatToggle ("cpChorus", { ni (cx + 82.4f), 163, 32, 48 }, { cx + 98.4f, 186.6f }, 0.96f, true, 0.0f,
                      "CEPHEID mode: up = CHORUS (dry + wet), down = VIBRATO (wet only)");
        addBatToggle ("cpDeep", { ni (cx + 116.4f), 169, 24, 36 }, { cx + 128.4f, 186.6f }, 0.54f, true, 0.0f,
                      "DEEP: up = on: a deeper, slower low throb with a springy pulse, like the original vintage vibe. Down = the standard CEPHEID");
        const float ox = artLeft (5);
        // If the parameter does not exist the lever is simply not created, since ThreeWayToggle
        // needs a reference to it.
        if (auto* parameter = processor.apvts.getParameter ("orVoice"))
        {
            auto* voice = new ThreeWayToggle (*parameter, { ox + 99.0f, 191.4f }, 0.54f);
            voice->setBounds (ni (ox + 87.0f), 171, 24, 40);
            voice->setTooltip ("ORBIT VOICE: up = MODERN (three-voice ensemble), centre = CLASSIC (single bucket-brigade chorus, gentle and warm), down = DIMENSION (two anti-phase delays, wide and almost no pitch wobble; best in stereo / FX LOOP)");
            voice->onChange = [this] { processor.linkEdit ("orVoice", 1, false); };
            controls.add (voice);
            addAndMakeVisible (voice);
        }
        const float ex = artLeft (4);
        addPress ({ ni (ex + 126.0f), 185, 14, 14 }, [this] { flip ("ecStereo"); }, [this] { return lit ("ecStereo"); },
                  "STEREO: in the FX LOOP the right channel sweeps a quarter-cycle behind the left (wide, still mono-safe). No effect in PRE",
                  7.2f, "ecStereo");
    }

    // Capture pedals: built against each slot's tile now, moved onto their tiles by the row layout.
    static const char* const zoneTips[] = { "PREVIOUS capture in this folder", "NEXT capture in this folder",
                                            "Pick any capture in this folder, or load one from a file",
                                            "FULL: this capture's full-size network (best detail, more CPU)",
                                            "LITE: this capture's lighter network (less CPU, nearly the same sound)" };
    for (int i = 0; i < 4; ++i)
    {
        const auto R = tile (i);
        // The rectangle used while building is remembered as the reference for layoutRow1(). Slots
        // beyond the first free one have no place yet and tile() puts them far off the page, so
        // their controls are built there. That works because later placement uses distances from
        // this rectangle and not absolute positions.
        captureRefRect[(size_t) i] = R;
        const float u = artScaleX (R), v = artScaleY (R);
        spriteKnobs = true;
        auto* in = addKnob (pid::pcap (i, "In"), { R.getX() + 95.5f * u, R.getY() + 189.0f * v }, kKnobSize, "arc", colours::amber, false);
        useVuduri (*in, 95.5f, 165.0f, 165.0f, kCapR);
        auto* level = addKnob (pid::pcap (i, "Level"), { R.getX() + 231.5f * u, R.getY() + 189.0f * v }, kKnobSize, "arc", colours::amber, false);
        useVuduri (*level, 231.5f, 165.0f, 165.0f, kCapR);
        auto* foot = addFootswitch (164.5f, 354.5f, 31.9f, R, pid::pcap (i, "On"),
                                    "CAPTURE pedal: plays a NAM capture of a real pedal (a drive, fuzz or boost) in front of the amp. Footswitch: on / bypass");
        auto* remove = addButton (juce::String::charToString ((juce::juce_wchar) 0x00d7),
                                  { ni (R.getX() + R.getWidth() - 30.0f), ni (R.getY() + 4.0f), 26, 22 },
                                  [this, i] { removeCapture (i); });
        remove->setTooltip ("Remove this capture pedal");
        captureRemoveButtons[(size_t) i] = remove;

        const float sx = R.getWidth() / 330.0f, sy = R.getHeight() / 471.0f;
        // Two corners of the display on the photograph, in art units. On a 198-wide tile it is
        // 142.5 units wide, and 138.5 after taking 2 off at each side.
        const juce::Point<float> P1 (R.getX() + 47.5f * sx, R.getY() + 50.0f * sy), P2 (R.getX() + 285.0f * sx, R.getY() + 139.0f * sy);
        const float ax = juce::jmin (P1.x, P2.x) + 2.0f, ay = juce::jmin (P1.y, P2.y) + 2.0f;
        const float W = juce::jmax (std::abs (P2.x - P1.x) - 4.0f, 0.0f), H = juce::jmax (std::abs (P2.y - P1.y) - 4.0f, 0.0f);
        // Zones in the order captureZoneAction() expects: previous, next, the name with its menu,
        // FULL and LITE. The arrows take 18 units at each side and the name what is left between
        // them. The two pills are 30 wide with 2 units between them, at the same places where
        // paintCaptures() draws them.
        const juce::Rectangle<float> zones[] = { { ax, ay, 18.0f, H }, { ax + W - 18.0f, ay, 18.0f, H },
                                                 { ax + 18.0f, ay, juce::jmax (W - 36.0f, 0.0f), 28.0f },
                                                 { ax + W / 2.0f - 31.0f, ay + 31.0f, 30.0f, 15.0f },
                                                 { ax + W / 2.0f + 1.0f, ay + 31.0f, 30.0f, 15.0f } };
        captureControls[(size_t) i] = { in, level, foot, remove };
        for (size_t k = 0; k < 5; ++k)
        {
            const auto& z = zones[k];
            captureZones[(size_t) i][k] = addInvisible (rectOf (z.getX(), z.getY(), z.getWidth(), z.getHeight()),
                                                        [this, i, k] { captureZoneAction (i, (int) k); }, zoneTips[k]);
            captureControls[(size_t) i].push_back (captureZones[(size_t) i][k]);
        }
    }
    // Recorded after useVuduri has resized the knobs. Entry j of the homes belongs to entry j of
    // the controls, so nothing may be added to or removed from captureControls afterwards without
    // doing the same here.
    for (size_t i = 0; i < 4; ++i)
        for (auto* c : captureControls[i])
            captureHomeBounds[i].push_back (c->getBounds());
    // Created without bounds; refresh() and layoutRow1() put it over the first free slot.
    addCaptureArea = addInvisible ({}, [this] { addToFirstFreeSlot(); }, "Add a NAM pedal capture (.nam)");

    const juce::String loopTip =
        "FX LOOP. PRE: VODOVE, CRESCENT, ORBIT and CEPHEID sit in front of the amp (classic guitar order). In BASS MODE VODOVE always tracks the clean DI before the amp (cleanest octave), in both positions. LOOP: they run after the amp and cab, on the whole signal (in BASS MODE including the clean lows and DI), like an amp's effects loop, in the board's left-to-right order. Saved per rig; bass rigs ship in LOOP. Drives (PULSAR, NEUTRON, HORIZON, capture pedals) always stay in front. Drag the dots above a pedal to change the order";
    {
        const auto F = fxLoopRect;
        // Each half sets its own value instead of toggling, so a click on the half that is already
        // chosen leaves the setting as it is.
        fxLoopHalves[0] = addClickArea (rectOf (F.getX(), F.getY(), juce::jmax (F.getWidth() / 2.0f, 0.0f), F.getHeight()),
                                        [this] (juce::Component&) { setParam ("fxLoop", 0.0f); }, loopTip);
        const float mid = F.getX() + F.getWidth() / 2.0f;
        fxLoopHalves[1] = addClickArea (rectOf (mid, F.getY(), juce::jmax (F.getRight() - mid, 0.0f), F.getHeight()),
                                        [this] (juce::Component&) { setParam ("fxLoop", 1.0f); }, loopTip);
        for (auto* half : fxLoopHalves)
            half->getProperties().set ("pid", "fxLoop");
    }

    // MAGNETAR.
    magnetarFace = prepare ("ped_magnetar_jpg", &kPedal[6]);
    magnetarLedOff = loadImage ("ped_magnetar_ledoff_png");
    spriteKnobs = true;
    {
        const auto T = tile (-1);
        static const char* const ids[] = { "mgRate", "mgDepth", "mgManual", "mgRegen", "mgMix", "mgWidth" };
        for (int k = 0; k < 6; ++k)
        {
            // The centre and spread are 330 here because this face is 660 art units wide, double
            // that of the upright pedals.
            auto* knob = addKnob (ids[k], artPoint (T, kPedal[6].knobX[k], 55.7f), kKnobSize, "arc", juce::Colour (0xff7fa8ff), false);
            useVuduri (*knob, kPedal[6].knobX[k], 330.0f, 330.0f, kCapR);
        }
        addFootswitch (412.5f, 266.5f, 25.7f, T, "mgOn", fxtips::post (0) + " Footswitch: on / bypass");
        const auto rc = artPoint (T, 75.0f, 258.0f);
        addBatToggle ("mgRegenNeg", rectOf (rc.x - 12.0f, rc.y - 18.0f, 24.0f, 36.0f), rc, 0.54f, false, 0.0f,
                      "REGEN polarity: up = + (positive feedback, metallic), down = - (negative, hollow)");
        // Adds one three-way lever at a given x on the flanger's face, or nothing if the parameter
        // is missing. The ID is copied into a juce::String so that the callback owns its text.
        auto addUnitLever = [this, T] (const char* id, float artX, const juce::String& tip) {
            auto* parameter = processor.apvts.getParameter (id);
            if (parameter == nullptr)
                return;
            const auto c = artPoint (T, artX, 258.0f);
            auto* lever = new ThreeWayToggle (*parameter, c, 0.54f);
            lever->setBounds (rectOf (c.x - 12.0f, c.y - 20.0f, 24.0f, 40.0f));
            lever->setTooltip (tip);
            const juce::String pidText (id);
            lever->onChange = [this, pidText] { processor.linkEdit (pidText, 1, false); };
            controls.add (lever);
            addAndMakeVisible (lever);
        };
        addUnitLever ("mgMode", 142.0f, "MODE: up = NORMAL, centre = FILTER MATRIX (sweep stopped, MANUAL places the comb), down = THROUGH-ZERO (tape flange)");
        addUnitLever ("mgShape", 290.0f, "LFO SHAPE: up = TRIANGLE, centre = SINE, down = RANDOM (smoothed sample & hold)");
        const auto sc = artPoint (T, 203.0f, 264.0f);
        constexpr float half = 13.884972f;
        addPress (rectOf (sc.x - half, sc.y - half, 28.0f, 28.0f), [this] { flip ("mgSync"); }, [this] { return lit ("mgSync"); },
                  "SYNC: lock RATE to the host / tap tempo (RATE then picks 8 bars .. 1/8)", half, "mgSync");
    }

    // Footswitches of MIRA, SPINAR, STARDUST, ZAZOZUVE, then DUREVUDAVEV.
    {
        const auto& foot = kPedal[1];
        addFootswitch (foot.footX, foot.footY, foot.footR, tile (100), "miOn",
                       "MIRA tremolo footswitch: on / bypass. After the cab (stereo). OPTICAL = lamp + photocell throb, BIAS = choppy power-tube wobble, HARMONIC = lows and highs pulse in opposite phase. Off on every rig");
        addFootswitch (foot.footX, foot.footY, foot.footR, tile (101), "sgOn",
                       "SPINAR rotary speaker footswitch: on / bypass. After the cab (stereo, like a real rotary miked in stereo). Same rotor engine as KEYS mode. Off on every rig");
        addFootswitch (foot.footX, foot.footY, foot.footR, tile (102), "sdOn",
                       "STARDUST bit crusher footswitch: on / bypass. After the cab. Off on every rig");
        addFootswitch (foot.footX, foot.footY, foot.footR, tile (103), "wmOn",
                       "ZAZOZUVE expression pitch footswitch: on / bypass. First in the chain (before the drives and amp). TREADLE: heel = normal pitch, toe = the chosen interval (map it to an expression pedal / MIDI CC in your host). Off on every rig");

        const auto T = tile (104);
        const float sx = T.getWidth() / 330.0f;
        // O is where the photograph's top left pixel would fall on the page when its pixel (864,
        // 1113) is put on the middle of the tile. A place measured on the photograph is then O
        // plus k times its coordinates. layoutDurevudavev() repeats this for later moves.
        const float k = durevudavevScale (T);
        const juce::Point<float> O (T.getX() + 165.0f * sx - 864.0f * k, T.getCentreY() - 1113.0f * k);
        const juce::Point<float> F (O.x + k * kSingFoot[0], O.y + k * kSingFoot[1]);
        const float r = k * kSingFoot[2];
        auto* sw = new StompSwitch (k * 103.74f);
        sw->setTooltip ("DUREVUDAVEV fuzz footswitch: on / bypass. Six circuits (GE FACE, SI FACE, MUFF, BENDER, OCTAVE, STARVED). First in the drive chain so your guitar volume cleans it up. Off on every rig. Old rigs that had PLASMA on still play PLASMA.");
        sw->setBounds (rectOf (F.x - r, F.y - r, 2.0f * r, 2.0f * r));
        addToggle ("syOn", sw);
        // The last entry holds the footswitch beside the seven knobs, so layoutDurevudavev() can
        // move it with them.
        singKnobs[7] = sw;
        spriteKnobs = true;
    }

    // Knobs of MIRA, SPINAR, STARDUST and ZAZOZUVE.
    {
        static const char* const ids[3][3] = { { "miRate", "miDepth", "miShape" }, { "sgDrive", "sgBal", "sgWidth" }, { "sdBits", "sdRate", "sdMix" } };
        static const char* const tips[3][3] = {
            { "RATE: 0.5 .. 12 Hz (with SYNC: the note value, tap the mode name to pick it)",
              "DEPTH: how deep the volume dips (the average loudness stays the same)",
              "SHAPE: smooth sine (left) to hard square chop (right)" },
            { "DRIVE: the rotary amp's tube grit (0 = clean)", "BALANCE: bass drum (left) <-> treble horn (right)",
              "WIDTH: mono (left) to the two mics fully apart (right)" },
            { "BITS: 16 bits (left) down to 2 bits (right), continuous", "RATE: sample rate, 48 kHz (left) down to 1 kHz (right)",
              "MIX: dry (left) to fully crushed (right)" } };
        static const float xs[] = { 79.1f, 168.1f, 257.5f };
        for (int unit = 0; unit < 3; ++unit)
        {
            const auto T = tile (100 + unit);
            for (int k = 0; k < 3; ++k)
            {
                auto* knob = addKnob (ids[unit][k], artPoint (T, xs[k], 98.2f), kKnobSize, "arc", colours::amber, false);
                useVuduri (*knob, xs[k], 165.0f, 165.0f, kCapR);
                knob->setTooltip (tips[unit][k]);
            }
        }
        const auto T = tile (103);
        const std::pair<const char*, float> wm[] = { { "wmTreadle", 168.1f }, { "wmRise", 79.1f }, { "wmFall", 257.5f } };
        static const char* const wmTips[] = {
            "TREADLE: heel (left) = normal pitch, toe (right) = the interval. Glides smoothly; automate it or map an expression pedal. In MOMENTARY / LATCH mode: the depth the pitch glides to",
            "RISE (MOMENTARY / LATCH): how long the pitch takes to glide up to the TREADLE depth, 10 ms .. 3 s",
            "FALL (MOMENTARY / LATCH): how long the pitch takes to glide back to normal, 10 ms .. 3 s" };
        for (int k = 0; k < 3; ++k)
        {
            auto* knob = addKnob (wm[k].first, artPoint (T, wm[k].second, 98.2f), kKnobSize, "arc", colours::amber, false);
            useVuduri (*knob, wm[k].second, 165.0f, 165.0f, kCapR);
            knob->setTooltip (wmTips[k]);
        }
    }

    // DUREVUDAVEV knobs: the photograph's own knobs, turned whole.
    spriteKnobs = false;
    {
        const auto T = tile (104);
        const float sx = T.getWidth() / 330.0f;
        const float k = durevudavevScale (T);
        const juce::Point<float> O (T.getX() + 165.0f * sx - 864.0f * k, T.getCentreY() - 1113.0f * k);
        for (size_t i = 0; i < kSingKnob.size(); ++i)
        {
            const auto& row = kSingKnob[i];
            auto* knob = addKnob (row.id, { O.x + k * row.cx, O.y + k * row.cy }, k * (float) (row.x1 - row.x0) / 2.0f, "arc",
                                  colours::amber, false);
            // These knobs are drawn by turning a piece of the photograph, so they get their own
            // look and lose the two properties of the standard knob drawing. singWhich tells the
            // look which sprite and which row of kSingKnob belongs to the slider.
            knob->setLookAndFeel (singLnF.get());
            knob->getProperties().remove ("sprite");
            knob->getProperties().remove ("knurl");
            knob->getProperties().set ("singWhich", (int) i);
            const float pi = juce::MathConstants<float>::pi;
            if (row.stepped)
            {
                // The end angles still govern how the slider answers to the mouse, but for this
                // knob angleFor() takes the drawn angle from the table. The range of whole steps 0
                // to 5 matches the six entries there.
                knob->setRotaryParameters (1.5f * pi, 2.5f * pi, true);
                knob->setRange (0.0, 5.0, 1.0);
            }
            else
            {
                knob->setRotaryParameters (1.25f * pi, 2.75f * pi, true);
            }
            knob->setTooltip (row.tooltip);
            singKnobs[i] = knob;
        }
        // Called once the seven knobs and the footswitch exist. It sets the final bounds and also
        // the centre offset and scale, without which the look would draw the knobs at default
        // scale in the corner.
        layoutDurevudavev();
    }

    // Lit push buttons.
    addUnitSwitch (0, 76.0f, 330.0f, "miSync", "SYNC: lock the rate to the host tempo (tap the mode name for the note value)");
    addUnitSwitch (0, 252.0f, 300.0f, "miStereo", "STEREO (HARMONIC mode): lows and highs swap sides between left and right. The mono sum stays steady");
    addUnitSwitch (1, 252.0f, 300.0f, "sgFast", "SLOW / FAST: the rotors speed up and slow down with their real inertia (horn ~1 s, drum ~4 s)");
    addUnitSwitch (2, 252.0f, 300.0f, "sdAA", "AA: anti-alias filter before the sample-rate reducer (smoother vintage-sampler sound instead of digital sparkle)");
    addUnitSwitch (3, 252.0f, 300.0f, "wmHarmony", "HARMONY: your dry note plus the shifted one (off = shifted only, classic whammy)");

    // MIRA mode menu, ZAZOZUVE interval and mode menu, HOLD / TAP pad.
    {
        // The click area is centred on the art point at which paintRowUnits() prints the mode
        // name, so the two have to move together.
        const auto mc = artPoint (tile (100), 165.0f, 292.0f);
        miraModeArea = addClickArea (rectOf (mc.x - 46.0f, mc.y - 8.0f, 92.0f, 16.0f), [this] (juce::Component& c) { showMiraMenu (c); },
                                     "MIRA mode: OPTICAL / BIAS / HARMONIC, and the SYNC note value");
        miraModeArea->getProperties().set ("pid", "miMode");
        const auto T = tile (103);
        const auto zc = artPoint (T, 165.0f, 292.0f);
        zazozuveMenuArea = addClickArea (rectOf (zc.x - 46.0f, zc.y - 8.0f, 92.0f, 16.0f), [this] (juce::Component& c) { showZazozuveMenu (c); },
                                         "ZAZOZUVE interval at the toe: +1 OCT, +2 OCT, -1 OCT, DIVE (-2 OCT), +5TH, +4TH, -5TH, DETUNE (5..25 cents). MODE: TREADLE (the knob / an expression pedal), MOMENTARY (hold HOLD: glide up over RISE, release: back over FALL), LATCH (TAP toggles)");
        zazozuveMenuArea->getProperties().set ("pid", "wmInterval");

        // The processor's flag is read at the time of painting, with relaxed order, because
        // nothing else is read on the strength of it.
        auto engagedQuery = [this] { return processor.zazozuveState.load (std::memory_order_relaxed); };
        auto modeQuery = [this] { return juce::jlimit (0, 2, na (getParam ("wmMode"))); };
        holdTapPad = new HoldTapPad (engagedQuery, modeQuery);
        const auto a = artPoint (T, 62.0f, 172.0f), b = artPoint (T, 268.0f, 214.0f);
        holdTapPad->setBounds (rectOf (juce::jmin (a.x, b.x), juce::jmin (a.y, b.y), std::abs (b.x - a.x), std::abs (b.y - a.y)));
        holdTapPad->setTooltip ("HOLD / TAP: MOMENTARY mode = hold it and the pitch glides to the TREADLE depth over RISE, let go and it glides back over FALL. LATCH mode = each tap toggles. (TREADLE mode: not used; pick the mode by tapping the interval name.) Automatable; right-click: MIDI learn (a footswitch CC: 64+ = pressed)");
        holdTapPad->getProperties().set ("pid", "wmTrig");
        controls.add (holdTapPad);
        addAndMakeVisible (holdTapPad);
        // Remembers the last state sent. It lives on the heap and is shared because a
        // std::function may be copied, and the copies must see the same value.
        auto lastSent = std::make_shared<bool> (false);
        holdTapPad->onStateChange = [this, lastSent] {
            // The callback also runs when the mouse merely enters or leaves, so just the change
            // between pressed and not pressed is passed on. Going from normal to over is false to
            // false and sends nothing; over to down sends 1, and the release sends 0.
            const bool pressed = holdTapPad->getState() == juce::Button::buttonDown;
            if (pressed == *lastSent)
                return;
            *lastSent = pressed;
            const auto mods = juce::ModifierKeys::getCurrentModifiers();
            if (pressed && (mods.isCtrlDown() || mods.isRightButtonDown()))
            {
                // That click belongs to the MIDI-learn menu, not to the pitch.
                *lastSent = false;
                return;
            }
            setParam ("wmTrig", pressed ? 1.0f : 0.0f);
        };
    }

    // NEUTRON's CLASSIC (OTA) voice button.
    addPress ({ ni (slotX (1) + (float) na (slideOffset[1]) + 16.4f), 178, 32, 14 }, [this] { flip ("ncClassic"); },
              [this] { return lit ("ncClassic"); },
              "OTA: the CLASSIC 70s one-knob OTA compressor voice (fast attack, slow ~1 s bloom, a touch darker). Off = MODERN", 3.0f,
              "ncClassic");

    // VODURU strip.
    {
        // The strip's controls are placed by offsets from its corner, and paintVoduru() draws
        // their surroundings with the same offsets: the footswitch at (46, 60), the arrows at x =
        // 178 and 262.
        const auto A = voduruRect.getPosition();
        auto* sw = new StompSwitch (20.0f);
        sw->setTooltip ("VODURU footswitch: on / bypass. A synth that follows the notes you play (melody + chord tones) and joins the guitar after the cab (POST) or before the amp (PRE). Off on every rig");
        sw->setBounds (rectOf (A.x + 46.0f - 26.0f, A.y + 60.0f - 26.0f, 52.0f, 52.0f));
        addToggle ("auOn", sw);
        addPress (rectOf (A.x + 178.0f, A.y + 64.0f, 40.0f, 26.0f), [this] { stepVoduruVoice (-1); }, [] { return false; }, "Previous VODURU voice", 4.0f,
                  "auVoice");
        addPress (rectOf (A.x + 262.0f, A.y + 64.0f, 40.0f, 26.0f), [this] { stepVoduruVoice (1); }, [] { return false; }, "Next VODURU voice", 4.0f,
                  "auVoice");
        voduruList = addClickArea (rectOf (A.x + 178.0f, A.y + 16.0f, 124.0f, 42.0f), [this] (juce::Component& c) { showVoduruMenu (c); },
                                   "VODURU voice: tap for the list, or step with the arrows");
        voduruList->getProperties().set ("pid", "auVoice");
        spriteKnobs = true;
        const std::pair<const char*, float> knobs[] = { { "auLevel", 357.0f }, { "auChorus", 400.0f }, { "auSustain", 443.0f } };
        std::array<juce::Slider*, 3> made {};
        for (size_t i = 0; i < 3; ++i)
        {
            made[i] = addKnob (knobs[i].first, { A.x + knobs[i].second, A.y + 44.0f }, 15.8f, "arc", colours::amber, false);
            useVuduri (*made[i], knobs[i].second, 400.0f, 86.0f, 0.0f);
        }
        // A second pass after useVuduri, because the glow ring here has its own measures. The
        // overrides have to follow useVuduri, which writes ringPad and knobPov itself.
        for (auto* knob : made)
        {
            auto& props = knob->getProperties();
            props.set ("ringPad", 2.75);
            props.set ("ringTh", 1.3);
            props.set ("glowScale", 0.12);
            props.set ("knobPov", 0);
            props.set ("voduruMount", true);
            knob->setOpaque (false);
            const juce::Point<float> c ((float) knob->getX() + (float) (double) props.getWithDefault ("cOffX", 0.0),
                                        (float) knob->getY() + (float) (double) props.getWithDefault ("cOffY", 0.0));
            const float skirt = (float) (double) props.getWithDefault ("skirt", 0.0);
            // Half the size needed for the ring: the skirt, the 2.75 gap, 2 units of air and half
            // the glowing line, 1.3 * 1.168 / 2 = 0.76, so the skirt plus about 5.5. The bounds
            // are enlarged to hold it, and the centre offset is rewritten so that the knob does
            // not move.
            const float E = skirt + 2.75f + 2.0f + 1.3f * (1.0f + 1.4f * 0.12f) / 2.0f;
            const int l = (int) std::floor (c.x - E), t = (int) std::floor (c.y - E);
            juce::Rectangle<int> b (l, t, juce::jmax (1, (int) std::ceil (c.x + E) - l), juce::jmax (1, (int) std::ceil (c.y + E) - t));
            if (! knob->getBounds().isEmpty())
                b = b.getUnion (knob->getBounds());
            knob->setBounds (b);
            props.set ("cOffX", (double) (c.x - (float) b.getX()));
            props.set ("cOffY", (double) (c.y - (float) b.getY()));
        }
        made[0]->setTooltip ("BLEND: guitar and synth, at an even loudness (0 % = guitar only, 100 % = synth only)");
        made[1]->setTooltip ("CHORUS: stereo chorus on the synth only");
        made[2]->setTooltip ("SUSTAIN: 0 = the synth fades with the string. Higher = it holds the note's attack level longer; full = it holds while the note rings. Pick again (same note or a new one) and the held note stops at once; mute or stop to release");
        spriteKnobs = false;
        auto* lever = addBatToggle ("auPre", { 1090, 613, 26, 40 }, { A.x + 317.0f, A.y + 35.0f }, 0.6f, true, 0.0f,
                                    "PRE / POST (up = PRE, down = POST; the lit label shows where VODURU joins). PRE: the synth goes in before the amp, so the drive and modulation pedals, the amp and the cab shape it with the guitar. POST: it joins after the cab, so the FX LOOP, MAGNETAR, EQ and TIME LAB / DUZOZ UDU process it");
        lever->setIndicatorLed (true, true, 16.0f);
        lever->ledAlwaysLit = true;
        lever->repaint();
        auto* glide = new juce::ToggleButton ("GLIDE");
        glide->setBounds (872, 662, 90, 17);
        glide->setTooltip ("GLIDE on: slides, bends, whammy dives and vibrato bend the synth smoothly, like a pitch wheel (no note-by-note steps). A new pick attack still lands cleanly on the new note. Off: the synth jumps note to note");
        addToggle ("auGlide", glide);
        glide->getProperties().set ("amberRing", true);
        auto* tune = new juce::ToggleButton ("GTR TUNE");
        tune->setBounds (872, 680, 92, 17);
        tune->setTooltip ("GTR TUNE. Lit = FOLLOW GUITAR: the synth tunes itself to your guitar. If the guitar sits a little flat or sharp of A440, VODURU learns that from your steady, held notes over a few seconds and slides onto it smoothly (bends and vibrato are ignored, up to 50 cents either way). Off = A440: the synth stays at standard pitch");
        addToggle ("auTune", tune);
        tune->getProperties().set ("amberRing", true);
    }

    // The controls that travel with each stock pedal, taken from the factory layout.
    for (auto* child : getChildren())
    {
        // A control belongs to the pedal whose body contains the control's centre. The vertical
        // test selects the board row, 12 to 294.6, and skips the lower row. The bounds stored here
        // become the homes from which layoutBoard() shifts, so they have to be taken before the
        // first layout.
        const auto b = child->getBounds();
        const float cx = (float) b.getX() + (float) b.getWidth() / 2.0f, cy = (float) b.getY() + (float) b.getHeight() / 2.0f;
        if (cy < 12.0f || cy >= 294.6f)
            continue;
        for (int u = 0; u < 7; ++u)
        {
            const float left = drawnLeft (u);
            if (cx >= left && cx < left + bodyWidth (u))
            {
                movers.push_back ({ child, u, b, 0 });
                break;
            }
        }
    }
    for (int i = 0; i < 7; ++i)
    {
        // The grips come after the search for movers, so they are not collected as travelling
        // controls; layoutBoard() places them itself. They start with a width of 0, which
        // refresh() takes as the sign that the board has not been laid out yet.
        auto* grip = new Grip (*this, i);
        controls.add (grip);
        addAndMakeVisible (grip);
        grips.push_back (grip);
    }
    // The homes in the lower row have to be recorded before refresh(), because refresh() may
    // scroll or reorder that row and move the controls away from their design places.
    collectPostMovers();
    refresh();
}

PreFxPage::~PreFxPage()
{
    // A component refers to its look without owning it. The knobs let go of singLnF here, before
    // the page's members are destroyed.
    for (auto* knob : singKnobs)
        if (knob != nullptr)
            knob->setLookAndFeel (nullptr);
}

//==============================================================================
VornProcessor& PreFxPage::orderSource() const
{
    // The second chain shares the order of the main processor, so both reading and writing an
    // order have to go through here. A chain B without an owner falls back to itself.
    return processor.isChainB && processor.owner != nullptr ? *processor.owner : processor;
}

bool PreFxPage::slotLoaded (int slot) const
{
    // The page counts its capture slots from 0 to 3, while the processor keeps them from
    // firstPedalSlot on in a longer list.
    return processor.frontSlots[(size_t) (VornProcessor::firstPedalSlot + slot)].loaded.load (std::memory_order_relaxed);
}

const juce::Array<juce::File>& PreFxPage::siblingsOf (int slot)
{
    // paintCaptures() asks for this list at each repaint, so a folder is read again just when the
    // capture's path has changed, after a second, or when the clock has gone back. The reference
    // stays good until the next call for the same slot. Actions such as stepCapture() ask the
    // processor directly and get a fresh list.
    auto& cache = siblingCache[(size_t) slot];
    const auto path = processor.pedalCaptureFiles[(size_t) slot].getFullPathName();
    const double now = UiClock::nowMs();
    if (path != cache.path || now - cache.listedMs >= 1000.0 || now < cache.listedMs)
    {
        cache.path = path;
        cache.listedMs = now;
        cache.files = processor.pedalCaptureSiblings (slot);
    }
    return cache.files;
}

float PreFxPage::cepheidLamp() const
{
    // In the FX loop the board's CEPHEID is bypassed and the loop's unit lights the lamp.
    return getParam ("fxLoop") > 0.5f ? processor.cepheidLoopLamp.load (std::memory_order_relaxed) : processor.cepheid.light();
}

float PreFxPage::slotX (int unit) const
{
    // Adds up the widths of the pedals that stand before this one: 188.2 for a normal pedal and
    // 142.6 for unit 4, the narrow one. In the order 0 to 6, unit 5 stands at 7.6 + 4 * 188.2 +
    // 142.6 = 903. A unit that is not in the order gets the position after the last one.
    float x = 7.6f;
    for (int u : displayOrder)
    {
        if (u == unit)
            return x;
        x += u == 4 ? 142.6f : 188.2f;
    }
    return x;
}

float PreFxPage::drawnLeft (int unit) const
{
    // The resting place plus the animation's offset, rounded to whole units so that a sliding
    // pedal, its controls and its grip do not drift against each other.
    return slotX (unit) + (float) na (slideOffset[(size_t) unit]);
}

float PreFxPage::artLeft (int unit) const
{
    // The photographs carry an empty margin left of the pedal's body: 14 of 330 art units at 0.6
    // is 8.4. Unit 4 is narrower and has a margin of 31.2.
    return drawnLeft (unit) - (unit == 4 ? 31.2f : 8.4f);
}

juce::Rectangle<float> PreFxPage::tile (int code, int) const
{
    // Loaded slots are shown, plus the first free one as the place to add a capture. With slots 0
    // and 2 loaded that shows 0, 1 and 2 and hides 3. A hidden slot gets a position 2000 units
    // left of the page, which callers recognise by an x below -1000.
    std::array<bool, 4> shown {};
    bool freeSeen = false;
    for (int k = 0; k < 4; ++k)
    {
        const bool loaded = slotLoaded (k);
        shown[(size_t) k] = loaded || ! freeSeen;
        freeSeen = freeSeen || ! loaded;
    }
    if (code >= 0 && code <= 3 && ! shown[(size_t) code])
        return { -2000.0f, kRowY, kTileW, kTileH };

    // The row from left to right: pitch (103), fuzz (104), the post-cab units in their current
    // order, then the capture slots. Post number 0 is the wide tile with code -1, and numbers 1 to
    // 3 become codes 100 to 102.
    std::vector<int> steps { 103, 104 };
    for (int q : shownPostOrder)
        steps.push_back (q == 0 ? -1 : 99 + q);
    for (int k = 0; k < 4; ++k)
        if (shown[(size_t) k])
            steps.push_back (k);
    // x runs along the bodies, not the photographs. An upright tile starts 8.4 to the left of x
    // for its margin, and its body of 181.2 plus a gap of 3 makes the step of 184.2. Neighbouring
    // tiles therefore overlap by their empty margins. The scroll is taken off at the start, so it
    // moves the whole row.
    float x = 4.0f - row1Scroll;
    for (int c : steps)
    {
        if (c == code)
            return c == -1 ? juce::Rectangle<float> (x, kRowY, kMagW, kTileH) : juce::Rectangle<float> (x - 8.4f, kRowY, kTileW, kTileH);
        x += c == -1 ? kMagW + 3.0f : 184.2f;
    }
    return { -2000.0f, kRowY, kTileW, kTileH };
}

void PreFxPage::layoutBoard()
{
    // Where the pedals stand in the order 0 to 6, the same sums as slotX() gives for that order.
    // The movers recorded their homes in this arrangement, so a control's shift is its pedal's
    // present position minus this one.
    static const float homeX[] = { 7.6f, 195.8f, 384.0f, 572.2f, 760.4f, 903.0f, 1091.2f };
    for (auto& m : movers)
    {
        const int shift = ni (drawnLeft (m.unit) - homeX[m.unit]);
        if (shift == m.applied)
            continue;
        shiftControl (m.component, m.home, m.applied, shift);
    }
    // A grip is 44 wide and centred over its pedal's body, at the top edge of the page. grips[i]
    // belongs to unit i whatever the order on the board.
    for (int i = 0; i < (int) grips.size(); ++i)
        grips[(size_t) i]->setBounds (ni (drawnLeft (i) + bodyWidth (i) / 2.0f - 22.0f), 0, 44, 13);
    repaint();
}

void PreFxPage::layoutRow1()
{
    // Moves the controls of the lower row. A capture control keeps its size; the distance from its
    // centre to the reference tile is scaled to the tile's present width and added to the tile's
    // position. Hidden slots are passed over, so their controls stay where they were and refresh()
    // hides them.
    for (size_t k = 0; k < 4; ++k)
    {
        const auto R = captureRefRect[k];
        const auto T = tile ((int) k);
        if (R.getWidth() <= 0.0f || T.getX() < -1000.0f || captureControls[k].empty())
            continue;
        const size_t n = std::min (captureControls[k].size(), captureHomeBounds[k].size());
        for (size_t j = 0; j < n; ++j)
        {
            const auto h = captureHomeBounds[k][j];
            const juce::Rectangle<int> b (ni (((float) h.getX() + (float) h.getWidth() / 2.0f - R.getX()) * T.getWidth() / R.getWidth()
                                              + T.getX() - (float) h.getWidth() / 2.0f),
                                          ni ((float) h.getY() - R.getY() + T.getY()), h.getWidth(), h.getHeight());
            if (captureControls[k][j]->getBounds() != b)
                captureControls[k][j]->setBounds (b);
        }
    }
    for (int k = 0; k < 4; ++k)
        if (! slotLoaded (k))
        {
            // The add area follows the first free slot, the same one that tile() shows and
            // paintCaptures() draws as the empty frame.
            const auto T = tile (k);
            addCaptureArea->setBounds (rectOf (T.getX(), T.getY(), T.getWidth(), T.getHeight()));
            break;
        }
    layoutDurevudavev();

    if (postMovers.empty())
        collectPostMovers();
    static const int codes[] = { -1, 100, 101, 102, 103 };
    // `now` is where the tiles are, `design` where they were when the post movers took their
    // homes: order 0 to 3 and no scroll. The difference is the shift of the controls, so after
    // scrolling by 80 it is -80.
    std::array<float, 5> now {}, design {};
    for (size_t u = 0; u < 5; ++u)
        now[u] = tile (codes[u]).getX();
    {
        auto* self = const_cast<PreFxPage*> (this);
        // tile() reads the order and the scroll from members, so they are changed for a moment and
        // put back. Nothing between the two may repaint or return early, or the row would stay in
        // the design arrangement.
        const auto keepOrder = shownPostOrder;
        const float keepScroll = row1Scroll;
        self->shownPostOrder = { 0, 1, 2, 3 };
        self->row1Scroll = 0.0f;
        for (size_t u = 0; u < 5; ++u)
            design[u] = tile (codes[u]).getX();
        self->shownPostOrder = keepOrder;
        self->row1Scroll = keepScroll;
    }
    for (auto& m : postMovers)
    {
        const int shift = ni (now[(size_t) m.unit] - design[(size_t) m.unit]);
        if (shift == m.applied)
            continue;
        shiftControl (m.component, m.home, m.applied, shift);
    }
}

void PreFxPage::layoutDurevudavev()
{
    const auto T = tile (104);
    const float u = T.getWidth() / 330.0f;
    const float s = durevudavevScale (T);
    // Works out the photograph's origin anew from the tile's present place, so these knobs need no
    // recorded homes and follow the scroll directly.
    const juce::Point<float> O (T.getX() + 165.0f * u - 864.0f * s, T.getY() + T.getHeight() / 2.0f - 1113.0f * s);
    for (size_t i = 0; i < kSingKnob.size(); ++i)
    {
        auto* knob = singKnobs[i];
        if (knob == nullptr)
            continue;
        const auto& row = kSingKnob[i];
        const juce::Point<float> c (O.x + s * row.cx, O.y + s * row.cy);
        // The box is a square that lets the sprite turn, with room for its shadow. The first knob
        // is 224 pixels wide, and at the scale of 0.1373 that is 15.4 + 1.9 + 4 = 21.3, a box of
        // 43 units. The true centre goes into cOffX and cOffY, since the box has been rounded.
        const float r = 0.5f * (float) juce::jmax (row.x1 - row.x0, row.y1 - row.y0) * s + 14.0f * s + 4.0f;
        const int n = ni (2.0f * r);
        knob->setBounds (ni (c.x - r), ni (c.y - r), n, n);
        knob->getProperties().set ("cOffX", (double) (c.x - (float) knob->getX()));
        knob->getProperties().set ("cOffY", (double) (c.y - (float) knob->getY()));
        knob->getProperties().set ("singScale", (double) s);
    }
    if (auto* foot = singKnobs[7])
    {
        const juce::Point<float> c (O.x + s * kSingFoot[0], O.y + s * kSingFoot[1]);
        const float r = kSingFoot[2] * s;
        foot->setBounds (ni (c.x - r), ni (c.y - r), ni (2.0f * r), ni (2.0f * r));
    }
}

float PreFxPage::durevudavevScale (juce::Rectangle<float> t)
{
    // The smaller of two scales, so the pedal fits both ways. For a tile of 198 x 282.6 the height
    // allows 282.6 / 2026 = 0.1395 and the body's width 181.2 / 1320 = 0.1373, so the width
    // decides.
    return juce::jmin (t.getHeight() / 2026.0f, 302.0f * (t.getWidth() / 330.0f) / 1320.0f);
}

void PreFxPage::clampRow1Scroll()
{
    // The row's length is measured with the scroll at 0, since tile() includes it, and the wanted
    // value is limited afterwards. With no capture loaded the last tile ends at about 1656.7,
    // which allows scrolling to 380.7. A row that fits into 1276 cannot scroll at all.
    const float v = row1Scroll;
    row1Scroll = 0.0f;
    float right = 0.0f;
    for (int code : { -1, 100, 101, 102, 103, 104, 0, 1, 2, 3 })
    {
        const auto t = tile (code);
        if (t.getX() > -1000.0f)
            right = juce::jmax (right, t.getRight());
    }
    row1Scroll = v < 0.0f ? 0.0f : juce::jmin (v, juce::jmax (0.0f, right - 1276.0f));
}

void PreFxPage::collectPostMovers()
{
    // Pairs the lower row's controls with the post units and the pitch unit. The tiles are
    // computed for the design arrangement, but the homes are the controls' bounds as they are now,
    // so this must run while the controls still stand where the constructor put them.
    postMovers.clear();
    const auto keepOrder = shownPostOrder;
    const float keepScroll = row1Scroll;
    shownPostOrder = { 0, 1, 2, 3 };
    row1Scroll = 0.0f;
    static const int codes[] = { -1, 100, 101, 102, 103 };
    std::array<juce::Rectangle<float>, 5> grown;
    for (size_t u = 0; u < 5; ++u)
        grown[u] = tile (codes[u]).expanded (2.0f);
    // Put back before the children are visited; just the five tile rectangles needed the design
    // arrangement.
    shownPostOrder = keepOrder;
    row1Scroll = keepScroll;
    for (auto* child : getChildren())
    {
        const auto b = child->getBounds();
        const juce::Point<float> c ((float) b.getX() + (float) b.getWidth() / 2.0f, (float) b.getY() + (float) b.getHeight() / 2.0f);
        // The tiles are grown by 2 units to catch controls at their rim, so neighbours overlap
        // more and the first match wins. The fuzz and the capture slots are not in this list,
        // because layoutRow1() and layoutDurevudavev() place them by other means.
        for (size_t u = 0; u < 5; ++u)
            if (grown[u].contains (c))
            {
                postMovers.push_back ({ child, (int) u, b, 0 });
                break;
            }
    }
}

void PreFxPage::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The event may have arrived from a child, so its position is converted to the page first.
    // Outside the lower row the wheel is passed on to the default handling.
    const float y = e.getEventRelativeTo (this).position.y;
    if (y < 302.6f || y > 609.2f)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    // A sideways movement takes precedence, and otherwise the vertical wheel scrolls the row. The
    // scroll is clamped before it is compared, so turning the wheel at either end causes no layout
    // and no repaint.
    const float amount = wheel.deltaX != 0.0f ? wheel.deltaX : wheel.deltaY;
    const float before = row1Scroll;
    row1Scroll -= 80.0f * amount;
    clampRow1Scroll();
    if (row1Scroll != before)
    {
        layoutRow1();
        repaint();
    }
}

//==============================================================================
void PreFxPage::stepVoduruVoice (int step)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("auVoice"));
    if (choice == nullptr || choice->choices.isEmpty())
        return;
    const int n = choice->choices.size();
    const int cur = na (getParam ("auVoice"));
    // Wraps at both ends. The extra + n is needed because % keeps the sign in C++: from voice 0
    // back one step with 8 voices, -1 % 8 is -1, and (-1 + 8) % 8 gives 7.
    setParam ("auVoice", (float) (((cur + step) % n + n) % n));
}

juce::PopupMenu PreFxPage::miraMenu() const
{
    // Item IDs carry the meaning: modes start at 1, because 0 is what JUCE reports for a dismissed
    // menu, and note values start at 101. miraMenuResult() undoes exactly this numbering, so there
    // can be no more than 100 modes.
    juce::PopupMenu menu;
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("miMode"));
    if (mode == nullptr)
        return menu;
    for (int i = 0; i < mode->choices.size(); ++i)
        menu.addItem (i + 1, mode->choices[i], true, i == mode->getIndex());
    if (auto* div = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("miDiv")))
    {
        juce::PopupMenu notes;
        for (int i = 0; i < div->choices.size(); ++i)
            notes.addItem (101 + i, div->choices[i], true, i == div->getIndex());
        menu.addSeparator();
        menu.addSubMenu ("SYNC NOTE", notes);
    }
    return menu;
}

void PreFxPage::miraMenuResult (int r)
{
    // The higher range is tested first, since its IDs are also above 1. Picking a note value turns
    // the sync on as well, as it would have no effect otherwise. A result of 0 changes nothing.
    if (r >= 101)
    {
        setParam ("miDiv", (float) (r - 101));
        setParam ("miSync", 1.0f);
    }
    else if (r >= 1)
    {
        setParam ("miMode", (float) (r - 1));
    }
}

juce::PopupMenu PreFxPage::zazozuveMenu() const
{
    juce::PopupMenu menu;
    auto* interval = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("wmInterval"));
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("wmMode"));
    if (interval == nullptr || mode == nullptr)
        return menu;
    // Intervals use the IDs from 1 and modes those from 201. If either parameter is missing the
    // menu stays empty, and showZazozuveMenu() then does not open it.
    for (int i = 0; i < interval->choices.size(); ++i)
        menu.addItem (i + 1, interval->choices[i], true, i == interval->getIndex());
    menu.addSeparator();
    menu.addSectionHeader ("MODE");
    for (int i = 0; i < mode->choices.size(); ++i)
        menu.addItem (201 + i, mode->choices[i], true, i == mode->getIndex());
    return menu;
}

void PreFxPage::zazozuveMenuResult (int r)
{
    if (r >= 201)
        setParam ("wmMode", (float) (r - 201));
    else if (r >= 1)
        setParam ("wmInterval", (float) (r - 1));
}

juce::PopupMenu PreFxPage::voduruMenu() const
{
    juce::PopupMenu menu;
    if (auto* voice = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("auVoice")))
        for (int i = 0; i < voice->choices.size(); ++i)
            menu.addItem (i + 1, voice->choices[i], true, i == voice->getIndex());
    return menu;
}

void PreFxPage::voduruMenuResult (int r)
{
    if (r > 0)
        setParam ("auVoice", (float) (r - 1));
}

void PreFxPage::openMenu (const juce::PopupMenu& menu, juce::Component& target, void (PreFxPage::*answer) (int))
{
    // The answer comes after this function has returned, and the page may be gone by then. The
    // safe pointer turns null in that case and the answer is dropped.
    juce::Component::SafePointer<PreFxPage> self (this);
    auto onResult = [self, answer] (int r) {
        if (self != nullptr)
            (self.getComponent()->*answer) (r);
    };
    // If presentMenu is set, it gets the menu, the target and the same answer callback in place of
    // the popup, and so takes over the duty of calling it.
    if (presentMenu != nullptr)
        presentMenu (menu, target, onResult);
    else
        juce::PopupMenu (menu).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target), onResult);
}

void PreFxPage::showMiraMenu (juce::Component& target)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("miMode")) != nullptr)
        openMenu (miraMenu(), target, &PreFxPage::miraMenuResult);
}

void PreFxPage::showZazozuveMenu (juce::Component& target)
{
    auto menu = zazozuveMenu();
    if (menu.getNumItems() > 0)
        openMenu (menu, target, &PreFxPage::zazozuveMenuResult);
}

void PreFxPage::showVoduruMenu (juce::Component& target)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("auVoice")) != nullptr)
        openMenu (voduruMenu(), target, &PreFxPage::voduruMenuResult);
}

//==============================================================================
float PreFxPage::neutronLight (float g)
{
    // A negative reading means full light. Otherwise the light falls with the reading, but not
    // below 0.6: 4 gives 1 - 4 / 16 = 0.75, and from 6.4 on it stays at 0.6. paintBoardPedal()
    // uses the rest up to 1 as the strength of the dark LED picture.
    return g < 0.0f ? 1.0f : juce::jmax (0.6f, 1.0f - juce::jmin (0.75f, g / 16.0f));
}

float PreFxPage::cepheidLight (float lamp, float intensity)
{
    const float v = juce::jlimit (0.0f, 1.0f, lamp);
    // Follows the lamp's recent maximum, falling by 1.5 percent per call, so that a weak sweep
    // still uses the full range of the LED. The call changes state and therefore belongs to
    // painting alone; asking more often would make the peak fall faster.
    cepheidPeak = juce::jmax (0.985f * cepheidPeak, v);
    const float c = juce::jlimit (0.0f, 1.0f, intensity);
    // A lowest reference that depends on the intensity, so that a lamp that barely glows is not
    // blown up to full light. At an intensity of 1 it is 0.5, and a lamp of 0.25 with a lower peak
    // then gives 0.6 + 0.4 * 0.5 = 0.8.
    const float t = 0.5f * std::pow (0.98f * std::pow (c, 1.6f) + 0.02f, 1.4f);
    return 0.6f + 0.4f * juce::jmin (1.0f, v / juce::jmax (0.0001f, juce::jmax (t, cepheidPeak)));
}

juce::String PreFxPage::captureChainCaption (const std::array<int, 13>& order, int slot)
{
    const int u = 7 + slot;
    const auto it = std::find (order.begin(), order.end(), u);
    if (it == order.end())
        return {};
    const int p = (int) (it - order.begin());
    // The caption is shown just when a unit other than a capture comes later in the chain. A
    // capture with nothing but captures behind it is at the usual end place, and so the text stays
    // empty.
    const bool boardFollows = std::any_of (it + 1, order.end(), [] (int v) { return v < 7 || v > 10; });
    if (! boardFollows)
        return {};
    return p == 0 ? juce::String ("FIRST IN CHAIN") : "AFTER " + pedalorder::displayName (order[(size_t) (p - 1)]);
}

juce::String PreFxPage::capturePositionText (const juce::Array<juce::File>& siblings, const juce::String& path,
                                             const juce::String& kind)
{
    // Positions count from 1, and paths are compared without regard to case. A file that is not in
    // the list shows as number 1, and an empty list counts as 1, so the text does not read 0 of 0.
    int n = 1;
    for (int i = 0; i < siblings.size(); ++i)
        if (siblings[i].getFullPathName().equalsIgnoreCase (path))
            n = i + 1;
    const int N = juce::jmax (1, siblings.size());
    return juce::String (n) + " / " + juce::String (N) + juce::String::fromUTF8 (" \xc2\xb7 ") + kind;
}

juce::String PreFxPage::signalCaption() const
{
    const bool bass = getParam ("bassOn") > 0.5f, auOn = getParam ("auOn") > 0.5f, auPre = getParam ("auPre") > 0.5f;
    const bool loop = getParam ("fxLoop") > 0.5f, keys = getParam ("keysOn") > 0.5f, amp = getParam ("ampOn") > 0.5f;
    const bool pre = auOn && auPre;
    const auto order = orderSource().getPedalOrder();
    // Ends up as the later position of units 0 and 1, the gate and the compressor, since a second
    // match overwrites the first. A synth in PRE position is listed right after it.
    int h = -1;
    for (int k = 0; k < 13; ++k)
        if (order[(size_t) k] == 0 || order[(size_t) k] == 1)
            h = k;
    juce::StringArray main, inLoop;
    // In bass mode unit 3 takes the clean input, so it is named first and the loop below leaves it
    // out, which keeps it from appearing twice.
    if (bass)
        main.add ("VODOVE (clean DI)");
    if (h == -1 && pre)
        main.add ("VODURU");
    // Names go either to the main path or, with the effects loop on, to a second list for units 3
    // to 6. Empty capture slots are left out. Bypassed pedals are named as well, since the line
    // shows the order and not what is switched on.
    for (int k = 0; k < 13; ++k)
    {
        const int u = order[(size_t) k];
        if (u >= 7 && u <= 10)
        {
            if (slotLoaded (u - 7))
                main.add ("CAPTURE " + juce::String (u - 6));
        }
        else if (! (bass && u == 3))
        {
            if (loop && u >= 3 && u <= 6)
                inLoop.add (pedalorder::displayName (u));
            else
                main.add (pedalorder::displayName (u));
        }
        if (k == h && pre)
            main.add ("VODURU");
    }
    auto caption = "SIGNAL: " + main.joinIntoString (" > ");
    caption += keys ? " (KEYS: no amp / cab)" : amp ? " > AMP > CAB" : " > CAB";
    if (bass)
        caption += " (+ BASS LOWS / DI)";
    if (auOn && ! auPre)
        caption += " > VODURU";
    if (loop)
        caption += " > LOOP: " + inLoop.joinIntoString (" > ");
    juce::StringArray post;
    for (int q : orderSource().getPostOrder())
        post.add (postcaborder::displayName (q));
    return caption + " > " + post.joinIntoString (" > ");
}

//==============================================================================
juce::int64 PreFxPage::stateStamp()
{
    constexpr std::uint64_t prime = 1099511628211ull, basis = 14695981039346656037ull;
    // Constant tables, so that their parameters are looked up once.
    auto fold = [this] (const auto& ids) {
        // An FNV-style hash over the values, each rounded to thousandths, so changes smaller than
        // that do not count. The order of the IDs is part of the result. A missing parameter
        // counts as 0.
        std::uint64_t h = basis;
        for (const auto* value : rawValuesOf (ids, std::size (ids)))
            h = (h ^ (std::uint64_t) std::llround ((double) (value != nullptr ? value->load() : 0.0f) * 1000.0)) * prime;
        return h;
    };
    static const char* const kHA[] { "fxLoop", "bassOn", "hzOn", "ncOn", "puOn", "quOn", "orOn", "cpOn", "ecOn", "ecBlock", "ecStereo",
                            "orVoice", "miOn", "miMode", "miSync", "miDiv", "miStereo", "sgOn", "sgFast", "sdOn", "sdAA", "wmOn",
                            "wmInterval", "wmHarmony", "wmMode", "wmTrig", "ncClassic", "fzOn", "fzBass", "fzStarve", "syOn",
                            "syCircuit", "pcap1On", "pcap2On", "pcap3On", "pcap4On" };
    const auto HA = fold (kHA);
    static const char* const kHB[] { "mgOn", "mgSync", "mgRegenNeg", "mgMode", "mgShape", "cpChorus", "orShimOn", "cpDeep", "ecScoop" };
    const auto HB = fold (kHB);
    static const char* const kHC[] { "auOn", "auVoice" };
    const auto HC = fold (kHC);

    auto& source = orderSource();
    // The orders are packed without loss: 13 units at 4 bits take 52 bits, and 4 post units at 2
    // bits take 8.
    std::uint64_t P = 0, Q = 0;
    const auto order = source.getPedalOrder();
    for (size_t i = 0; i < 13; ++i)
        P |= (std::uint64_t) (order[i] & 15) << (4 * i);
    const auto post = source.getPostOrder();
    for (size_t i = 0; i < 4; ++i)
        Q |= (std::uint64_t) (post[i] & 3) << (2 * i);

    // Values that move by themselves are reduced to coarse steps, so the stamp changes when a
    // visible step is reached and not at each tiny movement. The lamp has 60 steps, the flanger's
    // sweep 40, and the compressor's reading moves in halves up to 24.
    auto q = [] (double v) { return (std::uint64_t) (std::int64_t) std::llround (v); };
    const std::uint64_t a = q (cepheidLamp() * 60.0);
    const std::uint64_t b = q (juce::jmin (processor.neutron[0].meter.load (std::memory_order_relaxed), 24.0f) * 2.0);
    const std::uint64_t c = q (processor.crescent.position() * 20.0);
    const std::uint64_t d = q (processor.magnetar.position() * 40.0);
    const std::uint64_t e = q (row1Scroll);

    // The parts overlap in the 64 bits and are mixed by XOR. Different states could in theory meet
    // in one stamp, so it tells whether something changed and cannot be taken apart again. A new
    // thing that the page paints has to be added here to show up in the stamp.
    std::uint64_t stamp = (a << 52) ^ (HC * 131) ^ (c << 28) ^ (P * 7919) ^ (b << 34) ^ (Q * 1327) ^ (d << 40) ^ e ^ HA ^ (HB * 31);
    for (int n = 0; n < 4; ++n)
    {
        const std::uint64_t L = slotLoaded (n) ? 1 : 0, T = source.pedalCaptureLite (n) ? 1 : 0;
        std::uint64_t N = 0;
        // The name goes in too, so swapping one capture for another changes the stamp although the
        // slot stays loaded.
        if (L != 0)
        {
            const auto name = processor.frontSlots[(size_t) (VornProcessor::firstPedalSlot + n)].getInfo().name;
            for (auto p = name.getCharPointer(); ! p.isEmpty();)
                N = N * 101 + (std::uint64_t) p.getAndAdvance();
        }
        stamp ^= (L << (44 + n)) ^ (T << (20 + n)) ^ N;
    }
    return (juce::int64) stamp;
}

void PreFxPage::refresh()
{
    auto& source = orderSource();
    // Picks the seven board units out of the 13 in their order. The board is laid out just when
    // that order differs from the shown one or the grips have no size yet; with fewer than seven
    // found, the display keeps what it has.
    std::array<int, 7> stock {};
    size_t j = 0;
    for (int u : source.getPedalOrder())
        if (u >= 0 && u <= 6 && j < 7)
            stock[j++] = u;
    if (j == 7 && (stock != displayOrder || grips.empty() || grips[0]->getWidth() == 0))
    {
        displayOrder = stock;
        layoutBoard();
    }
    const auto post = source.getPostOrder();
    if (post != shownPostOrder)
        shownPostOrder = post;
    // Loading or removing a capture changes the row's length, so the scroll is limited anew before
    // anything is placed by it.
    clampRow1Scroll();
    for (int n = 0; n < 4; ++n)
    {
        const bool loaded = slotLoaded (n);
        for (auto* c : captureControls[(size_t) n])
            c->setVisible (loaded);
        // The two size pills apply to one kind of capture alone. They belong to captureControls
        // too, so this has to come after the loop above, which would otherwise show them again.
        const bool lite = loaded && processor.frontSlots[(size_t) (VornProcessor::firstPedalSlot + n)].getInfo().isA2;
        captureZones[(size_t) n][3]->setVisible (lite);
        captureZones[(size_t) n][4]->setVisible (lite);
    }
    bool anyFree = false;
    for (int n = 0; n < 4 && ! anyFree; ++n)
        if (! slotLoaded (n))
        {
            anyFree = true;
            const auto T = tile (n);
            addCaptureArea->setBounds (rectOf (T.getX(), T.getY(), T.getWidth(), T.getHeight()));
        }
    addCaptureArea->setVisible (anyFree);
    // Last, when the order, the scroll and the visible slots are settled, because tile() depends
    // on all three.
    layoutRow1();
}

//==============================================================================
void PreFxPage::paint (juce::Graphics& g)
{
    const float scale = pixelScaleOf (g);
    {
        // The background is kept at the page's size in device pixels and rescaled just when that
        // size changes. The transform maps it back to page units, so at an unchanged scale the
        // pixels are copied one to one.
        const int W = juce::jmax (1, ni (scale * (float) getWidth())), H = juce::jmax (1, ni (scale * (float) getHeight()));
        if (! slateCache.isValid() || slateCache.getWidth() != W || slateCache.getHeight() != H)
        {
            const auto slate = boardSlate();
            slateCache = slate.isValid() ? slate.rescaled (W, H, juce::Graphics::highResamplingQuality) : juce::Image();
        }
        // The slate is opaque and covers the page exactly; black shows only without it.
        if (! slateCache.isValid())
            g.fillAll (juce::Colours::black);
        else
            g.drawImageTransformed (slateCache, juce::AffineTransform::scale ((float) getWidth() / (float) W, (float) getHeight() / (float) H));
    }
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The photographs have empty margins that reach over their neighbours. paintBoardPedal() clips
    // the face to the body, and the remaining order decides what lies on top where parts still
    // meet.
    for (int unit : { 0, 2, 3, 5, 6, 1, 4 })
        paintBoardPedal (g, unit, scale);
    paintMagnetar (g);
    paintCaptures (g);
    paintVoduru (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    paintRowUnits (g);

    // The label has to lie on the press zone made in the constructor: 24.8 from the photograph's
    // edge is the same as 16.4 from the body's, since the two are 8.4 apart.
    const float nx = artLeft (1);
    drawLabel (g, "OTA", { ni (nx + 24.8f), 178, 32, 14 }, 8.5f, lit ("ncClassic") ? colours::amber : juce::Colour (0xffeeeeea),
               juce::Justification::centred, true);
    paintFxLoop (g);
    drawLabel (g, signalCaption(), { 0, 700, 1280, 18 }, 10.0f, colours::dim, juce::Justification::centred, true);
}

void PreFxPage::drawPhoto (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    // Photographs are drawn from copies rescaled once to their device-pixel size and placed on
    // whole device pixels, so a repaint only blends pixels instead of resampling each photograph.
    if (! image.isValid())
        return;
    const float s = juce::jmax (0.01f, pixelScaleOf (g));
    // Copies for another pixel scale are of no more use, for instance after the window moved to a
    // different display, so the cache starts over and does not grow with old sizes.
    if (s != photoCacheScale)
    {
        photoCache.clear();
        photoCacheScale = s;
    }
    const int W = juce::jmax (1, ni (area.getWidth() * s)), H = juce::jmax (1, ni (area.getHeight() * s));
    // The key is the picture's pixel data and the target size, so slots that share one photograph
    // at one size share one copy. The copy itself is made at the first use.
    auto& scaled = photoCache[{ image.getPixelData(), W, H }];
    if (! scaled.isValid())
        scaled = image.rescaled (W, H, juce::Graphics::highResamplingQuality);
    // Moves the picture by less than one device pixel onto the pixel grid. Together with the 1 / s
    // scale this places the copy without a second resampling.
    const float x = std::round (area.getX() * s) / s, y = std::round (area.getY() * s) / s;
    g.drawImageTransformed (scaled, juce::AffineTransform::scale (1.0f / s).translated (x, y));
}

void PreFxPage::paintBoardPedal (juce::Graphics& g, int unit, float pixelScale)
{
    const juce::Colour ink (0xffeeeeea);
    const auto C = juce::Justification::centred, L = juce::Justification::centredLeft, R = juce::Justification::centredRight;
    const bool crescent = unit == 4;
    const juce::Rectangle<float> P (artLeft (unit), 12.0f, 198.0f, 282.6f);
    // From unit number to row in the photograph lists. Unit 4 has no row, so the lines below test
    // for it before they use the index; unit 1 borrows row 3 for its geometry but has a face and
    // an LED picture of its own.
    static const int rowOf[] = { 0, 3, 1, 2, -1, 3, 4 };
    const juce::Image& face = unit == 1 ? neutronFace : crescent ? crescentFace : stockFace[(size_t) rowOf[unit]];
    const juce::Image& ledOff = unit == 1 ? neutronLedOff : crescent ? crescentLedOff : stockLedOff[(size_t) rowOf[unit]];
    const Pedal& geom = crescent ? kEcGeom : kPedal[(size_t) rowOf[unit]];

    if (face.isValid())
    {
        juce::Graphics::ScopedSaveState save (g);
        // Cuts the photograph to the body, because its margins would cover the neighbours. The
        // clip is undone at the end of the block, so the labels drawn later are not cut.
        g.reduceClipRegion (ni (drawnLeft (unit)), 12, crescent ? 136 : 181, 283);
        g.setOpacity (1.0f);   // images take the current colour's alpha
        drawPhoto (g, face, P);
    }

    static const char* const onIds[] = { "hzOn", "ncOn", "puOn", "quOn", "ecOn", "orOn", "cpOn" };
    const bool on = lit (onIds[unit]);
    // The photographs show the LED lit, and darkness is laid over it: `patch` is the opacity of
    // the picture with the LED off. 0 leaves the light alone, 1 hides it, and values between dim
    // it. The phaser swings between 0.3 and 0 with its sweep, so its LED pulses gently.
    float patch = 0.0f;
    if (unit == 1)
        patch = 1.0f - (on ? neutronLight (processor.neutron[0].meter.load (std::memory_order_relaxed)) : 0.0f);
    else if (unit == 4)
    {
        const float v = processor.crescent.position();
        patch = on ? 0.3f * (v < 0.0f ? 1.0f : 1.0f - juce::jmin (1.0f, v)) : 1.0f;
    }
    else if (unit == 6)
    {
        float level = 0.0f;
        if (on)
            level = cepheidLight (cepheidLamp(), getParam ("cpIntensity"));
        else
            cepheidPeak = 0.0f;
        // The peak is forgotten while the pedal is off, so the LED starts afresh when it is
        // switched on again.
        patch = 1.0f - level;
    }
    else
        patch = on ? 0.0f : 1.0f;
    if (patch > 0.001f && ledOff.isValid())
    {
        g.setOpacity (juce::jmin (1.0f, patch));
        g.drawImage (ledOff, { P.getX() + 0.6f * (float) geom.ledOffX, 12.0f + 0.6f * (float) geom.ledOffY, 19.2f, 19.2f });
        // Images take the opacity of the current colour, so the dimmed value must not stay for
        // what is drawn next.
        g.setOpacity (1.0f);
    }

    auto print = [&] (const char* text, float x, float y, float size, float tracking, juce::Justification j, juce::Colour c) {
        pedalPrint (g, P, text, x, y, size, tracking, c, j, true);
    };
    auto lamp = [&] (float cx, float cy) {
        const float s = juce::jmax (1.0f, pixelScale);
        // Centre and radius are rounded to device pixels, so the ring around the lever stays even
        // on both sides.
        auto snap = [s] (float v) { return std::round (v * s) / s; };
        const float x = snap (cx), y = snap (cy), r = snap (9.22f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
        g.drawEllipse (x - r, y - r, 2 * r, 2 * r, 1.8f);
        g.setColour (colours::amber.withAlpha ((juce::uint8) 0x38));
        g.drawEllipse (x - r, y - r, 2 * r, 2 * r, 2.7f);
        g.setColour (colours::amber);
        g.drawEllipse (x - r, y - r, 2 * r, 2 * r, 1.8f);
    };
    // Each pedal prints the name its MIDI map and tips use, over its kind (as NEUTRON does).
    const auto model = [&] (const char* text, const Pedal& p) {
        print (text, 165.0f, p.nameY + 16.0f - 30.0f, 17.0f, 0.22f, C, juce::Colour (0xfff2efe8));
    };
    switch (unit)
    {
        case 0:
            model ("HORIZON", kPedal[0]);
            pedalPrintStd (g, P, kPedal[0], { "THRESH", "RELEASE", "SUSTAIN" }, juce::String::fromUTF8 ("GATE \xc2\xb7 SUSTAIN"));
            print ("PALM TIGHT", 68.0f, 349.0f + 0.8f * kPedal[0].knobR, 10.0f, 0.04f, C, ink);
            break;
        case 2:
            model ("PULSAR", kPedal[1]);
            pedalPrintStd (g, P, kPedal[1], { "DRIVE", "TONE", "LEVEL" }, juce::String::fromUTF8 ("OVERDRIVE \xc2\xb7 BOOST"));
            print ("TIGHT", 68.0f, 349.0f + 0.8f * kPedal[1].knobR, 11.0f, 0.04f, C, ink);
            break;
        case 3:
            model ("VODOVE", kPedal[2]);
            pedalPrintStd (g, P, kPedal[2], { "OCT -1", "OCT +1", "DIRECT" }, "OCTAVE");
            break;
        case 5:
        {
            model ("ORBIT", kPedal[3]);
            pedalPrintStd (g, P, kPedal[3], { "RATE", "DEPTH", "MIX" }, "CHORUS");
            static const char* const voices[] = { "MODERN", "CLASSIC", "DIMENSION" };
            print (voices[juce::jlimit (0, 2, na (getParam ("orVoice")))], 149.0f, 299.0f, 10.5f, 0.02f, R, ink);
            print ("VOICE", 181.0f, 299.0f, 10.0f, 0.04f, L, ink);
            break;
        }
        case 6:
            model ("CEPHEID", kPedal[4]);
            pedalPrintStd (g, P, kPedal[4], { "SPEED", "INTENSITY", "VOLUME" }, "OPTICAL VIBE");
            print ("CHORUS", 133.0f, 275.0f, 10.5f, 0.04f, R, ink);
            print ("VIBRATO", 133.0f, 307.0f, 10.5f, 0.04f, R, ink);
            print ("DEEP", 234.0f, 291.0f, 9.5f, 0.04f, L, ink);
            if (on && lit ("cpDeep"))
                lamp (P.getX() + 128.4f, 186.6f);
            break;
        case 1:
            print ("NEUTRON", 165.0f, 239.0f, 17.0f, 0.22f, C, juce::Colour (0xfff2efe8));
            pedalPrintStd (g, P, kPedal[3], { "SQUEEZE", "ATTACK", "LEVEL" }, "COMPRESSOR");
            print ("BLEND", 68.0f, 369.24f, 11.0f, 0.04f, C, ink);
            break;
        case 4:
        {
            print ("CRESCENT", 165.0f, 190.0f, 17.0f, 0.22f, C, juce::Colour (0xfff2efe8));
            const float c = P.getX() + 99.0f;
            {
                juce::Graphics::ScopedSaveState save (g);
                // The moon is one disc minus a second one shifted to the right. With the even-odd
                // rule the overlap of the two ellipses drops out of the clip, and filling just the
                // first disc leaves the second one's own part empty.
                juce::Path moon;
                moon.addEllipse (c - 5.4f, 108.6f - 5.4f, 10.8f, 10.8f);
                moon.addEllipse (c + 2.97f - 5.4f, 107.952f - 5.4f, 10.8f, 10.8f);
                moon.setUsingNonZeroWinding (false);
                g.reduceClipRegion (moon);
                g.reduceClipRegion (ni (c - 5.4f), 103, 11, 11);
                g.setColour (juce::Colour (0xebf2efe8));
                g.fillEllipse (c - 5.4f, 108.6f - 5.4f, 10.8f, 10.8f);
            }
            print ("PHASER", 165.0f, 217.0f, 11.0f, 0.14f, C, juce::Colour (0xffe4e4de));
            print ("SPEED", 168.0f, 133.075f, 11.5f, 0.03f, C, ink);
            const bool block = lit ("ecBlock");
            print ("BLOCK", 127.0f, 254.0f, 10.0f, 0.04f, R, block && on ? colours::amber : ink);
            print ("SCRIPT", 127.0f, 282.0f, 10.0f, 0.04f, R, ! block && on ? colours::amber : ink);
            print ("SCOOP", 214.0f, 234.0f, 10.0f, 0.04f, C, ink);
            print ("STEREO", 222.0f, 322.0f, 9.5f, 0.04f, C, ink);
            if (on && lit ("ecScoop"))
                lamp (P.getX() + 128.4f, 172.8f);
            break;
        }
        default: break;
    }
}

void PreFxPage::paintMagnetar (juce::Graphics& g)
{
    const auto r = tile (-1);
    const float sx = artScaleX (r), sy = artScaleY (r);
    g.setOpacity (1.0f);
    if (magnetarFace.isValid())
        drawPhoto (g, magnetarFace, r);
    const juce::Colour ink (0xffeeeeea);
    const auto C = juce::Justification::centred;
    static const char* const names[] = { "RATE", "DEPTH", "MANUAL", "REGEN", "MIX", "WIDTH" };
    for (size_t k = 0; k < 6; ++k)
        pedalPrint (g, r, names[k], kPedal[6].knobX[k], 106.525f, 9.0f, 0.02f, ink, C, true);
    pedalPrint (g, r, "MAGNETAR", 330.0f, 136.0f, 14.0f, 0.22f, juce::Colour (0xfff2efe8), C, true);
    pedalPrint (g, r, "DOUBLE FLANGER", 330.0f, 156.0f, 9.5f, 0.14f, juce::Colour (0xffe4e4de), C, true);
    // The row of dots follows the sweep: the lit dot is where the flange sits now.
    pedalPrint (g, r, "SWEEP", 330.0f, pedalgeom::kMagDots[0][1] + 16.0f, 8.0f, 0.1f, juce::Colour (0xffc4d2ff), C, true);
    pedalPrint (g, r, lit ("mgRegenNeg") ? juce::String::charToString ((juce::juce_wchar) 0x2212) : juce::String ("+"), 75.0f, 233.0f, 11.0f, 0.0f, ink, C, true);
    static const char* const modes[] = { "NORMAL", "MATRIX", "THRU-0" };
    static const char* const shapes[] = { "TRI", "SINE", "RANDOM" };
    pedalPrint (g, r, modes[juce::jlimit (0, 2, na (getParam ("mgMode")))], 142.0f, 233.0f, 8.5f, 0.02f, ink, C, true);
    pedalPrint (g, r, shapes[juce::jlimit (0, 2, na (getParam ("mgShape")))], 290.0f, 233.0f, 8.5f, 0.02f, ink, C, true);
    const std::pair<const char*, float> legends[] = { { "REGEN", 75.0f }, { "MODE", 142.0f }, { "SHAPE", 290.0f }, { "SYNC", 203.0f } };
    for (auto& l : legends)
        pedalPrint (g, r, l.first, l.second, 285.0f, 8.5f, 0.04f, juce::Colour (0xffc4d2ff), C, true);

    const bool on = lit ("mgOn");
    // -1 stands for a stopped sweep: the distance is then set to 9 for the twelve dots, which
    // makes them fully transparent.
    float v = -1.0f;
    if (on)
        v = juce::jlimit (0.0f, 1.0f, processor.magnetar.position());
    else if (magnetarLedOff.isValid())
    {
        g.setOpacity (1.0f);
        g.drawImage (magnetarLedOff, { r.getX() + 489.0f * sx, r.getY() + 248.0f * sy, 32.0f * sx, 32.0f * sy });
    }
    for (size_t i = 0; i < 12; ++i)
    {
        // The sweep's position from 0 to 1 is spread over the dots 0 to 11, and a dot fades by 0.6
        // per step of distance. At 0.5 the point is 5.5, so dots 5 and 6 get 0.7 and dots 4 and 7
        // get 0.1.
        const float dist = v < 0.0f ? 9.0f : std::abs (11.0f * v - (float) i);
        const float a = juce::jlimit (0.0f, 1.0f, 1.0f - 0.6f * dist);
        if (a <= 0.01f)
            continue;
        const float cx = r.getX() + pedalgeom::kMagDots[i][0] * sx, cy = r.getY() + pedalgeom::kMagDots[i][1] * sy;
        g.setColour (juce::Colour (0xff7fa8ff).withAlpha (0.25f * a));
        g.fillEllipse (cx - 6.0f * sx, cy - 6.0f * sx, 12.0f * sx, 12.0f * sx);
        g.setColour (juce::Colour (0xffa3c0ff).withAlpha (a));
        g.fillEllipse (cx - 3.4f * sx, cy - 3.4f * sx, 6.8f * sx, 6.8f * sx);
    }
    {
        // SYNC's push button: its press zone is the page's (see the constructor).
        const float cx = r.getX() + 203.0f * sx, cy = r.getY() + 264.0f * sy, rad = 11.0f * sx;
        g.setColour (juce::Colour (0xff141518));
        g.fillEllipse (cx - rad - 2.5f * sx, cy - rad - 2.5f * sx, 2.0f * rad + 5.0f * sx, 2.0f * rad + 5.0f * sx);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc4c8d0), cx, cy - rad, juce::Colour (0xff4e525a), cx, cy + rad, false));
        g.fillEllipse (cx - rad, cy - rad, 2.0f * rad, 2.0f * rad);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
        g.drawEllipse (cx - rad, cy - rad, 2.0f * rad, 2.0f * rad, 1.0f);
    }
    // The glow needs the pedal to be on as well, so a sync setting that has no effect at the
    // moment is not lit.
    if (on && lit ("mgSync"))
    {
        const float cx = r.getX() + 203.0f * sx, cy = r.getY() + 264.0f * sy, rad = 30.6f * sx;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x8cffb04a), cx, cy, juce::Colour (0x00ffb04a), cx + rad, cy, true));
        g.fillEllipse (cx - rad, cy - rad, 2.0f * rad, 2.0f * rad);
    }
}

void PreFxPage::paintRowUnits (juce::Graphics& g)
{
    const juce::Colour ink (0xffeeeeea);
    const auto C = juce::Justification::centred;
    static const char* const onIds[] = { "miOn", "sgOn", "sdOn", "wmOn" };
    static const char* const labels[4][3] = { { "RATE", "DEPTH", "SHAPE" }, { "DRIVE", "BAL", "WIDTH" }, { "BITS", "RATE", "MIX" }, { "RISE", "TREADLE", "FALL" } };
    static const char* const mira[] = { "OPTICAL", "BIAS", "HARMONIC" };
    for (int i = 0; i < 4; ++i)
    {
        const auto r = tile (100 + i);
        const float sx = artScaleX (r), sy = artScaleY (r);
        if (rowFace[(size_t) i].isValid())
        {
            juce::Graphics::ScopedSaveState save (g);
            // The body takes 302 of the 330 art units and starts at 14. Without this clip a tile's
            // empty margin and its shadow would cover the neighbour, as the tiles overlap.
            g.reduceClipRegion (ni (r.getX() + 14.0f * sx), ni (r.getY()), ni (302.0f * sx), ni (r.getHeight()));
            g.setOpacity (1.0f);
            drawPhoto (g, rowFace[(size_t) i], r);
        }
        g.setOpacity (1.0f);
        if (! lit (onIds[i]) && rowLedOff[(size_t) i].isValid())
            g.drawImage (rowLedOff[(size_t) i], { r.getX() + 230.0f * sx, r.getY() + 331.0f * sy, 32.0f * sx, 32.0f * sy });
        static const float xs[] = { 79.1f, 168.1f, 257.5f };
        for (int k = 0; k < 3; ++k)
            pedalPrint (g, r, labels[i][k], xs[k], 153.4f, 9.5f, 0.02f, ink, C, true);
        // The names the MIDI map and the tips use.
        static const char* const models[4][2] = { { "MIRA", "TREMOLO" }, { "SPINAR", "GUITAR" }, { "STARDUST", "CRUSHER" }, { "ZAZOZUVE", "PITCH" } };
        pedalPrint (g, r, models[i][0], 165.0f, 222.0f, 15.0f, 0.2f, juce::Colour (0xfff2efe8), C, true);
        pedalPrint (g, r, models[i][1], 165.0f, 244.0f, 10.0f, 0.14f, juce::Colour (0xffe4e4de), C, true);
        switch (i)
        {
            case 0: pedalPrint (g, r, "SYNC", 76.0f, 352.0f, 8.5f, 0.04f, ink, C, true); pedalPrint (g, r, "ST", 252.0f, 322.0f, 8.5f, 0.04f, ink, C, true); break;
            case 1: pedalPrint (g, r, "FAST", 252.0f, 322.0f, 8.5f, 0.04f, ink, C, true); break;
            case 2: pedalPrint (g, r, "AA", 252.0f, 322.0f, 8.5f, 0.04f, ink, C, true); break;
            default: pedalPrint (g, r, "HARM", 252.0f, 322.0f, 8.5f, 0.04f, ink, C, true); break;
        }
        // The line in the middle names the current mode. Unit 2 has none, so its text stays empty
        // and nothing is printed. Indices are limited before they reach the tables, because the
        // parameters are read as plain floats.
        juce::String state;
        if (i == 0)
        {
            state = mira[juce::jlimit (0, 2, na (getParam ("miMode")))];
            if (lit ("miSync"))
                state += juce::String ("  ") + dsp::Mira::divName (juce::jlimit (0, 8, na (getParam ("miDiv"))));
        }
        else if (i == 1)
            state = lit ("sgFast") ? "FAST" : "SLOW";
        else if (i == 3)
            state = dsp::Whammy::name (juce::jlimit (0, 7, na (getParam ("wmInterval"))));
        if (state.isNotEmpty())
            pedalPrint (g, r, state, 165.0f, 292.0f, 8.5f, 0.06f, colours::amber, C, true);
    }

    const auto r = tile (104);
    const float s = r.getWidth() / 330.0f;
    const auto& img = lit ("syOn") ? singLedOn : singLedOff;
    if (img.isValid())
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.reduceClipRegion (ni (r.getX() + 14.0f * s), ni (r.getY()), ni (302.0f * s), ni (r.getHeight()));
        const float k = durevudavevScale (r);
        const juce::Point<float> c (r.getX() + 14.0f * s + 151.0f * s, r.getY() + r.getHeight() / 2.0f);
        g.setOpacity (1.0f);
        // The picture is placed so that its pixel (864, 1113) falls on the middle of the body, the
        // same rule by which the knobs are laid out. Another size or centre here would separate
        // the turning knobs from their photograph.
        drawPhoto (g, img, { c.x - 864.0f * k, c.y - 1113.0f * k, 1728.0f * k, 2304.0f * k });
    }

    // Its name and knob names, placed in the photograph's own pixels (centre 864, 1113).
    const float k = durevudavevScale (r), sy = r.getHeight() / 471.0f;
    // pedalPrint takes art units of the tile, while these places were measured on the photograph,
    // so they are converted: (864, 1113) becomes (165, 235.5), the middle of 330 x 471, and x =
    // 408.4 becomes about 60.8.
    const auto at = [&] (float px, float py) { return juce::Point<float> (165.0f + k * (px - 864.0f) / s, 235.5f + k * (py - 1113.0f) / sy); };
    const auto singInk = juce::Colour (0xffeeeeea);
    const auto name = at (864.0f, 880.0f);
    pedalPrint (g, r, "DUREVUDAVEV", name.x, name.y, 15.0f, 0.2f, juce::Colour (0xfff2efe8), juce::Justification::centred, true);
    pedalPrint (g, r, "FUZZ", name.x, name.y + 22.0f, 10.0f, 0.14f, singInk, juce::Justification::centred, true);
    struct Label
    {
        const char* text;
        float x, y;   // under the knob's box
        float size;
    };
    static const Label singLabels[] = {
        { "LEVEL", 408.4f, 620.0f, 10.0f }, { "FUZZ", 860.0f, 750.0f, 10.0f },  { "TONE", 1319.2f, 620.0f, 10.0f },
        { "CIRCUIT", 849.0f, 1412.0f, 9.5f }, { "BIAS", 462.4f, 1700.0f, 9.0f }, { "TEMP", 867.5f, 1690.0f, 9.0f },
        { "GATE", 1244.6f, 1690.0f, 9.0f },
    };
    for (const auto& label : singLabels)
    {
        const auto p = at (label.x, label.y);
        pedalPrint (g, r, label.text, p.x, p.y, label.size, 0.06f, singInk, juce::Justification::centred, true);
    }
}

void PreFxPage::paintCaptures (juce::Graphics& g)
{
    const auto amber = colours::amber, bright = colours::amber.brighter (0.4f);
    const auto order = orderSource().getPedalOrder();
    int firstFree = -1;
    for (int k = 0; k < 4; ++k)
    {
        const auto r = tile (k);
        if (! slotLoaded (k))
        {
            // Just the first free slot shows an empty frame; further free ones are passed over, in
            // step with tile(), which keeps them off the page.
            if (firstFree >= 0)
                continue;
            firstFree = k;
            const juce::Rectangle<float> R (r.getX() + 6.0f, r.getY() + 6.0f, juce::jmax (0.0f, r.getWidth() - 12.0f), juce::jmax (0.0f, r.getHeight() - 12.0f));
            const auto Cc = R.getCentre();
            g.setColour (juce::Colour (0xff141417));
            g.fillRoundedRectangle (R, 12.0f);
            juce::Path outline, dashed;
            outline.addRoundedRectangle (R, 12.0f);
            const float dashes[] = { 8.0f, 6.0f };
            juce::PathStrokeType (1.5f).createDashedStroke (dashed, outline, dashes, 2);
            g.setColour (juce::Colour (0xff4a4a52));
            g.fillPath (dashed);
            g.setColour (juce::Colour (0xffcfcfd6));
            g.fillRoundedRectangle (Cc.x - 3.0f, Cc.y - 34.0f, 6.0f, 68.0f, 3.0f);
            g.fillRoundedRectangle (Cc.x - 34.0f, Cc.y - 3.0f, 68.0f, 6.0f, 3.0f);
            drawLabel (g, "ADD CAPTURE", rectOf (R.getX(), R.getY() + 0.68f * R.getHeight(), R.getWidth(), 18.0f), 10.0f,
                       juce::Colour (0xffcfcfd6), juce::Justification::centred, true);
            drawLabel (g, "tap or drop a .nam", rectOf (R.getX(), R.getY() + 0.68f * R.getHeight() + 20.0f, R.getWidth(), 16.0f), 10.0f,
                       colours::dim, juce::Justification::centred, false);
            continue;
        }
        const float sx = r.getWidth() / 330.0f, sy = r.getHeight() / 471.0f;
        g.setOpacity (1.0f);
        // The capture slots share one photograph, and with it one scaled copy in the cache.
        if (stockFace[5].isValid())
            drawPhoto (g, stockFace[5], r);
        if (! lit (pid::pcap (k, "On")) && stockLedOff[5].isValid())
        {
            g.setOpacity (1.0f);
            g.drawImage (stockLedOff[5], { r.getX() + 228.0f * sx, r.getY() + 345.0f * sy, 32.0f * sx, 32.0f * sy });
        }
        pedalPrintStd (g, r, kPedal[5], { "INPUT", "LEVEL" }, ".NAM CAPTURE");

        // The same two corners as in the constructor, so the drawn arrows, name and pills lie on
        // their invisible buttons. Both places need the same change if the display moves.
        const juce::Point<float> A (r.getX() + 47.5f * sx, r.getY() + 50.0f * sy), B (r.getX() + 285.0f * sx, r.getY() + 139.0f * sy);
        const float W = juce::jmax (0.0f, std::abs (B.x - A.x) - 4.0f);
        const juce::Point<float> T (juce::jmin (A.x, B.x) + 2.0f, juce::jmin (A.y, B.y) + 2.0f);
        const auto info = processor.frontSlots[(size_t) (VornProcessor::firstPedalSlot + k)].getInfo();
        const auto& siblings = siblingsOf (k);
        const bool canStep = siblings.size() >= 2;
        // Arrows are dimmed when the folder holds fewer than two captures, which is also when
        // stepCapture() refuses to step. Otherwise they brighten while the mouse is over or on the
        // button.
        auto arrowColour = [&] (juce::Button* b) {
            if (! canStep)
                return amber.withAlpha ((juce::uint8) 0x4c);
            return b != nullptr && b->getState() != juce::Button::buttonNormal ? bright : amber;
        };
        drawLabel (g, juce::String::charToString ((juce::juce_wchar) 0x25c0), rectOf (T.x, T.y, 18.0f, 22.0f), 10.0f,
                   arrowColour (captureZones[(size_t) k][0]), juce::Justification::centred, true);
        drawLabel (g, juce::String::charToString ((juce::juce_wchar) 0x25b6), rectOf (T.x + W - 18.0f, T.y, 18.0f, 22.0f), 10.0f,
                   arrowColour (captureZones[(size_t) k][1]), juce::Justification::centred, true);
        const float inner = juce::jmax (0.0f, W - 36.0f);
        drawLabel (g, info.name.toUpperCase(), rectOf (T.x + 18.0f, T.y + 2.0f, inner, 18.0f), 12.0f, amber, juce::Justification::centred, true);
        drawLabel (g, capturePositionText (siblings, processor.pedalCaptureFiles[(size_t) k].getFullPathName(), info.displayKind()),
                   rectOf (T.x + 18.0f, T.y + 19.0f, inner, 11.0f), 8.5f, amber.withAlpha ((juce::uint8) 0xbf), juce::Justification::centred, true);
        const float qy = T.y + 31.0f, qc = T.x + W / 2.0f;
        if (info.isA2)
        {
            const bool liteOn = orderSource().pedalCaptureLite (k);
            for (int pill = 0; pill < 2; ++pill)
            {
                const juce::Rectangle<float> box (pill == 0 ? qc - 31.0f : qc + 1.0f, qy, 30.0f, 15.0f);
                // True for the right pill when LITE is on and for the left one when it is off, so
                // exactly one of the two is filled.
                const bool selected = (pill == 1) == liteOn;
                if (selected)
                {
                    g.setColour (amber);
                    g.fillRoundedRectangle (box, 2.5f);
                }
                else
                {
                    g.setColour (amber.withAlpha ((juce::uint8) 0x8c));
                    g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, 29.0f, 14.0f, 2.5f, 1.0f);
                }
                drawLabel (g, pill == 0 ? "FULL" : "LITE", box.toNearestInt(), 8.5f,
                           selected ? juce::Colour (0xff1a1206) : amber.withAlpha ((juce::uint8) 0xcc), juce::Justification::centred, true);
            }
        }
        else
        {
            drawLabel (g, info.archLabel, rectOf (T.x + 18.0f, qy, inner, 15.0f), 8.5f, amber.withAlpha ((juce::uint8) 0x8c),
                       juce::Justification::centred, true);
        }
        // Printed above the tile, and left out when the capture stands at the end of the chain,
        // for which captureChainCaption() returns an empty text.
        const auto caption = captureChainCaption (order, k);
        if (caption.isNotEmpty())
            drawLabel (g, caption, rectOf (r.getX(), r.getY() - 14.0f, r.getWidth(), 13.0f), 9.0f, amber, juce::Justification::centred, true);
    }
}

void PreFxPage::paintVoduru (juce::Graphics& g)
{
    const auto R = voduruRect;
    const bool on = lit ("auOn");
    const auto amber = colours::amber;
    const auto C = juce::Justification::centred;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (R.translated (0.0f, 3.0f), 10.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff262932), R.getX(), R.getY(), juce::Colour (0xff111216), R.getX(), R.getBottom(), false));
    g.fillRoundedRectangle (R, 10.0f);
    {
        juce::Graphics::ScopedSaveState save (g);
        juce::Path body;
        body.addRoundedRectangle (R, 10.0f);
        // The coloured band is a plain rectangle, so it is clipped to the rounded body to keep it
        // from showing beyond the corners.
        g.reduceClipRegion (body);
        juce::ColourGradient band (juce::Colour (0xff3fe0c0), R.getX(), R.getY(), juce::Colour (0xffffb04a), R.getRight(), R.getBottom(), false);
        band.addColour (0.5, juce::Colour (0xff9a6cff));
        g.setGradientFill (band);
        g.setOpacity (on ? 0.85f : 0.35f);
        g.fillRect (R.getX(), R.getY(), R.getWidth(), 4.0f);
        g.setOpacity (1.0f);
    }
    g.setColour (juce::Colour (0xff3a3d46));
    g.drawRoundedRectangle (R.getX() + 0.6f, R.getY() + 0.6f, juce::jmax (0.0f, R.getWidth() - 1.2f), juce::jmax (0.0f, R.getHeight() - 1.2f), 10.0f, 1.2f);
    for (auto p : { juce::Point<float> (R.getX() + 9.0f, R.getY() + 11.0f), juce::Point<float> (R.getRight() - 9.0f, R.getY() + 11.0f),
                    juce::Point<float> (R.getX() + 9.0f, R.getBottom() - 9.0f), juce::Point<float> (R.getRight() - 9.0f, R.getBottom() - 9.0f) })
    {
        g.setColour (juce::Colour (0xff4a4d56));
        g.fillEllipse (p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f);
        g.setColour (juce::Colour (0xff1a1b20));
        g.fillRect (p.x - 2.0f, p.y - 0.5f, 4.0f, 1.0f);
    }
    const juce::Point<float> B (R.getX() + 46.0f, R.getY() + 60.0f);
    if (on)
    {
        g.setGradientFill (juce::ColourGradient (amber.withAlpha ((juce::uint8) 0x73), B.x, B.y, amber.withAlpha ((juce::uint8) 0), B.x + 34.0f, B.y, true));
        g.fillEllipse (B.x - 34.0f, B.y - 34.0f, 68.0f, 68.0f);
    }
    g.setColour (on ? amber : juce::Colour (0xff4a3a22));
    g.drawEllipse (B.x - 25.0f, B.y - 25.0f, 50.0f, 50.0f, 2.4f);
    g.setColour (juce::Colour (0xff0c0c0e));
    g.fillEllipse (B.x - 23.0f, B.y - 23.0f, 46.0f, 46.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd8d9de), B.x - 12.0f, B.y - 14.0f, juce::Colour (0xff5d6068), B.x + 12.0f, B.y + 16.0f, false));
    g.fillEllipse (B.x - 20.0f, B.y - 20.0f, 40.0f, 40.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    g.drawEllipse (B.x - 20.0f, B.y - 20.0f, 40.0f, 40.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.fillEllipse (B.x - 10.0f, B.y - 13.0f, 9.0f, 6.0f);

    drawLabel (g, "VODURU", rectOf (R.getX() + 84.0f, R.getY() + 18.0f, 92.0f, 22.0f), 17.0f, juce::Colour (0xfff2efe8), C, true);
    drawLabel (g, "SYNTH", rectOf (R.getX() + 84.0f, R.getY() + 42.0f, 92.0f, 14.0f), 10.0f, juce::Colour (0xffb9b9c2), C, true);
    const juce::Point<float> D (R.getX() + 178.0f, R.getY() + 16.0f);
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (D.x - 2.0f, D.y - 2.0f, 128.0f, 46.0f, 5.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1c1408), D.x, D.y, juce::Colour (0xff100b04), D.x, D.y + 42.0f, false));
    g.fillRoundedRectangle (D.x, D.y, 124.0f, 42.0f, 4.0f);
    // The name is dimmed while the synth is off, and the line below it takes three quarters of the
    // name's alpha: 255 becomes 191 and 0x73, which is 115, becomes 86.
    const auto N = on ? amber : amber.withAlpha ((juce::uint8) 0x73);
    const int index = na (getParam ("auVoice"));
    drawLabel (g, choiceName (processor, "auVoice", index), rectOf (D.x, D.y, 124.0f, 28.0f), 14.0f, N, C, true);
    if (auto* voice = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("auVoice")))
    {
        auto line = "VOICE " + juce::String (index + 1) + "/" + juce::String (voice->choices.size());
        if (! on)
            line += juce::String::fromUTF8 (" \xc2\xb7 OFF");
        drawLabel (g, line, rectOf (D.x, D.y + 27.0f, 124.0f, 15.0f), 8.0f,
                   amber.withAlpha ((juce::uint8) juce::jmin (255, na (0.75f * (float) N.getAlpha()))), C, true);
    }
    for (float x : { 178.0f, 262.0f })
        art::drawNine (g, art::img ("btn_up"), { R.getX() + x, R.getY() + 64.0f, 40.0f, 26.0f }, 40, 8.32f);
    drawLabel (g, juce::String::charToString ((juce::juce_wchar) 0x25c0), rectOf (R.getX() + 178.0f, R.getY() + 64.0f, 40.0f, 26.0f), 12.0f, juce::Colour (0xffd8d8de), C, true);
    drawLabel (g, juce::String::charToString ((juce::juce_wchar) 0x25b6), rectOf (R.getX() + 262.0f, R.getY() + 64.0f, 40.0f, 26.0f), 12.0f, juce::Colour (0xffd8d8de), C, true);
    drawLabel (g, "VOICE", rectOf (R.getX() + 218.0f, R.getY() + 64.0f, 44.0f, 26.0f), 10.0f, colours::dim, C, true);
    const std::pair<const char*, float> knobLabels[] = { { "BLEND", 336.0f }, { "CHORUS", 379.0f }, { "SUSTAIN", 422.0f } };
    for (auto& l : knobLabels)
        drawLabel (g, l.first, rectOf (R.getX() + l.second, R.getY() + 70.0f, 42.0f, 12.0f), 9.0f, juce::Colour (0xffeeeeea), C, true);
    const bool pre = lit ("auPre");
    drawLabel (g, "PRE", rectOf (R.getX() + 301.0f, R.getY() + 5.0f, 32.0f, 10.0f), 9.0f, pre ? amber : juce::Colour (0xff6a6a72), C, true);
    drawLabel (g, "POST", rectOf (R.getX() + 301.0f, R.getY() + 57.0f, 32.0f, 10.0f), 9.0f, ! pre ? amber : juce::Colour (0xff6a6a72), C, true);
}

void PreFxPage::paintFxLoop (juce::Graphics& g)
{
    const auto F = fxLoopRect;
    const bool on = lit ("fxLoop");
    const float w = juce::jmax (0.0f, juce::jmax (0.0f, F.getWidth() / 2.0f) - 4.0f), h = juce::jmax (0.0f, F.getHeight());
    const float corner = juce::jlimit (5.0f, 12.0f, 0.32f * h);
    drawLabel (g, "FX LOOP", rectOf (F.getX(), F.getY() - 20.0f, F.getWidth(), 16.0f), 11.0f, colours::dim, juce::Justification::centred, true);
    const juce::Rectangle<float> left (F.getX() + 2.0f, F.getY(), w, h), right (F.getX() + F.getWidth() / 2.0f + 2.0f, F.getY(), w, h);
    // The chosen half uses the pressed button picture and its label moves down by one unit with
    // it, the other half the raised picture. The two depend on the one parameter, so they cannot
    // both look pressed.
    art::drawNine (g, art::img (on ? "btn_up" : "btn_down"), left, 40, corner);
    drawLabel (g, "PRE", left.translated (0.0f, on ? 0.0f : 1.0f).toNearestInt(), 13.0f, on ? juce::Colour (0xff8a8a92) : colours::amber,
               juce::Justification::centred, true);
    art::drawNine (g, art::img (on ? "btn_down" : "btn_up"), right, 40, corner);
    drawLabel (g, "LOOP", right.translated (0.0f, on ? 1.0f : 0.0f).toNearestInt(), 13.0f, on ? colours::amber : juce::Colour (0xff8a8a92),
               juce::Justification::centred, true);
}

//==============================================================================
// Hit tests.

namespace
{
/** The pedal body inside a row-1 tile: the photograph's 302-wide body of its 330 (660 for a
    wide photograph) pixels. */
juce::Rectangle<float> tileBody (juce::Rectangle<float> t)
{
    const float s = t.getWidth() / (t.getWidth() > t.getHeight() ? 660.0f : 330.0f);
    return { t.getX() + 14.0f * s, t.getY(), 302.0f * s, t.getHeight() };
}

// How far the mouse has to travel before a press becomes a drag. Shorter movements stay clicks, so
// a shaky double-click does not reorder anything.
constexpr float kDragThreshold = 6.0f;
} // namespace

bool PreFxPage::pageItselfAt (juce::Point<float> p) const
{
    // Goes through the children from front to back. A child counts just where it accepts the
    // mouse, so the corners around a round switch still belong to the page and can start a drag.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* c = getChildComponent (i);
        if (c->isVisible() && c->getBounds().toFloat().contains (p)
            && c->getComponentAt (p - c->getPosition().toFloat()) != nullptr)
            return false;
    }
    return true;
}

int PreFxPage::bodyUnitAt (juce::Point<float> p) const
{
    if (! pageItselfAt (p))
        return -1;
    if (p.y < 12.0f || p.y >= 294.6f)
        return -1;
    // Tests the bodies where they are drawn, including a running slide, so a press during the
    // animation catches the pedal the user sees.
    for (int u = 0; u < 7; ++u)
    {
        const float left = drawnLeft (u);
        if (p.x >= left && p.x < left + bodyWidth (u))
            return u;
    }
    return -1;
}

int PreFxPage::captureBodyAt (juce::Point<float> p) const
{
    // The result plus 7 is the unit number: 0 to 3 are loaded capture slots, 4 is the pitch unit
    // and 5 the fuzz. Upright units answer within their body; for captures the whole tile counts,
    // including its margins. An empty slot gives -1, because there is nothing to drag.
    if (tileBody (tile (103)).contains (p))
        return 4;
    if (tileBody (tile (104)).contains (p))
        return 5;
    for (int k = 0; k < 4; ++k)
        if (slotLoaded (k) && tile (k).contains (p))
            return k;
    return -1;
}

int PreFxPage::postUnitAt (juce::Point<float> p) const
{
    // Returns a number from the post order. The wide tile counts in full, the upright ones just
    // within their body.
    for (int q : shownPostOrder)
    {
        const auto t = tile (q == 0 ? -1 : 99 + q);
        if ((q == 0 ? t : tileBody (t)).contains (p))
            return q;
    }
    return -1;
}

//==============================================================================
// Board reordering.

int PreFxPage::insertionIndex (float x) const
{
    // The result is a gap from 0, before the first pedal, to 7, behind the last, whichever edge
    // lies nearest. It measures the resting places and not the sliding ones; otherwise the preview
    // would move the edges under the mouse and the choice could flicker.
    int best = 0;
    float bestDistance = std::abs (x - 7.6f);
    for (int i = 0; i < 7; ++i)
    {
        const int u = displayOrder[(size_t) i];
        const float d = std::abs (x - (slotX (u) + bodyWidth (u)));
        if (d < bestDistance)
        {
            best = i + 1;
            bestDistance = d;
        }
    }
    return best;
}

std::array<int, 7> PreFxPage::movedOrder (const std::array<int, 7>& order, int unit, int index)
{
    std::vector<int> rest;
    int pos = -1;
    for (int i = 0; i < 7; ++i)
    {
        if (order[(size_t) i] == unit)
            pos = i;
        else
            rest.push_back (order[(size_t) i]);
    }
    if (pos < 0 || index < 0)
        return order;
    // The gap was counted with the unit still in its place, so gaps to its right shift down by one
    // when it is taken out. Moving unit 1 to gap 4 in 0 1 2 3 4 5 6 inserts at 3 and gives 0 2 3 1
    // 4 5 6. A unit that is missing, or a negative gap, leaves the order unchanged.
    const int at = juce::jlimit (0, 6, index > pos ? index - 1 : index);
    rest.insert (rest.begin() + at, unit);
    std::array<int, 7> out {};
    std::copy (rest.begin(), rest.end(), out.begin());
    return out;
}

void PreFxPage::startLift (int unit, juce::Point<float> pointer)
{
    if (unit < 0 || unit > 6)
        return;
    // Offsets left over from an earlier slide are cleared first, so the pedal is photographed at
    // its resting place, where `area` looks for it.
    slideOffset.fill (0.0f);
    slideTarget.fill (0.0f);
    layoutBoard();

    const float left = slotX (unit), w = bodyWidth (unit);
    // The snapshot is made at the display's real pixel scale, times 1.05, because liftedRect()
    // enlarges the pedal by up to 5 percent and it should not look soft then.
    float scale = juce::Component::getApproximateScaleFactorForComponent (this);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        scale *= (float) display->scale;
    const int x0 = (int) std::floor (left);
    const auto area = juce::Rectangle<int> (x0, 12, (int) std::ceil (left + w) - x0, 283).getIntersection (getLocalBounds());
    liftImage = area.isEmpty() ? juce::Image() : createComponentSnapshot (area, true, juce::jmax (1.0f, scale) * 1.05f);

    liftedUnit = unit;
    liftState = lifted;
    // Where on the pedal it was taken hold of. Subtracting it later keeps that point under the
    // mouse instead of letting the pedal jump.
    grabOffsetX = pointer.x - left;
    outsideDropZone = false;
    lift = 0.0f;
    liftGoal = 1.0f;

    // The page needs the keyboard focus for Escape to reach keyPressed(). It is given up again
    // when the pedal has settled.
    if (isShowing())
    {
        setWantsKeyboardFocus (true);
        grabKeyboardFocus();
    }
    if (liftTimer == nullptr)
        liftTimer = std::make_unique<LiftTimer> (*this);
    // A timer still running from the last drop is kept. A last tick of 0 tells the callback that
    // there is no earlier time to measure from.
    if (! liftTimer->isTimerRunning())
    {
        liftTimer->lastTick = 0.0;
        liftTimer->startTimer (16);
    }
}

void PreFxPage::gripDrag (juce::Point<float> pointer)
{
    // After a cancel with Escape the mouse button is still down and moves keep arriving; with
    // dragUnit at -1 they are ignored.
    if (dragUnit < 0)
        return;
    dragX = pointer.x;
    const int i = insertionIndex (pointer.x);
    const int pos = (int) (std::find (displayOrder.begin(), displayOrder.end(), dragUnit) - displayOrder.begin());
    outsideDropZone = pointer.y > 384.6f || pointer.x > 1310.0f || pointer.y < -60.0f || pointer.x < -30.0f;
    // The gaps directly before and behind the pedal mean no change and count as no drop, as does a
    // pointer too far from the board. With the pedal at position 2 those are gaps 2 and 3.
    const int target = outsideDropZone || i == pos || i == pos + 1 ? -1 : i;
    if (target != dropIndex)
    {
        dropIndex = target;
        repaint();
    }
    updatePreview();
}

void PreFxPage::updatePreview()
{
    if (liftState != lifted || liftedUnit < 0)
        return;
    // The others slide to the places they would have after a drop here. Their targets are offsets
    // from the present order, which does not change until the button is released.
    const auto preview = dropIndex < 0 ? displayOrder : movedOrder (displayOrder, liftedUnit, dropIndex);
    float x = 7.6f;
    for (int u : preview)
    {
        if (u != liftedUnit)
            slideTarget[(size_t) u] = x - slotX (u);
        x += u == 4 ? 142.6f : 188.2f;
    }
    const float w = bodyWidth (liftedUnit);
    // The lifted pedal follows the mouse directly, with offset and target set alike so that no
    // easing lags behind, and is kept between 4 and 1276.
    const float P = juce::jmax (4.0f, juce::jmin (dragX - grabOffsetX, 1276.0f - w));
    slideOffset[(size_t) liftedUnit] = slideTarget[(size_t) liftedUnit] = P - slotX (liftedUnit);
    layoutBoard();
}

void PreFxPage::gripUp()
{
    // Kept before refresh() replaces displayOrder, because beginSettle() needs the old arrangement
    // to work out where the pedals are on the screen right now.
    const auto previous = displayOrder;
    if (dragUnit >= 0 && dropIndex >= 0)
    {
        const auto seven = movedOrder (displayOrder, dragUnit, dropIndex);
        auto& source = orderSource();
        auto order = source.getPedalOrder();
        // The 13-entry order also holds captures, pitch and fuzz. Just the entries 0 to 6 are
        // overwritten, one after another in the new sequence, so the other units keep their
        // positions in the chain.
        size_t next = 0;
        for (auto& u : order)
            if (u >= 0 && u <= 6 && next < 7)
                u = seven[next++];
        source.setPedalOrder (order);
    }
    dragUnit = dropIndex = -1;
    // Reads the new order back and lays out the board. It has to come before the settling starts,
    // which measures from the new places.
    refresh();
    if (liftState == lifted)
        beginSettle (previous);
    repaint();
}

void PreFxPage::beginSettle (const std::array<int, 7>& previousOrder)
{
    if (liftState == idle)
        return;
    float x = 7.6f;
    std::array<float, 7> previousX {};
    for (int u : previousOrder)
    {
        previousX[(size_t) u] = x;
        x += u == 4 ? 142.6f : 188.2f;
    }
    // Rebases the offsets so that nothing jumps when the order changes. A pedal drawn at 7.6 + 100
    // whose new place is 195.8 gets an offset of -88.2, which is the same spot, and then eases to
    // 0. If the order did not change, the offsets stay as they are.
    for (int i = 0; i < 7; ++i)
    {
        slideOffset[(size_t) i] = previousX[(size_t) i] + slideOffset[(size_t) i] - slotX (i);
        slideTarget[(size_t) i] = 0.0f;
    }
    liftState = settling;
    liftGoal = 0.0f;
    layoutBoard();
    if (liftTimer == nullptr)
        liftTimer = std::make_unique<LiftTimer> (*this);
    if (! liftTimer->isTimerRunning())
    {
        liftTimer->lastTick = 0.0;
        liftTimer->startTimer (16);
    }
}

void PreFxPage::restoreFactoryOrder()
{
    // Resets the whole chain of 13, not the seven board pedals alone. The drag state is cleared
    // first, so a release that follows the double-click does not drop a pedal into the restored
    // order.
    dragUnit = dropIndex = -1;
    orderSource().setPedalOrder (kFactoryPedalOrder);
    refresh();
    repaint();
}

bool PreFxPage::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Just the plain key, and just while a pedal is held. The pedals go back from where they are,
    // with the same order passed as the old one. Clearing dragUnit makes the coming release of the
    // mouse harmless. Other keys are reported as unused.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown()
        && ! mods.isCommandDown() && liftState == lifted)
    {
        dragUnit = dropIndex = -1;
        beginSettle (displayOrder);
        repaint();
        return true;
    }
    return false;
}

void PreFxPage::LiftTimer::timerCallback()
{
    const double now = UiClock::nowMs() * 0.001;
    // The time since the last tick is measured, so the slide takes equally long at different timer
    // rates. It is limited to 1 to 50 ms, so a pause does not cause one large jump, and the first
    // tick assumes a sixtieth of a second.
    const double dt = lastTick > 0.0 ? juce::jlimit (0.001, 0.05, now - lastTick) : 1.0 / 60.0;
    lastTick = now;
    // The share of the remaining way to cover in this tick: after 16 ms it is 1 - exp (-16 / 35),
    // about 0.37, so movements start fast and end gently.
    const float a = (float) (1.0 - std::exp (-dt / 0.035));

    bool moving = false;
    for (int i = 0; i < 7; ++i)
    {
        // A held pedal is positioned by the mouse, and easing it as well would pull it away from
        // the pointer.
        if (i == page.liftedUnit && page.liftState == lifted)
            continue;
        auto& offset = page.slideOffset[(size_t) i];
        const float d = page.slideTarget[(size_t) i] - offset;
        // The last quarter of a unit is taken at once, because an exponential approach would never
        // quite arrive and the timer would run on.
        if (std::abs (d) < 0.25f)
        {
            offset = page.slideTarget[(size_t) i];
        }
        else
        {
            offset += a * d;
            moving = true;
        }
    }
    // While the lift itself is still rising or sinking, the tick ends here, so a drop is not
    // finished before the pedal has come down even if the slides are done.
    if (std::abs (page.liftGoal - page.lift) >= 0.01f)
    {
        const double tau = page.liftGoal > page.lift ? 0.03 : 0.04;
        page.lift += (float) (1.0 - std::exp (-dt / tau)) * (page.liftGoal - page.lift);
        page.layoutBoard();
        return;
    }
    page.lift = page.liftGoal;
    // The end of a drop: the state goes back to idle, the snapshot is released, the keyboard focus
    // is no longer wanted and the timer stops. While a pedal is held the timer keeps running,
    // since the others may have to slide again at the next move.
    if (page.liftState == settling && ! moving)
    {
        page.slideOffset.fill (0.0f);
        page.liftedUnit = -1;
        page.liftState = idle;
        page.liftImage = {};
        page.lift = 0.0f;
        page.setWantsKeyboardFocus (false);
        page.layoutBoard();
        stopTimer();
        return;
    }
    page.layoutBoard();
    if (! moving && page.liftState != lifted)
        stopTimer();
}

juce::Point<float> PreFxPage::Grip::pagePos (const juce::MouseEvent& e) const
{
    return e.getEventRelativeTo (&page).position;
}

void PreFxPage::Grip::mouseDown (const juce::MouseEvent& e)
{
    const auto p = pagePos (e);
    // A lift can still be open here if its release did not arrive. It is ended first, so that one
    // pedal is in the air at a time.
    if (page.liftState == lifted)
    {
        page.dragUnit = page.dropIndex = -1;
        page.beginSettle (page.displayOrder);
        page.repaint();
    }
    // The order matters: startLift() sets the lifted state that updatePreview() checks for, and it
    // does not set dragUnit itself. Unlike a press on the pedal's body, a press on the grip lifts
    // at once, without the 6-unit threshold.
    page.startLift (unit, p);
    page.dragUnit = unit;
    page.dragX = p.x;
    page.dropIndex = -1;
    page.updatePreview();
    page.repaint();
}

void PreFxPage::Grip::mouseDrag (const juce::MouseEvent& e)
{
    page.gripDrag (pagePos (e));
}

void PreFxPage::Grip::mouseUp (const juce::MouseEvent&)
{
    page.gripUp();
}

void PreFxPage::Grip::mouseDoubleClick (const juce::MouseEvent&)
{
    page.restoreFactoryOrder();
}

//==============================================================================
// The page's own surface: hover texts and the three drags.

std::array<int, 13> PreFxPage::defaultPlace (std::array<int, 13> order, int unit)
{
    if (unit >= 7 && unit <= 10)
    {
        // A capture goes behind the board first. It then trades places with following captures of
        // a lower slot number, so that several captures stand in slot order. It stops as soon as
        // just captures are left behind it. The loop count is an upper limit; the breaks end it
        // earlier.
        order = pedalorder::withUnitAfterBoard (order, unit, 7);
        for (int n = 0; n < 13; ++n)
        {
            const int at = (int) (std::find (order.begin(), order.end(), unit) - order.begin());
            const bool onlyCaptures = std::all_of (order.begin() + at + 1, order.end(), [] (int v) { return v >= 7 && v <= 10; });
            if (onlyCaptures || at + 1 >= 13)
                break;
            const int nextUnit = order[(size_t) at + 1];
            if (nextUnit >= 7 && nextUnit <= 10 && nextUnit < unit)
                std::swap (order[(size_t) at], order[(size_t) at + 1]);
            else
                break;
        }
        return order;
    }
    // The pitch and the fuzz go to the very front. If that leaves the fuzz (12) directly before
    // the pitch (11), the two are swapped, so by default the pitch comes first whichever of them
    // was dropped.
    order = pedalorder::withUnitAfterBoard (order, unit, 0);
    if (order[0] == 12 && order[1] == 11)
        std::swap (order[0], order[1]);
    return order;
}

void PreFxPage::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // Hovering picks the tooltip and the mouse cursor by the same hit tests that mouseDown() uses,
    // so the hand appears where a drag can begin. Over a child the page's own tooltip is emptied.
    const bool onPage = pageItselfAt (p);
    const int body = bodyUnitAt (p);
    juce::String text;
    bool draggable = body >= 0;
    if (body >= 0)
    {
        text = fxtips::pedal (body);
    }
    else if (onPage)
    {
        const int c = captureBodyAt (p);
        if (c >= 0)
            text = fxtips::pedal (c + 7);
        else if (const int q = postUnitAt (p); q >= 0)
            text = fxtips::post (q);
        draggable = c >= 0 || postUnitAt (p) >= 0;
    }
    setTooltip (text);
    setMouseCursor (draggable ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void PreFxPage::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // A press just notes what it hit. At most one of pressedBody, pressedRow and pressedPost is
    // set, tried in this order, and mouseDrag() and mouseUp() branch on which one it is.
    pressedBody = bodyUnitAt (p);
    bodyDragStarted = false;
    pressPos = p;
    pressedRow = rowDropIndex = -1;
    rowDragStarted = false;
    pressedPost = postDropIndex = -1;
    postDragStarted = false;
    if (pressedBody < 0 && pageItselfAt (p))
    {
        pressedRow = captureBodyAt (p);
        if (pressedRow < 0)
            pressedPost = postUnitAt (p);
    }
}

void PreFxPage::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const bool farEnough = p.getDistanceFrom (pressPos) >= kDragThreshold;
    if (pressedRow >= 0)
    {
        if (! rowDragStarted)
        {
            if (! farEnough)
                return;
            rowDragStarted = true;
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        }
        rowDragPos = p;
        // Over the board the drop index is a gap from 0 to 7. Elsewhere it is -2 over the unit's
        // own area in the lower row, which means back to the default place, and -1 for no drop.
        if (p.y > -40.0f && p.y < 302.6f)
        {
            rowDropIndex = insertionIndex (p.x);
        }
        else
        {
            // The pitch and the fuzz share the area of their two tiles. For a capture it runs from
            // slot 0 to slot 3 if that one is on the page, and otherwise covers slot 0's tile.
            // Slot 0 always has a place, as a loaded or as the first free slot.
            juce::Rectangle<float> zone;
            auto add = [&zone] (juce::Rectangle<float> r)
            {
                if (r.isEmpty())
                    return;
                zone = zone.isEmpty() ? r : zone.getUnion (r);
            };
            if (pressedRow >= 4)
            {
                add (tile (103));
                add (tile (104));
            }
            else
            {
                add (tile (0));
                if (tile (3).getX() >= -1000.0f)
                    add (tile (3));
            }
            rowDropIndex = zone.contains (p) ? -2 : -1;
        }
        repaint();
        return;
    }
    if (pressedPost >= 0)
    {
        if (! postDragStarted)
        {
            if (! farEnough)
                return;
            postDragStarted = true;
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        }
        postDragPos = p;
        // Post-cab units can be dropped within their own row alone. The gap is found as in
        // insertionIndex(): the left edge of the first tile or the right edge of one of the four,
        // whichever is nearest.
        if (p.y >= 302.6f && p.y <= 609.2f)
        {
            int best = 0;
            const auto t0 = tile (shownPostOrder[0] == 0 ? -1 : 99 + shownPostOrder[0]);
            float bestDistance = std::abs (p.x - t0.getX());
            for (int k = 0; k < 4; ++k)
            {
                const int q = shownPostOrder[(size_t) k];
                const auto t = tile (q == 0 ? -1 : 99 + q);
                const float d = std::abs (p.x - t.getRight());
                if (d < bestDistance)
                {
                    best = k + 1;
                    bestDistance = d;
                }
            }
            postDropIndex = best;
        }
        else
        {
            postDropIndex = -1;
        }
        repaint();
        return;
    }
    if (pressedBody >= 0)
    {
        if (! bodyDragStarted)
        {
            if (! farEnough)
                return;
            bodyDragStarted = true;
            if (liftState == lifted)
            {
                dragUnit = dropIndex = -1;
                beginSettle (displayOrder);
                repaint();
            }
            // The lift starts from where the button went down, not from the present position, so
            // the pedal is held at the point that was pressed although the mouse has already moved
            // 6 units. gripDrag() below then brings it to the pointer.
            startLift (pressedBody, pressPos);
            dragUnit = pressedBody;
            dragX = pressPos.x;
            dropIndex = -1;
            updatePreview();
            repaint();
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        }
        gripDrag (p);
    }
}

void PreFxPage::mouseUp (const juce::MouseEvent&)
{
    if (pressedPost >= 0)
    {
        if (postDragStarted && postDropIndex >= 0)
        {
            auto& source = orderSource();
            auto order = source.getPostOrder();
            const int w = (int) (std::find (order.begin(), order.end(), pressedPost) - order.begin());
            // Gaps to the right of the unit shrink by one once it is taken out. In the order 0 1 2
            // 3, unit 0 dropped at gap 3 goes to place 2 and gives 1 2 0 3. A result equal to the
            // old place changes nothing and writes nothing.
            const int D = juce::jlimit (0, 3, postDropIndex > w ? postDropIndex - 1 : postDropIndex);
            if (w < 4 && D != w)
            {
                std::vector<int> rest;
                for (int q : order)
                    if (q != pressedPost)
                        rest.push_back (q);
                rest.insert (rest.begin() + D, pressedPost);
                std::copy (rest.begin(), rest.end(), order.begin());
                // The text is parsed and written once more, so what is compared and stored is the
                // form that parse() accepts.
                const auto text = postcaborder::toString (postcaborder::parse (postcaborder::toString (order)));
                auto& state = source.apvts.state;
                if (state.getProperty ("postOrder").toString() != text)
                {
                    state.setProperty ("postOrder", text, nullptr);
                    // The rig is marked as edited along with the change, and the processor is told
                    // to take over the state afterwards. An unchanged order touches neither.
                    state.setProperty ("rigEdited", true, nullptr);
                    source.syncNonRealtimeState();
                }
            }
        }
        pressedPost = postDropIndex = -1;
        postDragStarted = false;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        refresh();
        repaint();
        return;
    }
    if (pressedRow >= 0)
    {
        if (rowDragStarted && rowDropIndex != -1)
        {
            const int unit = 7 + pressedRow;   // capture slots 0..3, then ZAZOZUVE and DUREVUDAVEV
            auto& source = orderSource();
            auto order = source.getPedalOrder();
            // A gap on the board places the unit there, and -2 sends it to its default place. The
            // index -1 was ruled out above, so a cancelled drag leaves the order as it is.
            order = rowDropIndex >= 0 ? pedalorder::withUnitAfterBoard (order, unit, rowDropIndex) : defaultPlace (order, unit);
            source.setPedalOrder (order);
        }
        pressedRow = rowDropIndex = -1;
        rowDragStarted = false;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        refresh();
        repaint();
        return;
    }
    // Reached when neither a post unit nor a row unit was pressed. A press without a drag started
    // no lift, so there is nothing to drop.
    if (bodyDragStarted)
        gripUp();
    pressedBody = -1;
    bodyDragStarted = false;
}

void PreFxPage::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The grips handle their own double-clicks; this serves the pedals' bodies and does nothing
    // elsewhere on the page.
    if (bodyUnitAt (e.position) >= 0)
        restoreFactoryOrder();
}

//==============================================================================
// Capture pedals: stepping, picking, LITE / FULL, removing, adding and dropping.

int PreFxPage::firstFreeSlot() const
{
    for (int n = 0; n < 4; ++n)
        if (! slotLoaded (n))
            return n;
    return -1;
}

void PreFxPage::captureZoneAction (int n, int zone)
{
    // Zone numbers follow the order of the zones built in the constructor. The last branch covers
    // 3 and 4, of which 4 means LITE.
    if (zone == 0 || zone == 1)
        stepCapture (n, zone == 0 ? -1 : 1);
    else if (zone == 2)
        pedalCaptureMenu (n);
    else
        setCaptureLite (n, zone == 4);
}

void PreFxPage::loadAndReport (int n, const juce::File& file)
{
    // An empty message from the processor means that the capture was loaded, and then its name is
    // shown; otherwise the message is. Used for replacing a capture in its slot, so the footswitch
    // and the pedal order are left as they are, unlike in loadIntoSlot().
    const auto message = processor.loadPedalCapture (n, file);
    services.toast (message.isNotEmpty() ? message : file.getFileNameWithoutExtension());
    refresh();
    repaint();
}

void PreFxPage::stepCapture (int n, int step)
{
    const auto siblings = processor.pedalCaptureSiblings (n);
    const int count = siblings.size();
    if (count < 2)
    {
        services.toast ("No other captures in this folder");
        return;
    }
    const juce::File current (processor.pedalCaptureFiles[(size_t) n]);
    // If the current file is no longer in its folder, the step counts from the first entry. Adding
    // count before the remainder lets the list wrap backwards: from 0 back one step in a list of 5
    // is (0 - 1 + 5) % 5 = 4.
    int F = 0;
    for (int i = 0; i < count; ++i)
        if (siblings[i] == current)
            F = i;
    loadAndReport (n, siblings[(F + step + count) % count]);
}

juce::PopupMenu PreFxPage::pedalCaptureMenuOf (const juce::Array<juce::File>& siblings, const juce::File& current)
{
    juce::PopupMenu menu;
    // IDs are the list position plus 1, with at most 400 entries, so they stay well clear of the
    // fixed ID 100000 of the file entry.
    for (int i = 0; i < juce::jmin (siblings.size(), 400); ++i)
        menu.addItem (i + 1, siblings[i].getFileNameWithoutExtension().toUpperCase(), true, siblings[i] == current);
    if (! siblings.isEmpty())
        menu.addSeparator();
    menu.addItem (100000, "LOAD FROM FILE...");
    return menu;
}

void PreFxPage::pedalCaptureMenu (int n)
{
    const auto siblings = processor.pedalCaptureSiblings (n);
    const auto menu = pedalCaptureMenuOf (siblings, processor.pedalCaptureFiles[(size_t) n]);
    juce::Component::SafePointer<PreFxPage> self (this);
    // The list is copied into the callback, so the chosen number refers to the entries that were
    // shown, even if the folder changes while the menu is open. The safe pointer covers a page
    // that was closed meanwhile.
    auto onResult = [self, n, siblings] (int r) {
        if (self != nullptr)
            self->pedalCaptureMenuResult (n, siblings, r);
    };
    auto& target = *captureZones[(size_t) n][2];
    if (presentMenu != nullptr)
        presentMenu (menu, target, onResult);
    else
        juce::PopupMenu (menu).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target), onResult);
}

void PreFxPage::pedalCaptureMenuResult (int n, const juce::Array<juce::File>& siblings, int result)
{
    if (result == 100000)
    {
        juce::Component::SafePointer<PreFxPage> self (this);
        services.chooseFile ("Load a NAM pedal capture (.nam)", "*.nam", [self, n] (const juce::File& f) {
            // An empty file means that the chooser was dismissed.
            if (self != nullptr && f != juce::File())
                self->loadAndReport (n, f);
        });
    }
    else if (result >= 1 && result <= siblings.size())
    {
        loadAndReport (n, siblings[result - 1]);
    }
}

void PreFxPage::setCaptureLite (int n, bool lite)
{
    // Chain B plays the main processor's LITE choices, so they are written there.
    auto& source = orderSource();
    // The choice is stored as a string of slot digits: with slots 0 and 2 on LITE it is "02". The
    // string is built anew from the four slots, with the new value for n and the stored one for
    // the rest. With none left the property is removed instead of being kept empty.
    juce::String digits;
    for (int k = 0; k < 4; ++k)
        if (k == n ? lite : source.pedalCaptureLite (k))
            digits << k;
    if (digits.isNotEmpty())
        source.apvts.state.setProperty ("pcapLite", digits, nullptr);
    else
        source.apvts.state.removeProperty ("pcapLite", nullptr);
    source.syncNonRealtimeState();
    repaint();
}

void PreFxPage::removeCapture (int n)
{
    // Clears the slot, forgets the file and announces the change. Nothing is laid out here, so the
    // tile goes away when the page is refreshed next. The slot's switch and its place in the order
    // are not touched.
    processor.frontSlots[(size_t) (VornProcessor::firstPedalSlot + n)].clear();
    processor.pedalCaptureFiles[(size_t) n] = juce::File();
    processor.sendChangeMessage();
}

void PreFxPage::addToFirstFreeSlot()
{
    const int n = firstFreeSlot();
    if (n < 0)
    {
        services.toast ("All 4 capture pedal slots are full");
        return;
    }
    addCapture (n);
}

void PreFxPage::addCapture (int n)
{
    // The slot is settled when the menu opens and is carried through both callbacks. The menu
    // offers captures from the library, and its second callback opens the file chooser; both ways
    // end in addIntoSlot().
    juce::Component::SafePointer<PreFxPage> self (this);
    Library::showMenu (
        *addCaptureArea, Library::captures,
        [self, n] (const juce::File& f) {
            if (self != nullptr)
                self->addIntoSlot (n, f);
        },
        [self, n] {
            if (self == nullptr)
                return;
            self->services.chooseFile ("Add a NAM pedal capture (.nam)", "*.nam", [self, n] (const juce::File& f) {
                if (self != nullptr && f != juce::File())
                    self->addIntoSlot (n, f);
            });
        },
        "Pedal", juce::File());
}

bool PreFxPage::loadIntoSlot (int n, const juce::File& file)
{
    const auto message = processor.loadPedalCapture (n, file);
    if (message.isNotEmpty())
    {
        // A failed load leaves the switch and the board order as they were.
        services.toast (message);
        return false;
    }
    // A newly added capture is switched on after it has loaded, so it can be heard at once.
    if (auto* on = processor.apvts.getParameter (pid::pcap (n, "On")))
        on->setValueNotifyingHost (1.0f);
    // Captures of an amplifier or a full rig are given their place through placeAmpCaptureFirst(),
    // while plain pedal captures stay where the order has them. The kind is known just after
    // loading, so this cannot be done earlier.
    const auto kind = processor.frontSlots[(size_t) (VornProcessor::firstPedalSlot + n)].getInfo().displayKind();
    if (kind.contains ("AMP") || kind == "FULL RIG")
        orderSource().placeAmpCaptureFirst (n);
    return true;
}

void PreFxPage::addIntoSlot (int n, const juce::File& file)
{
    if (loadIntoSlot (n, file))
        services.toast ("Pedal capture added: " + file.getFileNameWithoutExtension());
}

bool PreFxPage::handleFileDrop (const juce::File& file, juce::Point<int> point)
{
    if (! file.hasFileExtension ("nam"))
        return false;
    // A drop onto a slot's tile goes to that slot, even if it is loaded and gets replaced; a drop
    // elsewhere goes to the first free one. So the message about full slots appears just when no
    // tile was hit. Hidden slots lie off the page and cannot be hit.
    int e = firstFreeSlot();
    for (int n = 0; n < 4; ++n)
        if (tile (n).contains (point.toFloat()))
            e = n;
    if (e < 0)
    {
        services.toast ("All 4 capture pedal slots are full");
        return true;
    }
    if (loadIntoSlot (e, file))
        services.toast ("Pedal capture added: " + processor.frontSlots[(size_t) (VornProcessor::firstPedalSlot + e)].getInfo().name);
    // True means that the drop was dealt with, including a file that failed to load, for which a
    // message has been shown already.
    return true;
}

//==============================================================================
// What the drags show above the page.

void PreFxPage::paintOverChildren (juce::Graphics& g)
{
    // Turns a position in the shown post order into its tile; the position is limited, so a gap
    // index at either end still finds one.
    const auto postTile = [this] (int position) {
        const int q = shownPostOrder[(size_t) juce::jlimit (0, 3, position)];
        return tile (q == 0 ? -1 : 99 + q);
    };
    const auto box = [&g] (juce::Rectangle<float> b) {
        g.setColour (juce::Colour (0xcc000000));
        g.fillRoundedRectangle (b, 5.0f);
        g.setColour (colours::amber);
        g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, b.getWidth() - 1.0f, b.getHeight() - 1.0f, 5.0f, 1.0f);
    };

    if (postDragStarted && pressedPost >= 0)
    {
        const juce::Rectangle<float> B (postDragPos.x - 54.0f, postDragPos.y - 30.0f, 108.0f, 20.0f);
        box (B);
        drawLabel (g, postDragLabel(), { ni (B.getX()), ni (B.getY()), 108, 20 }, 10.0f, colours::amber, juce::Justification::centred, true);
        if (postDropIndex >= 0)
        {
            // The marker stands in the gap where the unit would land: left of the first tile for
            // 0, otherwise right of the tile before the gap.
            const float x = postDropIndex == 0 ? postTile (0).getX() - 1.5f : postTile (juce::jmin (postDropIndex - 1, 3)).getRight() + 1.5f;
            g.setColour (colours::amber);
            g.fillRoundedRectangle (x - 2.0f, kRowY, 4.0f, 278.6f, 2.0f);
        }
    }

    if (rowDragStarted && pressedRow >= 0)
    {
        if (rowDropIndex >= 0)
        {
            // The same for a drop on the board, 6 units outside the body: gap 0 lies at 7.6 - 6 =
            // 1.6, other gaps 6 units behind the pedal before them. displayOrder is used because
            // the board does not slide during this kind of drag.
            float D = 1.6f;
            if (rowDropIndex >= 1)
            {
                const int u = displayOrder[(size_t) juce::jmin (rowDropIndex, 7) - 1];
                D = slotX (u) + bodyWidth (u) + 6.0f;
            }
            g.setColour (colours::amber.withAlpha ((juce::uint8) 0x40));
            g.fillRoundedRectangle (D - 5.0f, 12.0f, 10.0f, 282.6f, 4.0f);
            g.setColour (colours::amber);
            g.fillRoundedRectangle (D - 1.5f, 16.0f, 3.0f, 274.6f, 1.5f);
        }
        const juce::Rectangle<float> B (rowDragPos.x - 50.0f, rowDragPos.y - 30.0f, 100.0f, 20.0f);
        box (B);
        drawLabel (g, rowDragLabel(), { ni (B.getX()), ni (B.getY()), 100, 20 }, 10.0f, colours::amber, juce::Justification::centred, true);
    }

    // Drawn above the children, so the lifted picture covers the real pedal and its controls,
    // which move along underneath at the same place. It stays until the pedal has settled.
    if (liftState != idle && liftImage.isValid() && liftedUnit >= 0)
    {
        const auto r = liftedRect();
        // Shadow, sheen and amber rim are scaled with the lift, so they fade in and out together
        // and are gone when the pedal is down, and the change back to the real pedal is not seen
        // as a jump.
        const float t = juce::jlimit (0.0f, 1.0f, lift);
        if (t > 0.01f)
            juce::DropShadow (juce::Colours::black.withAlpha (0.6f * t), ni (26.0f * t) + 1, { 0, ni (12.0f * t) })
                .drawForRectangle (g, { ni (r.getX()), ni (r.getY()), ni (r.getWidth()), ni (r.getHeight()) });
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity (1.0f);
        g.drawImage (liftImage, r, juce::RectanglePlacement::stretchToFit);
        g.setColour (juce::Colours::white.withAlpha (0.09f * t));
        g.fillRect (r);
        g.setColour (colours::amber.withAlpha (0.16f * t));
        g.drawRoundedRectangle (r.getX() - 1.5f, r.getY() - 1.5f, r.getWidth() + 3.0f, r.getHeight() + 3.0f, 7.0f, 3.0f);
        g.setColour (colours::amber.withAlpha (0.5f * t));
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                                juce::jmax (0.0f, r.getHeight() - 1.0f), 6.0f, 1.2f);
        if (outsideDropZone && liftState == lifted)
            drawLabel (g, "release to cancel", { ni (r.getX()), ni (r.getBottom() + 4.0f), ni (r.getWidth()), 14 }, 10.0f,
                       colours::dim, juce::Justification::centred, true);
    }
}

juce::String PreFxPage::postDragLabel() const
{
    return postDropIndex < 0 ? juce::String ("post-cab only") : postcaborder::displayName (pressedPost);
}

juce::String PreFxPage::rowDragLabel() const
{
    // The two negative indices come first, as they apply to captures as well as to the pitch and
    // fuzz units. From 4 on, 7 + pressedRow is the unit number.
    return rowDropIndex == -2   ? juce::String ("DEFAULT PLACE")
           : rowDropIndex == -1 ? juce::String ("release to cancel")
           : pressedRow < 4     ? "CAPTURE " + juce::String (pressedRow + 1)
                                : pedalorder::displayName (7 + pressedRow);
}

juce::Rectangle<float> PreFxPage::liftedRect (bool snapped) const
{
    const float left = drawnLeft (liftedUnit), w0 = bodyWidth (liftedUnit);
    // At full lift the picture is 5 percent larger around its own middle and 6 units higher: 282.6
    // becomes 296.73, and the top moves from 12 to 12 - 7.07 - 6 = -1.07. At a lift of 0 it covers
    // the pedal's body exactly.
    const float t = juce::jlimit (0.0f, 1.0f, lift), G = 1.0f + 0.05f * t;
    const float w = w0 * G, h = 282.6f * G;
    juce::Rectangle<float> r (left + (w0 - w) / 2.0f, (282.6f - h) / 2.0f + 12.0f - 6.0f * t, w, h);
    if (! snapped || ! liftImage.isValid())
        return r;
    // Whole pixels of the snapshot, so its edges stay sharp.
    const float Q = juce::jmax (1.0f, (float) liftImage.getWidth() / juce::jmax (1.0f, 1.05f * w0));
    auto snap = [Q] (float v) { return (float) na (v * Q) / Q; };
    return { snap (r.getX()), snap (r.getY()), snap (r.getWidth()), snap (r.getHeight()) };
}

} // namespace vorn::ui
