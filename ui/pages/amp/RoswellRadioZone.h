// The hidden touch zone of the third private capture skin, which tunes the radio texture.
#pragma once

#include "dsp/amp/RadioEgg.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vorn::ui
{

/** The hidden touch zone of the third private capture skin: a finger or the mouse dragged up and
    down inside its three hand-drawn shapes tunes the processor's radio texture. The zone writes
    the dial (position 0 at the bottom .. 1 at the top, and how fast it moves) and whether a drag
    is inside a shape; the audio side reads them once per block and reports its level back.

    Outside the shapes the zone lets the mouse through to the controls below. While held it
    repaints every 25 ms, after a release every 12 ms until the texture has died away. Message
    thread only; the radio block's fields are atomics, the dial stored before `active`. */
class RoswellRadioZone : public juce::Component,
                         public juce::Timer
{
public:
    explicit RoswellRadioZone (dsp::RadioEgg& radioBlock);
    /** The audio side stops following the zone before anything of it goes. */
    ~RoswellRadioZone() override;

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void timerCallback() override;

    /** One sample of the dial from a press or drag; a point outside the shapes ends the tuning. */
    void tune (const juce::MouseEvent& e);

    /** Whether a zone point lies inside one of the three shapes. */
    bool insideShapes (juce::Point<float> p) const;

    static constexpr int kHeldTimerMs = 25;
    static constexpr int kFadeTimerMs = 12;

    dsp::RadioEgg* radio;
    std::array<juce::Path, 3> shapes;
    std::array<juce::Image, 2> glow;    // 1x, 2x: no art ships, so nothing glows
    bool pressed = false;
    double lastTimeMs = -1.0;           // no previous sample
    float lastPos = 0.0f;

private:
    /** The tuning ends: the texture is let go and fades while the zone keeps watching it. */
    void release();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoswellRadioZone)
};

} // namespace vorn::ui
