#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The played DI signals that a rig's loudness match runs through the rig: 16 s of plucked-string
    synthesis (Karplus-Strong) from a fixed random seed, so the same rig always measures the same.
    Built by the measuring thread, never the audio thread (each call allocates). */
namespace vorn::loud
{

/** Strummed chords, a lead line, power-chord hits and a final chord; mono, not normalised. */
juce::AudioBuffer<float> makePlayedDi (double sampleRate);

/** A root-fifth figure, picked notes, a rising line and a long low note; mono, peak 0.398. */
juce::AudioBuffer<float> makePlayedBassDi (double sampleRate);

} // namespace vorn::loud
