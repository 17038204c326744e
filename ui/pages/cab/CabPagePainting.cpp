// Painting the cabinet page: the stage with one cabinet or the two of the dual cab, and the page around it.

#include "ui/pages/cab/CabPage.h"
#include "ui/pages/cab/CabPageShared.h"

#include "engine/Params.h"
#include "ui/Colours.h"
#include "ui/PageConstants.h"
#include "ui/PanelBox.h"

namespace vorn::ui
{
using namespace cabpage;

// Paints the cabinet page from back to front: background, stage, right-hand column, drawer.
// paint() shows either one cabinet picture or, with the dual cab on, paintDualStage(), which keeps
// the unmoving parts in two cached images and draws the mics live over them. The cache is rebuilt
// when stageKey changes, so what the cached painters read has to be part of that key. drawCab
// tells the geometry functions which cab is being painted and goes back to -1 afterwards.
void CabPage::drawCapNote (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x99000000));
    g.fillRect (20, 474, 782, 224);
    g.setColour (juce::Colour (0xc7000000));
    g.fillRoundedRectangle (40.0f, 404.0f, 560.0f, 22.0f, 4.0f);
    g.setColour (withAlphaByte (colours::amber, 0xe6));
    g.drawRoundedRectangle (40.5f, 404.5f, 559.0f, 21.0f, 4.0f, 1.0f);
    drawLabel (g, juce::CharPointer_UTF8 ("CAB INCLUDED IN CAPTURE \xc2\xb7 CAB A / CAB B INACTIVE (SMART BYPASS)"),
               { 40, 404, 560, 22 }, 10.5f, colours::amber, juce::Justification::centred, true);
}

// Fills the stage, 800 by 440 from x = 8, with opaque colour. The wall ends and the floor begins
// at y = 388, where xf() stands the cabinets on the dual stage.
void CabPage::paintStageBackground (juce::Graphics& g)
{
    const juce::Colour floor (0xff050506);
    g.setColour (floor);
    g.fillRect (8, 0, 800, 440);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1c1f), 408.0f, 120.0f, floor, 878.0f, 120.0f, true));
    g.fillRect (8, 0, 800, 388);
    {
        juce::ColourGradient fade (juce::Colour (0xff17181a), 408.0f, 388.0f, floor, 408.0f, 440.0f, false);
        // The floor strip is 52 high, so this stop lies 13 units below the line; most of the
        // darkening happens there, close to the cabinets' feet.
        fade.addColour (0.25, juce::Colour (0xff0e0f10));
        g.setGradientFill (fade);
        g.fillRect (8, 388, 800, 52);
    }
    {
        juce::ColourGradient line (juce::Colours::white.withAlpha ((juce::uint8) 0), 8.0f, 388.0f,
                                   juce::Colours::white.withAlpha ((juce::uint8) 0), 808.0f, 388.0f, false);
        line.addColour (0.5, juce::Colours::white.withAlpha ((juce::uint8) 0x12));
        g.setGradientFill (line);
        g.fillRect (juce::Rectangle<float> (8.0f, 387.5f, 800.0f, 1.0f));
    }

}

