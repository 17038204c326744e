/*
 * Turns an LFO into a moving gain, applied separately to the sound below and above a split near
 * 650 Hz. process smooths the controls, advances the phase, shapes it with lfoAt and feeds two
 * lagging lamp stages; gainsOf makes the gain pair, blended with the previous mode's after a mode
 * change. levelTarget makes up the lost loudness from a simulated cycle. prepare comes first: it
 * marks rateSmooth as unstarted, so the next process call adopts its arguments at once.
 */
#include "Mira.h"
#include "LfoMath.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{
namespace
{

struct Division
{
    const char* name;
    double beats;
};

// Out-of-range indices land on the nearest end, so 12 gives 1/16. The table is static, so names
// handed out stay valid.
const Division& division (int index) noexcept
{
    static constexpr Division table[9] = {
        { "1/1", 4.0 }, { "1/2", 2.0 }, { "1/4.", 1.5 }, { "1/4", 1.0 }, { "1/4T", 2.0 / 3.0 },
        { "1/8.", 0.75 }, { "1/8", 0.5 }, { "1/8T", 1.0 / 3.0 }, { "1/16", 0.25 },
    };
    return table[std::clamp (index, 0, 8)];
}


// The LFO: a sine at shape drive 1, close to a square as the drive grows.
float lfoAt (double phase, float drive) noexcept
{
    // Dividing by tanh(drive) makes the peaks reach 0 and 1 at any drive; the drive must not be 0.
    // At phase 0.01, drive 1 gives about 0.54 and drive 31 about 0.98.
    return 0.5f * std::tanh (drive * (float) std::sin (kTwoPi * phase)) / std::tanh (drive) + 0.5f;
}

float opticalLaw (float cell, float depth) noexcept
{
    // Full gain at cell 1. A dark cell gives 1 - 1.25 * depth, so depth 0.4 halves the level and
    // 0.8 or more silences it. The inner max keeps pow from a negative base, which would yield
    // NaN.
    return std::max (0.0f, 1.0f - 1.25f * depth * (1.0f - std::pow (std::max (cell, 0.0f), 0.8f)));
}

float biasLaw (float x, float depth) noexcept
{
    const float e = 0.5f * std::tanh (2.2f * (2.0f * x - 1.0f)) / std::tanh (2.2f) + 0.5f;
    // Gain 1 at x = 1 and 1 - depth at x = 0; halfway at full depth it is about 0.54.
    return std::max (0.0f, 1.0f - (0.85f + 0.15f * (1.0f - e)) * (1.0f - e * e * (3.0f - 2.0f * e)) * depth);
}
} // namespace

double Mira::divBeats (int index) noexcept { return division (index).beats; }
const char* Mira::divName (int index) noexcept { return division (index).name; }

float Mira::rateHz (float rateKnob, bool sync, int div, double tempoBpm) noexcept
{
    // At 120 BPM, 1/8 gives 2 / 0.5 = 4 Hz. The free knob runs from 0.5 to 12 Hz.
    if (sync)
        return (float) ((tempoBpm / 60.0) / divBeats (div));
    return rateKnob < 0.0f ? 0.5f : 0.5f * std::pow (24.0f, std::min (1.0f, rateKnob));
}

void Mira::prepare (double sampleRate) noexcept
{
    sr = (float) sampleRate;
    phase = 0.0;
    lamp1 = lamp2 = 0.0f;
    lowL1 = lowR1 = lowL2 = lowR2 = 0.0f;
    rateSmooth = -1.0f;
    stereoSmooth = 0.0f;
    fade = 1.0f;
    levelGain = level = 1.0f;
    current = previous = -1;
    counter = 0;
    lampUp1 = follow (0.005, sampleRate);
    lampDown1 = follow (0.025, sampleRate);
    lampUp2 = follow (0.008, sampleRate);
    lampDown2 = follow (0.040, sampleRate);
}

Mira::Gains Mira::gainsOf (int mode, float x, float depth) const noexcept
{
    if (mode == harmonic)
        return { 1.0f - depth * x, 1.0f - depth * (1.0f - x) };
    // OPTICAL ignores x and reads lamp2, so the lamp must be advanced before this call.
    const float g = mode == bias ? biasLaw (x, depth) : opticalLaw (lamp2, depth);
    return { g, g };
}

