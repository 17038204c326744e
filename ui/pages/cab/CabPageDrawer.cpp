// The cabinet page's lower drawer and its IR EQ view: the plate, the tabs' views and each mic's EQ plot.

#include "ui/pages/cab/CabPage.h"
#include "ui/pages/cab/CabPageShared.h"

#include "engine/Params.h"
#include "ui/Colours.h"
#include "ui/PanelBox.h"
#include "ui/VornLookAndFeel.h"
#include "ui/pages/cab/CabTexts.h"

#include <cmath>
#include <complex>
#include <utility>

namespace vorn::ui
{
using namespace cabpage;

namespace
{
/** A hairline's centre on a device pixel centre. */
float snapPx (float v, float s) { return s > 0.0f ? (std::floor (v * s) + 0.5f) / s : v; }

// 3 units per dB around the 0 dB line at y 561, with y growing downwards: +6 dB gives 543, -12 dB
// gives 597. Beyond 15 dB either way the value is pinned to 516 or 606, which keeps the curve and
// its handles 2 units inside the plot (514 to 608).
float eqY (double db) { return db < -15.0 ? 606.0f : db > 15.0 ? 516.0f : (float) (561.0 - 3.0 * db); }

// Takes a float rectangle, so a text can follow a handle or tick at a fractional position. Text
// too long for its box ends in an ellipsis.
void plainText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, float size, bool bold,
                juce::Colour c, juce::Justification j)
{
    g.setColour (c);
    g.setFont (VornLookAndFeel::uiFont (size, bold));
    g.drawText (text, r, j, true);
}
} // namespace

