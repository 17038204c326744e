/*
 * Turns a record of plain values into the header band, the status strip, and the update dot and
 * toast that lie over the controls. read copies the processor's published numbers and texts into
 * Values, the editor adds its own, and small static functions turn those into levels, colours,
 * heights and strings. paintUnder draws what lies beneath the child components and paintOver what
 * lies above them, with the clip deciding which bands and readouts are drawn. The fixed metal and
 * the LED columns come from images kept in function statics shared by all windows, so painting has
 * to stay on one thread.
 */
#include "HeaderPainter.h"
#include "HeaderReadouts.h"

#include "engine/Params.h"
#include "engine/VornProcessor.h"
#include "store/BuildVersion.h"
#include "ui/Art.h"
#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"

#include <array>
#include <cmath>

namespace vorn
{
namespace
{
using LookAndFeel = ui::VornLookAndFeel;
namespace colours = ui::colours;

const juce::Colour kTrack { 0xff1c1d20 };
const juce::Colour kGreen { 0xff6fdc78 };
const juce::Colour kAmberLevel { 0xffe6b040 };
const juce::Colour kRed { 0xffe0503c };
const juce::Colour kVersionGrey { 0xff8a9099 };
const juce::Colour kScrewSlot { 0xff202226 };
// The alpha byte comes first: at 0xf0 of 0xff a little of the controls beneath shows through the
// toast.
const juce::Colour kToastBody { 0xf0141417 };

/** The middle dot that separates the parts of the status texts, with its blanks. */
juce::String sep (const char* blanksEachSide)
{
    const juce::String b (blanksEachSide);
    // The dot is two UTF-8 bytes, and a juce::String built from a plain char pointer expects
    // ASCII, hence the explicit CharPointer_UTF8.
    return b + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) + b;
}

// The cast picks the 0 to 255 overload of withAlpha; another takes a float from 0 to 1, and a bare
// int would fit both equally well.
juce::Colour white (int alpha) { return juce::Colours::white.withAlpha ((juce::uint8) alpha); }
juce::Colour black (int alpha) { return juce::Colours::black.withAlpha ((juce::uint8) alpha); }

/** LED switch points from the bottom LED up; the top one sits just under full scale so that a
    peak within half a dB of clipping already shows red. */
constexpr std::array<float, 9> kLedThresholdsDb { -48.0f, -36.0f, -24.0f, -18.0f, -12.0f, -9.0f, -6.0f, -3.0f, -0.5f };
// Image names by LED index, in step with the thresholds above: 0 to 4 are plain, 5 to 7 (-9, -6
// and -3 dB) amber, and 8 (-0.5 dB) red. Unlit, the top LED shares the plain image.
constexpr std::array<const char*, 9> kLedOn { "led_on", "led_on", "led_on", "led_on", "led_on",
                                              "led_on_amber", "led_on_amber", "led_on_amber", "led_on_red" };
constexpr std::array<const char*, 9> kLedOff { "led_off", "led_off", "led_off", "led_off", "led_off",
                                               "led_off_amber", "led_off_amber", "led_off_amber", "led_off" };
constexpr float kLedSide = 4.467383f;

/** The multi-capture amp's banks in bank order. */
constexpr std::array<const char*, 5> kBankNames { "CLEAN 1", "CLEAN 2", "CRUNCH", "BLAST 1", "BLAST 2" };

// The wells that hold the top-bar controls, left to right.
const std::array<juce::Rectangle<float>, 7> kWells {
    juce::Rectangle<float> { 8.0f, 3.0f, 132.0f, 58.0f },  juce::Rectangle<float> { 140.0f, 3.0f, 114.0f, 58.0f },
    // QUALITY's well ends before TRANSPOSE's knob, whose well holds the CPU readout too.
    juce::Rectangle<float> { 260.0f, 3.0f, 114.0f, 58.0f }, juce::Rectangle<float> { 378.0f, 3.0f, 126.0f, 58.0f },
    juce::Rectangle<float> { 506.0f, 3.0f, 120.0f, 58.0f }, juce::Rectangle<float> { 632.0f, 3.0f, 98.0f, 58.0f },
    juce::Rectangle<float> { 1130.0f, 3.0f, 142.0f, 58.0f }
};

/** A caption over a well: a black copy one unit lower gives it a drop shadow. */
void caption (juce::Graphics& g, const char* text, float x, float width)
{
    g.setFont (LookAndFeel::uiFont (10.0f, true));
    g.setColour (black (0x8c));
    g.drawText (text, juce::Rectangle<float> (x, 3.0f, width, 12.0f), juce::Justification::centred, false);
    g.setColour (colours::topLabel);
    g.drawText (text, juce::Rectangle<float> (x, 2.0f, width, 12.0f), juce::Justification::centred, false);
}

void screw (juce::Graphics& g, float x, float y)
{
    g.setColour (black (0x8c));
    // The shadow is centred one unit below the head and is 0.6 larger in radius, so it shows
    // mostly along the lower rim.
    g.fillEllipse (x - 4.8f, y - 3.8f, 9.6f, 9.6f);

    const juce::Rectangle<float> head (x - 4.2f, y - 4.2f, 8.4f, 8.4f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd9dbe0), x - 2.1f, y - 2.52f, juce::Colour (0xff4a4d53),
                                             x + 2.52f, y + 4.2f, true));
    g.fillEllipse (head);
    g.setColour (black (0x73));
    g.drawEllipse (head, 0.6f);

    // The cross is built around the origin, turned by 0.35 radians and only then moved to the
    // screw. Moved first, it would swing around the corner of the canvas instead of its own
    // centre.
    juce::Path cross;
    cross.addRectangle (-2.604f, -0.55f, 5.208f, 1.1f);
    cross.addRectangle (-0.55f, -2.604f, 1.1f, 5.208f);
    g.setColour (kScrewSlot);
    g.fillPath (cross, juce::AffineTransform::rotation (0.35f).translated (x, y));
}

