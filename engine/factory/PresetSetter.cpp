/*
 * Turns plain preset values into parameter edits the host is notified of.
 */
#include "PresetSetter.h"

namespace vorn
{

std::function<void (const juce::String&, float)> presetSetter (juce::AudioProcessorValueTreeState& state)
{
    // Captures the state by reference, so it must outlive the returned function.
    return [&state] (const juce::String& id, float value)
    {
        if (auto* parameter = state.getParameter (id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            parameter->endChangeGesture();
        }
    };
}

} // namespace vorn