// Paints cab n from back to front: shadow, reflection, glow, photograph, frame and, when silent, a
// veil. It runs only when paintDualStage() rebuilds its layers, so a new parameter read here must
// also go into the key there, or the old picture would stay on screen.
void CabPage::paintCabStatic (juce::Graphics& g, int n, bool cabSilent)
{
    const int active = shownCab();
    const int type = juce::jlimit (0, 2, (int) getParam (n == 1 ? "cabBType" : "cabType"));
    const auto t = xf (n);
    const auto body = kArtBody[(size_t) type];
    const juce::Rectangle<float> B (t.dx + t.k * body.getX(), t.dy + t.k * body.getY(), t.k * body.getWidth(),
                                    t.k * body.getHeight());
    const float cx = B.getCentreX(), bottom = B.getBottom();
    const bool isActive = n == active;

    // Five ellipses, each larger and fainter than the one before, pile up in the middle and give a
    // soft edge without a blur.
    const float shadowAlpha[] { 0x38, 0x2f, 0x26, 0x1d, 0x14 };
    const float shadowW[] { 1.02f, 1.08f, 1.14f, 1.20f, 1.26f };
    const float shadowH[] { 10.0f, 17.0f, 24.0f, 31.0f, 38.0f };
    for (int i = 0; i < 5; ++i)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) shadowAlpha[i]));
        const float w = B.getWidth() * shadowW[i];
        g.fillEllipse (cx - w / 2.0f, bottom + 1.0f - shadowH[i] / 2.0f, w, shadowH[i]);
    }

    // The reflection ends at the stage's lower edge: with the bottom at 388 it is at most 52 high,
    // less for a low cabinet.
    const float rh = juce::jmin (440.0f - bottom, 0.32f * B.getHeight());
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (juce::Rectangle<float> (B.getX(), bottom, B.getWidth(), juce::jmax (rh, 0.0f)).toNearestInt());
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.setOpacity (0x1a / 255.0f);
        // The negative y scale turns the picture upside down, and 2 * bottom - dy keeps the
        // cabinet's lower edge in place. With bottom at 388, a point 47 units above the edge lands
        // at 435, 47 below it.
        if (art[(size_t) type].isValid())
            g.drawImageTransformed (art[(size_t) type], juce::AffineTransform (t.k, 0.0f, t.dx, 0.0f, -t.k, 2.0f * bottom - t.dy));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x000e0f10), 0.0f, bottom, juce::Colour (0xff060607), 0.0f,
                                                 bottom + rh, false));
        g.fillRect (juce::Rectangle<float> (B.getX(), bottom, B.getWidth(), juce::jmax (rh, 0.0f)));
    }

    if (isActive)
    {
        // The glow is cut off at the sides of the stage and just below the floor line, at 394.
        const float x0 = juce::jmax (8.0f, B.getX() - 0.3f * B.getWidth());
        const float x1 = juce::jmin (808.0f, B.getX() + 1.3f * B.getWidth());
        const float y0 = juce::jmax (0.0f, B.getY() - 40.0f), y1 = juce::jmin (394.0f, B.getBottom() + 40.0f);
        if (x1 - x0 >= 0.0f && y1 - y0 >= 0.0f)
        {
            g.setGradientFill (juce::ColourGradient (withAlphaByte (colours::amber, 0x29), cx, B.getCentreY(),
                                                     withAlphaByte (colours::amber, 0x00), cx + 0.78f * B.getWidth(),
                                                     B.getCentreY(), true));
            g.fillRect (juce::Rectangle<float> (x0, y0, x1 - x0, y1 - y0));
        }
    }

    {
        juce::Graphics::ScopedSaveState saved (g);
        // Keeps the parts of the photograph around the cabinet body off the stage.
        g.reduceClipRegion (B.toNearestInt());
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setColour (juce::Colours::white);
        if (art[(size_t) type].isValid())
            g.drawImageTransformed (art[(size_t) type], juce::AffineTransform (t.k, 0.0f, t.dx, 0.0f, t.k, t.dy));
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x12), cx, B.getY(),
                                                 juce::Colours::white.withAlpha ((juce::uint8) 0), cx,
                                                 B.getY() + 0.55f * B.getHeight(), false));
        g.fillRect (B);
    }

    if (isActive)
    {
        // Drawn from the widest and faintest ring to the narrow, nearly solid one, which together
        // read as a glowing frame.
        const struct { float grow; int alpha; float corner, thickness; } rings[] {
            { 9.0f, 0x1a, 12.0f, 2.0f }, { 7.0f, 0x33, 10.0f, 2.0f }, { 5.0f, 0x4c, 8.0f, 2.0f }, { 3.0f, 0xf2, 6.0f, 1.6f }
        };
        for (const auto& ring : rings)
        {
            g.setColour (withAlphaByte (colours::amber, ring.alpha));
            g.drawRoundedRectangle ({ B.getX() - ring.grow, B.getY() - ring.grow, juce::jmax (0.0f, B.getWidth() + 2.0f * ring.grow),
                                      juce::jmax (0.0f, B.getHeight() + 2.0f * ring.grow) },
                                    ring.corner, ring.thickness);
        }
    }
    else
    {
        g.setColour (juce::Colour (0x4c000000));
        g.fillRoundedRectangle (B, 3.0f);
        g.setColour (juce::Colour (0x0fffffff));
        g.drawRoundedRectangle ({ B.getX() + 0.5f, B.getY() + 0.5f, juce::jmax (0.0f, B.getWidth() - 1.0f),
                                  juce::jmax (0.0f, B.getHeight() - 1.0f) },
                                4.0f, 1.0f);
    }
    // This veil covers only the body. The amber rings lie 3 to 9 units outside it, so the edited
    // cab still stands out.
    if (cabSilent)
    {
        g.setColour (juce::Colour (0x80000000));
        g.fillRoundedRectangle (B, 3.0f);
    }

}

