// TEN view drawing: the plate, the keys, the response curve with its dots, the faders and the band cells.
#include "EqPage.h"

#include "EqUi.h"
#include "TenUi.h"
#include "engine/Params.h"
#include "ui/Colours.h"

#include <cmath>

namespace vorn::ui
{

using dsp::TenEq;
using namespace tenui;
using namespace equi;

namespace
{
    // The final true lets drawText shorten text that does not fit with an ellipsis instead of
    // cutting it off.
    void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> r, juce::Colour c, float size,
               float kerning, juce::Justification j = juce::Justification::centred)
    {
        g.setColour (c);
        g.setFont (tenui::font (size, kerning));
        g.drawText (s, r, j, true);
    }
} // namespace

// Paints back to front, so the order of the blocks decides what covers what. The caption row and
// display serve both modes; after them the parametric mode draws its cells and returns, while the
// graphic mode goes on to the faders.
void EqPage::paintTen (juce::Graphics& g)
{
    drawPageArt (g, tenPlate, tenPlateScaled);
    // Has to run before the first read of uiEq, as the captions, curve, dots and cells below take
    // their values from that copy.
    syncUiEq();
    const bool on = getParam ("teqOn") > 0.5f;
    const float dim = on ? 1.0f : 0.45f;
    const bool p = uiEq.isParametric();
    // Alpha for accents that fade when the EQ is off: 0.45 gives 115 of 255. The cap at 255
    // matters because a larger value would wrap around in the 8-bit cast.
    const auto strength = (juce::uint8) juce::jmin (255, juce::roundToInt (255.0f * dim));
    const auto accent = [] (int b) { return TenEq::kOffender[b] ? kRed : kAmb; };
    const auto hot = [this] (int b) { return b == tenSelBand || b == tenEditBand; };

    // Caption row.
    cap (g, kPower, {}, "POWER", on, on ? 1 : 0, true);
    // The uint8 cast picks the 0 to 255 overload of withAlpha; a float argument would be read as 0
    // to 1.
    text (g, "VORN TEN", { 196.0f, 172.0f, 240.0f, 28.0f }, kInk.withAlpha ((juce::uint8) 0xeb), 21.0f, 0.22f,
          juce::Justification::centredLeft);
    text (g, "10-BAND GUITAR EQ", { 197.0f, 198.0f, 240.0f, 16.0f }, kInkDim, 9.5f, 0.2f, juce::Justification::centredLeft);
    cap (g, kModeG, {}, "GRAPHIC", ! p, p ? 0 : 1, false);
    cap (g, kModeP, {}, "PARAMETRIC", p, p ? 1 : 0, false);
    cap (g, kHpf, "HPF", hzText (uiEq.highPassHz()), uiEq.highPassOn(), uiEq.highPassOn() ? 1 : 0, false);
    cap (g, kLpf, "LPF", hzText (uiEq.lowPassHz()), uiEq.lowPassOn(), uiEq.lowPassOn() ? 1 : 0, false);
    cap (g, kOut, "OUT", signedDb (uiEq.outputGainDb(), true), false, -1, false);

    // Display frame.
    const auto d = p ? kDispP : kDispG;
    const float x = d.getX(), y = d.getY(), w = d.getWidth(), h = d.getHeight();
    // Decibels from the centre line to the edge, passed to yOf. The grid, curve and dots must
    // share it, or the dots would leave the curve's scale.
    const float range = p ? 18.0f : 15.0f;
    const float y0 = y + h / 2.0f;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    g.fillRoundedRectangle (x - 3.0f, y - 3.0f, w + 6.0f, h + 6.0f, 7.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
    g.drawLine (x + 6.0f, y + h + 3.0f, x + w - 6.0f, y + h + 3.0f, 1.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff050607u), x, y, juce::Colour (0xff0b0d0eu), x, y + h, false));
    g.fillRoundedRectangle (d, 5.0f);
    // A shade inside the top edge that fades out over 12 pixels; below that the gradient stays
    // transparent.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x99), x, y,
                                             juce::Colours::transparentBlack, x, y + 12.0f, false));
    g.fillRoundedRectangle (d, 5.0f);

    {
        juce::Graphics::ScopedSaveState clip (g);
        // The clip lies one pixel inside the frame and ends with this block, so the glass and rim
        // afterwards are drawn unclipped.
        g.reduceClipRegion (juce::roundToInt (x + 1.0f), juce::roundToInt (y + 1.0f), juce::roundToInt (w - 2.0f),
                            juce::roundToInt (h - 2.0f));

        for (float f : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
        {
            const bool major = f == 100.0f || f == 1000.0f || f == 10000.0f;
            // Cutting to a whole pixel keeps the one-pixel grid line sharp instead of smeared over
            // two columns.
            const int gx = (int) xOf (f, d);
            g.setColour (juce::Colour (0xff1b1d1fu).withAlpha ((juce::uint8) (major ? 0xff : 0x99)));
            g.fillRect ((float) gx, y + 4.0f, 1.0f, h - 8.0f);
            if (p)
                text (g, hzText (f), { (float) gx + 3.0f, y + h - 15.0f, 40.0f, 12.0f }, juce::Colour (0xff4a4c50u), 9.0f, 0.0f,
                      juce::Justification::centredLeft);
        }
        // Zero comes last so that its brighter line is drawn after the others.
        for (float gdb : { -12.0f, -6.0f, 6.0f, 12.0f, 0.0f })
        {
            const int gy = (int) yOf (gdb, d, range);
            g.setColour (juce::Colour (gdb == 0.0f ? 0xff2a2c2fu : 0xff17191bu));
            g.fillRect (x + 4.0f, (float) gy, w - 8.0f, 1.0f);
            if (p && gdb != 0.0f)
                text (g, (gdb > 0.0f ? "+" : "") + juce::String ((int) gdb), { x + 6.0f, yOf (gdb, d, range) - 12.0f, 30.0f, 11.0f },
                      juce::Colour (0xff4a4c50u), 9.0f, 0.0f, juce::Justification::centredLeft);
        }

        // The response curve and its fill.
        juce::Path stroke, fill;
        // 273 points across the width, spaced evenly in log frequency: 20 Hz at the left, about
        // 632 Hz in the middle, 20 kHz at the right.
        for (int i = 0; i <= 272; ++i)
        {
            const float xi = x + w * (float) i / 272.0f;
            const float t = (xi - x) / w;
            const float fi = t < 0.0f ? 20.0f : 20.0f * std::pow (1000.0f, juce::jmin (1.0f, t));
            // The curve may run 4 pixels past the display, where the clip hides it, so an extreme
            // response leaves the frame instead of drawing a flat line along its edge.
            const float yi = juce::jlimit (y - 4.0f, y + h + 4.0f, yOf (uiEq.responseDb (fi), d, range));
            if (i == 0)
            {
                stroke.startNewSubPath (xi, yi);
                fill.startNewSubPath (xi, y0);
            }
            else
                stroke.lineTo (xi, yi);
            fill.lineTo (xi, yi);
        }
        // The fill starts and ends on the 0 dB line, so it shades the area between the curve and
        // zero, for boost and cut alike.
        fill.lineTo (x + w, y0);
        fill.closeSubPath();
        const juce::Colour grey (0xff6d6a64u);
        g.setColour (on ? kAmb.withAlpha ((juce::uint8) 0x12) : juce::Colour (0x0a6d6a64u));
        g.fillPath (fill);
        const auto base = on ? kAmb : grey;
        // Three strokes of the same path, 6, 3 and 1.5 pixels wide, go from faint to strong and
        // build a glow. The thin one must come last to stay crisp on top.
        g.setColour (base.withAlpha ((juce::uint8) (on ? 0x29 : 0x14)));
        g.strokePath (stroke, juce::PathStrokeType (6.0f));
        g.setColour (base.withAlpha ((juce::uint8) (on ? 0x59 : 0x33)));
        g.strokePath (stroke, juce::PathStrokeType (3.0f));
        g.setColour (on ? juce::Colour (0xffffbf6eu) : grey);
        g.strokePath (stroke, juce::PathStrokeType (1.5f));

        // Band marks.
        for (int b = 0; b < TenEq::kBands; ++b)
        {
            const auto cb = accent (b);
            // In graphic mode the marks sit at the fixed centre frequencies, whatever the band's
            // own frequency is.
            const float xb = xOf (p ? uiEq.bandHz (b) : TenEq::kGraphicHz[b], d);
            if (p)
            {
                // The 18 matches the parametric range above; changing one without the other would
                // lift the dots off the grid.
                const float yb = yOf (uiEq.bandGainDb (b), d, 18.0f);
                const juce::Point<float> c (xb, yb);
                // Builds a circle of a given diameter around the dot; dy moves it down, which the
                // shadow uses with 1.5 pixels.
                const auto circle = [c] (float dia, float dy = 0.0f) { return juce::Rectangle<float> (dia, dia).withCentre (c.translated (0.0f, dy)); };
                if (hot (b))
                {
                    g.setColour (cb.withAlpha ((juce::uint8) 0x2e));
                    g.fillEllipse (circle (34.0f));
                }
                g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xb2));
                g.fillEllipse (circle (21.0f, 1.5f));
                g.setColour (juce::Colour (0xff0d0e10u));
                g.fillEllipse (circle (19.0f));
                g.setColour (cb.withAlpha (strength));
                g.drawEllipse (circle (17.0f), hot (b) ? 2.2f : 1.5f);
                // A dynamic band gets a second, wider ring, 25 pixels against 17, so it can be
                // told apart at a glance.
                if (uiEq.bandDynamic (b))
                {
                    g.setColour (cb.withAlpha ((juce::uint8) 0xcc));
                    g.drawEllipse (circle (25.0f), 1.0f);
                }
                text (g, juce::String (b + 1), { xb - 9.5f, yb - 9.0f, 19.0f, 19.0f }, cb.withAlpha (strength), 10.0f, 0.0f);
            }
            else
            {
                g.setColour (cb.withAlpha ((juce::uint8) juce::roundToInt (0.55f * dim * 255.0f)));
                g.fillRect (xb - 0.75f, y + h - 9.0f, 1.5f, 6.0f);
            }
        }

        // The Q tag of the selected band while its dot or Q row is held.
        if (tenSelBand >= 0 && tenSelBand < TenEq::kBands && (tenEditPart == 3 || tenEditPart == 6))
        {
            const float qx = xOf (uiEq.bandHz (tenSelBand), d), qy = yOf (uiEq.bandGainDb (tenSelBand), d, 18.0f);
            juce::Rectangle<float> tag (qx + 16.0f, qy - 10.0f, 54.0f, 18.0f);
            // The tag's right edge is at qx + 70 (16 gap plus 54 width). If that passes the
            // display's edge, it flips to qx - 70, which leaves the same 16 pixel gap on the left
            // of the dot.
            if (qx + 70.0f > x + w - 4.0f)
                tag.setX (qx - 70.0f);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xb8));
            g.fillRoundedRectangle (tag, 3.0f);
            text (g, "Q " + qText (uiEq.bandQ (tenSelBand)), tag, kAmb, 11.0f, 0.0f);
        }
    }

    // Glass and rim.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x0b), x, y,
                                             juce::Colours::white.withAlpha ((juce::uint8) 0), x + 0.45f * w, y + h, false));
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 4.0f);
    g.setColour (juce::Colour (0xff2c2e31u));
    g.drawRoundedRectangle (d, 5.0f, 1.0f);

    if (p)
    {
        for (int b = 0; b < TenEq::kBands; ++b)
        {
            const float l = cellLeft (b);
            const auto cb = accent (b);
            // A dark copy one pixel lower serves as the cell's shadow, so it has to be drawn
            // before the cell body.
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
            g.fillRoundedRectangle (l + 2.0f, 477.0f, 100.0f, 60.0f, 4.0f);
            g.setColour (juce::Colour (hot (b) ? 0xff15171au : 0xff0c0d0fu));
            g.fillRoundedRectangle (l + 2.0f, 476.0f, 100.0f, 60.0f, 4.0f);
            g.setColour (hot (b) ? cb.withAlpha ((juce::uint8) 0xcc) : juce::Colour (0xff26282bu));
            g.drawRoundedRectangle (l + 2.0f, 476.0f, 100.0f, 60.0f, 4.0f, hot (b) ? 1.4f : 1.0f);

            text (g, juce::String (b + 1) + " " + TenEq::kName[b], { l, 478.0f, 104.0f, 17.0f }, cb.withAlpha (strength), 10.5f, 0.12f);
            // The ink fades less than to nothing: alpha is 242 when the EQ is on and 116 when it
            // is off.
            text (g, hzText (uiEq.bandHz (b)) + " Hz", { l, 495.0f, 104.0f, 14.0f },
                  kInk.withAlpha ((juce::uint8) juce::roundToInt ((0.9f * dim + 0.05f) * 255.0f)), 11.0f, 0.0f);
            const float gain = uiEq.bandGainDb (b);
            // Gains within 0.04 dB of zero count as flat and take the dim ink, so that only bands
            // that do something carry the accent.
            text (g, signedDb (gain, true), { l, 508.0f, 104.0f, 14.0f },
                  std::abs (gain) > 0.04f ? cb.withAlpha (strength) : kInkDim, 11.0f, 0.0f);
            // The last row shows one thing by priority: the dynamics threshold, then the shelf,
            // then Q. Only the first and last band can show a shelf label; the bands between fall
            // through to Q.
            juce::String last;
            auto lastColour = kInkDim;
            if (uiEq.bandDynamic (b))
            {
                last = "DYN " + juce::String (juce::roundToInt (uiEq.bandThresholdDb (b)));
                lastColour = cb.withAlpha (strength);
            }
            else if (b == 0 && uiEq.bandShelf (b))
                last = "LO SHELF";
            else if (b == TenEq::kBands - 1 && uiEq.bandShelf (b))
                last = "HI SHELF";
            else
                last = "Q " + qText (uiEq.bandQ (b));
            text (g, last, { l, 522.0f, 104.0f, 13.0f }, lastColour, 9.5f, 0.0f);
        }
        return;
    }

    // The labels are centred at 365, 416 and 467, 51 pixels apart, which is 15 dB at the fader's
    // 3.4 pixels per dB. Moving the scale means moving labels, ticks and caps together.
    text (g, "+15", { 96.0f, 359.0f, 26.0f, 12.0f }, kInkDim, 9.0f, 0.0f, juce::Justification::centredRight);
    text (g, "0", { 96.0f, 410.0f, 26.0f, 12.0f }, kInkDim, 9.0f, 0.0f, juce::Justification::centredRight);
    text (g, "-15", { 96.0f, 461.0f, 26.0f, 12.0f }, kInkDim, 9.0f, 0.0f, juce::Justification::centredRight);
    const auto& capImage = on ? capOn : capOff;
    for (int b = 0; b < TenEq::kBands; ++b)
    {
        // Centre of the fader column, 108.8 pixels per band: band 0 is at 150.4, band 1 at 259.2.
        // Everything in the strip is placed from it.
        const float cx = 150.4f + 108.8f * (float) b;
        const float gain = uiEq.bandGainDb (b);
        const auto cb = accent (b);
        text (g, TenEq::kName[b], { cx - 50.0f, 322.0f, 100.0f, 16.0f }, cb.withAlpha (strength), 11.0f, 0.14f);
        g.setColour (juce::Colour (0x669a9ca0u));
        // Ticks are 17 pixels apart, or 5 dB, running from -15 at the bottom to +15 at the top.
        // Zero is left out here and drawn longer and stronger below.
        for (float ty : { 466.5f, 449.5f, 432.5f, 398.5f, 381.5f, 364.5f })
        {
            g.fillRect (cx - 19.0f, ty, 6.0f, 1.0f);
            g.fillRect (cx + 13.0f, ty, 6.0f, 1.0f);
        }
        g.setColour (juce::Colour (0xb29a9ca0u));
        g.fillRect (cx - 22.0f, 415.5f, 9.0f, 1.0f);
        g.fillRect (cx + 13.0f, 415.5f, 9.0f, 1.0f);
        g.setColour (juce::Colour (0xff030304u));
        g.fillRoundedRectangle (cx - 4.0f, 344.0f, 8.0f, 144.0f, 3.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
        g.drawLine (cx - 3.0f, 488.8f, cx + 3.0f, 488.8f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (cx - 4.8f, 343.2f, 9.6f, 145.6f, 3.5f, 1.0f);
        // Without a valid image only the cap is left out; the slot, ticks and figures still show
        // the band.
        if (capImage.isValid())
        {
            const float cw = 0.72f * (float) capImage.getWidth(), ch = 0.72f * (float) capImage.getHeight();
            // The cap is centred on its value: +10 dB gives 416 - 34 = 382, level with the +10
            // tick. The gain is clamped to 15 dB either way so that the cap stays on the scale.
            // The 24.912 is half of 0.72 times 69.2, so it fits a cap image about 69 pixels high;
            // a different height needs a new offset.
            g.drawImage (capImage, { cx - 0.36f * (float) capImage.getWidth(), 416.0f - 3.4f * juce::jlimit (-15.0f, 15.0f, gain) - 24.912f, cw, ch });
        }
        text (g, signedDb (gain, false), { cx - 40.0f, 493.0f, 80.0f, 15.0f },
              std::abs (gain) > 0.04f ? cb.withAlpha (strength) : kInkDim, 11.0f, 0.0f);
        // Shows the fixed graphic frequency, the same one that places this band's mark in the
        // display.
        text (g, hzText (TenEq::kGraphicHz[b]), { cx - 40.0f, 509.0f, 80.0f, 15.0f },
              kInk.withAlpha ((juce::uint8) juce::roundToInt ((0.75f * dim + 0.1f) * 255.0f)), 10.5f, 0.0f);
    }
}
} // namespace vorn::ui
