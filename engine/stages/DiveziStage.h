#pragma once

#include "dsp/amp/BuiltInAmp.h"

namespace vorn
{

class VornProcessor;

/** The DIVEZI DO bass amp with its capture loaded: the CLEAN preamp and the DRIVE capture (the
    VODOVE slot) crossfaded over 30 ms (DRIVE waits 100 ms after pure CLEAN so the idle capture
    settles), then the tone section and the master level. Part of the amp stage. Audio thread. */
struct DiveziStage
{
    /** Runs on x (n samples) in place with the amp knobs' settings; multiplies outGain by the
        master level. */
    static void run (VornProcessor& p, float* x, int n, const dsp::AmpSettings& settings, float& outGain) noexcept;
};

} // namespace vorn
