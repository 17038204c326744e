#pragma once

namespace vorn
{

class VornProcessor;

/** One capture pedal of the board (CAPTURE 1-4): a captured pedal model in its own slot with a
    smoothed input gain ahead of it and a smoothed output gain behind it. Audio thread. */
struct CapturePedalStage
{
    /** Linear input gain: the knob's -12..+12 dB times the match of the player's interface
        calibration `inCal` (dBu) to the level the capture was recorded at, when it declares one
        (`hasLevel`, `levelDbu`); a match of -100 dB or less mutes. */
    static float inputGain (float knob, float inCal, bool hasLevel, float levelDbu) noexcept;

    /** Linear output gain: the level knob's -18..+6 dB with the input gain undone, at most 16. */
    static float outputGain (float knob, float inputGain) noexcept;

    /** Sets pedal j's gain targets from its knobs and its live capture (20 ms ramps from where
        the gains are). */
    static void setTargets (VornProcessor& p, int j) noexcept;

    /** Runs pedal j on x in place: input ramp, the capture, output ramp. */
    static void run (VornProcessor& p, int j, float* x, int n) noexcept;
};

} // namespace vorn
