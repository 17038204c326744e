/*
 * Walks a component tree depth first and turns keyboard focus off for every button, slider and
 * combo box it meets.
 */
#include "ControlFocus.h"

namespace vorn::ui
{

bool ControlFocus::isControl (const juce::Component& component)
{
    return dynamic_cast<const juce::Button*> (&component) != nullptr
           || dynamic_cast<const juce::Slider*> (&component) != nullptr
           || dynamic_cast<const juce::ComboBox*> (&component) != nullptr;
}

void ControlFocus::release (juce::Component& top)
{
    if (isControl (top))
    {
        top.setWantsKeyboardFocus (false);
        top.setMouseClickGrabsKeyboardFocus (false);
    }
    // Recurses below controls too; children added later need another call.
    for (auto* child : top.getChildren())
        release (*child);
}

} // namespace vorn::ui
