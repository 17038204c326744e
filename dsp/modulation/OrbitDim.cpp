/*
 * Averages the input to mono, filters and saturates it into two delay lines, and reads them at
 * mirrored offsets from one LFO. Each tap is band-limited by its own filters before the taps are
 * cross-mixed and combined with the dry signal under `OrbitMix`. `prepare` comes first; the
 * negative depthSmooth it leaves lets the next `processStereo` adopt depth and mix directly, even
 * on an empty block.
 */
#include "OrbitDim.h"
#include "LfoMath.h"
#include "dsp/core/MathConstants.h"

#include "Orbit.h"
#include "OrbitBBD.h"

#include <cmath>

namespace vorn::dsp
{
namespace
{
} // namespace

void OrbitDim::prepare (double sampleRate)
{
    sr = sampleRate;
    phase = 0.0;
    lfo = 0.0f;
    depthSmooth = -1.0f;

    // The longest read is 3.5 + 1 = 4.5 ms, so 20 ms leaves ample room.
    lineA.setSize ((int) (0.02 * sr) + 12);
    lineB.setSize ((int) (0.02 * sr) + 12);

    for (auto* s : { &inLowA, &inLowB })
        s->lowPass (sr, 9000.0, 0.7071);
    for (auto* s : { &outLowA1, &outLowB1 })
        s->lowPass (sr, 8000.0, 0.541);
    for (auto* s : { &outLowA2, &outLowB2 })
        s->lowPass (sr, 8000.0, 1.307);
    for (auto* s : { &outHighA, &outHighB })
        s->highPass (sr, 150.0, 0.7071);
    for (auto* s : { &inLowA, &inLowB, &outLowA1, &outLowB1, &outLowA2, &outLowB2, &outHighA, &outHighB })
        s->reset();
}

void OrbitDim::prime (const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        lineA.write (OrbitBBD::saturate ((float) inLowA.process (samples[i])));
        lineB.write (OrbitBBD::saturate ((float) inLowB.process (samples[i])));
    }
}

void OrbitDim::processStereo (float* const* ch, int nch, int n, float rate, float depth, float mix) noexcept
{
    const float hz = rate < 0.0f ? 0.1f : 0.1f * std::pow (20.0f, std::min (1.0f, rate));
    // The rate goes to the phase step without a smoother: a new rate bends the phase's slope but
    // leaves its value continuous, so the delay does not jump.
    const double increment = (double) (hz / (float) sr);
    const float aDepth = follow (0.04, sr);
    const float aMix = follow (0.02, sr);
    const float aRound = (float) (1.0 - std::exp (-kTwoPi * 30.0 / sr));
    const double samplesPerMs = sr * 0.001;

    if (depthSmooth < 0.0f)
    {
        depthSmooth = depth;
        mixSmooth = mix;
    }
    if (n < 1)
        return;

    const bool stereo = nch >= 2;
    for (int i = 0; i < n; ++i)
    {
        mixSmooth += aMix * (mix - mixSmooth);
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
        lfo += aRound * (triangle (phase) - lfo);
        depthSmooth += aDepth * (depth - depthSmooth);

        const float a = 0.15f + 0.85f * depthSmooth;
        lastSweepMs = a;
        const float x = stereo ? 0.5f * (ch[0][i] + ch[1][i]) : ch[0][i];

        lineA.write (OrbitBBD::saturate ((float) inLowA.process (x)));
        const float readA = lineA.read ((double) (3.5f + a * lfo) * samplesPerMs);
        lineB.write (OrbitBBD::saturate ((float) inLowB.process (x)));
        const float readB = lineB.read ((double) (3.5f - a * lfo) * samplesPerMs);

        const float eA = (float) outHighA.process ((float) outLowA2.process ((float) outLowA1.process (readA)));
        const float eB = (float) outHighB.process ((float) outLowB2.process ((float) outLowB1.process (readB)));

        const OrbitMix law (mixSmooth);
        const float m = mixSmooth;
        if (stereo)
        {
            // Each side takes its own tap minus 0.4 of the other. Equal taps leave 0.85 * 0.6 =
            // 0.51 of one on both sides, while the wet left minus right is 0.85 * 1.4 = 1.19 times
            // eA - eB, which widens the image.
            ch[0][i] = law.norm * (law.dry * ch[0][i] + m * 0.85f * (eA - 0.4f * eB));
            ch[1][i] = law.norm * (law.dry * ch[1][i] + m * 0.85f * (eB - 0.4f * eA));
        }
        else
        {
            ch[0][i] = law.norm * (law.dry * x + m * 0.5f * (eA + eB));
        }
    }
}

} // namespace vorn::dsp
