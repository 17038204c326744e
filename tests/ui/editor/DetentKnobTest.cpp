// The transpose knob's centre detent: near-zero values snap to 0 only under a dragging hand,
// and a real drag through 0.6 or -0.8 semitone lands on 0 st where a plain knob would step.

#include "ui/editor/DetentKnob.h"

#include <gtest/gtest.h>

namespace detent_knob_test
{
using vorn::ui::DetentKnob;

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downAt, now, 1, at != downAt);
}

/** A transpose-like knob (-12..12 st in whole steps, 200 px for the full range) dragged
    sideways by dx pixels from its centre; returns where it lands. */
double dragBy (juce::Slider& knob, float dx)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setRange (-12.0, 12.0, 1.0);
    knob.setMouseDragSensitivity (200);
    knob.setBounds (0, 0, 56, 51);
    knob.setValue (0.0, juce::dontSendNotification);
    const juce::Point<float> start (28.0f, 25.0f);
    knob.mouseDown (mouseAt (knob, start, start));
    knob.mouseDrag (mouseAt (knob, start + juce::Point<float> (dx, 0.0f), start));
    const double landed = knob.getValue();
    knob.mouseUp (mouseAt (knob, start + juce::Point<float> (dx, 0.0f), start));
    return landed;
}

TEST (DetentKnob, SnapsNearZeroOnlyWhileDragged)
{
    struct Case
    {
        double value;
        juce::Slider::DragMode mode;
        double expected;
    };
    const Case cases[] = {
        { 0.6, juce::Slider::absoluteDrag, 0.0 },      { -0.8, juce::Slider::velocityDrag, 0.0 },
        { 0.849, juce::Slider::absoluteDrag, 0.0 },    { -0.849, juce::Slider::absoluteDrag, 0.0 },
        { 0.85, juce::Slider::absoluteDrag, 0.85 },    { 0.9, juce::Slider::absoluteDrag, 0.9 },
        { -0.9, juce::Slider::velocityDrag, -0.9 },    { 5.0, juce::Slider::absoluteDrag, 5.0 },
        { 0.6, juce::Slider::notDragging, 0.6 },       { -0.8, juce::Slider::notDragging, -0.8 },
    };
    DetentKnob knob;
    for (const auto& c : cases)
        EXPECT_EQ (knob.snapValue (c.value, c.mode), c.expected) << c.value << " in drag mode " << (int) c.mode;
}

TEST (DetentKnob, DragThroughSmallOffsetsLandsOnZero)
{
    // 200 px span 24 st: 5 px is 0.6 st, -6.67 px is -0.8 st, 10 px is 1.2 st.
    juce::Slider plain;
    ASSERT_EQ (dragBy (plain, 5.0f), 1.0) << "the plain knob must step, or the fixture shows nothing";
    ASSERT_EQ (dragBy (plain, -6.67f), -1.0);

    DetentKnob detent;
    EXPECT_EQ (dragBy (detent, 5.0f), 0.0);
    EXPECT_EQ (dragBy (detent, -6.67f), 0.0);
    EXPECT_EQ (dragBy (detent, 10.0f), 1.0);
}

} // namespace detent_knob_test
