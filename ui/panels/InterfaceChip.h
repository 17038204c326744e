#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn
{
class VornProcessor;
}

namespace vorn::ui
{

/** The input setup's chip in the top bar: a small screen naming the setup (the interface, MY
    LEVEL, AUTO or the calibration level), an LED and LEVEL MATCHED / DEFAULT LEVEL. It keeps no
    state: every paint reads the processor, and the editor's timer repaints it when its look
    changes. The editor
    owns its toggle state (on while the input setup panel is open). Message thread only. */
class InterfaceChip : public juce::Button
{
public:
    explicit InterfaceChip (VornProcessor& processor);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The screen's text for the processor's current input setup. */
    juce::String screenText() const;

    /** What a paint would show of the processor (screen text and level state), apart from the
        button's own states: two equal looks draw the same chip. */
    juce::String look() const;

    /** The chip's short form of a stored interface name: the entry's model without its
        bracketed remark, the brand added where the model alone says too little, upper case;
        an unknown name upper-cased as it is. */
    static juce::String shortName (const juce::String& storedName);

    VornProcessor& processor;

private:
    /** True when the input runs at a chosen level rather than the default one. */
    bool matched() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterfaceChip)
};

} // namespace vorn::ui