// Paints the plate first because the views lie on top of it. Views 2 and 0 return early; any other
// value falls through to the IR EQ view.
void CabPage::drawDrawer (juce::Graphics& g)
{
    panelBox (g, { 16.0f, 444.0f, 784.0f, 268.0f }, {}, 0.0f);
    if (view == 2)
    {
        drawDualCab (g);
        return;
    }
    if (view == 0)
    {
        drawLabel (g, "Drag a mic or its slider", { 280, 451, 220, 26 }, 9.5f, withAlphaByte (colours::dim, 0xcc),
                   juce::Justification::centredLeft, false);
        drawSideView (g);
        const int cab = shownCab();
        // Read once for both mics, since time alignment is one setting of the page; it only
        // affects the text beside the AIR squares.
        const bool aligned = getParam ("cabTimeAlign") > 0.5f;
        for (int m = 0; m < 2; ++m)
        {
            // Mic 2's block is mic 1's moved down by 106 units, so each y below is written for mic
            // 1 and must carry the offset.
            const int o = 106 * m;
            const auto c = micColourOf (m);
            // A mic that is switched off keeps its read-outs, but its name and lit squares lose
            // the mic colour.
            const auto n = getParam (pid::micS (cab, m, "On")) > 0.5f ? c : colours::dim;
            // The inch and metric texts use the mic's actual distance, while the AIR squares below
            // follow the eased one, so during an ease the numbers can run ahead of the squares.
            const float d = toneOf (m).distIn;
            const auto dimD9 = withAlphaByte (colours::dim, 0xd9);
            drawLabel (g, "MIC " + juce::String (m + 1), { 540, 492 + o, 40, 14 }, 10.5f, n, juce::Justification::centredLeft, true);
            drawLabel (g, "DISTANCE", { 584, 492 + o, 80, 14 }, 9.5f, colours::dim, juce::Justification::centredLeft, true);
            drawLabel (g, juce::String (d, 1) + " in", { 676, 490 + o, 92, 16 }, 13.0f, colours::text, juce::Justification::centredRight, true);
            drawLabel (g, distText (d), { 676, 506 + o, 92, 12 }, 9.0f, colours::dim, juce::Justification::centredRight, false);
            drawLabel (g, "GRILLE", { 534, 546 + o, 60, 12 }, 8.5f, dimD9, juce::Justification::centredLeft, false);
            drawLabel (g, "3 in", { 582, 546 + o, 40, 12 }, 8.5f, dimD9, juce::Justification::centred, false);
            drawLabel (g, "6 in", { 634, 546 + o, 40, 12 }, 8.5f, dimD9, juce::Justification::centred, false);
            drawLabel (g, "12 in", { 714, 546 + o, 60, 12 }, 8.5f, dimD9, juce::Justification::centredRight, false);
            drawLabel (g, "AIR", { 534, 562 + o, 28, 12 }, 9.0f, colours::dim, juce::Justification::centredLeft, true);
            // A negative `sideDist` means no eased value exists yet (it starts at -1), so the
            // parameter's own normalised distance stands in.
            const float u = sideDist[m] >= 0.0f ? sideDist[m] : distNormC (cab, m);
            const int lit = eqmic::airSquares (u);
            // One opacity per square, rising from left to right, so the row grows stronger with
            // distance as well as longer.
            static constexpr int kAlpha[10] { 0x59, 0x6a, 0x7a, 0x8b, 0x9c, 0xac, 0xbd, 0xcd, 0xde, 0xee };
            for (int i = 0; i < 10; ++i)
            {
                // `lit` is a count and `i` an index: with 3 lit, squares 0, 1 and 2 take the mic
                // colour. At a pitch of 11 the last square ends at x 673, just short of the text
                // at 680.
                g.setColour (lit >= i + 1 ? withAlphaByte (n, kAlpha[i]) : juce::Colour (0xff222226));
                g.fillRoundedRectangle (566.0f + 11.0f * (float) i, 564.0f + (float) o, 8.0f, 8.0f, 1.5f);
            }
            drawLabel (g, eqmic::airText (d, aligned), { 680, 560 + o, 88, 14 }, 8.5f, colours::dim,
                       juce::Justification::centredRight, false);
            // The hairline separates the two blocks, so it is drawn once, between the end of mic
            // 1's row (576) and the start of mic 2's (598).
            if (m == 0)
            {
                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
                g.fillRect (534, 586, 238, 1);
            }
        }
        return;
    }

    // The IR EQ view.
    drawLabel (g, juce::String::fromUTF8 ("drag \xe2\x86\x94 frequency \xc2\xb7 drag \xe2\x86\x95 gain \xc2\xb7 scroll / pinch = Q \xc2\xb7 double-click = reset band"),
               { 290, 451, 492, 26 }, 9.0f, withAlphaByte (colours::dim, 0xcc), juce::Justification::centredRight, false);
    // Device pixels per design unit, taken from the context being painted, so hairlines and curve
    // detail suit the display the page is on.
    const float s = (float) g.getInternalContext().getPhysicalPixelScaleFactor();
    for (int m = 0; m < 2; ++m)
        drawEqPanel (g, m, s);
}

// The height comes from the response of the whole EQ at the band's frequency, not from that band's
// gain alone, so changing a neighbouring band can move this handle too.
void CabPage::eqHandlePos (int mic, int band, juce::Point<float>& p) const
{
    const auto t = toneOf (mic);
    if (! t.eqOn)
        return;
    const float hz = eqmic::handleHz (t, band);
    // 44 + 376 x mic is the plot's left edge, the same as `x0` in `drawEqPanel` (44, then 420).
    // Change both together or the handles leave the curve.
    p = { eqX (44.0f + 376.0f * (float) juce::jlimit (0, 1, mic), hz), eqY (dsp::CabSim::eqResponseDb (t, hz)) };
}

int CabPage::eqCurveSegments (float scale)
{
    // 342 is the plot's width. A scale of 1.25 gives 427.5, rounded up to 428; a scale of 0.5
    // still gives 342, so the curve loop can divide by the result.
    return (int) std::ceil (342.0f * juce::jmax (scale, 1.0f));
}

juce::Point<float> CabPage::eqInfoBoxAt (juce::Point<float> p, float panelX)
{
    // The box is 118 wide and stands 14 from the handle, hence 132 on either side. With the panel
    // at 34, a handle at x 100 puts the box at 114; at x 300 the right edge would be 432, past
    // 392, so it flips to 168.
    float bx = p.x + 132.0f > panelX + 358.0f ? p.x - 132.0f : p.x + 14.0f;
    float by = p.y - 44.0f;
    // These limits keep a 4 unit margin inside the panel: 240 + 118 = 358 of its 362 units across,
    // and 490 to 662 + 34 = 696 within 486 to 700 down. A handle at y 516 asks for 472 and gets
    // 490.
    bx = juce::jmax (panelX + 4.0f, juce::jmin (bx, panelX + 240.0f));
    by = juce::jmax (490.0f, juce::jmin (by, 662.0f));
    return { bx, by };
}

