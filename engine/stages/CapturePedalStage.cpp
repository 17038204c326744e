/*
 * Plays a captured pedal between two ramped gains. setTargets works out both gains and run only
 * follows them, so a knob or capture change is heard only after setTargets has been called.
 */
#include "CapturePedalStage.h"

#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

namespace
{
void applyRamp (juce::SmoothedValue<float>& ramp, float* x, int n) noexcept
{
    if (! ramp.isSmoothing())
    {
        juce::FloatVectorOperations::multiply (x, ramp.getTargetValue(), n);
        return;
    }
    for (int i = 0; i < n; ++i)
        x[i] *= ramp.getNextValue();
}
} // namespace

// Knob 0.5 is 0 dB; with inCal 12 and levelDbu 18 the match is -6 dB, a factor of about 0.5.
float CapturePedalStage::inputGain (float knob, float inCal, bool hasLevel, float levelDbu) noexcept
{
    float match = 1.0f;
    if (hasLevel)
    {
        const float d = inCal - levelDbu;
        match = d > -100.0f ? std::pow (10.0f, d / 20.0f) : 0.0f;
    }
    return std::pow (10.0f, (24.0f * knob - 12.0f) / 20.0f) * match;
}

float CapturePedalStage::outputGain (float knob, float gIn) noexcept
{
    // Knob 0.75 is 0 dB, so an input gain of 2 gives 0.5 here. The 0.05 floor keeps a muted input,
    // gain 0, from dividing by zero.
    return std::min (16.0f, std::pow (10.0f, (24.0f * knob - 18.0f) / 20.0f) / std::max (0.05f, gIn));
}

void CapturePedalStage::setTargets (VornProcessor& p, int j) noexcept
{
    const auto& slot = p.frontSlots[(size_t) (VornProcessor::firstPedalSlot + j)];
    const float gIn = inputGain (p.raw (rp::pcapIn + j), p.raw (rp::inCal), slot.liveHasInputLevel.load(),
                                 slot.liveInputLevel.load());
    p.captureInGain[(size_t) j].setTargetValue (gIn);
    p.captureOutGain[(size_t) j].setTargetValue (outputGain (p.raw (rp::pcapLevel + j), gIn));
}

void CapturePedalStage::run (VornProcessor& p, int j, float* x, int n) noexcept
{
    applyRamp (p.captureInGain[(size_t) j], x, n);
    p.frontSlots[(size_t) (VornProcessor::firstPedalSlot + j)].process (x, n, p.swapWindow);
    applyRamp (p.captureOutGain[(size_t) j], x, n);
}

} // namespace vorn
