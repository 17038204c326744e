// DIVEZI DO plate painting: the fader slots, the pilot lamp, the LEDs and every legend of the bass head.
#include "AmpPage.h"

#include "AmpUi.h"
#include "LabelScaleScope.h"
#include "engine/Params.h"
#include "ui/ArtGeometry.h"
#include "ui/VornLookAndFeel.h"

namespace vorn::ui
{

using namespace ampui;

namespace
{
/** The size a bass-head label of size `base` is drawn at: grown a little when the page is drawn small. */
float qbLabelSize (float base)
{
    const float s = PageBase::sLabelScale;
    return s > 0.05f && s < 0.95f ? juce::jmin (11.0f / s, 1.2f * base) : base;
}

/** One legend of the bass head's plate: a black shadow one unit down, then the ink. */
void drawQbLabel (juce::Graphics& g, const juce::String& text, float x, bool xIsLeft, float cy, float w, float base)
{
    const float size = qbLabelSize (base);
    const int left = xIsLeft ? (int) x : roundEven (x - w / 2.0f);
    const juce::Rectangle<int> r (left, roundEven (cy - (size + 6.0f) / 2.0f), (int) w, roundEven (size + 6.0f));
    const LabelScaleScope unscaled (1.0f);
    PageBase::drawLabel (g, text, r.translated (0, 1), size, juce::Colours::black.withAlpha ((juce::uint8) 0x99),
                         juce::Justification::centred, true);
    PageBase::drawLabel (g, text, r, size, qbx::ink, juce::Justification::centred, true);
}
} // namespace

void AmpPage::drawQbPlate (juce::Graphics& g) const
{
    const auto inkTicks = qbx::ink.withAlpha ((juce::uint8) 0xa6);
    for (float x : qbx::kFaderX)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xd9));
        g.fillRoundedRectangle (x - 3.0f, 352.0f, 6.0f, 76.0f, 3.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.drawLine (x - 2.5f, 427.0f, x + 2.5f, 427.0f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        g.drawLine (x - 3.0f, 353.0f, x + 3.0f, 353.0f, 1.0f);
        g.setColour (inkTicks);
        for (float y : { 360.0f, 390.0f, 420.0f })
        {
            g.drawLine (x - 12.0f, y, x - 4.5f, y, 1.0f);
            g.drawLine (x + 4.5f, y, x + 12.0f, y, 1.0f);
        }
        for (float y : { 375.0f, 405.0f })
        {
            g.drawLine (x - 9.0f, y, x - 4.5f, y, 1.0f);
            g.drawLine (x + 4.5f, y, x + 9.0f, y, 1.0f);
        }
    }

    // The pilot lamp: always lit, whatever the power lever says.
    const juce::Point<float> c (784.0f, 385.0f);
    const float d = 32.3f;
    auto circle = [] (juce::Point<float> centre, float diameter) {
        return juce::Rectangle<float> (diameter, diameter).withCentre (centre);
    };
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.fillEllipse (circle (c + juce::Point<float> (d / 16.0f, d / 12.0f), 13.0f * d / 12.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9a9ca2), c.x - d / 2.0f, c.y - d / 2.0f, juce::Colour (0xff1a1a1c),
                                             c.x + d / 2.0f, c.y + d / 2.0f, false));
    g.fillEllipse (circle (c, d));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    for (int i = 0; i < 28; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / 28.0f;
        const juce::Point<float> dir (std::sin (a), -std::cos (a));
        g.drawLine ({ c + dir * (5.0f * d / 12.0f), c + dir * (d / 2.0f) }, d / 30.0f);
    }
    g.setColour (juce::Colour (0x38ff8a1e));
    g.fillEllipse (circle (c, d));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffc070), c.x - d / 6.0f, c.y - d / 6.0f, juce::Colour (0xff8a2a00),
                                             c.x + 7.0f * d / 24.0f, c.y + 7.0f * d / 24.0f, true));
    g.fillEllipse (circle (c, 7.0f * d / 12.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xbf));
    g.fillEllipse (c.x - 3.0f * d / 16.0f, c.y - 5.0f * d / 24.0f, d / 8.0f, 11.0f * d / 120.0f);

    drawQbLabel (g, "INPUT", 151.0f, true, 351.0f, 70.0f, 12.0f);
    for (int i = 0; i < 6; ++i)
        drawQbLabel (g, qbx::kKnobLabel[i], qbx::kKnob[(size_t) i][0], false, 429.0f, 68.0f, 12.5f);

    const auto& freqs = qbFreqNames();
    const float freqLeft[5] { 407.0f, 393.0f, 430.0f, 466.0f, 452.0f };
    const float freqY[5] { 419.22339f, 368.20679f, 344.5f, 368.20679f, 419.22339f };
    // The two lowest positions sit level with the FREQ name under the knob: each keeps a gap of
    // two units from it, at whatever size the page draws them.
    const float nameHalf = 0.5f * VornLookAndFeel::uiFont (qbLabelSize (12.5f), true).getStringWidthFloat (qbx::kKnobLabel[3]);
    const float freqX = qbx::kKnob[3][0];
    for (int i = 0; i < 5 && i < freqs.size(); ++i)
    {
        float left = freqLeft[i];
        if (i == 0 || i == 4)
        {
            const float half = 0.5f * VornLookAndFeel::uiFont (qbLabelSize (9.5f), true).getStringWidthFloat (freqs[i]);
            const float centre = i == 0 ? juce::jmin (left + 17.0f, freqX - nameHalf - 2.0f - half)
                                        : juce::jmax (left + 17.0f, freqX + nameHalf + 2.0f + half);
            left = centre - 17.0f;
        }
        drawQbLabel (g, freqs[i], left, true, freqY[i], 34.0f, 9.5f);
    }

    const char* const upper[4] { "", "ULTRA", "ULTRA", "GRAPHIC" };
    const char* const lower[4] { "DRIVE", "LO", "HI", "EQ" };
    const char* const below[4] { "CLEAN", "OFF", "OFF", "OFF" };
    for (int i = 0; i < 4; ++i)
    {
        const float tx = qbx::kToggle[(size_t) i][0];
        if (*upper[i] != 0)
            drawQbLabel (g, upper[i], tx, false, 345.0f, 42.0f, 9.0f);
        drawQbLabel (g, lower[i], tx, false, 356.0f, 42.0f, 9.5f);
        if (i >= 1 && qbLevers[(size_t) i] != nullptr)
        {
            const bool on = qbLevers[(size_t) i]->getToggleState();
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff050505), tx - 3.5f, 332.0f, juce::Colour (0xff6a6a6e), tx + 3.5f,
                                                     339.0f, false));
            g.fillEllipse (tx - 3.5f, 332.0f, 7.0f, 7.0f);
            if (on)
            {
                g.setColour (juce::Colour (0x38ffa030));
                g.fillEllipse (tx - 4.6f, 330.9f, 9.2f, 9.2f);
            }
            g.setColour (juce::Colour (on ? 0xffffa030 : 0xff3a2008));
            g.fillEllipse (tx - 2.1f, 333.4f, 4.2f, 4.2f);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (on ? 0xb2 : 0x33)));
            g.fillEllipse (tx - 1.3f, 334.2f, 1.3f, 1.3f);
        }
        drawQbLabel (g, below[i], tx, false, 425.0f, 34.0f, 9.0f);
    }

    drawQbLabel (g, "POWER", 749.0f, true, 418.0f, 70.0f, 11.0f);
    for (int i = 0; i < 9; ++i)
    {
        const int hz = (int) kQbEqHz[i];
        drawQbLabel (g, i < 5 ? juce::String (hz) : juce::String (hz / 1000) + "k", qbx::kFaderX[(size_t) i], false, 452.0f, 34.0f,
                     10.0f);
    }
    drawQbLabel (g, "+12", 1111.0f, true, 360.0f, 26.0f, 9.5f);
    drawQbLabel (g, "0", 1111.0f, true, 390.0f, 26.0f, 9.5f);
    drawQbLabel (g, "-12", 1111.0f, true, 420.0f, 26.0f, 9.5f);
    drawQbLabel (g, "Hz", 1113.0f, true, 452.0f, 22.0f, 9.5f);
}
} // namespace vorn::ui
