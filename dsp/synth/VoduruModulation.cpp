// Synth modulation sources: the LFOs, the beat clock and its pulses.
#include "VoduruEngine.h"

#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp::voduru
{

// Expects rate to stay below controlRate, since a single subtraction has to bring the phase back
// under 1.
float Engine::Lfo::step (float rate) noexcept
{
    phase += (float) (rate / controlRate);
    if (phase >= 1.0f)
    {
        phase -= 1.0f;
        // The old target becomes the new start, so the default shape glides on without a jump.
        prevRandom = nextRandom;
        nextRandom = rng.signedDraw();
    }
    float value;
    switch (shape)
    {
        case 0: value = (float) std::sin (2.0 * kPi * phase); break;
        case 1: value = 1.0f - 4.0f * std::abs (phase - 0.5f); break;
        case 2: value = 2.0f * phase - 1.0f; break;
        case 3: value = phase < 0.5f ? 1.0f : -1.0f; break;
        case 4: value = nextRandom; break;
        default: value = prevRandom + (nextRandom - prevRandom) * phase * phase * (3.0f - 2.0f * phase); break;
    }
    // Steps would click in a filter sweep: square and random steps glide over 5 ms.
    const float c = (shape == 3 || shape == 4) ? holdCoef : 1.0f;
    out += (value - out) * c;
    return out;
}

void Engine::modulationTick() noexcept
{
    // LFO A goes first because its fresh output sets B's rate and depth: with a rate depth of 0.6,
    // A at -1 slows B to 0.4 of its rate.
    lfoA = lfoAState.step (lfoAState.rateHz);
    const float bRate = lfoBState.rateHz * std::max (0.0f, 1.0f + patch.lfoAToLfoBRate * lfoA);
    lfoB = lfoBState.step (bRate) * (1.0f + patch.lfoAToLfoBDepth * lfoA);
}

void Engine::beatStep() noexcept
{
    beats += tempoBpm / (60.0 * sampleRate);
    if (beats > 4096.0)
        beats -= 4096.0;

    const double xa = beats / patch.pulseAPeriodBeats;
    // The 0.02 floor keeps the division defined when the decay is zero.
    const float targetA = (float) std::exp (-(xa - std::floor (xa)) / std::max (patch.pulseADecay, 0.02f));
    if (targetA > pulseA)
        pulseA += (targetA - pulseA) * pulseARise;
    else
        pulseA = targetA;

    const double xbRaw = beats / patch.pulseBPeriodBeats;
    const double xb = xbRaw - std::floor (xbRaw);
    // The second factor starts at 0, so pulse B begins without a step: a decay of 0.12 peaks near
    // 0.68, about 3% into the period.
    const float targetB = (float) (std::exp (-xb / std::max (patch.pulseBDecay, 0.02f)) * (1.0 - std::exp (-xb / 0.015)));
    pulseB += (targetB - pulseB) * pulseBCoef;
}
} // namespace vorn::dsp::voduru
