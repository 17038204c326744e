#pragma once

#include "dsp/core/Biquad.h"
#include "dsp/core/NoiseFloor.h"

namespace vorn::dsp
{

/** The hiss tamer: while the guitar input is quiet it crossfades the pedal signal towards a copy
    low-passed at 1200 Hz, so hiss does not hang in the gaps between notes. It learns the input's
    noise floor itself (and how much of it lies above 1500 Hz) and stays idle until it has one;
    a loud moment switches the taming off at once and keeps it off for 150 ms.

    Audio thread only after prepare(); nothing here allocates. */
class HissTamer
{
public:
    static constexpr float kMaxHissDb = -40.0f;   // threshold ceiling for steady, mostly high hiss
    static constexpr float kMaxFloorDb = -60.0f;  // threshold ceiling otherwise

    /** Sets the rate (Hz), designs the filters and restarts both floor trackers. Preparing thread. */
    void prepare (double rate) noexcept;

    /** Tames n samples of x in place, detecting on the clean input copy `in`. With `off` (bass
        mode, the bass amp) the taming stops at once and nothing else happens. */
    void process (const float* in, float* x, int n, bool off) noexcept;

    /** Level (dB) above which the input counts as playing, from what the trackers know now. */
    float thresholdDb() const noexcept;

    double rate = 48000.0;
    Biquad smooth[2];           // fourth-order low-pass at 1200 Hz: what the gaps become
    Biquad detect[2];           // fourth-order high-pass at 1500 Hz: where hiss lives
    NoiseFloor inputFloor, bandFloor;
    float env1 = 0.0f, env10 = 0.0f;
    float amount = 0.0f;
    float hold = 0.0f;
    float bandPower = 0.0f, inPower = 0.0f;
};

} // namespace vorn::dsp
