#include "TopBarKnob.h"

#include "DetentKnob.h"
#include "engine/Params.h"

#include <cmath>

namespace vorn::ui
{

juce::Slider* TopBarKnob::make (const juce::String& paramId, juce::Rectangle<int> r, bool bipolar, bool detent,
                                juce::AudioProcessorValueTreeState& state, juce::Component& parent,
                                juce::OwnedArray<juce::Component>& owned,
                                juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment>& attachments)
{
    auto* knob = detent ? new DetentKnob() : new juce::Slider();
    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // 213 to 507 degrees: the top bar's knob art leaves a 66 degree gap at the bottom.
    knob->setRotaryParameters (3.717586f, 8.848785f, true);
    knob->setTextBoxStyle (juce::Slider::TextBoxBelow, true, r.getWidth() + 10, 14);
    knob->setMouseDragSensitivity (200);

    auto& props = knob->getProperties();
    props.set ("bipolar", bipolar);
    props.set ("cOffX", r.getWidth() * 0.5);
    // Centre height and skirt radius of the knob face within its box.
    props.set ("cOffY", 20.75);
    props.set ("skirt", 14.551723);

    // The whole bar is one row: every knob sits at y 12 and is 48 high, so that its readout
    // ends inside the well (at y 61) rather than on its edge.
    knob->setBounds (r.getX(), 12, r.getWidth(), 48);

    owned.add (knob);
    knob->setVisible (true);
    parent.addAndMakeVisible (knob);

    if (auto* parameter = state.getParameter (paramId))
    {
        attachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (state, paramId, *knob));
        knob->setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                        juce::ModifierKeys::altModifier);
    }
    return knob;
}

void TopBarKnob::installTransposeText (juce::Slider& knob)
{
    knob.textFromValueFunction = [] (double value) { return semitoneText ((int) std::lround (value), 0); };
    knob.valueFromTextFunction = [] (const juce::String& text) { return (double) semitoneValue (text); };
    knob.updateText();
}

void TopBarKnob::installWidthText (juce::Slider& knob)
{
    knob.textFromValueFunction = [] (double value) { return juce::String (std::lround (value)) + " %"; };
    knob.valueFromTextFunction = [] (const juce::String& text)
    {
        // getDoubleValue stops at the first character that cannot continue the number, so
        // "1.2.3" reads as 1.2 and an empty rest as 0.
        return text.retainCharacters ("0123456789.-").getDoubleValue();
    };
    knob.updateText();
}

} // namespace vorn::ui
