#include "DetentKnob.h"

#include <cmath>

namespace vorn::ui
{

double DetentKnob::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
{
    // Only a hand on the knob is caught by the detent: values set by code, the host or an undo
    // step pass untouched.
    if (dragMode != juce::Slider::notDragging && std::abs (attemptedValue) < 0.85)
        return 0.0;
    return attemptedValue;
}

} // namespace vorn::ui
