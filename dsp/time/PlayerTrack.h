#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn::dsp
{

/** A decoded song for the slow-down player: two channels (a mono source copied to both) at the
    rate it was converted to. Never changed once handed to the player; the page may keep its own
    reference. The practice page calls the buffer `audio` and the name `name`. */
struct PlayerTrack
{
    juce::AudioBuffer<float> trackBuffer;
    juce::String trackName;
    double trackRate = 48000.0;   // the processor's rate when the track was converted
};

} // namespace vorn::dsp
