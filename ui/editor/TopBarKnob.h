#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vorn::ui
{

/** The rotary knobs of the editor's top bar (input, gate threshold, transpose, doubler width,
    output) and the texts of the two that do not show their parameter's own text.
    Message thread only. */
class TopBarKnob
{
public:
    /** Builds one knob: a DetentKnob when `detent`, else a plain rotary slider, swept over 294
        degrees (3.717586 to 8.848785 rad, stopping at the ends), its read-only value text below
        (r.getWidth() + 10 x 14), 200 px of drag for the full range, the painter's properties
        ("bipolar", "cOffX" = width / 2, "cOffY" = 20.75, "skirt" = 14.551723), placed at
        (r.getX(), 12, r.getWidth(), 51) whatever r's y and height. The knob goes into `owned`,
        visible and a child of `parent`; when `paramId` names a parameter of `state` it is attached
        (the attachment goes into `attachments`) and a double-click or an Alt-click returns it to
        the parameter's default. Returns the knob (owned by `owned`). */
    static juce::Slider* make (const juce::String& paramId, juce::Rectangle<int> r, bool bipolar, bool detent,
                               juce::AudioProcessorValueTreeState& state, juce::Component& parent,
                               juce::OwnedArray<juce::Component>& owned,
                               juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment>& attachments);

    /** Replaces the knob's texts with semitones: "+3 st", "0 st", "-5 st" (the value rounded);
        text is read back like atoi (leading blanks, one sign, digits; 0 without digits). Call
        after the attachment is made, which installs the parameter's own texts. */
    static void installTransposeText (juce::Slider& knob);

    /** Replaces the knob's texts with a percentage: "150 %" (the value rounded); text is read
        back from its characters of "0123456789.-" alone as a decimal number (0 when none are
        left; a second decimal point ends the number). Call after the attachment is made. */
    static void installWidthText (juce::Slider& knob);
};

} // namespace vorn::ui
