/*
 * Draws the quality card's frame, captions and hint line at fixed positions, and supplies the tip
 * for its first row. JUCE asks getTooltip for a text, which passes the mouse position on to
 * tooltipAt, so the hit test can also be run with a given point.
 */
#include "QualityPopover.h"

#include "ui/VornLookAndFeel.h"

namespace vorn::ui
{

void QualityPopover::paint (juce::Graphics& g)
{
    // The inset leaves room for the 1.5 wide outline, half of which falls outside the rectangle it
    // follows.
    const auto r = getLocalBounds().toFloat().reduced (1.5f);
    g.setColour (juce::Colour (0xff161719));
    g.fillRoundedRectangle (r, 9.0f);
    g.setColour (juce::Colour (0xffe6962a));
    g.drawRoundedRectangle (r, 9.0f, 1.5f);

    g.setFont (VornLookAndFeel::uiFont (13.0f, true).withExtraKerningFactor (0.12f));
    g.setColour (juce::Colour (0xffffbe5a));
    g.drawText ("QUALITY", juce::Rectangle<int> (14, 8, 200, 18), juce::Justification::centredLeft);

    g.setFont (VornLookAndFeel::uiFont (10.0f, true));
    g.setColour (juce::Colour (0xffa0a4ab));
    g.drawText ("A2 QUALITY", juce::Rectangle<int> (14, 32, 200, 12), juce::Justification::centredLeft);
    g.drawText ("OVERSAMPLING", juce::Rectangle<int> (14, 82, 200, 12), juce::Justification::centredLeft);
    g.drawText ("INPUT MODE", juce::Rectangle<int> (14, 132, 200, 12), juce::Justification::centredLeft);

    // Only the font changes here: the hint keeps the captions' grey.
    g.setFont (VornLookAndFeel::uiFont (9.5f, false));
    g.drawText ("LITE: lighter CPU for big sessions", juce::Rectangle<int> (14, 182, 220, 12),
                juce::Justification::centredLeft);
}

juce::String QualityPopover::tooltipAt (juce::Point<int> p) const
{
    // At 240 wide, x from 8 to 232 counts as inside.
    if (p.x < 8 || p.x > getWidth() - 8)
        return {};
    // The caption and the FULL / LITE row under it.
    if (p.y >= 28 && p.y < 78)
        return "A2 QUALITY: how finely captures of the A2 kind are computed. FULL: highest accuracy. "
               "LITE: lighter on CPU, for big sessions";
    return {};
}

juce::String QualityPopover::getTooltip()
{
    return tooltipAt (getMouseXYRelative());
}

} // namespace vorn::ui
