#pragma once

#include "dsp/cab/DualCab.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace vorn
{
class VornProcessor;

/** Compares cab B's response with cab A's: the lag that lines B up with A (within 3 ms), the gain
    that matches their 200 Hz - 5 kHz energies, their energies and cross terms (also in the low
    band and pink-weighted) for the blend's loudness match, their correlation and the deepest
    sixth-octave notch the blend would have. Message thread. */
class DualCabAnalysis
{
public:
    /** The comparison of two mono responses (channel 0) at sampleRate Hz; at most a quarter
        second of each counts. The invalid result when either is missing, too short or silent. */
    static dsp::DualCab::Analysis compare (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                                           double sampleRate);

    /** A fingerprint of every setting that shapes the two compared responses. */
    static std::uint64_t fingerprint (VornProcessor& p);

    /** The processor's update: recompares when the fingerprint changed (or with `force`) and
        cab B is on, and publishes into cab B. */
    static void update (VornProcessor& p, bool force);
};

} // namespace vorn
