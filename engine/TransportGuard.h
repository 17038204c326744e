#pragma once

#include <juce_core/juce_core.h>

namespace vorn
{

class VornProcessor;

/** The transport-jump guard. A host that starts its transport, loops or seeks hands the chain
    audio that does not follow what it played; the guard resets the chain's trackers and asks for
    a swap fade then. A jump counts once it held for six blocks and 100 ms (a glitch does not),
    a reset cools down for a second, and a host that keeps looping within 8 s gets no more
    resets until it stops. Its state lives in the processor. Audio thread. */
struct TransportGuard
{
    /** Once per block while the host reports a position: playing, whether the time in samples is
        known, that time, and the block's n samples. */
    static void run (VornProcessor& p, bool playing, bool timeKnown, juce::int64 time, int n) noexcept;
};

} // namespace vorn
