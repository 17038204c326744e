#include "VodoveBxClean.h"

#include "dsp/core/StateFlush.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{
// Soft ceiling: linear up to -1 dBFS, then a tanh knee that approaches (but never reaches)
// full scale; the make-up then brings the channel to the drive channel's loudness.
constexpr float kCeilingKnee = 0.891251f;    // -1 dB
constexpr float kCeilingRoom = 0.10874897f;  // from the knee to just under 1
constexpr float kMakeUp = 3.775722f;
} // namespace

void VodoveBxClean::prepare (double rate) noexcept
{
    sampleRate = rate;
    highPass.highPass (rate, std::min (18.0, 0.49 * rate), 0.7071);
    level.reset ((int) std::floor (0.05 * rate));
    reset();
}

void VodoveBxClean::reset() noexcept
{
    highPass.reset();
    level.setCurrentAndTargetValue (1.0f);
}

void VodoveBxClean::startAt (float gainKnob) noexcept
{
    highPass.reset();
    level.setCurrentAndTargetValue (levelFor (gainKnob));
}

float VodoveBxClean::levelFor (float gainKnob) noexcept
{
    // A knob outside 0..10 (or NaN) would push the multiplicative ramp to zero or infinity,
    // from which it never recovers; hold it to the knob's travel.
    const float knob = std::isfinite (gainKnob) ? std::clamp (gainKnob, 0.0f, 10.0f) : 5.0f;
    return std::pow (10.0f, (knob - 5.0f) * 1.6f / 20.0f);
}

void VodoveBxClean::process (float* block, int numSamples, float gainKnob) noexcept
{
    level.setTargetValue (levelFor (gainKnob));

    for (int i = 0; i < numSamples; ++i)
    {
        float y = (float) highPass.process ((double) block[i]) * level.getNextValue();
        const float ay = std::abs (y);
        if (ay > kCeilingKnee)
            y = std::copysign (kCeilingKnee + kCeilingRoom * std::tanh ((ay - kCeilingKnee) / kCeilingRoom), y);
        block[i] = kMakeUp * y;
    }

    flushTinyState (highPass);
}

} // namespace vorn::dsp
