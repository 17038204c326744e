#pragma once

namespace vorn
{

class VornProcessor;

/** The stage that follows the later of the board's gate and compressor pedals: Palm Tight, the
    hiss tamer and the guitar-driven synth, always in this order, on the mono working signal.
    Audio thread. */
struct PalmHissStage
{
    /** Runs the stage on x (n samples) in place; returns at once in the keys pedal pass. */
    static void run (VornProcessor& p, float* x, int n, bool keysPass) noexcept;
};

} // namespace vorn
