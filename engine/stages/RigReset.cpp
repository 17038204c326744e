#include "RigReset.h"

#include "engine/Params.h"
#include "engine/VornProcessor.h"

namespace vorn
{

void RigReset::take (VornProcessor& a) noexcept
{
    if (! a.rigResetRequest.exchange (false))
        return;
    a.doubler.restart();
    resetChain (a);
    restartUnits (a);
    if (a.chainB != nullptr)
    {
        a.chainB->doubler.restart();
        resetChain (*a.chainB);
        restartUnits (*a.chainB);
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

void RigReset::restartUnits (VornProcessor& chain) noexcept
{
    // Every call here is allocation-free at the rate the chain was prepared at: the units only
    // clear their state and take their rate's coefficients again.
    const double rate = chain.sampleRate;
    chain.horizon.prepareToPlay (rate);
    for (auto& unit : chain.neutron)
        unit.prepareToPlay (rate);
    chain.pulsar.prepare (rate);
    chain.crescent.prepare (rate);
    chain.orbit.restart();
    chain.cepheid.prepare (rate);
    chain.vodove.prepare (rate);
    for (auto& unit : chain.vodoveLoop)
        unit.prepare (rate);
    chain.orbitLoop.restart();
    for (auto& unit : chain.cepheidLoop)
        unit.prepare (rate);
    for (auto& unit : chain.crescentLoop)
        unit.prepare (rate);
    chain.spaceLab.restart();
    chain.legacySpaceLab.restart();
    chain.spaceLabClear = chain.legacySpaceLabClear = true;
}

} // namespace vorn
