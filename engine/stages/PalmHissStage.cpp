#include "PalmHissStage.h"

#include "VoduruStage.h"
#include "engine/VornProcessor.h"

namespace vorn
{

void PalmHissStage::run (VornProcessor& p, float* x, int n, bool keysPass) noexcept
{
    if (keysPass)
        return;

    // Palm Tight. Chain B follows chain A's switch; while the parameters are frozen for a model
    // swap the strength is the copy taken before the freeze.
    const VornProcessor& switches = p.isChainB && p.owner != nullptr ? *p.owner : p;
    if (switches.raw (rp::ptOn) > 0.5f)
        p.palmTight.process (x, n, p.paramsFrozen ? p.frozenPmTight : p.pmTight.load());

    // Hiss tamer: off in bass mode (while it is on or still fading) and on the bass amp.
    const bool bassActive = p.raw (rp::bassOn) > 0.5f || p.bassAmount.isSmoothing()
                         || p.bassAmount.getCurrentValue() > 0.0f;
    p.hissTamer.process (p.conditionedInput.getReadPointer (0), x, n, bassActive || p.ampModelActive > 3);

    // The guitar-driven synth, on the clean input copy; before the amp it blends into x here.
    VoduruStage::run (p, x, n);
}

} // namespace vorn
