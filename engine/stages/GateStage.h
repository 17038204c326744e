#pragma once

namespace vorn
{

class VornProcessor;

/** The input gate, the chain's second step, under a 15 ms on/off crossfade that switches at once
    while nothing is heard; publishes the gate's gain for the meter. Audio thread. */
struct GateStage
{
    /** Gates the working signal x (n samples) in place. */
    static void run (VornProcessor& p, float* x, int n) noexcept;
};

} // namespace vorn
