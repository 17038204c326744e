#pragma once

#include <cstdint>

namespace vorn
{

class VornProcessor;

/** The modulation pedals that the FX loop moves behind the amp and cabinet: CRESCENT, ORBIT and
    CEPHEID on the chain's one or two working channels, in place, with their own loop instances
    and the level trims they share with their board places. CRESCENT and ORBIT keep a bass's low
    band dry while bass mode is on. The on/off crossfade and the loop's send and return levels
    belong to the caller. Audio thread; allocates nothing. */
class FxLoopStage
{
public:
    /** CRESCENT: the right channel's LFO follows the left one (a quarter cycle apart with
        `ecStereo`), then each channel's phaser and the rig's level trim. */
    static void crescent (VornProcessor& p, float* const* ch, int nch, int n, std::uint32_t trimFlags) noexcept;

    /** ORBIT in the voicing `orVoice` picks, then the rig's level trim. */
    static void orbit (VornProcessor& p, float* const* ch, int nch, int n, std::uint32_t trimFlags) noexcept;

    /** CEPHEID per channel, the loop's -2.2 dB and the rig's level trim. */
    static void cepheid (VornProcessor& p, float* const* ch, int nch, int n, std::uint32_t trimFlags) noexcept;

    /** The crossover (Hz) the low keepers split at: the bass split's smoothed crossover. */
    static float crossoverHz (const VornProcessor& p) noexcept;
};

} // namespace vorn