void well (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setOpacity (1.0f);   // images take the opacity of the colour left by the previous drawing
    // The last size is capped: a well 58 high would give 17.4 and takes 7, and only wells less
    // than about 23.3 high get a smaller one.
    ui::art::drawNine (g, ui::art::img ("well"), r, 22, juce::jmin (0.3f * r.getHeight(), 7.0f));

    // The inner shadow under the well's top lip.
    const juce::Rectangle<float> inner (r.getX() + 1.5f, r.getY() + 1.5f, juce::jmax (0.0f, r.getWidth() - 3.0f),
                                        juce::jmax (0.0f, r.getHeight() - 3.0f));
    // The gradient has faded to nothing 9 units down and stays transparent beyond its end, so
    // filling the whole inner rectangle darkens just the top.
    g.setGradientFill (juce::ColourGradient (black (0x61), r.getX(), r.getY(), juce::Colours::transparentBlack, r.getX(),
                                             r.getY() + 9.0f, false));
    g.fillRoundedRectangle (inner, 5.0f);

    // A faint highlight along the bottom edge.
    const float left = r.getX() + 5.0f, right = r.getRight() - 5.0f;
    if (right > left)
    {
        g.setColour (white (0x17));
        // The cast drops any fraction so that the one-unit line starts on a whole unit. A well
        // from y 3, 58 high, gets its highlight from 61 to 62, just below its edge.
        g.fillRect (juce::Rectangle<float> (left, (float) (int) r.getBottom(), right - left, 1.0f));
    }
}

// Draws a load of 0 to 1 as a filled part of the track. A small load is widened to minWidth so
// that it stays visible: on the header's 44-unit track anything under about 0.09 is drawn 4 wide.
// Without audio the track stays empty, whatever the load.
void cpuBar (juce::Graphics& g, juce::Rectangle<float> track, float minWidth, float shown, bool noAudio,
             juce::Colour colour)
{
    const float corner = track.getHeight() * 0.5f;
    g.setColour (kTrack);
    g.fillRoundedRectangle (track, corner);
    if (shown > 0.0f && ! noAudio)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (track.withWidth (juce::jmax (minWidth, shown * track.getWidth())), corner);
    }
}

void gateBar (juce::Graphics& g, const ui::HeaderPainter::Values& v)
{
    const juce::Rectangle<float> track (202.0f, 16.0f, 6.0f, 40.0f);
    g.setColour (kTrack);
    g.fillRoundedRectangle (track, 2.0f);

    // The bar hangs on the bottom of the track at y 56 and grows upwards as the gate closes. A
    // gain of 0.5 is half closed, so the bar is 20 high, from 36 to 56, and amber.
    const float b = ui::HeaderPainter::gateBarHeight (v.gateGain, v.gateOn);
    if (b > 0.0f)
    {
        g.setColour (ui::HeaderPainter::gateColour (ui::HeaderPainter::gateClosing (v.gateGain)));
        g.fillRoundedRectangle (juce::Rectangle<float> (202.0f, 56.0f - b, 6.0f, b), 2.0f);
    }
    g.setColour (white (0x24));
    g.drawRoundedRectangle (track, 2.0f, 0.6f);
}

void headerCpu (juce::Graphics& g, const ui::HeaderPainter::Values& v)
{
    using HP = ui::HeaderPainter;
    // The bar, the number and the colour all use this clamped load, so an overload reads as a full
    // red bar and 100%.
    const float shown = HP::shownLoad (v.cpuLoad);
    const auto colour = HP::cpuColour (shown, v.noAudio);

    cpuBar (g, { 453.0f, 24.0f, 44.0f, 7.0f }, 4.0f, shown, v.noAudio, colour);
    g.setColour (colour);
    g.setFont (LookAndFeel::uiFont (v.noAudio ? 9.5f : 13.0f, true));
    g.drawText (v.noAudio ? juce::String ("NO AUDIO") : HP::percentText (shown),
                juce::Rectangle<float> (448.0f, 34.0f, 54.0f, 20.0f), juce::Justification::centred, false);
}

void meters (juce::Graphics& g, const ui::HeaderPainter::Values& v)
{
    using HP = ui::HeaderPainter;
    // A column outside the clip is skipped, so a change on one side need not redraw the other.
    const auto clip = g.getClipBounds();
    if (clip.intersects (ui::HeaderReadouts::meterArea (false)))
        meter (g, { HP::kInMeterX, HP::kMeterY, HP::kMeterW, HP::kMeterH }, v.inputPeak);
    if (clip.intersects (ui::HeaderReadouts::meterArea (true)))
        meter (g, { HP::kOutMeterX, HP::kMeterY, HP::kMeterW, HP::kMeterH }, v.outputPeak);
}

