#include "ParameterFreeze.h"

#include "engine/VornProcessor.h"

namespace vorn
{

namespace
{
void takeSnapshot (VornProcessor& p) noexcept
{
    for (size_t i = 0; i < p.rawParams.size(); ++i)
        p.frozenValues[i].store (
            p.rawParamsLive[i] != nullptr ? p.rawParamsLive[i]->load (std::memory_order_relaxed) : 0.0f,
            std::memory_order_relaxed);
    p.rawParams = p.rawParamsLive;
    // The published rig values are held with the parameters, so a swap fade never steps.
    p.frozenRigTrimDb = p.rigTrimDb.load (std::memory_order_relaxed);
    p.frozenMatchDb = p.matchDb.load (std::memory_order_relaxed);
    p.frozenMatchOn = p.matchOn.load (std::memory_order_relaxed);
    p.frozenPmTight = p.pmTight.load (std::memory_order_relaxed);
}
} // namespace

void ParameterFreeze::freeze (VornProcessor& p) noexcept
{
    if (p.isChainB && p.owner == nullptr)
        return;
    if (p.isChainB)
        p.paramsFrozen = p.owner->paramsFrozen; // chain B follows its owner block by block
    else if (! p.paramsFrozen && p.reprepareRequest.load() && p.swapGain > 0.0f)
        p.paramsFrozen = true;                  // a swap is about to fade out: hold the values

    if (! p.paramsFrozen)
        takeSnapshot (p);
    else
        p.rawParams = p.rawParamsFrozen;        // the snapshot of the last unfrozen block
}

void ParameterFreeze::release (VornProcessor& p) noexcept
{
    if (! p.isChainB && p.paramsFrozen && p.swapGain <= 0.0f && ! p.swapFading)
    {
        p.paramsFrozen = false;
        p.rawParams = p.rawParamsLive;
    }
}

void ParameterFreeze::restart (VornProcessor& p) noexcept
{
    p.paramsFrozen = false;
    takeSnapshot (p);
}

} // namespace vorn
