#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vorn::ui
{

/** The status LED of the input setup: green when the level is matched (`on`), amber when the
    input still runs at the default level. A halo, a lit body and a dark rim; `radius` in
    design units. Message thread only. */
void ledDot (juce::Graphics& g, juce::Point<float> centre, float radius, bool on);

} // namespace vorn::ui
