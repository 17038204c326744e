#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vorn::ui
{

/** The titled panel frame of the cabinet page, its drawer and the post-effects rack: the "plate"
    art as a nine-slice over `box`, then `title` (if any) in bold 11 with a shadow one unit below,
    `titleOffset` units lower than the standard caption line. Message thread only. */
void panelBox (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& title, float titleOffset);

/** Where `panelBox` writes the title: empty in width when the box is too narrow, 0 high when the
    box is lower than 18 units. */
juce::Rectangle<float> panelCaption (juce::Rectangle<float> box, float titleOffset);

} // namespace vorn::ui