/** Everything of the header band that never moves: the metal with its light and edges, the
    screws, the wells with their captions, the title, and the wells and labels of the CPU readout
    and the meters. Drawn in canvas units. */
void bandArt (juce::Graphics& g, bool hasLatencyLabel)
{
    const juce::Rectangle<float> band (0.0f, 0.0f, 1280.0f, 104.0f);
    g.setColour (colours::bg);
    g.fillRect (band);
    g.setOpacity (1.0f);
    ui::art::strip (g, band);
    g.setGradientFill (juce::ColourGradient (white (0x12), 0.0f, 0.0f, juce::Colours::transparentWhite, 0.0f, 52.0f, false));
    g.fillRect (band);
    // This one is radial: a glow around the top left corner that fades out 576 units away, on top
    // of the vertical sheen before it.
    g.setGradientFill (juce::ColourGradient (white (0x0f), 0.0f, 0.0f, juce::Colours::transparentWhite, 576.0f, 0.0f, true));
    g.fillRect (band);

    g.setColour (white (0x29));
    g.fillRect (0.0f, 0.0f, 1280.0f, 1.0f);
    g.setColour (black (0x99));
    g.fillRect (0.0f, 103.0f, 1280.0f, 1.0f);
    g.setColour (black (0x80));
    g.fillRect (0.0f, 64.0f, 1280.0f, 1.0f);
    g.setColour (white (0x12));
    g.fillRect (0.0f, 65.0f, 1280.0f, 1.0f);

    screw (g, 5.5f, 98.0f);
    screw (g, 1274.5f, 98.0f);
    screw (g, 5.5f, 71.0f);
    screw (g, 1274.5f, 71.0f);
    for (const auto& r : kWells)
        well (g, r);

    g.setColour (colours::text);
    g.setFont (LookAndFeel::uiFont (20.0f, true).withExtraKerningFactor (0.3f));
    g.drawText ("VORN", juce::Rectangle<float> (18.0f, 64.0f, 140.0f, 40.0f), juce::Justification::centredLeft, false);
    g.setColour (kVersionGrey);
    g.setFont (LookAndFeel::uiFont (7.5f, true));
    g.drawText (kBuildVersion, juce::Rectangle<float> (19.0f, 94.0f, 74.0f, 9.0f), juce::Justification::centredLeft, false);
    g.setColour (colours::dim);
    g.setFont (LookAndFeel::uiFont (10.0f, true));
    // The argument decides nothing else in the band, but it changes the picture, so drawBandArt
    // has to keep it as part of its cache key.
    if (! hasLatencyLabel)
        g.drawText (ui::HeaderPainter::subtitle(), juce::Rectangle<float> (100.0f, 64.0f, 100.0f, 40.0f),
                    juce::Justification::centredLeft, false);

    caption (g, "INPUT", 14.0f, 56.0f);
    caption (g, "INTERFACE", 70.0f, 68.0f);
    caption (g, "GATE", 140.0f, 110.0f);
    caption (g, "QUALITY", 262.0f, 108.0f);
    caption (g, "TRANSPOSE", 372.0f, 72.0f);
    caption (g, "CPU", 446.0f, 56.0f);
    caption (g, "A  /  B", 506.0f, 120.0f);
    caption (g, "DOUBLER", 632.0f, 98.0f);
    caption (g, "OUTPUT", 1134.0f, 56.0f);

    g.setOpacity (1.0f);
    ui::art::drawNine (g, ui::art::img ("well"), { 448.0f, 18.0f, 54.0f, 40.0f }, 22, 7.0f);
    ui::art::drawNine (g, ui::art::img ("well"), { 1206.0f, 5.0f, 50.0f, 47.0f }, 22, 7.0f);
    g.setColour (colours::topLabel);
    g.setFont (LookAndFeel::uiFont (9.0f, true));
    g.drawText ("IN", juce::Rectangle<float> (1210.0f, 52.0f, 20.0f, 10.0f), juce::Justification::centred, false);
    g.drawText ("OUT", juce::Rectangle<float> (1230.0f, 52.0f, 24.0f, 10.0f), juce::Justification::centred, false);
}

/** The header band's fixed art, rendered once per physical pixel scale (and subtitle) and then
    only copied: the header repaints 30 times a second, and its metal, gradients, wells and
    captions are most of what it draws. Message thread. */
