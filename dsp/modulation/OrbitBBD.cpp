/*
 * Passes each channel through an input stage, a delay line and an output filter chain, then mixes
 * wet with dry by `OrbitMix`. `inputStage` serves both `processStereo` and `prime`, so primed
 * history gets the same filtering and saturation as live input. A single LFO drives both channels
 * with opposite sign. The negative depthSmooth and amount left by `prepare` make the first sample
 * adopt the targets instead of gliding to them.
 */
#include "OrbitBBD.h"
#include "LfoMath.h"
#include "dsp/core/MathConstants.h"

#include "Orbit.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{
namespace
{

} // namespace

float OrbitBBD::saturate (float y) noexcept
{
    constexpr float tanhOfBias = 0.07982976911f;  // tanh (0.08): zero in, zero out
    // Subtracting tanh (0.08) keeps silence at zero, and dividing by 1.1 brings the small-signal
    // gain back to about 0.99. The bias makes the limits unequal: about +0.84 and -0.98.
    return (std::tanh (1.1f * y + 0.08f) - tanhOfBias) / 1.1f;
}

void OrbitBBD::prepare (double sampleRate)
{
    sr = sampleRate;
    phase = 0.25;
    lfo = 0.0f;
    depthSmooth = -1.0f;
    amount = -1.0f;

    for (auto& l : line)
        l.setSize ((int) (0.02 * sr) + 12);

    for (int c = 0; c < 2; ++c)
    {
        inLow[c].lowPass (sr, 9000.0, 0.7071);
        // Q 0.541 and 1.307 at one corner cascade to a fourth-order Butterworth, so the two
        // sections have to be changed together.
        outLowA[c].lowPass (sr, 7500.0, 0.541);
        outLowB[c].lowPass (sr, 7500.0, 1.307);
        preEmphasis[c].highShelf (sr, 2200.0, 6.0, 0.8);
        deEmphasis[c].highShelf (sr, 2200.0, -6.0, 0.8);
        outHigh[c].highPass (sr, 120.0, 0.7071);
        for (auto* s : { &inLow[c], &outLowA[c], &outLowB[c], &preEmphasis[c], &deEmphasis[c], &outHigh[c] })
            s->reset();
    }
    sideHigh.highPass (sr, 250.0, 0.7071);
    sideHigh.reset();
}

float OrbitBBD::inputStage (int c, float x) noexcept
{
    const float low = (float) inLow[c].process (x);
    return saturate ((float) preEmphasis[c].process (low));
}

void OrbitBBD::prime (const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 2; ++c)
            line[c].write (inputStage (c, samples[i]));
}

void OrbitBBD::processStereo (float* const* ch, int nch, int n, float rate, float depth, float mix) noexcept
{
    const float hz = rate < 0.0f ? 0.1f : 0.1f * std::pow (50.0f, std::min (1.0f, rate));
    const float increment = hz / (float) sr;
    const float aDepth = follow (0.04, sr);
    const float aMix = follow (0.02, sr);
    const float aRate = follow (0.08, sr);
    const float aRound = (float) (1.0 - std::exp (-kTwoPi * 72.0 / sr));
    const float slew = (float) (0.5 / sr);
    const double samplesPerMs = sr * 0.001;

    if (depthSmooth < 0.0f)
    {
        depthSmooth = depth;
        mixSmooth = mix;
        rateSmooth = increment;
    }

    const int channels = nch >= 2 ? 2 : 1;
    for (int i = 0; i < n; ++i)
    {
        depthSmooth += aDepth * (depth - depthSmooth);
        mixSmooth += aMix * (mix - mixSmooth);
        rateSmooth += aRate * (increment - rateSmooth);

        phase += (double) rateSmooth;
        if (phase >= 1.0)
            phase -= 1.0;
        lfo += aRound * (triangle (phase) - lfo);

        // The clock swing in octaves, capped so the delay's mean slope stays at or below 12 ms/s.
        const float d = 0.53f * std::sqrt (std::max (depthSmooth, 0.0f));
        // The delay's peak-to-peak travel in ms, crossed twice per LFO cycle, hence the 2 * rHz
        // below. Full depth, d = 0.53, gives about 2.56 ms, so the cap sets in near 2.3 Hz, and at
        // 5 Hz the target drops to about 0.25.
        const float swing = 3.41f * (std::exp2 (d) - std::exp2 (-d));
        const float rHz = rateSmooth * (float) sr;
        const float target = d * std::min (1.0f, 12.0f / (2.0f * std::max (rHz, 0.05f) * std::max (swing, 0.0001f)));
        if (amount < 0.0f)
            amount = target;
        else
            amount += std::clamp (target - amount, -slew, slew);

        float wet[2] {};
        for (int c = 0; c < channels; ++c)
        {
            // The dry sample is still in ch[c][i] here; the mix overwrites it once the channel
            // loop is done.
            line[c].write (inputStage (c, ch[c][i]));
            const float m = c == 0 ? amount * lfo : -amount * lfo;
            // A faster clock shortens the delay: m = 0.53 gives 3.413 / 1.444 = 2.36 ms and m =
            // -0.53 gives 4.93 ms, both well within the 20 ms line.
            const float ms = 512.0f / (150.0f * std::exp2 (m));
            if (c == 0)
                lastDelayMs = ms;
            const float read = line[c].read ((double) ms * samplesPerMs);
            const float a = (float) outLowA[c].process (read);
            const float b = (float) outLowB[c].process (a);
            const float e = (float) deEmphasis[c].process (b);
            wet[c] = (float) outHigh[c].process (e);
        }

        const OrbitMix law (mixSmooth);
        const float m = mixSmooth;
        if (channels == 1)
        {
            ch[0][i] = law.norm * (law.dry * ch[0][i] + m * wet[0]);
            continue;
        }
        const float mid = 0.5f * (wet[0] + wet[1]);
        const float side = (float) sideHigh.process (0.5f * (wet[0] - wet[1]));
        ch[0][i] = law.norm * (law.dry * ch[0][i] + m * (mid + side));
        ch[1][i] = law.norm * (law.dry * ch[1][i] + m * (mid - side));
    }
}

} // namespace vorn::dsp
