#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vorn
{

/** The switches that put a unit of the rig in or out of the signal: the gate, every pedal and
    effect, the amp, cabinets, EQs and the extra stages. A unit's own sub-switches (one mic of a
    cabinet, one voice of the harmoniser), the keys mode's rotary and the practice tools (tuner,
    metronome, keys mode) are not among them. In the parameter layout's order. */
const std::vector<juce::String>& rigUnitSwitches();

/** The unit switches that stand on in `state`, in the layout's order. Message thread. */
juce::StringArray unitsOn (const juce::AudioProcessorValueTreeState& state);

} // namespace vorn
