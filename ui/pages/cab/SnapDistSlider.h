// The MIC DISTANCE view's distance slider and the snapping of a distance to the usual placements.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui::eqmic
{

/** A microphone distance in inches as the cabinet page stores it: clamped to 0..12, then either
    in tenths (`fine`, halves away from zero) or at the nearest of the usual placements 0, 1, 2,
    4, 6, 8 and 12 in, a value exactly between two of them taking the smaller. */
double snapInches (double inches, bool fine);

/** The mic distance slider of the MIC DISTANCE view: snaps to the usual placements unless Alt
    is held, or unless a finger rested on it 350 ms or more before it moved, which drags in
    tenths for the rest of that touch. The range comes from the slider's attachment. Message
    thread only. */
class SnapDistSlider : public juce::Slider
{
public:
    SnapDistSlider();
    ~SnapDistSlider() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    double snapValue (double value, juce::Slider::DragMode mode) override;

    /** A touch that moved `distance` units (rounded) from its press: past 3 units it decides,
        once per press, whether it drags in tenths (it rested kHoldFineMs or more). */
    void touchMoved (int distance);

    /** A touch that rests this long before it moves drags in tenths. */
    static constexpr double kHoldFineMs = 350.0;

    bool isTouch = false;
    bool holdFine = false;
    bool movedPastSlop = false;
    juce::uint32 pressTimeMs = 0;   // UiClock milliseconds of the press

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapDistSlider)
};

} // namespace vorn::ui::eqmic
