/*
 * Paints the page's caption, kept as the component's name, in the middle of the space, below a
 * strip with the two amp names when at least one is set.
 */
#include "StandInPage.h"

#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"

namespace vorn::ui
{

StandInPage::StandInPage (VornProcessor& processorToEdit, EditorServices& editorServices, const juce::String& caption)
    : PageBase (processorToEdit, editorServices)
{
    setName (caption);
}

StandInPage::~StandInPage() = default;

void StandInPage::paint (juce::Graphics& g)
{
    g.setColour (colours::dim);
    g.setFont (VornLookAndFeel::uiFont (28.0f, true));
    auto area = getLocalBounds();
    if (ampNameA.isNotEmpty() || ampNameB.isNotEmpty())
    {
        g.setFont (VornLookAndFeel::uiFont (16.0f, true));
        // Cutting the strip off the area centres the page name in what remains. Taking the left
        // half for A then leaves the right half in top for B.
        auto top = area.removeFromTop (40);
        g.drawText ("A  " + ampNameA, top.removeFromLeft (top.getWidth() / 2), juce::Justification::centred, true);
        g.drawText ("B  " + ampNameB, top, juce::Justification::centred, true);
    }
    g.drawText (getName(), area, juce::Justification::centred, true);
}

} // namespace vorn::ui
