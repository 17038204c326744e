#include "RigReset.h"

#include "engine/VornProcessor.h"

namespace vorn
{

void RigReset::take (VornProcessor& a) noexcept
{
    if (! a.rigResetRequest.exchange (false))
        return;
    a.doubler.restart();
    resetChain (a);
    if (a.chainB != nullptr)
    {
        a.chainB->doubler.restart();
        resetChain (*a.chainB);
    }
}

void RigReset::resetChain (VornProcessor& chain) noexcept
{
    // The trims glide to the new rig's targets from unity, the dual mix's weights from nothing
    // and the reverb's glides from their first values, as on a processor that never played.
    chain.pedalTrim.fill (1.0f);
    chain.dualSplit = { 0.0f, 0.0f };
    chain.spaceLab.restartGlides();
    chain.legacySpaceLab.restartGlides();
}

} // namespace vorn
