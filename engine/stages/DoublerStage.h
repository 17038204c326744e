#pragma once

#include "dsp/modulation/Binary.h"

namespace vorn
{

class VornProcessor;

/** The BINARY doubler in the post stages: its controls from the parameters, its engine from the
    published doubler version, under its on/off crossfade. Stereo chunks only. Audio thread;
    allocates nothing. */
struct DoublerStage
{
    /** The doubler's controls as the parameters and the rig's correction bits give them now. */
    static dsp::Binary::Controls controls (const VornProcessor& p) noexcept;

    /** Runs the doubler on io[0], io[1] (n samples) in place; a one-channel chunk is left alone.
        Switching on from fully off starts it from clear delay lines. */
    static void run (VornProcessor& p, float* const* io, int nCh, int n) noexcept;
};

} // namespace vorn