float Mira::levelTarget (int mode, float drive, float depth) const noexcept
{
    // Mean power of the gain law over one LFO cycle, the OPTICAL cell taken without its lag.
    double sum = 0.0;
    for (int j = 0; j < 64; ++j)
    {
        const float x = lfoAt (j / 64.0, drive);
        if (mode == harmonic)
        {
            const float hi = 1.0f - depth * x, lo = 1.0f - depth * (1.0f - x);
            sum += 0.5 * (double) (lo * lo + hi * hi);
        }
        else
        {
            const float g = mode == bias ? biasLaw (x, depth) : opticalLaw (x, depth);
            sum += (double) (g * g);
        }
    }
    const float scale = mode == optical ? 0.87f : 1.0f;
    // The floor limits the make-up gain to 100 when the law is almost silent.
    return scale / std::sqrt (std::max ((float) (sum / 64.0), 0.0001f));
}

void Mira::process (float* const* ch, int nch, int n, int mode, float rate, float depth, float shape,
                    bool stereo, double sync) noexcept
{
    const float s = stereo ? 1.0f : 0.0f;
    if (rateSmooth < 0.0f)
    {
        rateSmooth = rate;
        depthSmooth = depth;
        shapeSmooth = shape;
        stereoSmooth = s;
        previous = current = mode;
        fade = 1.0f;
    }
    else if (mode != current)
    {
        previous = current;
        current = mode;
        fade = 0.0f;
        fadeDone = 0;
    }

    const float a = follow (0.025, sr);
    const float w = (float) (kTwoPi * 650.0 / sr);
    // This form stays below 1 at any sample rate; at 48 kHz it is about 0.078.
    const float c = w / (1.0f + w);
    const float fadeSamples = 0.025f * sr;
    const bool twoChannels = nch >= 2;

    for (int i = 0; i < n; ++i)
    {
        rateSmooth += a * (rate - rateSmooth);
        depthSmooth += a * (depth - depthSmooth);
        shapeSmooth += a * (shape - shapeSmooth);
        stereoSmooth += a * (s - stereoSmooth);

        // A gentle pull towards the host's beat: the LFO keeps its own rate.
        if (sync >= 0.0)
        {
            // sync is the host's phase in cycles at the first sample of the block, carried forward
            // here; a negative value turns the pull off.
            double target = sync + (double) i * (double) rateSmooth / (double) sr;
            target -= std::floor (target);
            double diff = target - phase;
            // Takes the shorter way round: from phase 0.95 to target 0.05 the difference becomes
            // +0.1, not -0.9.
            diff -= std::floor (diff + 0.5);
            phase += 0.0004 * diff;
        }

        const float drive = 1.0f + 30.0f * shapeSmooth * shapeSmooth;
        // Runs every 64 samples counted across blocks, so block size does not change the timing;
        // the first sample after prepare is included.
        if (((counter + (uint32_t) i) & 63u) == 0)
            level = levelTarget (current, drive, depthSmooth);
        levelGain += a * (level - levelGain);

        phase += (double) rateSmooth / (double) sr;
        phase -= std::floor (phase);
        const float x = lfoAt (phase, drive);

        // The lamp glows faster than it fades.
        lamp1 += (x > lamp1 ? lampUp1 : lampDown1) * (x - lamp1);
        lamp2 += (lamp1 > lamp2 ? lampUp2 : lampDown2) * (lamp1 - lamp2);

        Gains g = gainsOf (current, x, depthSmooth);
        if (fade < 1.0f)
        {
            const Gains old = gainsOf (previous, x, depthSmooth);
            // Counted in samples so the blend ends exactly after 25 ms.
            ++fadeDone;
            fade = std::min (1.0f, (float) fadeDone / fadeSamples);
            if (fade < 1.0f)
            {
                const float f = fade * fade * (3.0f - 2.0f * fade);
                g.high = old.high + f * (g.high - old.high);
                g.low = old.low + f * (g.low - old.low);
            }
        }

        {
            const float in = ch[0][i];
            lowL1 += c * (in - lowL1);
            lowL2 += c * (lowL1 - lowL2);
            // The high band is the input minus the low one, so equal gains give back the plain
            // input times that gain.
            ch[0][i] = (g.low * lowL2 + g.high * (in - lowL2)) * levelGain;
        }
        if (twoChannels)
        {
            const float in = ch[1][i];
            lowR1 += c * (in - lowR1);
            lowR2 += c * (lowR1 - lowR2);
            const float h = stereoSmooth;
            // Stereo swaps the two band gains on the right channel, which matters where they
            // differ, as in HARMONIC. Halfway both equal the mean.
            const float lowGain = h > 0.0f ? g.low + h * (g.high - g.low) : g.low;
            const float highGain = h > 0.0f ? g.high + h * (g.low - g.high) : g.high;
            ch[1][i] = (lowGain * lowR2 + highGain * (in - lowR2)) * levelGain;
        }
    }

    counter += (uint32_t) std::max (n, 0);
}

} // namespace vorn::dsp
