// IR conditioning: what every impulse response goes through before it plays.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn::dsp
{

/** Conditions an IR in place: trims it to start at most 4 samples before its peak, cuts it at
    300 ms (with a short fade), high-passes it at 60 Hz and cuts a low resonance that stands more
    than 6 dB above the 400 Hz - 3 kHz level (by at most 12 dB). Returns the loudness gain
    (pink-weighted, 80 Hz - 5 kHz) that the audio path applies to it. Message or tone thread. */
float conditionIr (juce::AudioBuffer<float>& ir, double sampleRate);

} // namespace vorn::dsp