void CabPage::drawEqPanel (juce::Graphics& g, int m, float s)
{
    const int cab = shownCab();
    const auto c = micColourOf (m);
    const auto t = toneOf (m);
    // The panels start at 34 and 410, leaving a gap of 14 between them; the plot is inset by 10 on
    // each side, which gives its width of 342.
    const float X = 34.0f + 376.0f * (float) m, x0 = X + 10.0f;
    const int Xi = (int) X;

    // 1. Panel and title with the mic's source.
    g.setColour (juce::Colour (0xd90b0b0d));
    g.fillRoundedRectangle (X, 486.0f, 362.0f, 214.0f, 5.0f);
    g.setColour (withAlphaByte (c, 0x8c));
    g.drawRoundedRectangle (X, 486.0f, 362.0f, 214.0f, 5.0f, 1.3f);
    drawLabel (g, "MIC " + juce::String (m + 1) + " IR", { Xi + 10, 492, 60, 16 }, 10.5f, c, juce::Justification::centredLeft, true);
    juce::String source;
    if (hasIr (cab, m))
        source = eqmic::irSourceName (irFile (cab, m).getFileNameWithoutExtension());
    else
        source = "VORN built-in " + cabTypes()[juce::jlimit (0, 2, (int) getParam (cab == 1 ? "cabBType" : "cabType"))] + kMidDot
                 + micModelName (getParam (pid::micS (cab, m, "Voice")));
    drawLabel (g, source, { Xi + 72, 492, 222, 16 }, 10.0f, withAlphaByte (colours::text, 0xd9), juce::Justification::centredLeft, false);

    // 2. Plot and grid.
    const juce::Rectangle<float> plot (x0, 514.0f, 342.0f, 94.0f);
    g.setColour (juce::Colour (0xff0d0e10));
    g.fillRoundedRectangle (plot, 4.0f);
    // One device pixel in design units, or one unit at scales below 1. Subtracting half of it from
    // a snapped centre fills whole pixels: at scale 2 the 0 dB line at 561 snaps to 561.25 and
    // covers 561.0 to 561.5.
    const float hair = 1.0f / juce::jmax (s, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
    for (float f : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
        g.fillRect (juce::Rectangle<float> (snapPx (eqX (x0, f), s) - hair * 0.5f, 514.0f, hair, 94.0f));
    // These are +12, +6, -6 and -12 dB by `eqY`; the 0 dB line follows separately in a brighter
    // tone. A change of the dB scale must move them too.
    for (float y : { 525.0f, 543.0f, 579.0f, 597.0f })
        g.fillRect (juce::Rectangle<float> (x0, snapPx (y, s) - hair * 0.5f, 342.0f, hair));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x24));
    g.fillRect (juce::Rectangle<float> (x0, snapPx (561.0f, s) - hair * 0.5f, 342.0f, hair));
    const auto axis = withAlphaByte (colours::dim, 0xcc);
    plainText (g, "+12", { x0 + 3.0f, 524.0f, 24.0f, 10.0f }, 8.5f, false, axis, juce::Justification::centredLeft);
    plainText (g, "-12", { x0 + 3.0f, 588.0f, 24.0f, 10.0f }, 8.5f, false, axis, juce::Justification::centredLeft);
    const std::pair<float, const char*> ticks[] { { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } };
    for (auto [f, text] : ticks)
        plainText (g, text, { eqX (x0, f) - 12.0f, 597.0f, 24.0f, 10.0f }, 8.5f, false, axis, juce::Justification::centred);

    // 3. The curve: one segment per device pixel, the EQ designed once for all of them.
    const int n = eqCurveSegments (s);
    // Stays empty while the EQ is off, which leaves a flat line at 0 dB. The 48000 given to the
    // design must equal the rate used for `w` in the loop, or the curve would shift along the
    // frequency axis.
    std::vector<dsp::Biquad> eq;
    if (t.eqOn)
        dsp::CabSim::designEq (t, 48000.0, eq);
    juce::Path curve, boost, cut;
    // Both fills start and end on the 0 dB line. Each takes the curve's points clamped to its own
    // side, so at +6 dB `boost` gets 543 while `cut` stays at 561.
    boost.startNewSubPath (x0, 561.0f);
    cut.startNewSubPath (x0, 561.0f);
    // Runs to `n` inclusive, n + 1 points, so that the curve reaches the plot's right edge.
    for (int i = 0; i <= n; ++i)
    {
        // Equal steps in x are equal frequency ratios: 20 Hz x 1000^(i/n), so 20 Hz at the left,
        // about 632 Hz halfway and 20 kHz at the right.
        const double f = std::exp (std::log (20.0) + std::log (1000.0) * i / n);
        double db = 0.0;
        if (t.eqOn)
        {
            // As the cabinet evaluates its IR EQ for drawing.
            const double w = 2.0 * juce::MathConstants<double>::pi * f / 48000.0;
            // Each biquad is evaluated on the unit circle, with its coefficients taken as already
            // divided by a0. Cascaded filters multiply, so their dB values add; the 1e-12 keeps
            // the logarithm finite where a filter's response is zero.
            const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
            for (const auto& b : eq)
                db += 20.0 * std::log10 (std::abs ((b.b0 + b.b1 * z1 + b.b2 * z2) / (1.0 + b.a1 * z1 + b.a2 * z2)) + 1e-12);
        }
        const float x = x0 + 342.0f * (float) i / (float) n, y = eqY (db);
        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
        boost.lineTo (x, juce::jmin (561.0f, y));
        cut.lineTo (x, juce::jmax (561.0f, y));
    }
    boost.lineTo (x0 + 342.0f, 561.0f);
    boost.closeSubPath();
    cut.lineTo (x0 + 342.0f, 561.0f);
    cut.closeSubPath();
    boost.addPath (cut);
    const auto k = t.eqOn ? c : withAlphaByte (colours::dim, 0x8c);
    {
        // The clip keeps the thick stroke and the fills inside the rounded plot. It ends with this
        // block, because the handles' glows and labels may reach past the plot's edge.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (plot, 4.0f);
        g.reduceClipRegion (clip);
        g.setColour (k.withAlpha ((juce::uint8) (t.eqOn ? 0x2e : 0x0f)));
        g.fillPath (boost);
        g.setColour (k);
        g.strokePath (curve, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // 4. Handles, only with the EQ on.
    const int active = eqDrag.mic == m ? eqDrag.handle : eqHover.mic == m ? eqHover.handle : -1;
    if (t.eqOn)
    {
        for (int b = 0; b < 5; ++b)
        {
            juce::Point<float> p;
            eqHandlePos (m, b, p);
            // Snapped for drawing only; `eqHandlePos` itself returns the exact position.
            if (s > 0.0f)
                p = { snapPx (p.x, s), snapPx (p.y, s) };
            if (b == active)
            {
                const float d = eqDrag.mic == m ? 13.0f : 11.0f;
                const float r = 1.4f * d;
                g.setGradientFill (juce::ColourGradient (withAlphaByte (c, 0x59), p, c.withAlpha ((juce::uint8) 0), p.translated (r, 0.0f), true));
                g.fillEllipse (p.x - r, p.y - r, 2.0f * r, 2.0f * r);
                g.setColour (c);
                g.fillEllipse (p.x - d * 0.5f, p.y - d * 0.5f, d, d);
                // Moves each channel towards 255 by cutting its distance to it by 1.4: 100 becomes
                // 144, 0 becomes 72 and 255 stays, so no channel can overflow.
                const auto bright = juce::Colour::fromRGBA ((juce::uint8) (255 - (255 - c.getRed()) / 1.4),
                                                            (juce::uint8) (255 - (255 - c.getGreen()) / 1.4),
                                                            (juce::uint8) (255 - (255 - c.getBlue()) / 1.4), c.getAlpha());
                // The outline is centred on its path, so the diameter shrinks by the line width to
                // end flush with the disc: 11.8 + 1.2 = 13.
                const float od = juce::jmax (d - 1.2f, 0.0f);
                g.setColour (bright);
                g.drawEllipse (p.x - od * 0.5f, p.y - od * 0.5f, od, od, 1.2f);
                if (eqDrag.mic == m)
                {
                    const float e = d * 0.5f + 5.0f;
                    juce::Path arrows;
                    arrows.addTriangle (p.x - e - 4.0f, p.y, p.x - e, p.y - 3.2f, p.x - e, p.y + 3.2f);
                    arrows.addTriangle (p.x + e + 4.0f, p.y, p.x + e, p.y - 3.2f, p.x + e, p.y + 3.2f);
                    // The arrows show the directions of the drag: the first and last bands get the
                    // sideways pair only.
                    if (b >= 1 && b <= 3)
                    {
                        arrows.addTriangle (p.x, p.y - e - 4.0f, p.x - 3.2f, p.y - e, p.x + 3.2f, p.y - e);
                        arrows.addTriangle (p.x, p.y + e + 4.0f, p.x - 3.2f, p.y + e, p.x + 3.2f, p.y + e);
                    }
                    g.setColour (withAlphaByte (c, 0xe6));
                    g.fillPath (arrows);
                    // Skips the short label, which would lie on the upward arrow; the info box
                    // still names the values of the dragged band.
                    continue;
                }
            }
            else
            {
                g.setColour (juce::Colour (0xffe8e8ea));
                g.fillEllipse (p.x - 4.5f, p.y - 4.5f, 9.0f, 9.0f);
                g.setColour (juce::Colour (0xff101012));
                g.drawEllipse (p.x - 3.9f, p.y - 3.9f, 7.8f, 7.8f, 1.2f);
            }
            plainText (g, eqmic::bandIds (b).shortLabel, { p.x - 12.0f, p.y - 16.0f, 24.0f, 10.0f }, 8.0f, true,
                       withAlphaByte (colours::text, b == active ? 0xf2 : 0xb2), juce::Justification::centred);
        }
    }

    // 5. Readouts.
    static const char* const kNames[6] { "LOW CUT", "LOW", "MID", "FREQ", "HIGH", "HIGH CUT" };
    const auto values = eqmic::eqReadouts (t);
    for (int col = 0; col < 6; ++col)
    {
        // Six columns of 57 fill the 342 units of the plot. Their centres all fall on a half
        // (72.5, 129.5 and so on for mic 1), so the rounding decides the whole-number x of each
        // label.
        const int cx = eqmic::roundEven (x0 + 28.5f + 57.0f * (float) col);
        drawLabel (g, kNames[col], { cx - 30, 656, 60, 12 }, 9.0f, colours::dim, juce::Justification::centred, true);
        drawLabel (g, values[col], { cx - 30, 670, 60, 14 }, 10.0f, t.eqOn ? colours::text : colours::dim,
                   juce::Justification::centred, false);
    }

    // 6. The info box of the active band.
    if (active >= 0 && t.eqOn)
    {
        juce::Point<float> p;
        eqHandlePos (m, active, p);
        const auto box = eqInfoBoxAt (p, X);
        const float bx = box.x, by = box.y;
        g.setColour (juce::Colour (0xf0121214));
        g.fillRoundedRectangle (bx, by, 118.0f, 34.0f, 5.0f);
        g.setColour (withAlphaByte (c, 0xf2));
        g.drawRoundedRectangle (bx + 0.5f, by + 0.5f, 117.0f, 33.0f, 5.0f, 1.2f);
        plainText (g, eqmic::infoLine1 (t, active), { bx, by + 2.0f, 118.0f, 17.0f }, 10.5f, true, c, juce::Justification::centred);
        plainText (g, eqmic::infoLine2 (t, active), { bx, by + 15.0f, 118.0f, 17.0f }, 10.0f, false, colours::text,
                   juce::Justification::centred);
    }
}

} // namespace vorn::ui
