#include "ShareSheet.h"

namespace vorn::platform
{

bool showShareSheet (juce::Component& anchor, juce::Rectangle<int> area, const juce::File& file, const juce::String& text)
{
    juce::ignoreUnused (area, text);

    juce::Component* top = nullptr;
    for (auto* c = &anchor; c != nullptr; c = c->getParentComponent())
        if (c->isOnDesktop())
        {
            top = c;
            break;
        }
    if (top == nullptr || top->getPeer() == nullptr)
        return false;

    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return false;

    // The desktop has no share picker to anchor at the rectangle: the caller's fallback runs.
    return false;
}

} // namespace vorn::platform
