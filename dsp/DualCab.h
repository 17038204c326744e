#pragma once

#include "CabSim.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn::dsp
{

/** The second cabinet ("CAB B") beside the main one: its own simulator with two mics, built-in
    cabinets, user IRs and tone baking, played beside cab A and blended with it. */
class DualCab
{
public:
    /** Centres of the eight bands on which the two cabinets are compared and matched, Hz. */
    static constexpr double kBandHz[8] { 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };

    /** The mic-position shelf (2.2 kHz, +1.5 dB at the cone centre, position 0, down to -8.5 dB
        at the edge, position 1) over channel 0 of ir, in place, state from zero. The live path
        applies the same shelf per mic; the comparison of the two cabinets bakes it in. */
    static void applyPosition (juce::AudioBuffer<float>& ir, double sampleRate, float position);

    /** Cab B's simulator. */
    CabSim cab;
};

} // namespace vorn::dsp
