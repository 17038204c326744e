#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn
{

class VornProcessor;

/** The chain's first step: the guitar followed to whichever input carries it (left, right or
    their mean, crossfaded over 10 ms), the interface level test's 20 ms peaks, the interface trim
    (an 80 ms multiplicative ramp), the input gain with chain A's capture trim, and the copies the
    synth and the tuner hear. Audio thread; allocates nothing. */
struct InputStage
{
    /** Writes n samples of the conditioned guitar to x from the host buffer's first numIn input
        channels at `start` (silence without inputs). */
    static void run (VornProcessor& p, float* x, const juce::AudioBuffer<float>& buffer, int start, int n,
                     int numIn) noexcept;
};

} // namespace vorn
