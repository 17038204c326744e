/*
 * Takes one snapshot of the controls per call, then runs the unit directly on the output channels
 * or hands the same processing to the low keep as a callable.
 */
#include "MagnetarStage.h"

#include "FxLoopStage.h"
#include "engine/VornProcessor.h"

namespace vorn
{

void MagnetarStage::run (VornProcessor& p, float* const* ch, int nch, int n) noexcept
{
    const float rate = dsp::Magnetar::rateHz (p.raw (rp::mgRate), p.raw (rp::mgSync) > 0.5f, p.tempoBpm.load());
    const float depth = p.raw (rp::mgDepth), manual = p.raw (rp::mgManual), regen = p.raw (rp::mgRegen);
    const bool negative = p.raw (rp::mgRegenNeg) > 0.5f;
    const float mix = p.raw (rp::mgMix), width = p.raw (rp::mgWidth);
    const int mode = (int) p.raw (rp::mgMode), shape = (int) p.raw (rp::mgShape);

    // It captures locals by reference, so it must not outlive this call.
    auto unit = [&] (float* const* c, int m, int len)
    { p.magnetar.process (c, m, len, rate, depth, manual, regen, negative, mix, width, mode, shape); };

    if (mode == dsp::Magnetar::throughZero)
    {
        unit (ch, nch, n);
        return;
    }
    // PostCabStage::bassAmounts has to run earlier in the chunk, because the low keep takes both
    // the previous and the current bass amount.
    float* dry[2] = { p.lowKeepBuffer.getWritePointer (0), p.lowKeepBuffer.getWritePointer (1) };
    p.lowKeep[VornProcessor::keepMagnetar].run (ch, nch, n, p.sampleRate, FxLoopStage::crossoverHz (p),
                                                p.bassAmountPrev, p.bassAmountNow, dry, unit);
}

} // namespace vorn
