#pragma once

#include "dsp/reverb/Legacy174ReverbSettings.h"
#include "dsp/reverb/ReverbSettings.h"

namespace vorn
{

class VornProcessor;

/** The DUZOZ UDU reverb in the post stages: the engine switch, the feed from the doubler and
    TIME LAB, and the reverb itself under its on/off crossfade with the bass mode's low keep.
    Audio thread; allocates nothing. */
struct SpaceLabStage
{
    /** Adopts a requested change of reverb engine: both engines and the doubler's voices start
        clear, so no tail of one engine plays through the other. */
    static void switchEngine (VornProcessor& p) noexcept;

    /** Clears both reverb engines, each unless nothing has played through it since its last
        clear (the tanks already hold silence then). */
    static void clearEngines (VornProcessor& p) noexcept;

    /** Hands the reverb its input gain and ping-pong weight: the doubler's width gain is taken
        out again as far as the doubler is faded in, and the stereo follow tracks TIME LAB's fade
        while its ping-pong is on. One channel: gain 1, no follow. */
    static void feed (VornProcessor& p, int nCh) noexcept;

    /** The reverb's settings for this chunk from the parameters and the rig's reverb extras. */
    static dsp::ReverbSettings settings (const VornProcessor& p) noexcept;

    /** The older engine's settings: the same values, with the style 6 kept and any other as 0. */
    static dsp::legacy174::ReverbSettings legacySettings (const dsp::ReverbSettings& s) noexcept;

    /** Runs the reverb on the chunk's nCh channels of n samples in place and publishes its switch.
        Switching on from fully off, or a pending reset request while on, starts it clear; once
        the fades have settled it fades in and out over 50 ms instead of 15 ms. */
    static void run (VornProcessor& p, float* const* io, int nCh, int n) noexcept;
};

} // namespace vorn
