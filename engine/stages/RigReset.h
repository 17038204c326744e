#pragma once

namespace vorn
{

class VornProcessor;

/** A rig load's fresh start: the units whose state the rig before left behind, reset in the
    silence of the load's swap so the new rig plays as on a fresh processor. The doubler's
    drift starts again from its seeds with empty lines; the pedal level trims, the dual mix's
    low-band weights and the reverb's level glides start from where a new processor starts
    them. Taken by the main instance for both chains. Audio thread; nothing allocates. */
struct RigReset
{
    /** Takes a pending rig request of the main instance `a`: resets its units and chain B's. */
    static void take (VornProcessor& a) noexcept;

    /** The state of one chain that a rig or a preparation starts afresh. */
    static void resetChain (VornProcessor& chain) noexcept;
};

} // namespace vorn