void drawBandArt (juce::Graphics& g, bool hasLatencyLabel)
{
    // One entry for the whole process: windows painting in turn at different scales, or with
    // different labels, would render the art again at each switch.
    struct Cache
    {
        float scale = 0.0f;
        bool label = false;
        juce::Image image;
    };
    static Cache cache;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The negated comparison catches zero, negative and NaN scales, and isfinite catches infinity.
    // Such a scale can neither size an image nor be inverted, so the art is drawn directly and the
    // cache is left as it was.
    if (! (scale > 0.0f) || ! std::isfinite (scale))
    {
        bandArt (g, hasLatencyLabel);
        return;
    }
    if (cache.image.isNull() || cache.scale != scale || cache.label != hasLatencyLabel)
    {
        // The size is in device pixels, rounded up so that a fraction of a pixel at the edge is
        // still covered: a scale of 1.5 gives 1920 by 156. The floor of 1 keeps the image valid at
        // tiny scales, and the last argument starts it out transparent.
        cache.image = juce::Image (juce::Image::ARGB, juce::jmax (1, (int) std::ceil (1280.0f * scale)),
                                   juce::jmax (1, (int) std::ceil (104.0f * scale)), true);
        juce::Graphics art (cache.image);
        // With this transform bandArt can go on drawing in canvas units while its lines and text
        // come out at the full resolution of the image.
        art.addTransform (juce::AffineTransform::scale (scale));
        bandArt (art, hasLatencyLabel);
        cache.scale = scale;
        cache.label = hasLatencyLabel;
    }
    g.saveState();
    // Rounding up can make the image slightly larger than the band: at a scale of 1.3 it has 136
    // rows, about 104.6 units. The clip keeps that rest off the canvas below, and the saved state
    // lifts the clip again before the status strip is drawn.
    g.reduceClipRegion (juce::Rectangle<int> (0, 0, 1280, 104));
    g.setOpacity (1.0f);
    // The inverse scale brings image pixels back to canvas units, and the context's own scale then
    // puts them on device pixels at their original size, so the copy stays sharp.
    g.drawImageTransformed (cache.image, juce::AffineTransform::scale (1.0f / scale));
    g.restoreState();
}

// Declared ahead because statusStrip, which splits the work between them by clip, comes before
// their definitions.
void stripReadouts (juce::Graphics& g, const ui::HeaderPainter::Values& v, float top);
void stripTexts (juce::Graphics& g, const ui::HeaderPainter::Values& v, float top);

void statusStrip (juce::Graphics& g, const ui::HeaderPainter::Values& v)
{
    // The strip is the bottom 16 units of the canvas, so a height of 840 puts its top at 824.
    const float top = (float) v.canvasH - 16.0f;
    g.setOpacity (1.0f);
    ui::art::strip (g, { 0.0f, top, 1280.0f, 16.0f });

    // The readouts on the right and the texts on the left repaint apart: draw what the clip reaches.
    const auto clip = g.getClipBounds();
    if (clip.intersects (ui::HeaderReadouts::stripReadoutArea (v.canvasH)))
        stripReadouts (g, v, top);
    if (clip.intersects (ui::HeaderReadouts::stripTextArea (v.canvasH)))
        stripTexts (g, v, top);
}

/** The status strip's CPU load and round trip. */
void stripReadouts (juce::Graphics& g, const ui::HeaderPainter::Values& v, float top)
{
    using HP = ui::HeaderPainter;

    // CPU, bar and percentage.
    const float shown = HP::shownLoad (v.cpuLoad);
    const auto colour = HP::cpuColour (shown, v.noAudio);
    g.setColour (colours::dim);
    g.setFont (LookAndFeel::uiFont (9.0f, true));
    g.drawText ("CPU", juce::Rectangle<float> (1090.0f, top, 24.0f, 16.0f), juce::Justification::centredLeft, false);
    cpuBar (g, { 1114.0f, top + 6.0f, 40.0f, 5.0f }, 3.0f, shown, v.noAudio, colour);
    g.setColour (colour);
    // The words need more room than a percentage, so they are set smaller to fit the same box, as
    // in the header's readout.
    g.setFont (LookAndFeel::uiFont (v.noAudio ? 8.5f : 10.0f, true));
    g.drawText (v.noAudio ? juce::String ("NO AUDIO") : HP::percentText (shown),
                juce::Rectangle<float> (1158.0f, top, 46.0f, 16.0f), juce::Justification::centredLeft, false);

    // The round trip in samples, the same one the header's RTL shows in milliseconds.
    g.setColour (colours::dim);
    g.setFont (LookAndFeel::uiFont (9.5f, true));
    // A four-digit round trip is squeezed into the box rather than cut.
    g.drawFittedText (HP::latencyText (v), HP::latencyArea (v.canvasH).toNearestInt(),
                      juce::Justification::centredRight, 1, 0.7f);
}

/** The status strip's rig line on the left and chain summary on the right. */
void stripTexts (juce::Graphics& g, const ui::HeaderPainter::Values& v, float top)
{
    using HP = ui::HeaderPainter;

    // Rig line on the left.
    const auto plain = LookAndFeel::uiFont (10.0f, false);
    // The box ends at 1076, short of the CPU label at 1090. The rig line starts at its left end
    // and the chain summary is set against its right end.
    const juce::Rectangle<float> line (10.0f, top, 1066.0f, 16.0f);
    g.setColour (colours::dim);
    g.setFont (plain);
    const auto segments = HP::rigSegments (v);
    if (segments.isEmpty())
    {
        g.drawText (HP::helpLine(), line, juce::Justification::centredLeft, true);
    }
    else
    {
        float x = 10.0f;
        for (const auto& s : segments)
        {
            const auto font = s.bold ? LookAndFeel::uiFont (10.0f, true) : plain;
            // Each run starts where the rounded-up width of the last one ended. The box is 2 units
            // wider than that so the final glyph is not cut, but x moves on by w alone, so no
            // extra gap builds up between runs.
            const float w = std::ceil (font.getStringWidthFloat (s.text));
            g.setFont (font);
            g.setColour (s.colour);
            g.drawText (s.text, juce::Rectangle<float> (x, top, w + 2.0f, 16.0f), juce::Justification::centredLeft, false);
            x += w;
        }
    }

    // Chain summary on the right.
    g.setColour (colours::text.withAlpha ((juce::uint8) 0xcc));
    g.setFont (plain);
    g.drawText (HP::statusText (v), line, juce::Justification::centredRight, true);
}
} // namespace

