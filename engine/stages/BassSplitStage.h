#pragma once

namespace vorn
{

class VornProcessor;

/** Bass mode's front: ahead of the pedal board, the bass is split at the crossover into a
    clean low band and a compressed DI signal (kept in `bassSplit` for the recombination
    behind the cabinet) while the working signal goes on as the band above the crossover.
    Switching bass mode fades the split in or out over 30 ms; the crossover follows the
    `bxXover` knob a quarter of the way per chunk, so a knob jump never clicks, and the low
    keepers of the post stages split at the same smoothed frequency. Audio thread; allocates,
    locks and waits for nothing. */
struct BassSplitStage
{
    /** Runs the split on the working signal x (n samples, in place). In the first pass
        VODOVE plays first when bass mode is on; in the keys pedal pass (keysPass) it never
        does, and the split runs only while the amount is up or still moving. Once the
        amount rests at 0 the crossover, the bass compressor and the recombination's delay
        ring go back to rest. */
    static void run (VornProcessor& p, float* x, int n, bool keysPass) noexcept;

    /** Butterworth Q of each of the crossover's second-order sections. */
    static constexpr double kQ = 0.70710678;
    /** A move of the smoothed crossover below this (Hz) keeps the present design. */
    static constexpr float kRedesignHz = 0.2f;
};

} // namespace vorn
