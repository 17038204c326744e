#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace vorn::ui
{

/** The value pop-ups of a page's knobs and faders. Each reads like its parameter's own text,
    with the decimals a player can tell apart ("6.7", "-3.0 dB", "20 Hz", never "6.7272730"),
    and shows just above the control's face (below it where the page has no room above), always
    inside the page, so that it covers neither the neighbouring control nor runs off the window.
    The page owns one and reports to it when its children change: the slider adds its pop-up to
    the page each time it shows one, and this object then keeps it where it belongs.
    Message thread only. */
class ValuePopups : private juce::ComponentListener
{
public:
    ValuePopups() = default;
    ~ValuePopups() override;

    /** The text for a plain value of `parameter`: switches and choices by their names; numbers
        as the parameter writes them when it has a step, else with two decimals over a span of
        up to 2, one up to 50 and none above; then the parameter's unit after a space (none
        before a degree sign). A zero never carries a minus. */
    static juce::String text (const juce::RangedAudioParameter& parameter, double plainValue);

    /** Gives `slider` the texts of `parameter`, for its pop-up and anything else that shows
        its value. */
    static void install (juce::Slider& slider, const juce::RangedAudioParameter& parameter);

    /** The face of a slider in its parent's coordinates: the drawn knob circle where the knob's
        properties give one ("cOffX", "cOffY", "skirt"), else the slider's bounds. */
    static juce::Rectangle<int> faceOf (const juce::Slider& slider);

    /** Where a pop-up component of `size` goes, whose drawn body is inset by `margin` on every
        side: the body 6 units above `face` and centred on it, below the face when `area` has no
        room above, and moved sideways and up or down as far as needed to stay inside `area`. */
    static juce::Rectangle<int> place (juce::Point<int> size, int margin, juce::Rectangle<int> face,
                                       juce::Rectangle<int> area);

    /** To be called from the page's `childrenChanged`: picks up a pop-up a slider of `page`
        has just added and places it now and whenever the slider moves it. */
    void childrenChanged (juce::Component& page);

    /** JUCE's own distance between a slider pop-up's component edge and its drawn body. */
    static constexpr int kBubbleMargin = 15;

private:
    void componentMovedOrResized (juce::Component& bubble, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component& bubble) override;
    void reposition (juce::Component& bubble, const juce::Slider& owner);

    std::map<juce::Component*, juce::Component::SafePointer<juce::Slider>> owners;   // pop-up -> its slider
    bool placing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValuePopups)
};

} // namespace vorn::ui
