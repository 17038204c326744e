#pragma once

namespace vorn
{

class VornProcessor;

/** The cabinet, the chain's step after the amp: cab A with its two mics (distance, pan, polarity,
    alignment), the cab log's energies, cab A's polarity flip, the dual cab, the low-end clean-up,
    the loudness match against the stage's input, the mic distance compensation and the on/off
    crossfade, then the speaker voicings. With AUTO on, a capture that already holds a cabinet
    bypasses it. The chain is stereo from here on while the cabinet is heard. Audio thread; allocates nothing. */
struct CabStage
{
    /** Runs on the mono working signal in `left` (n samples); writes the stereo pair to left and
        right. */
    static void run (VornProcessor& proc, float* left, float* right, int n) noexcept;

    /** The loudness match forgets what it has heard and adapts fast for 4 s; with `gainToo` its
        gain also returns to 1. Audio thread (or the preparing thread). */
    static void resetLevel (VornProcessor& proc, bool gainToo) noexcept;

    /** Microphone distance compensation (dB) for a distance in inches: 0 at 1 inch. */
    static double distanceCompensationDb (float inches) noexcept;
};

} // namespace vorn
