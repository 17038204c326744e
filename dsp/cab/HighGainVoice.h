#pragma once

#include "dsp/core/Biquad.h"

#include <juce_core/juce_core.h>

#include <array>

namespace vorn::dsp
{

/** The speaker voicings of the high-gain factory rigs: per rig a low shelf, four peaks and a
    high shelf, matched by ear to the cabinet each rig was voiced on; one rig adds eight fixed
    peaks. The cabinet stage runs the first six sections of a variant, or all fourteen for
    "CHUG - DRAVIK'S FATSO". The sections belong to the processor. */
class HighGainVoice
{
public:
    static constexpr int numSections = 14;
    static constexpr int numVariants = 20;

    struct Peak
    {
        double hz, q, dB;
    };

    /** One variant: its rig name and the six curve sections (Hz, dB, Q). */
    struct Curve
    {
        const char* name;
        double lowShelfHz, lowShelfDb;
        Peak peaks[4];
        double highShelfHz, highShelfDb;
    };

    /** The twenty variants; row v - 1 is variant v. */
    static const std::array<Curve, numVariants>& curves() noexcept;

    /** True when `variant` (1..20) uses all fourteen sections, false when only the first six. */
    static bool usesAllSections (int variant) noexcept;

    /** Designs the fourteen sections for `variant` at `sampleRate` Hz and zeroes their states;
        a variant outside 1..20 gives fourteen pass-through sections. Allocation-free. */
    static void design (Biquad (&sections)[numSections], double sampleRate, int variant) noexcept;

    /** The variant a factory rig stores as "hgVoice": 1..20 for the high-gain rigs, 0 for any
        other name. Names compare exactly, case included. */
    static int idFor (const juce::String& rigName);
};

} // namespace vorn::dsp
