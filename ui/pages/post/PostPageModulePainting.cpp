// Painting the DUZOZ UDU and ROREVIRI modules and the side columns of the POST FX page.

#include "ui/pages/post/PostPage.h"
#include "ui/pages/post/PostPageShared.h"

#include "engine/Params.h"
#include "engine/factory/SpaceLabPresets.h"
#include "ui/Colours.h"
#include "ui/PanelBox.h"
#include "ui/UiClock.h"
#include "ui/VornLookAndFeel.h"

#include <cmath>

namespace vorn::ui
{
using namespace postpage;

namespace
{
// Colours of the reverb display and of the voice map.
const juce::Colour kIce { 0xff9fdcff };
// Carries its own alpha (0xd9), so a little of the rack art still shows through the map's face.
const juce::Colour kMapFace { 0xd91a1209 };

// Clamps before the cast, because a product outside 0 to 255 would not fit the byte. In range it
// rounds: alphaOf (kIce, 0.09f) works out 22.95 and gives alpha 23.
juce::Colour alphaOf (juce::Colour c, float a)
{
    return c.withAlpha ((juce::uint8) (a <= 0.0f ? 0 : a >= 1.0f ? 255 : juce::roundToInt (a * 255.0f)));
}
} // namespace

// Paints in layers: the veil goes down first when the module is off, then the LCD, the lamp and
// the FREEZE glow go on top. The LCD is therefore not darkened by the veil and dims through its
// own text colour instead. The preset line comes from slPresetIndex, which applySlPreset sets.
void PostPage::paintSpaceLab (juce::Graphics& g)
{
    const bool on = getParam ("slOn") > 0.5f;
    // FREEZE counts here only while the module is on. With the module off and slFreeze still set,
    // the LCD shows the algorithm name and the decay curve, dimmed.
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
        // A radial gradient whose radius runs from the centre to a corner, so the ice tint fades
        // to nothing exactly at the four corners.
        g.setGradientFill (juce::ColourGradient (kIce.withAlpha ((juce::uint8) 0x29), L.getCentre(), kIce.withAlpha ((juce::uint8) 0),
                                                 L.getTopLeft(), true));
        g.fillRect (L);
        g.setColour (kIce.withAlpha ((juce::uint8) 0x8c));
        g.drawRect (L, 1.0f);
    }
    auto T = frozen ? kIce : colours::amber;
    // Scales the alpha the colour already has instead of replacing it. The LCD text and the curve
    // both draw in T, so this one step dims them together.
    if (! on)
        T = T.withAlpha ((juce::uint8) juce::roundToInt (T.getAlpha() * 0.3f));
    g.setColour (T);