void CabPage::paintDualStage (juce::Graphics& g, bool cabSilent)
{
    // What stands still between frames (the floor, each cabinet's photograph, reflection, glow
    // and frame) is rendered once per look and display scale: cab A over the floor in one layer,
    // cab B in a transparent layer over it, the microphones and badges of each cab drawn live
    // between and over them in the painting order of the stage.
    const float scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int active = shownCab();
    // Holds what the cached painters depend on: display scale, both cabinet types, the edited cab
    // and the silent state. Mic parameters stay out on purpose, since the mics are drawn live and
    // a drag would otherwise rebuild both layers on each move.
    const auto key = juce::String (scale) + "|" + juce::String ((int) getParam ("cabType")) + "|"
                     + juce::String ((int) getParam ("cabBType")) + "|" + juce::String (active) + "|" + (cabSilent ? "s" : "");
    if (key != stageKey)
    {
        stageKey = key;
        const juce::Rectangle<float> area (8.0f, 0.0f, 800.0f, 440.0f);
        for (int n = 0; n < 2; ++n)
        {
            auto& layer = stageLayer[(size_t) n];
            // The layer has physical pixels, so a scale of 1.5 gives 1200 by 660. The last
            // argument clears it to transparent, which the second layer needs because only cab B
            // is painted into it.
            layer = juce::Image (juce::Image::ARGB, juce::roundToInt (area.getWidth() * scale),
                                 juce::roundToInt (area.getHeight() * scale), true);
            juce::Graphics lg (layer);
            // Moves the stage's left edge from 8 to 0 first and scales after that, so the painters
            // can keep using page coordinates.
            lg.addTransform (juce::AffineTransform::translation (-area.getX(), -area.getY()).scaled (scale));
            // The floor is opaque; in the second layer it would hide cab A and its mics.
            if (n == 0)
                paintStageBackground (lg);
            paintCabStatic (lg, n, cabSilent);
        }
    }

    for (int n = 0; n < 2; ++n)
    {
        g.setOpacity (1.0f);   // images take the current colour's alpha
        g.drawImage (stageLayer[(size_t) n], { 8.0f, 0.0f, 800.0f, 440.0f });
        const int type = juce::jlimit (0, 2, (int) getParam (n == 1 ? "cabBType" : "cabType"));
        const bool isActive = n == active;

        // While this is set, the geometry answers for cab n instead of the edited one. It has to
        // return to -1, because the mouse handlers use the same functions between paints.
        drawCab = n;
        drawMics (g, cabSilent, isActive);
        drawCab = -1;

        // The same places as the label areas tested in mouseDown(), so moving a pill means moving
        // its click area too.
        const float bx = n == 0 ? 122.0f : 510.0f;
        g.setColour (juce::Colour (0xf0101012));
        g.fillRoundedRectangle (bx, 406.0f, 184.0f, 22.0f, 11.0f);
        g.setColour (isActive ? colours::amber : juce::Colour (0xff4a4b50));
        g.drawRoundedRectangle (bx + 0.5f, 406.5f, 183.0f, 21.0f, 11.0f, isActive ? 1.6f : 1.0f);
        g.setColour (isActive ? colours::amber : juce::Colour (0xff3a3b40));
        g.fillEllipse (bx + 4.0f, 408.0f, 18.0f, 18.0f);
        const juce::String letter = n == 0 ? "A" : "B";
        drawLabel (g, letter, juce::Rectangle<float> (bx + 4.0f, 408.0f, 18.0f, 18.0f).toNearestInt(), 11.0f,
                   isActive ? juce::Colour (0xff141416) : withAlphaByte (colours::text, 0xcc), juce::Justification::centred, true);

        juce::String tail;
        // The count of mics comes before the kind of source: with both on, the label says "2 MICS"
        // even if an IR is loaded.
        if (getParam (pid::micS (n, 0, "On")) > 0.5f && getParam (pid::micS (n, 1, "On")) > 0.5f)
            tail = "2 MICS";
        else if (hasIr (n, 0) && getParam (pid::micS (n, 0, "IrOn")) > 0.5f)
            tail = "IR";
        else
            tail = micModelNames[juce::jlimit (0, 8, (int) getParam (pid::micS (n, 0, "Voice")))];
        const juce::String dot = juce::CharPointer_UTF8 ("  \xc2\xb7  ");
        drawLabel (g, "CAB " + letter + dot + cabTypes()[type] + dot + tail,
                   juce::Rectangle<float> (bx + 26.0f, 406.0f, 150.0f, 22.0f).toNearestInt(), 10.5f,
                   isActive ? colours::amber : withAlphaByte (colours::text, 0x99), juce::Justification::centred, false);
    }

    drawLabel (g, "click a cab to edit it", { 150, 12, 170, 26 }, 9.5f, withAlphaByte (colours::dim, 0xd9),
               juce::Justification::centredLeft, false);
    drawLabel (g, "CAB BLEND", { 358, 34, 100, 12 }, 8.5f, withAlphaByte (colours::dim, 0xe6), juce::Justification::centred, false);
    drawLabel (g, "A", { 300, 12, 16, 26 }, 10.5f, active == 0 ? colours::amber : withAlphaByte (colours::text, 0xb2),
               juce::Justification::centred, true);
    drawLabel (g, "B", { 500, 12, 16, 26 }, 10.5f, active == 1 ? colours::amber : withAlphaByte (colours::text, 0xb2),
               juce::Justification::centred, true);
}

