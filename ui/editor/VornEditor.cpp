#include "VornEditor.h"

namespace vorn
{

VornEditor::VornEditor (VornProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), processor (processorToEdit)
{
    setSize (1280, 840);
}

VornEditor::~VornEditor() = default;

void VornEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

} // namespace vorn
