#pragma once

#include "dsp/core/Biquad.h"

namespace vorn::dsp
{

/** The clean speaker voicing the cabinet stage adds for rigs that ask for it: a lean low end,
    a low-mid bump and scoop, an upper-mid presence bump, a dip at the cone break-up and a
    steep top roll-off. The sections belong to the processor. */
class CleanSpeakerVoice
{
public:
    static constexpr int numSections = 7;

    /** Designs the seven sections for `sampleRate` Hz and zeroes their states. Message thread
        (at preparation). */
    static void design (Biquad (&sections)[numSections], double sampleRate) noexcept;
};

} // namespace vorn::dsp
