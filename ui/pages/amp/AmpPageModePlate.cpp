// Bass and keys plate painting: the instrument-mode panel's legends and readout, and the KEYS banner.
#include "AmpPage.h"

#include "AmpUi.h"
#include "LabelScaleScope.h"
#include "ui/Art.h"
#include "ui/Colours.h"
#include "ui/UiClock.h"

namespace vorn::ui
{

using namespace ampui;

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
    const int width = justification == juce::Justification::centred ? area.getWidth() - 4 : area.getWidth();
    const LabelScaleScope unscaled (1.0f);
    PageBase::drawLabel (g, text, area.withSizeKeepingCentre (width, juce::jmax (area.getHeight(), roundEven (size + 2.0f))), size,
                         colour, justification, true);
}
} // namespace

void AmpPage::drawBassPlate (juce::Graphics& g) const
{
    art::drawNine (g, art::img ("plate"), kBassPlate, 48, juce::jmin (0.3f * 94.0f, 22.0f));
    const int px = (int) kBassPlate.getX(), py = (int) kBassPlate.getY();
    const juce::Colour legend (0xffd8d6d0);
    const auto leftCentred = juce::Justification::centredLeft;
    if (getParam ("bassOn") > 0.5f)
    {
        const char* const names[4] { "XOVER", "CLEAN LOW", "DI BLEND", "COMP" };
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
            g.drawImageTransformed (led, juce::AffineTransform::scale (side / (float) led.getWidth(), side / (float) led.getHeight())
                                             .translated ((float) px + 90.0f - 3.6129f, (float) py + 80.0f - 3.6129f));
        }
        drawPlateLabel (g, "STEREO IN", { px + 98, py + 73, 90, 14 }, 10.0f, colours::dim, leftCentred);
    }
    else
    {
        drawLabel (g, "BASS: clean lows / DI blend / bass comp", { px + 10, py + 38, 324, 14 }, 10.0f, colours::dim, leftCentred, true);
        drawLabel (g, "KEYS: stereo in / amp off / SPINAR", { px + 10, py + 56, 324, 14 }, 10.0f, colours::dim, leftCentred, true);
    }
}

juce::String AmpPage::xoverReadout (float hz)
{
    return juce::String ((int) hz) + " Hz";
}

void AmpPage::drawKeysBanner (juce::Graphics& g, int faceIndex) const
{
    const double t = (UiClock::nowMs() - keysBannerStartMs) * 0.001;
    const auto alphaByte = [] (float a) { return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, a) * 255.0f); };
    if (t >= 0.0 && t < 2.5)
    {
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
    const juce::Point<int> p = faceIndex == 4 ? juce::Point<int> (1012, 92) : juce::Point<int> (976, 196);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xb8));
    g.fillRoundedRectangle ((float) p.x, (float) p.y, 142.0f, 22.0f, 11.0f);
    g.setColour (juce::Colour (0x8cffb04a));
    g.drawRoundedRectangle ((float) p.x + 0.5f, (float) p.y + 0.5f, 141.0f, 21.0f, 11.0f, 1.0f);
    drawLabel (g, u8 ("KEYS  \xc2\xb7  AMP OFF"), { p.x, p.y, 142, 22 }, 11.0f, juce::Colour (0xffffb04a),
               juce::Justification::centred, true);
}
} // namespace vorn::ui
