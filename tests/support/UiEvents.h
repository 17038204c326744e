#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testui
{
/** A mouse-up on `c` at (x, y) local, after a press there; `dragged` when it moved between. */
inline juce::MouseEvent mouseUpAt (juce::Component& c, float x, float y, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, { x, y }, now, 1, dragged);
}

/** Paints a component into an image of its size (scale 1). */
inline juce::Image paintOf (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}
} // namespace testui
