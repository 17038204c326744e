// The MIC DISTANCE view: the cabinet in profile with both microphones at their distances.

#include "ui/pages/cab/CabPage.h"
#include "ui/pages/cab/CabPageShared.h"

#include "engine/Params.h"
#include "ui/Colours.h"
#include "ui/pages/cab/CabTexts.h"

#include <cmath>
#include <utility>

namespace vorn::ui
{
using namespace cabpage;

// Paints the view back to front: panel, cabinet with cone and sound rings, floor, ruler, then each
// mic with its stand, wedge and distance bubble. The method keeps no state of its own; every call
// reads the shown cabinet's settings afresh. Mic positions come from sideMic, distances from
// distIn and bubble places from sideBubbleLeft, and everything else is laid out in fixed page
// units. Rings, ruler and wedges all start at x = 126, just right of the grille, so moving one
// means moving the others.
void CabPage::drawSideView (juce::Graphics& g)
{
    const int cab = shownCab();
    g.setColour (juce::Colour (0xff09090b));
    g.fillRoundedRectangle (34.0f, 486.0f, 476.0f, 212.0f, 5.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    // Inset by half a unit so that the 1-unit stroke covers exactly the outermost unit of the
    // fill, from 34 to 510 across.
    g.drawRoundedRectangle (34.5f, 486.5f, 475.0f, 211.0f, 5.0f, 1.0f);
    const auto dimCc = withAlphaByte (colours::dim, 0xcc);
    drawLabel (g, "SIDE VIEW", { 42, 491, 80, 12 }, 8.5f, dimCc, juce::Justification::centredLeft, false);
    drawLabel (g, "CLOSE MIC", { 438, 491, 64, 12 }, 8.5f, dimCc, juce::Justification::centredRight, false);

    // The cabinet in profile, its cone and the sound leaving it.
    g.setColour (juce::Colour (0xff1b1b1e));
    g.fillRoundedRectangle (44.0f, 510.0f, 78.0f, 158.0f, 3.0f);
    g.setColour (juce::Colour (0xff2c2c30));
    g.drawRoundedRectangle (44.0f, 510.0f, 78.0f, 158.0f, 3.0f, 1.2f);
    g.setColour (juce::Colour (0xff3a3a3f));
    g.fillRect (118, 512, 4, 154);
    // The outline is mirrored about y = 573, the height from which the rings and the mic wedges
    // also start.
    juce::Path cone;
    cone.startNewSubPath (118.0f, 543.0f);
    cone.lineTo (96.0f, 564.0f);
    cone.lineTo (84.0f, 564.0f);
    cone.lineTo (84.0f, 582.0f);
    cone.lineTo (96.0f, 582.0f);
    cone.lineTo (118.0f, 603.0f);
    cone.closeSubPath();
    g.setColour (juce::Colour (0xff4a4a50));
    g.fillPath (cone);
    g.setColour (juce::Colour (0xff626268));
    g.strokePath (cone, juce::PathStrokeType (1.0f));
    const std::pair<float, int> rings[] { { 30.0f, 0x10 }, { 52.0f, 0x0f }, { 74.0f, 0x0d }, { 96.0f, 0x0c },
                                          { 118.0f, 0x0a }, { 140.0f, 0x09 }, { 162.0f, 0x07 }, { 184.0f, 0x06 } };
    const float pi = juce::MathConstants<float>::pi;
    for (auto [r, alpha] : rings)
    {
        juce::Path ring;
        // Angles run clockwise from straight up, so the arc opens to the right. The r = r capture
        // copies the radius because C++17 lambdas can't capture a structured binding by name.
        const auto at = [r = r] (float a) { return juce::Point<float> (126.0f + r * std::sin (a), 573.0f - r * std::cos (a)); };
        ring.startNewSubPath (at (0.18f * pi));
        // The bound is 0.82 pi in radians; the steps of 0.05 rarely land on it, so the lineTo
        // after the loop closes the arc at its exact end.
        for (float a = 0.18f * pi + 0.05f; a < 2.576106f; a += 0.05f)
            ring.lineTo (at (a));
        ring.lineTo (at (0.82f * pi));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) alpha));
        g.strokePath (ring, juce::PathStrokeType (1.0f));
    }
    g.setColour (juce::Colour (0xff2a2a2e));
    g.fillRect (40, 668, 464, 2);

    // The ruler, scaled by mic 1's distance range.
    if (auto* dist = processor.apvts.getParameter (pid::micS (cab, 0, "Dist")))
    {
        const std::pair<float, const char*> marks[] { { 0.0f, "GRILLE" }, { 2.0f, "2 in" }, { 4.0f, "4 in" },
                                                      { 6.0f, "6 in" },   { 8.0f, "8 in" },   { 12.0f, "12 in" } };
        for (auto [d, label] : marks)
        {
            // Going through the parameter's own range keeps the marks right if that range is
            // skewed. Marks past the maximum end up at the right end, x = 126 + 362 = 488.
            const float v = dist->convertTo0to1 (d);
            const float x = v < 0.0f ? 126.0f : 126.0f + 362.0f * juce::jmin (v, 1.0f);
            g.setColour (withAlphaByte (colours::dim, 0x80));
            g.fillRect (juce::Rectangle<float> (x - 0.5f, 671.0f, 1.0f, 5.0f));
            drawLabel (g, label, { (int) x - 27, 678, 54, 12 }, 8.5f, withAlphaByte (colours::dim, 0xd9),
                       juce::Justification::centred, false);
        }
    }

    // Both mics on their stands.
    for (int i = 0; i < 2; ++i)
    {
        // A mic that is off is still drawn, but in the dim colour, which its ring, wedge and
        // bubble take from k.
        const bool on = getParam (pid::micS (cab, i, "On")) > 0.5f;
        const auto k = on ? micColourOf (i) : withAlphaByte (colours::dim, 0x99);
        const auto P = sideMic (i);
        const float L = i == 0 ? 30.0f : 26.0f;
        g.setColour (juce::Colour (0xff6a6a70));
        // The pole's height is worked out from P.y so that it ends on the floor line at y = 668
        // wherever the mic sits.
        g.fillRect (juce::Rectangle<float> (P.x + 0.6f * L, P.y + 4.0f, 2.0f, 668.0f - P.y - 4.0f));
        g.fillRect (juce::Rectangle<float> (P.x + 0.6f * L - 9.0f, 666.0f, 20.0f, 2.0f));
        const int v = (int) getParam (gmid (i, "Voice"));
        // These voices get a square head with four grille bars, the others a slim body with a
        // round head.
        if (v == 1 || v == 3 || v == 5 || v == 7)
        {
            g.setColour (juce::Colour (0xff3c3c42));
            g.fillRoundedRectangle (P.x + 8.0f, P.y - 3.0f, L - 6.0f, 6.0f, 2.0f);
            g.setColour (juce::Colour (0xffc8c8cc));
            g.fillRoundedRectangle (P.x - 1.0f, P.y - 8.0f, 12.0f, 16.0f, 2.0f);
            g.setColour (juce::Colour (0xff6a6a70));
            for (int j = 0; j < 4; ++j)
                g.fillRect (juce::Rectangle<float> (P.x + 1.0f, P.y - 6.0f + 4.0f * (float) j, 8.0f, 1.0f));
        }
        else
        {
            g.setColour (juce::Colour (0xff3c3c42));
            g.fillRoundedRectangle (P.x + 6.0f, P.y - 3.5f, L, 7.0f, 3.0f);
            g.setColour (juce::Colour (0xffb8b8be));
            g.fillEllipse (P.x - 1.0f, P.y - 5.0f, 10.0f, 10.0f);
        }
        g.setColour (k);
        g.drawEllipse (P.x - 7.0f, P.y - 11.0f, 22.0f, 22.0f, 1.4f);
        juce::Path wedge;
        wedge.startNewSubPath (126.0f, 563.0f);
        wedge.lineTo (P.x - 2.0f, P.y - 1.5f);
        wedge.lineTo (P.x - 2.0f, P.y + 1.5f);
        wedge.lineTo (126.0f, 583.0f);
        wedge.closeSubPath();
        // withAlpha replaces the dim colour's own alpha, so the wedge is equally faint for a mic
        // that is on or off. The bubble outline multiplies instead and stays weaker when off.
        g.setColour (k.withAlpha ((juce::uint8) 0x14));
        g.fillPath (wedge);

        const float d = distIn (i);
        const float bx = sideBubbleLeft (P.x);
        // Mic 1's bubble sits above its ring and mic 2's below, clearing the ring's 11-unit radius
        // by 5 and 3 units.
        const float by = i == 0 ? P.y - 32.0f : P.y + 14.0f;
        g.setColour (juce::Colour (0xe0101012));
        g.fillRoundedRectangle (bx, by, 96.0f, 16.0f, 8.0f);
        g.setColour (k.withMultipliedAlpha ((float) 0xe6 / 255.0f));
        g.drawRoundedRectangle (bx, by, 96.0f, 16.0f, 8.0f, 1.0f);
        // drawLabel gets whole-number boxes, so the bubble's corner is rounded once here and both
        // labels share it.
        const int lx = eqmic::roundEven (bx), ly = eqmic::roundEven (by);
        drawLabel (g, juce::String (d, 1) + " in" + kMidDot + distText (d), { lx, ly, 80, 16 }, 9.5f, k, juce::Justification::centred, true);
        g.setColour (k);
        g.drawEllipse (bx + 81.0f, by + 2.0f, 12.0f, 12.0f, 1.0f);
        drawLabel (g, juce::String (i + 1), { lx + 81, ly + 2, 12, 12 }, 8.5f, k, juce::Justification::centred, true);
    }
}

} // namespace vorn::ui
