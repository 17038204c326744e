#pragma once

namespace vorn
{

class VornProcessor;

/** What the chain does after non-finite audio. The audio thread raises the fault flag (up the
    chain-B link to the main instance) and puts the chain's trackers and amp filters back to rest;
    the message thread then re-prepares the whole processor with processing suspended. */
struct FaultRecovery
{
    /** Raises the fault flag on p and on every processor above it; flags only. Audio thread. */
    static void publish (VornProcessor& p) noexcept;

    /** Returns the chain's trackers and amp filters to rest (transport jumps, keys hand-back,
        heals). Audio thread. */
    static void resetChainState (VornProcessor& p) noexcept;

    /** Takes both chains' fault flags and, when one was raised, re-prepares the main instance at
        its rate and block and logs it. Message thread. */
    static void service (VornProcessor& p);
};

} // namespace vorn
