#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** The tooltip of a knob under the pointer in the dual rig's views. Side by side, it names the
    chain (A or B), the control and its current value; in a full-size view it is the knob's own
    tooltip again. Message thread only. */
class DualHoverTip
{
public:
    /** Saves the slider's own tooltip in its "tip0" property the first time (never overwritten),
        then sets and returns its tooltip for viewMode: in view 1
        "A  ·  <name>  <value>\n(double-click an empty spot on this half to open it full size)"
        ("B" for chain B), else the saved "tip0". The name is "tip0" up to its first ":", or the
        component name when that is empty. The value is paramValueText (the value text of the
        slider's parameter), or the slider's own text when that is empty; a plain decimal number
        (only "-0123456789." and a ".") is rewritten: on a range reaching below 0 or above 1 as
        the slider's value with 2 decimals (1 from magnitude 10 up), on a range within 0..1 as a
        percentage rounded half to even ("35%"). */
    static juce::String tipFor (juce::Slider& slider, const juce::String& paramValueText, bool isB, int viewMode);
};

} // namespace vorn::ui
