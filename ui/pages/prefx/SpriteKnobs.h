// The photographed sprite knobs on the board: view and bounds of a page knob.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** Makes a page knob a photographed sprite knob: picks the view from where the knob sits on its
    pedal and sizes the slider to the scaled sprite frame around the knob's visual centre. */
void useVuduri (juce::Slider& slider, float knobX, float centreX, float spread, float capRadius);

} // namespace vorn::ui
