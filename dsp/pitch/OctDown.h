#pragma once

#include "ShiftSync.h"

namespace vorn::dsp
{

/** Grid octave-down: every input sample goes into the splice engine's history and up to four
    grains read it back at half speed, which halves every frequency. Grains are re-started
    ahead at correlation-chosen points (classic mode: fixed lengths, no pitch knowledge;
    tracked mode: lengths and search windows from the detected period) and restarted just
    behind the input on an attack. Audio thread only after reset(); allocation-free. */
class OctDown
{
public:
    /** The half-sample interpolator's taps on each side (they sum to 0.5). */
    static constexpr float halfTaps[8] { 0.63117629f, -0.19630678f, 0.10202307f, -0.057914902f,
                                         0.032103237f, -0.016038213f, 0.0063902256f, -0.0014329301f };

    /** Sets the rate in Hz and clears history, grains and the onset detector; the period and
        the forced flag stay. Not for the audio thread (builds the sinc table). */
    void reset (double sr) noexcept;

    /** One sample: writes x, runs the onset detector and the grains; returns the grain sum.
        `classicMode` selects the fixed-length splices. */
    float step (float x, bool classicMode) noexcept;

    /** Reads the history at an integer position (the stored sample) or midway between two
        (the 16-tap half-sample interpolation). */
    float read (double pos) const noexcept;

    /** Windowed-sinc read at any position. */
    float readF (double pos) const noexcept { return sync.readF (pos); }

    bool lastForced = false;
    float period = 0.0f;          // detected period in samples; 0 = none (written by the detector)
    ShiftSync sync;               // history, grains and splice search
    float eFast = 0.0f, eSlow = 0.0f, mean = 0.0f, cFast = 0.0f, cSlow = 0.0f;
    int holdoff = 0;
    double sampleRate = 48000.0;

private:
    bool onset (float x) noexcept;
};

} // namespace vorn::dsp