    const auto& algos = reverbAlgos();
    // The clamp handles a parameter outside 0 to 4, and the size test on the next line handles a
    // shorter name list, which then gives an empty heading.
    const int algo = juce::jlimit (0, 4, (int) getParam ("slAlgo"));
    const juce::String head = frozen ? juce::String ("FROZEN") : (algo < algos.size() ? algos[algo] : juce::String());
    // The insets are fixed pixels while L follows the rack's scale, so the jmax calls stop a very
    // small rack from producing a negative size. With L 86 high the line gets min (82, 43) = 43,
    // the upper half.
    const juce::Rectangle<float> top (L.getX() + 8.0f, L.getY() + 2.0f, juce::jmax (0.0f, L.getWidth() - 16.0f),
                                      juce::jmin (juce::jmax (0.0f, L.getHeight() - 4.0f), 0.5f * L.getHeight()));
    // A negative index means there is no factory preset to name. With one, the preset and the
    // algorithm share the same rectangle, aligned left and right in smaller type; without one, the
    // algorithm has the line to itself at 18.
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
    // While frozen there is no decay to plot, so the message takes over the curve's rectangle.
    if (frozen)
    {
        g.setFont (VornLookAndFeel::uiFont (10.0f, true));
        g.drawText ("HOLDING  -  PLAY OVER IT", B, juce::Justification::centred, true);
    }
    else
    {
        // The floor of 0.2 keeps the division in the loop away from zero.
        const float d = juce::jmax (0.2f, getParam ("slDecay"));
        juce::Path curve;
        // 41 points span the window, so point i stands for i / 40 * 6 seconds. With DECAY at 3,
        // point 20 is at 3 seconds and v = exp (-6.9), about 0.001, which is practically the
        // bottom of B. Point 0 has v = 1, so the curve starts at the top left corner.
        for (int i = 0; i <= 40; ++i)
        {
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
        // Swings between 0.64 and 1.0. One cycle takes 2 pi / 0.0025, about 2513 ms. The phase
        // comes from the clock and not from a counter, so the speed does not depend on how often
        // the page repaints.
        const float pulse = 0.82f + 0.18f * (float) std::sin (0.0025 * UiClock::nowMs());
        const auto c = rackPoint (296.4f, 527.4f);
        const juce::Rectangle<float> R (c.x - 42.0f * rackScale, c.y - 19.0f * rackScale, 84.0f * rackScale, 38.0f * rackScale);
        g.setColour (alphaOf (kIce, 0.09f * pulse));
        // Three translucent layers overlap, so the glow is strongest next to the button and
        // weakens outwards. Each corner radius is the expansion plus 4, which keeps the rounded
        // outlines parallel.
        g.fillRoundedRectangle (R.expanded (7.5f), 11.5f);
        g.fillRoundedRectangle (R.expanded (5.0f), 9.0f);
        g.fillRoundedRectangle (R.expanded (2.5f), 6.5f);
        g.setColour (alphaOf (kIce, 0.32f * pulse));
        g.fillRoundedRectangle (R.reduced (2.0f), 3.0f);
        g.setColour (kIce.withAlpha ((juce::uint8) 0xe6));
        g.drawRoundedRectangle (R.reduced (1.5f), 3.0f, 1.2f);
    }
}

// When the module is off, the veil covers the art first and everything after it switches to dim
// colours. The dots are placed by voiceMap() and voiceDot(), the same calls mouseDown uses to find
// a voice, so what is drawn and what can be grabbed stay in step.
void PostPage::paintRorevIri (juce::Graphics& g)
{
    const bool on = getParam ("vlOn") > 0.5f;
    if (! on)
    {
        g.setColour (kVeil);
        g.fillRect (rackRect (0.0f, 690.0f, 1280.0f, 310.0f));
    }
    // Takes the four edges in rack units, not a width and height. The 2 pixel inset comes after
    // scaling, so it stays the same at every rack size.
    const auto readOut = [this] (float l, float t, float r, float b) {
        const auto a = rackRect (l, t, r - l, b - t).reduced (2.0f);
        return juce::Rectangle<int> (juce::roundToInt (a.getX()), juce::roundToInt (a.getY()), juce::roundToInt (a.getWidth()),
                                     juce::roundToInt (a.getHeight()));
    };
    const auto colour = on ? colours::amber : colours::dim;
    const int key = (int) getParam ("vlKey"), scale = (int) getParam ("vlScale");
    drawLabel (g, keyNames()[key], readOut (753.0f, 697.0f, 855.0f, 747.0f), 12.0f, colour, juce::Justification::centred, true);
    drawLabel (g, scaleNames()[scale], readOut (873.0f, 697.0f, 981.0f, 747.0f), 12.0f, colour, juce::Justification::centred, true);
    // The same 0 to 8 clamp as in applyShape, so the lookup stays in that range whatever
    // shapeIndex holds.
    drawLabel (g, kShapes[(size_t) juce::jlimit (0, 8, shapeIndex)].name, readOut (999.0f, 697.0f, 1123.0f, 747.0f), 12.0f,
               colour, juce::Justification::centred, true);
    // Each read-out and the pair of pads under it are named over the read-out.
    const struct { const char* name; float x; } legends[] { { "KEY", 804.0f }, { "SCALE", 927.0f }, { "HARMONY", 1061.0f } };
    const int legendW = evenRound (110.0f * rackScale);
    // Each x is the middle of the read-out below it: KEY is (753 + 855) / 2 = 804, SCALE (873 +
    // 981) / 2 = 927 and HARMONY (999 + 1123) / 2 = 1061. Moving a read-out means moving its
    // legend too.
    for (const auto& legend : legends)
        drawLabel (g, legend.name, { evenRound (rackPoint (legend.x, 0.0f).x - (float) legendW / 2.0f),
                                     evenRound (rackPoint (0.0f, 686.0f).y - 7.0f), legendW, 14 },
                   9.5f, on ? kLabelGrey : colours::dim, juce::Justification::centred, true);

    const float lampSize = rackScale * 8.4f * 1.15f;
    // The lamps sit 226 rack units apart, at 280, 506, 732 and 958. A voice's lamp needs both the
    // module and the voice to be on.
    for (int i = 0; i < 4; ++i)
        lamp (g, rackPoint (280.0f + 226.0f * (float) i, 831.0f), lampSize, on && getParam (pid::voice (i, "On")) > 0.5f,
              "led_on_amber", "led_off_amber");
    lamp (g, rackPoint (186.0f, 727.5f), lampSize, on, "led_on_amber", "led_off_amber");

    // The voice map: pan across, step up and down, dot size by level.
    const auto M = voiceMap();
    g.setColour (kMapFace);
    g.fillRect (M);
    g.setColour (colours::amber.withAlpha ((juce::uint8) 0x1f));
    const float midY = M.getY() + 0.5f * M.getHeight();
    // The factor 0.45 must match the one in mouseDrag, where 0.45 of the height equals 14 steps.
    // These lines therefore mark -14, -7, 0, 7 and 14 steps. The cast to int puts each one pixel
    // line on a whole coordinate.
    for (float v : { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f })
        g.fillRect (M.getX(), (float) (int) (midY - v * 0.45f * M.getHeight()), M.getWidth(), 1.0f);
    g.fillRect ((float) (int) (M.getX() + 0.5f * M.getWidth()), M.getY(), 1.0f, M.getHeight());
    for (int i = 0; i < 4; ++i)
    {
        // A voice that is off gets no dot, and mouseDown skips it by the same test, so an
        // invisible dot cannot be picked up.
        if (getParam (pid::voice (i, "On")) < 0.5f)
            continue;
        const auto c = voiceDot (i);
        // A level of 0 still gives a radius of 4, which leaves room for the voice number; a level
        // of 1 gives 9.
        const float r = 4.0f + 5.0f * getParam (pid::voice (i, "Level"));
        // The halo has to be drawn before the dot, as it is 1.8 times as wide and would otherwise
        // tint it.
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

void PostPage::paintColumns (juce::Graphics& g)
{
    // The left column fills the space beside the rack with 10 pixels free on both sides: with
    // rackX at 200 it runs from 10 to 190. The right column starts 10 pixels past the rack's edge
    // and reuses this width.
    const float w = rackX - 20.0f;
    panelBox (g, { 10.0f, 8.0f, w, 182.0f }, {}, 0.0f);
    panelBox (g, { 10.0f, 246.0f, w, 158.0f }, {}, 0.0f);
    const float R = rackX + 1280.0f * rackScale + 10.0f;
    panelBox (g, { R, 8.0f, w, 66.0f }, "TEMPO", 0.0f);
    panelBox (g, { R, 486.0f, w, 196.0f }, "VOICE PAN", 0.0f);
    const int Rx = (int) R;
    // A two by two grid: V1 and V2 on the upper row, V3 and V4 below. The heights are fixed pixels
    // that must stay inside the VOICE PAN panel, which spans 486 to 682.
    const juce::Point<int> places[] = { { Rx + 8, 574 }, { Rx + 88, 574 }, { Rx + 8, 660 }, { Rx + 88, 660 } };
    for (int i = 0; i < 4; ++i)
        drawLabel (g, "V" + juce::String (i + 1), { places[i].x, places[i].y, 52, 14 }, 10.0f, colours::dim,
                   juce::Justification::centred, true);
}

} // namespace vorn::ui
