#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** A rotary knob with a wide centre detent: while it is dragged, every value within 0.85 of 0
    lands on exactly 0, so a bipolar control such as transpose finds its off position by feel
    (on the -12..12 semitone range, about +-0.85 st of knob travel). Message thread only. */
class DetentKnob : public juce::Slider
{
public:
    /** Dragging (any mode but notDragging): |value| < 0.85 becomes 0; otherwise unchanged. */
    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;
};

} // namespace vorn::ui
