#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace vorn
{

/** A setter for module presets: each write of a plain value is its own host gesture, even one
    that leaves the value where it was, since a chosen preset is a deliberate edit. An id the
    state lacks is skipped. Message thread. */
std::function<void (const juce::String& id, float plainValue)> presetSetter (juce::AudioProcessorValueTreeState& state);

} // namespace vorn
