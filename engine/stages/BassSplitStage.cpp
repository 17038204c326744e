#include "BassSplitStage.h"

#include "VodoveStage.h"
#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

void BassSplitStage::run (VornProcessor& p, float* x, int n, bool keysPass) noexcept
{
    auto& amount = p.bassAmount;
    const bool on = p.raw (rp::bassOn) > 0.5f;
    amount.setTargetValue (on ? 1.0f : 0.0f);
    const bool active = (! keysPass && amount.getTargetValue() > 0.0f) || amount.isSmoothing()
                     || amount.getCurrentValue() > 0.0f;
    // The recombination behind the cabinet adds back what this block's split holds, even when
    // the switch-off ramp ends inside the block: deciding there from the finished ramp would drop
    // the ramp's last samples and leave a step in the DI.
    if (! keysPass)
        p.bassSplitWritten = active;

    // VODOVE's octave belongs to the whole bass, so it plays before the split (the board
    // skips it in this chunk).
    if (! keysPass && on)
        VodoveStage::runBassFront (p, x, n);

    if (! active)
    {
        if (p.bassXoverDesigned >= 0.0f)
        {
            for (auto* bank : { &p.bassLowpass, &p.bassHighpass })
                for (auto& section : *bank)
                    section.reset();
            p.neutron[1].reset();
            p.bassXoverDesigned = -1.0f;
            std::fill (p.bassRing.begin(), p.bassRing.end(), 0.0f);
            p.bassRingWrite = 0;
        }
        return;
    }

    // The crossover glides toward the knob once per chunk; the sections follow it only when
    // it has moved audibly.
    const float knob = p.raw (rp::bxXover);
    if (p.bassXoverDesigned < 0.0f)
        p.bassXoverHz = knob;
    else
        p.bassXoverHz += 0.25f * (knob - p.bassXoverHz);
    if (std::abs (p.bassXoverHz - p.bassXoverDesigned) > kRedesignHz)
    {
        // Biquad's designs clamp the corner to 5 Hz .. 0.49 x rate, take the matched form
        // from rate / 24 up (the bilinear one below it or when matching declines) and keep
        // the section states, so a redesign never clicks.
        for (auto& section : p.bassLowpass)
            section.lowPass (p.sampleRate, p.bassXoverHz, kQ);
        for (auto& section : p.bassHighpass)
            section.highPass (p.sampleRate, p.bassXoverHz, kQ);
        p.bassXoverDesigned = p.bassXoverHz;
    }

    // The DI signal goes through the bass compressor; bxComp 0 leaves it untouched.
    float* low = p.bassSplit.getWritePointer (0);
    float* di = p.bassSplit.getWritePointer (1);
    juce::FloatVectorOperations::copy (di, x, n);
    const float comp = p.raw (rp::bxComp);
    p.neutron[1].process (di, n, 0.15f + 0.8f * comp, 0.3f, 0.5f, std::min (1.0f, 4.0f * comp));

    auto& lp = p.bassLowpass;
    auto& hp = p.bassHighpass;
    for (int i = 0; i < n; ++i)
    {
        const float g = amount.getNextValue();
        const float d = di[i];
        low[i] = g * (float) lp[1].process (lp[0].process (d));
        di[i] = g * d;
        const float high = (float) hp[1].process (hp[0].process (x[i]));
        x[i] += g * (high - x[i]);
    }
}

} // namespace vorn
