// The TEN view's preset bar: the step arrows, the name well and SAVE / SAVE AS.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

class EqPage;

/** The TEN view's preset bar (564 x 28): previous and next arrows around the name well, SAVE
    and SAVE AS. The name reads "TEN PRESETS" without a preset, and an amber EDITED follows it
    once the values leave the preset's. A click acts when press and release fall in the same
    zone. Message thread only. */
class TenPresetBar : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit TenPresetBar (EqPage& owner);

    /** Zone at a local point: 1 previous, 2 name well, 3 next, 4 SAVE, 5 SAVE AS, 0 none. */
    static int zoneAt (juce::Point<float> p);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    EqPage* page;
    int hover = -1;
    int pressed = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TenPresetBar)
};

} // namespace vorn::ui
