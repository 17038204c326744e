// The hover texts of the board's stock, capture and post-cab units.
#pragma once

#include <juce_core/juce_core.h>

namespace vorn::ui
{

/** Texts shown over the units: a stock or capture pedal by its board unit (0..12), a post-cab
    unit (0..3); empty for other numbers. */
namespace fxtips
{
juce::String pedal (int unit);
juce::String post (int unit);
}

} // namespace vorn::ui