// The drawer is painted last so that it covers the stage and the column. cabSilent joins two
// cases, the cab switched off and the smart bypass, which look alike apart from the text over the
// picture.
void CabPage::paint (juce::Graphics& g)
{
    g.fillAll (colours::bg);
    const bool smart = smartBypassActive();
    const bool cabSilent = getParam ("cabOn") < 0.5f || smart;
    const bool dualOn = getParam ("cabBOn") > 0.5f;
    const bool bass = bassArt();
    const bool fourByTen = bass && processor.cabArtIs4x10();
    const juce::String dot = juce::CharPointer_UTF8 ("\xc2\xb7");

    if (dualOn)
    {
        paintDualStage (g, cabSilent);
    }
    else
    {
        const int kind = fourByTen ? 4 : bass ? 3 : juce::jlimit (0, 2, (int) getParam ("cabType"));
        // Takes the double-size picture when there is one and the plain one otherwise. Both are
        // stretched into the same rectangle, so the choice does not move anything.
        const auto& picture = art2x[(size_t) kind].isValid() ? art2x[(size_t) kind] : art[(size_t) kind];
        if (picture.isValid())
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            // This rectangle must agree with the single-view transform in xf(): offset 168, 2 and
            // scale 0.6, which makes 480 by 432 out of 800 by 720 art units. Changing one alone
            // would shift the mics off the speakers.
            g.drawImage (picture, { 168.0f, 2.0f, 480.0f, 432.0f }, juce::RectanglePlacement::stretchToFit);
        }
        if (cabSilent)
        {
            g.setColour (juce::Colour (0x8c000000));
            // The shade goes down before drawMics(), so the greyed mics stay readable on top of
            // it.
            g.fillRect (168, 2, 480, 432);
            drawLabel (g, smart ? "CAB BYPASSED " + dot + " FULL-RIG CAPTURE ALREADY INCLUDES A CAB" : juce::String ("CAB OFF"),
                       { 8, 200, 800, 40 }, 16.0f, colours::amber, juce::Justification::centred, true);
        }
        drawMics (g, cabSilent, true);
    }

    // The right-hand column.
    const auto title = fourByTen ? "CABINET  " + dot + "  B4x10" : bass ? "CABINET  " + dot + "  VODOVE 810" : juce::String ("OHMS");
    panelBox (g, { 818.0f, 8.0f, 454.0f, 80.0f }, title, 11.0f);
    drawLabel (g, "SPEAKER", { 1082, 23, 50, 22 }, 9.5f, colours::dim, juce::Justification::centredRight, true);
    if (! bass)
        drawLabel (g, juce::CharPointer_UTF8 ("\xe2\x86\x92"), { 976, 23, 10, 22 }, 10.0f, colours::dim,
                   juce::Justification::centred, true);
    for (int i = 0; i < 2; ++i)
    {
        // Panels 230 high at a step of 245 start at y = 100 and 345, leaving a gap of 15.
        panelBox (g, { 818.0f, 100.0f + 245.0f * (float) i, 454.0f, 230.0f }, i == 0 ? "MIC 1" : "MIC 2", 4.0f);
        paintMicPanel (g, i);
    }
    panelBox (g, { 818.0f, 588.0f, 454.0f, 76.0f }, "MIC BLEND", 0.0f);
    drawLabel (g, "MIC 1", { 840, 632, 42, 14 }, 10.0f, withAlphaByte (colours::text, 0xbf), juce::Justification::centredLeft, true);
    drawLabel (g, "MIC 2", { 1208, 632, 42, 14 }, 10.0f, withAlphaByte (colours::text, 0xbf), juce::Justification::centredRight, true);

    if (dualOn)
    {
        const juce::String badge = shownCab() == 1 ? "CAB B" : "CAB A";
        // One badge across the top edge of each panel, so it is clear which cab the shared
        // controls belong to.
        for (float y : { 2.0f, 94.0f, 338.0f, 582.0f })
        {
            g.setColour (juce::Colour (0xff141416));
            g.fillRoundedRectangle (1016.0f, y - 0.5f, 58.0f, 15.0f, 4.0f);
            g.setColour (withAlphaByte (colours::amber, 0xe6));
            g.drawRoundedRectangle (1016.5f, y, 57.0f, 14.0f, 4.0f, 1.0f);
            drawLabel (g, badge, juce::Rectangle<float> (1016.0f, y, 58.0f, 15.0f).toNearestInt(), 9.5f, colours::amber,
                       juce::Justification::centred, true);
        }
    }

    drawDrawer (g);
}

} // namespace vorn::ui