//==============================================================================
namespace
{
/** The nine LED images of one column, `lit` of them lit, stacked from the bottom of `area`. */
void meterLeds (juce::Graphics& g, juce::Rectangle<float> area, int lit)
{
    const float cx = area.getCentreX();
    // A column 41 high gives a pitch of about 4.56, slightly more than the side of an LED, so
    // neighbours do not overlap.
    const float pitch = area.getHeight() / 9.0f;
    g.setOpacity (1.0f);   // LED images must not take the alpha of the caller's last colour
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    for (int i = 0; i < 9; ++i)
    {
        const auto& image = ui::art::img (i < lit ? kLedOn[(size_t) i] : kLedOff[(size_t) i]);
        // A missing image leaves a gap at its own place, and the other LEDs keep their positions.
        if (image.isNull() || image.getWidth() <= 0 || image.getHeight() <= 0)
            continue;
        // Index 0 sits half a pitch above the bottom edge. In the header, where the area ends at y
        // 49, the lowest LED is centred near 46.7 and the top one near 10.3.
        const float cy = area.getBottom() - ((float) i + 0.5f) * pitch;
        g.drawImage (image, juce::Rectangle<float> (cx - kLedSide * 0.5f, cy - kLedSide * 0.5f, kLedSide, kLedSide));
    }
}
} // namespace

void meter (juce::Graphics& g, juce::Rectangle<float> area, float level)
{
    const int lit = ui::HeaderPainter::ledsLit (level);

    // The meters repaint with every change of level: each column is drawn once per lit count and
    // physical pixel scale, shrinking nine large LED images, and then only copied. Message thread.
    struct Cache
    {
        float scale = 0.0f;
        juce::Point<float> size;
        // Indexed by the number of lit LEDs, 0 to 9, so ten images cover every state a column can
        // have. They are filled in as the levels first occur.
        std::array<juce::Image, 10> columns;
    };
    static Cache cache;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! (scale > 0.0f) || ! std::isfinite (scale))
    {
        meterLeds (g, area, lit);
        return;
    }
    const juce::Point<float> size (area.getWidth(), area.getHeight());
    // A new scale or size makes all ten images stale at once. The two header meters are both 12 by
    // 41 and so share one set; a meter of another size painted in turn with them would empty it
    // each time.
    if (cache.scale != scale || cache.size != size)
    {
        cache.columns = {};
        cache.scale = scale;
        cache.size = size;
    }
    auto& column = cache.columns[(size_t) lit];
    if (column.isNull())
    {
        column = juce::Image (juce::Image::ARGB, juce::jmax (1, (int) std::ceil (size.x * scale)),
                              juce::jmax (1, (int) std::ceil (size.y * scale)), true);
        juce::Graphics leds (column);
        leds.addTransform (juce::AffineTransform::scale (scale));
        // Drawn at the origin rather than at the position of the caller, so that one image serves
        // the input and the output column alike.
        meterLeds (leds, { 0.0f, 0.0f, size.x, size.y }, lit);
    }
    g.setOpacity (1.0f);
    // The scaling has to come before the move: the other way round the position itself would be
    // divided by the scale.
    g.drawImageTransformed (column, juce::AffineTransform::scale (1.0f / scale).translated (area.getX(), area.getY()));
}

