#pragma once

namespace vorn
{

class VornProcessor;

/** A rig load's fresh start: the units whose state the rig before left behind, reset in the
    silence of the load's swap so the new rig plays as on a fresh processor. The doubler's
    drift starts again from its seeds with empty lines; the pedal level trims, the dual mix's
    low-band weights and the reverb's level glides start from where a new processor starts
    them, and the modulation, dynamics and pitch units and the reverb restart as prepared. Taken by the main instance for both chains. Audio thread; nothing allocates. */
struct RigReset
{
    /** Takes a pending rig request of the main instance `a`: resets its units and chain B's. */
    static void take (VornProcessor& a) noexcept;

    /** The state of one chain that a rig or a preparation starts afresh. */
    static void resetChain (VornProcessor& chain) noexcept;

    /** The units of one chain whose running state would carry the rig before into the new one
        (sweeps and drifts at their phases, followers and trackers at what they last heard, the
        reverb's modulation): back where a preparation at the same rate leaves them. A rig load
        alone; a preparation prepares them itself. */
    static void restartUnits (VornProcessor& chain) noexcept;
};

} // namespace vorn
