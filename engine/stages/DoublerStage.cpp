/*
 * Gathers the doubler's settings from the parameters for each chunk and runs it on the first two
 * channels under a fade kept in unitFade.
 */
#include "DoublerStage.h"

#include "engine/VornProcessor.h"

namespace vorn
{

dsp::Binary::Controls DoublerStage::controls (const VornProcessor& p) noexcept
{
    dsp::Binary::Controls c;
    c.amount = p.raw (rp::dbAmt);
    c.spread = p.raw (rp::dbSpread);
    c.drift = p.raw (rp::dbDrift);
    c.widthPct = p.raw (rp::dbWidth);
    c.spread2 = p.raw (rp::dbSpr2);
    c.centrePct = p.raw (rp::dbCenter);
    c.wide = p.raw (rp::dbWide) > 0.5f;
    c.stereo = p.raw (rp::stereo) > 0.5f;
    c.corrections = p.pedalTrimFlags.load (std::memory_order_relaxed);
    return c;
}

void DoublerStage::run (VornProcessor& p, float* const* io, int nCh, int n) noexcept
{
    if (nCh < 2)
        return;

    const bool on = p.raw (rp::dbOn) > 0.5f;
    float& fade = p.unitFade[fadeDoubler];
    // Tested before the bypass gets the fade: at 0 nothing of the doubler is heard, so clearing it
    // cannot click, while switching back on in mid-fade keeps its state.
    if (on && ! (fade > 0.0f))
        p.doubler.reset();
    const auto c = controls (p);
    UnitBypass::run (io, 2, n, on, fade, p.fadeStep, p.dryBuffer,
                     [&] { p.doubler.process (io, 2, n, c, p.binaryVersion); });
}

} // namespace vorn