namespace ui
{
//==============================================================================
HeaderPainter::Values HeaderPainter::read (const VornProcessor& main)
{
    // The loads are relaxed and independent, so the record is no snapshot of a single block: a
    // peak may be one block newer than the load beside it. That is enough for a display, but
    // nothing should be computed on the assumption that they match.
    Values v;
    v.inputPeak = main.inputPeak.load (std::memory_order_relaxed);
    v.outputPeak = main.outputPeak.load (std::memory_order_relaxed);
    v.cpuLoad = main.cpuLoad.load (std::memory_order_relaxed);
    v.gateGain = main.gateLevel.load (std::memory_order_relaxed);
    v.bpm = main.tempoBpm.load (std::memory_order_relaxed);
    v.sampleRate = main.sampleRateAtomic.load (std::memory_order_relaxed);
    v.latencySamples = main.getLatencySamples();
    v.preparedBlockSize = main.hostBlockAtomic.load (std::memory_order_relaxed);
    v.recentMaxBlock = main.hostBlockSize.load (std::memory_order_relaxed);

    v.gateOn = main.liveRaw (rp::gateOn);
    v.dualOn = main.liveRaw (rp::dualOn);
    v.summaryA = summaryOf (main);
    // Without a second chain summaryB stays empty, and chainText checks this flag before it uses
    // it.
    v.hasChainB = main.chainB != nullptr;
    if (v.hasChainB)
        v.summaryB = summaryOf (*main.chainB);

    // A property that was never set reads as an empty string, which rigSegments takes as no artist
    // rig, so the help line appears.
    const auto& state = main.apvts.state;
    v.rigKind = state.getProperty ("rigKind").toString();
    v.rigName = state.getProperty ("rigName").toString();
    v.rigArtist = state.getProperty ("rigArtist").toString();
    v.rigArtistUrl = state.getProperty ("rigArtistUrl").toString();
    return v;
}

juce::String HeaderPainter::summaryOf (const VornProcessor& p)
{
    ChainFacts c;
    c.ampModel = p.liveRaw (rp::ampModel);
    const auto& slot = p.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    // Read once and kept, so that the test below and the text made from it agree even if a capture
    // is loaded meanwhile.
    c.captureLoaded = slot.loaded.load();
    // The name and family are printed for amp model 3 alone, so the slot is not asked for them
    // otherwise.
    if (c.captureLoaded && (int) c.ampModel == 3)
    {
        const auto info = slot.getInfo();
        c.captureName = info.name;
        c.captureFamily = info.archLabel;
    }
    c.anOn = p.liveRaw (rp::anOn);
    c.loadedBanks = (int) p.rizuvirur.loadedBanks.load();
    // Raw parameter values are floats. Rounding makes 1.9999 into 2, where a plain cast would cut
    // it to 1 and pick the wrong channel or voicing.
    c.bank = p.rizuvirur.resolveBank ((int) std::lround (p.liveRaw (rp::anChannel)),
                                      (int) std::lround (p.liveRaw (rp::anVoicing)));
    return summaryFrom (c);
}

// Builds the text from plain facts, without the processor. The multi-capture amp comes first:
// while anOn is above 0.5 the amp model and its capture are not mentioned.
juce::String HeaderPainter::summaryFrom (const ChainFacts& c)
{
    const auto dot = sep (" ");
    if (c.anOn > 0.5f)
    {
        // Until one bank is complete and the channel and voicing resolve to a bank there is no
        // name to show. After that bank 2, for example, gives CRUNCH.
        const bool loading = c.loadedBanks <= 0 || c.bank < 0;
        return "RIZUVIRUR" + dot + (loading ? juce::String ("loading") : juce::String (kBankNames[(size_t) juce::jlimit (0, 4, c.bank)]));
    }

    // A model outside 0 to 4 takes the nearest name instead of reading past the list.
    auto name = ampNames()[juce::jlimit (0, 4, (int) c.ampModel)];
    if ((int) c.ampModel == 3)
        name += dot + (c.captureLoaded ? c.captureName + " (" + c.captureFamily + ")" : juce::String ("empty"));
    return name;
}

//==============================================================================
float HeaderPainter::shownLoad (float cpuLoad) noexcept
{
    // Written as "not above 0" so that a non-finite load from a broken clock also reads 0.
    return ! (cpuLoad > 0.0f) ? 0.0f : juce::jmin (cpuLoad, 1.0f);
}

juce::String HeaderPainter::percentText (float shown)
{
    // Below 10 % a decimal still says something; above it the digit only flickers.
    if (shown < 0.0995f)
        return juce::String (shown * 100.0f, 1) + "%";
    // The switch is at 0.0995 rather than 0.1 because 0.0996 with one decimal would round to
    // 10.0%. From here on it reads 10%, so the decimal disappears exactly where the number gains a
    // digit.
    return juce::String (juce::roundToInt (shown * 100.0f)) + "%";
}

juce::Colour HeaderPainter::cpuColour (float shown, bool noAudio)
{
    if (noAudio)
        return kAmberLevel;
    return shown < 0.6f ? kGreen : shown < 0.85f ? kAmberLevel : kRed;
}

float HeaderPainter::meterDb (float level) noexcept
{
    // Testing the level first keeps zero, negative and NaN values away from the logarithm; they
    // take the floor of -60.
    const float db = level > 0.0f ? 20.0f * std::log10 (level) : -60.0f;
    return db <= -60.0f ? -60.0f : db;
}

// Counts the thresholds the level reaches. 0.5 is about -6.02 dB, which passes the six up to -9
// and just misses -6, so six LEDs light; full scale lights all nine. The result stays within 0 to
// 9, which meter relies on for its array index.
int HeaderPainter::ledsLit (float level) noexcept
{
    const float db = meterDb (level);
    int lit = 0;
    for (const float threshold : kLedThresholdsDb)
        lit += db >= threshold ? 1 : 0;
    return lit;
}

float HeaderPainter::gateClosing (float gateGain) noexcept
{
    // Without the first case a gain of -0.2 would give 1.2 and push the bar out of its track. A
    // gain above 1 counts as fully open.
    return gateGain < 0.0f ? 1.0f : 1.0f - juce::jmin (gateGain, 1.0f);
}

float HeaderPainter::gateBarHeight (float gateGain, float gateOnRaw) noexcept
{
    const float closing = gateClosing (gateGain);
    // A gate that barely touches the signal would only make the bar twitch.
    if (! (gateOnRaw > 0.5f) || ! (closing > 0.02f))
        return 0.0f;
    // The 40 is the height of the track in gateBar, and the two have to change together. Closing
    // by 0.03 would give 1.2 units, too thin to see, so the bar starts at 3.
    return juce::jmax (3.0f, closing * 40.0f);
}

juce::Colour HeaderPainter::gateColour (float closing)
{
    return closing > 0.85f ? kRed : closing > 0.4f ? kAmberLevel : kGreen;
}

//==============================================================================
juce::String HeaderPainter::chainText (const Values& v)
{
    // With both chains playing every view names the chain it shows, so A's view reads "A: "
    // as B's reads "B: ".
    if (v.dualOn > 0.5f && v.hasChainB)
        return v.viewMode == 2 ? "B: " + v.summaryB
             : v.viewMode == 0 ? "A: " + v.summaryA
                               : "A: " + v.summaryA + sep ("  ") + "B: " + v.summaryB;
    // With one chain playing there is nothing to tell apart, so the summary carries no letter.
    return v.summaryA;
}

HeaderPainter::RoundTrip HeaderPainter::roundTrip (const Values& v)
{
    if (v.bufferSize > 0)
        return { v.bufferSize, v.roundTripSamples, v.roundTripMs };

    // No device to ask: the blocks the processor sees, plus one block in and one out.
    RoundTrip r;
    // The largest recent block comes first because hosts may call with blocks of another size than
    // they announced; the prepared size serves until one has been seen.
    r.buffer = v.recentMaxBlock > 0 ? v.recentMaxBlock : v.preparedBlockSize;
    if (r.buffer < 2)
        r.buffer = 1;
    // With a processor latency of 100 samples and blocks of 64 this is 228, or 4.75 ms at 48000
    // Hz.
    r.samples = v.latencySamples + 2 * r.buffer;
    // The floor of 1 avoids a division by zero while the rate is still 0, before the first
    // preparation.
    r.ms = (double) r.samples * 1000.0 / juce::jmax (v.sampleRate, 1.0);
    return r;
}

bool HeaderPainter::noDevice (const Values& v) noexcept
{
    // A closed device counts even if a rate is left over from an earlier preparation. The negated
    // comparison treats a NaN rate like a missing one.
    return v.deviceClosed || ! (v.sampleRate > 0.0);
}

juce::String HeaderPainter::statusText (const Values& v)
{
    if (noDevice (v))
        return chainText (v) + sep ("   ") + juce::String (v.bpm, 1) + " BPM" + sep ("  ") + "NO AUDIO DEVICE";

    const double rate = juce::jmax (v.sampleRate, 1.0);
    const auto trip = roundTrip (v);
    // At 48000 Hz with blocks of 128, no processor latency and no device figures, the line ends in
    // 48.0 kHz, BUF 128 and 5.3 ms, the time of 256 samples.
    return chainText (v) + sep ("   ") + juce::String (v.bpm, 1) + " BPM" + sep ("  ") + juce::String (rate / 1000.0, 1)
         + " kHz" + sep ("  ") + "BUF " + juce::String (trip.buffer) + sep ("  ") + juce::String (trip.ms, 1) + " ms";
}

juce::String HeaderPainter::latencyText (const Values& v)
{
    return noDevice (v) ? juce::String ("LAT --") : "LAT " + juce::String (roundTrip (v).samples) + " smp";
}

juce::Rectangle<float> HeaderPainter::latencyArea (int canvasH) noexcept
{
    // The box starts where that of the CPU percentage ends, at 1204, so it cannot grow to the
    // left. Its right edge at 1256 leaves 24 units for the grip.
    return { 1204.0f, (float) canvasH - 16.0f, 52.0f, 16.0f };
}

juce::Array<HeaderPainter::Segment> HeaderPainter::rigSegments (const Values& v)
{
    if (v.rigKind != "artist" || v.rigArtist.isEmpty())
        return {};

    const int scheme = v.rigArtistUrl.indexOf ("://");
    // Skips the three characters of the separator, leaving host and path. An address without a
    // scheme gives an empty link.
    const auto link = scheme >= 0 ? v.rigArtistUrl.substring (scheme + 3) : juce::String();
    // stripTexts sets the runs end to end, so the gaps between them are the blanks inside these
    // texts, such as the two after the rig name.
    return { Segment { "VORN " + juce::String (kBuildVersion) + sep ("  ") + v.rigName + "  ", colours::dim, false },
             Segment { "by " + v.rigArtist, colours::amber, true },
             Segment { sep ("  ") + link, colours::dim, false } };
}

juce::String HeaderPainter::helpLine()
{
    return "VORN " + juce::String (kBuildVersion) + sep ("  ") + "drag .nam onto AMP or PRE FX, .wav IRs onto CAB"
         + sep ("  ") + "double-click a control to reset";
}

juce::String HeaderPainter::subtitle()
{
    return "guitar rig";
}

//==============================================================================
juce::Rectangle<int> HeaderPainter::toastBox (int textWidth, int canvasH, int centreY) noexcept
{
    const int m = juce::jlimit (0, kToastMaxText, textWidth);
    // A text too long for one line takes a second rather than losing its end.
    const int h = textWidth > kToastMaxText ? 56 : 36;
    // Half of 1240 less the text, plus 20 units of margin on each side, always centres the box on
    // 640: a text 300 wide starts at 470 and is 340 wide. On a canvas 840 high a single line then
    // runs from 754 to 790. A negative centreY means no free band.
    return { (1240 - m) / 2, centreY >= 0 ? centreY - h / 2 : canvasH - 50 - h, m + 40, h };
}

juce::Rectangle<int> HeaderPainter::toastArea (const Values& v)
{
    // A place chosen by the window is used unchanged, and its height then tells paintOver how many
    // lines the text may take.
    return v.toastPlace.isEmpty() ? toastBox (toastTextWidth (v.toastText), v.canvasH, v.toastCentreY) : v.toastPlace;
}

std::vector<std::pair<juce::Rectangle<int>, int>> HeaderPainter::toastShapes (int textWidth)
{
    std::vector<std::pair<juce::Rectangle<int>, int>> shapes;
    // A text 600 wide gives boxes of 640 by 36, 400 by 56, 280 by 76 and 220 by 96; five lines
    // would be 144 wide, and the loop ends.
    for (int lines = 1; lines <= 6; ++lines)
    {
        // Lines broken between words come out uneven: a fifth more room than the text needs.
        const int perLine = lines == 1 ? textWidth : (textWidth * 6 / 5 + lines - 1) / lines;
        // Too wide for this many lines may still fit with more, so the search goes on. A text
        // wider than 4300 does not fit even in six, and the list comes back empty.
        if (perLine > kToastMaxText)
            continue;
        // Lines only get narrower from here, so no later count could pass either. A single line is
        // exempt, or short texts would have no box at all.
        if (lines > 1 && perLine < 180)
            break;
        // paintOver recovers the line count from this height as (height - 16) / 20, so both
        // formulas have to stay in step.
        shapes.push_back ({ { 0, 0, perLine + 40, 16 + 20 * lines }, lines });
    }
    return shapes;
}

int HeaderPainter::toastTextWidth (const juce::String& text)
{
    // The font has to be the one paintOver draws with, or the boxes would be measured for a
    // different text width.
    return (int) std::ceil (LookAndFeel::uiFont (14.0f, true).getStringWidthFloat (text));
}

bool HeaderPainter::toastShowing (const Values& v) noexcept
{
    // The end time is exclusive, and an open rig browser hides the toast without stopping its
    // clock.
    return v.toastText.isNotEmpty() && v.nowMs < v.toastUntilMs && ! v.presetMenuVisible;
}

double HeaderPainter::toastDurationMs (const juce::String& text) noexcept
{
    // Long enough to read: about 55 ms a character, never under 2.2 s.
    return juce::jmax (2200.0, 55.0 * (double) text.length());
}

//==============================================================================
void HeaderPainter::paintUnder (juce::Graphics& g, const Values& v)
{
    // The timer repaints the header row and the status strip's readouts separately: each paint
    // draws only the band its clip reaches.
    const auto clip = g.getClipBounds();
    g.setColour (colours::bg);
    g.fillRect (clip);

    if (clip.intersects (juce::Rectangle<int> (0, 0, 1280, 104)))
    {
        // A repaint of one readout draws only what its clip reaches.
        drawBandArt (g, v.hasLatencyLabel);
        // The band art has just covered the old readouts within the clip, so those it touches are
        // drawn again on top. The areas tested here must enclose all that their readouts draw, or
        // a partial repaint would erase a piece without restoring it.
        if (clip.intersects (HeaderReadouts::gateArea()))
            gateBar (g, v);
        if (clip.intersects (HeaderReadouts::headerCpuArea()))
            headerCpu (g, v);
        meters (g, v);
    }
    if (clip.intersects (juce::Rectangle<int> (0, v.canvasH - 16, 1280, 16)))
        statusStrip (g, v);
}

void HeaderPainter::paintOver (juce::Graphics& g, const Values& v)
{
    if (v.aboutVisible && v.updDot)
    {
        // The dot is 8 across and pokes 2 units above the button, ending 1 short of its right
        // edge. The dark disc behind it has the same centre and is 10 across, which leaves a ring
        // one unit wide.
        const float px = (float) (v.aboutBounds.getRight() - 9), py = (float) (v.aboutBounds.getY() - 2);
        g.setColour (black (0x99));
        g.fillEllipse (px - 1.0f, py - 1.0f, 10.0f, 10.0f);
        g.setColour (colours::amber);
        g.fillEllipse (px, py, 8.0f, 8.0f);
    }

    if (toastShowing (v))
    {
        const auto area = toastArea (v);
        const auto box = area.toFloat();
        g.setColour (kToastBody);
        g.fillRoundedRectangle (box, 8.0f);
        g.setColour (colours::amber.withAlpha ((juce::uint8) 0xb2));
        g.drawRoundedRectangle (box, 8.0f, 1.0f);
        g.setColour (colours::text);
        g.setFont (LookAndFeel::uiFont (14.0f, true));
        // Taking 20 off each side undoes the margin that was added to the text width. A box 36
        // high allows one line and one 56 high two, and the minimum scale of 1 keeps the letters
        // from being squeezed.
        g.drawFittedText (v.toastText, area.reduced (20, 2), juce::Justification::centred, juce::jmax (1, (area.getHeight() - 16) / 20), 1.0f);
    }
}

} // namespace ui
} // namespace vorn
