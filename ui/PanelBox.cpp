/*
 * Paints a panel's plate art and lays its title over it, with the caption rectangle computed
 * separately so that other code can find it.
 */
#include "PanelBox.h"

#include "Art.h"
#include "Colours.h"
#include "VornLookAndFeel.h"

namespace vorn::ui
{

juce::Rectangle<float> panelCaption (juce::Rectangle<float> box, float titleOffset)
{
    // A 100 x 40 box at the origin with no offset gives a caption at (30, 9), 40 wide and 14 high.
    return { box.getX() + 30.0f, box.getY() + 9.0f + titleOffset, juce::jmax (0.0f, box.getWidth() - 60.0f),
             juce::jlimit (0.0f, 14.0f, box.getHeight() - 18.0f) };
}

void panelBox (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& title, float titleOffset)
{
    art::drawNine (g, art::img ("plate"), box, 48, juce::jmin (0.3f * box.getHeight(), 22.0f));
    if (title.isEmpty())
        return;

    const auto caption = panelCaption (box, titleOffset);
    g.setFont (VornLookAndFeel::uiFont (11.0f, true));
    // The shadow goes first so the title covers it.
    g.setColour (juce::Colour (0x99000000));
    g.drawText (title, caption.translated (0.0f, 1.0f), juce::Justification::centredLeft, true);
    g.setColour (colours::text.withAlpha ((juce::uint8) 0xd1));
    g.drawText (title, caption, juce::Justification::centredLeft, true);
}

} // namespace vorn::ui
