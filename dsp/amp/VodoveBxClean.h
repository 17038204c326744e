#pragma once

#include "dsp/core/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn::dsp
{

/** The clean channel of the DIVEZI DO bass amp: a subsonic high-pass, a gain of +-8 dB from
    the gain knob, and a soft ceiling just under full scale before the channel's make-up.
    Its drive channel is the bass amp's own capture; the chain crossfades the two.
    Audio thread only after prepare(). */
class VodoveBxClean
{
public:
    /** Designs the high-pass for `rate` Hz, sets a 50 ms level ramp and unity level. */
    void prepare (double rate) noexcept;

    /** Clears the high-pass and returns to unity level without a ramp. */
    void reset() noexcept;

    /** Clears the high-pass and jumps the level to that of `gainKnob`, without a ramp: the
        chain calls it when the clean channel starts playing. */
    void startAt (float gainKnob) noexcept;

    /** In place, with the amp's gain knob `gainKnob` (0..10, 5 = unity); a new knob value
        ramps multiplicatively over 50 ms. */
    void process (float* block, int numSamples, float gainKnob) noexcept;

    /** The linear level for a gain knob position: 10^((knob - 5) x 1.6 / 20). */
    static float levelFor (float gainKnob) noexcept;

    double sampleRate = 48000.0;
    Biquad highPass;  // HP 18 Hz, Q 0.7071
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> level { 1.0f };
};

} // namespace vorn::dsp
