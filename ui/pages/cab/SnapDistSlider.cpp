// The MIC DISTANCE view's distance slider and the snapping of a distance to the usual placements.

#include "ui/pages/cab/SnapDistSlider.h"

#include "ui/UiClock.h"

#include <cmath>

namespace vorn::ui::eqmic
{
namespace
{
constexpr double kPlacements[] { 0.0, 1.0, 2.0, 4.0, 6.0, 8.0, 12.0 };
// A finger that moved this far (rounded) has decided between a hold and a drag.
constexpr int kTouchSlop = 3;

juce::uint32 clockMs() { return (juce::uint32) (juce::int64) UiClock::nowMs(); }
} // namespace

double snapInches (double inches, bool fine)
{
    const double x = juce::jlimit (0.0, 12.0, inches);
    if (fine)
        return std::round (x * 10.0) / 10.0;
    double best = kPlacements[0];
    for (double point : kPlacements)
        if (std::abs (point - x) < std::abs (best - x))
            best = point;
    return best;
}

SnapDistSlider::SnapDistSlider() : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox) {}

SnapDistSlider::~SnapDistSlider() = default;

void SnapDistSlider::mouseDown (const juce::MouseEvent& e)
{
    holdFine = false;
    isTouch = e.source.isTouch();
    pressTimeMs = clockMs();
    movedPastSlop = false;
    juce::Slider::mouseDown (e);
}

void SnapDistSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (isTouch)
        touchMoved ((int) std::nearbyint (e.position.getDistanceFrom (e.mouseDownPosition)));
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void SnapDistSlider::touchMoved (int distance)
{
    if (movedPastSlop || distance <= kTouchSlop)
        return;
    movedPastSlop = true;
    holdFine = (juce::uint32) (clockMs() - pressTimeMs) >= (juce::uint32) kHoldFineMs;
}

double SnapDistSlider::snapValue (double value, juce::Slider::DragMode)
{
    return snapInches (value, juce::ModifierKeys::currentModifiers.isAltDown() || holdFine);
}

} // namespace vorn::ui::eqmic
