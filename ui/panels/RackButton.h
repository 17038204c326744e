#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** A square rack push button with no lettering: its name is its only text (for tooltips and
    accessibility); the panel behind it carries the printed label. Message thread only. */
class RackButton : public juce::Button
{
public:
    explicit RackButton (const juce::String& name);

    /** Face w - 4 by h - 6: raised with a shadow and a top highlight when released, 2 px lower
        and darker while held down; a groove along the bottom edge. */
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackButton)
};

} // namespace vorn::ui
