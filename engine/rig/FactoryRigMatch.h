#pragma once

namespace vorn
{
class VornProcessor;

/** Whether the main processor still sounds exactly like a factory rig: the rig bar uses it to
    drop a stored EDITED mark that no longer holds. Message thread. */
class FactoryRigMatch
{
public:
    FactoryRigMatch() = delete;

    /** True when every rig parameter factory rig `index` sets still has its value (to 1e-5 of the
        normalised range), and the amp capture, the capture pedals, the cabinet IRs and the reverb
        IR are the ones the rig brings. Never true for chain B or an index outside the table. */
    static bool matches (const VornProcessor& p, int index);
};

} // namespace vorn
