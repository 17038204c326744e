/*
 * Draws a rounded, slightly see-through panel with its caption in the middle; the caption is kept
 * as the component's name, which paint reads back.
 */
#include "StandIn.h"

#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"

namespace vorn::ui
{

StandIn::StandIn (const juce::String& caption)
{
    setName (caption);
}

StandIn::~StandIn() = default;

void StandIn::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (colours::panel.withAlpha (0.92f));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (colours::line);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
    g.setColour (colours::dim);
    // The text is 30% of the height, held between 9 and 18: a panel 40 high gets 12.
    g.setFont (VornLookAndFeel::uiFont (juce::jlimit (9.0f, 18.0f, (float) getHeight() * 0.3f), true));
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, true);
}

} // namespace vorn::ui
