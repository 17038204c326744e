/*
 * Runs the gate directly once the fade has settled on, blends it with a dry copy while the fade
 * moves, and skips it when fully off.
 */
#include "GateStage.h"

#include "engine/VornProcessor.h"

namespace vorn
{

void GateStage::run (VornProcessor& p, float* x, int n) noexcept
{
    const bool on = p.raw (rp::gateOn) > 0.5f;
    const bool tracking = p.raw (rp::gateTrack) > 0.5f;
    const float threshold = p.raw (rp::gateThresh);
    if (p.swapGain <= 0.0f && ! p.swapFading)
        p.gateFade = on ? 1.0f : 0.0f; // nothing is heard: switch at once

    bool ran = false;
    if (on && p.gateFade >= 1.0f)
    {
        p.inputGate.process (x, n, threshold, tracking);
        ran = true;
    }
    else if (on || p.gateFade > 0.0f)
    {
        float* dry = p.dryBuffer.getWritePointer (0);
        juce::FloatVectorOperations::copy (dry, x, n);
        p.inputGate.process (x, n, threshold, tracking);
        ran = true;
        float m = p.gateFade;
        for (int i = 0; i < n; ++i)
        {
            m = juce::jlimit (0.0f, 1.0f, m + (on ? p.fadeStep : -p.fadeStep));
            // Smoothstep flattens both ends of the linear fade: m = 0.25 gives w = 0.0625 * 2.5 =
            // 0.156.
            const float w = m * m * (3.0f - 2.0f * m);
            x[i] = dry[i] + w * (x[i] - dry[i]);
        }
        p.gateFade = m;
    }
    // A skipped gate publishes 1, so the gain of its last run does not linger.
    p.gateLevel.store (ran ? (tracking ? p.inputGate.trackGain : p.inputGate.plainGain) : 1.0f);
}

} // namespace vorn
