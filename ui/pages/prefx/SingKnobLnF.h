// The look of the DUREVUDAVEV knobs: the photographed knob turned whole, with its shadow.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vorn::ui
{

/** Look of the DUREVUDAVEV knobs: the knob cut from the photograph, turned as a whole, with a
    soft drop shadow. CIRCUIT always shows one of its six printed ticks. */
class SingKnobLnF : public juce::LookAndFeel_V4
{
public:
    ~SingKnobLnF() override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    /** The angle (radians, 0 as photographed, clockwise positive) the knob of row `which` shows. */
    static float angleFor (int which, double value, float sliderPos, float start, float end);

    std::array<juce::Image, 7> sprites;
};

} // namespace vorn::ui
