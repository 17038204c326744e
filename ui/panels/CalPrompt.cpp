/*
 * Draws a small card with a title, a short message and two buttons whose clicks go to callbacks
 * the owner supplies. The message is rebuilt from the public fields at each paint, so after
 * changing a field the owner must repaint the card; nothing here watches them.
 */
#include "CalPrompt.h"

#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"

namespace vorn::ui
{

CalPrompt::CalPrompt()
{
    addAndMakeVisible (setUpButton);
    addAndMakeVisible (notNowButton);
    // A click does nothing while its callback is unset.
    setUpButton.onClick = [this] { if (onSetUp) onSetUp(); };
    notNowButton.onClick = [this] { if (onNotNow) onNotNow(); };
    setSize (380, 92);
}

void CalPrompt::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The one-pixel inset keeps the outline, which straddles the card's edge, inside the
    // component.
    const juce::Rectangle<float> card (1.0f, 1.0f, w - 2.0f, h - 2.0f);
    g.setColour (juce::Colour (0xfa17171b));
    g.fillRoundedRectangle (card, 9.0f);
    g.setColour (colours::teal.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (card, 9.0f, 1.0f);

    g.setColour (colours::text);
    g.setFont (VornLookAndFeel::uiFont (12.5f, true));
    g.drawText ("This capture expects a calibrated input", juce::Rectangle<int> (14, 8, getWidth() - 28, 18),
                juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xffc8c8d0));
    g.setFont (VornLookAndFeel::uiFont (11.5f, false));
    // Either warning replaces the grey set above with amber.
    if (noAudio || inputMuted)
        g.setColour (colours::amber);
    VornLookAndFeel::drawFitted (g, bodyText(), { 14, 26, getWidth() - 28, 30 }, juce::Justification::topLeft, 2);
}

juce::String CalPrompt::bodyText() const
{
    const auto level = juce::String (captureDbu, 1) + " dBu";
    // No device, or a muted input, would make the setup's level test hear nothing: a device comes
    // first (unmuting alone would not help), then the unmute.
    if (noAudio)
        return "Captured at " + level + ". No audio is running: pick a device in Options > Audio/MIDI Settings first.";
    if (inputMuted)
        return "Captured at " + level + ". Your input is muted: unmute it in Options > Audio/MIDI Settings first.";
    return "It was captured at " + level + ". Pick your interface once and it will feel like the real amp.";
}

void CalPrompt::resized()
{
    const int w = getWidth(), h = getHeight();
    // At 380 x 92 SET UP spans x 194 to 274 and NOT NOW 282 to 366, both from y 60, just below the
    // body text's end at 56.
    setUpButton.setBounds (w - 186, h - 32, 80, 24);
    notNowButton.setBounds (w - 98, h - 32, 84, 24);
}

} // namespace vorn::ui
