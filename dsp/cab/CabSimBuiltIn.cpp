// The built-in cabinets: the synthesised impulse responses of the three cabinet types and the nine mic voices.

#include "CabSim.h"

#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vorn::dsp
{

namespace
{
// Voicing rows of the built-in mic voices 2..8 (rows 0 and 1 are unused: voices 0 and 1 have
// their own chain). Columns: high-pass factor, 420 Hz peak dB, low shelf Hz and dB, first peak
// Hz / Q / dB, second peak Hz / Q / dB, first and second low-pass Hz, third peak Hz / Q / dB.
constexpr double kVoices[9][15] = {
    {},
    {},
    { 0.8, -2.5, 160, 2.5, 2400, 1.4, 1.5, 4600, 1.1, 5, 6400, 7400, 6500, 2, 1 },
    { 0.85, -1.5, 150, 0, 4500, 0.55, 3, 9000, 1, 0, 7600, 9800, 10500, 0.8, 3.5 },
    { 0.8, -2, 180, 3, 2400, 0.8, 1, 5000, 0.9, 1.5, 5200, 6000, 6500, 2, -1.5 },
    { 0.75, -1, 200, 3.5, 1200, 0.9, 1.5, 3000, 1, -1.5, 4800, 5600, 7000, 1, -3 },
    { 0.75, -1.5, 150, 0, 2500, 0.7, 1, 5500, 0.8, 1.5, 6000, 7000, 6500, 2, 0 },
    { 0.85, -1.5, 150, 1, 3500, 0.8, 4.5, 9000, 0.9, 3, 7400, 9400, 12000, 0.8, 1.5 },
    { 1.2, -3, 150, -1.5, 3000, 1.2, 3.5, 6500, 1, 4, 7000, 8200, 9000, 1.5, 1.5 },
};

/** Cabinet-type data of the built-in cabinets, index 0 4x12, 1 2x12, 2 1x12. */
struct CabShape
{
    // Delays behind the direct sound at sample 0, in milliseconds; builtInImpulse gives each its
    // own weight.
    float tapMs[3];
    double highPassHz, resonanceHz, resonanceDb;
};

// Clamps the type instead of rejecting it, so -1 reads as the 4x12 and 7 as the 1x12.
const CabShape& cabShape (int type)
{
    static constexpr CabShape kShapes[3] = {
        { { 0.42f, 0.90f, 1.70f }, 70.0, 95.0, 6.0 },
        { { 0.36f, 0.75f, 1.40f }, 80.0, 112.0, 4.5 },
        { { 0.30f, 0.60f, 1.10f }, 95.0, 128.0, 3.5 },
    };
    return kShapes[juce::jlimit (0, 2, type)];
}

// Scales the three reflections only. The direct impulse stays at 1, so a lower weight makes a
// drier response: voice 1's first reflection is 0.8 * 0.32 = 0.256.
double tapWeight (int voice)
{
    switch (voice)
    {
        case 1: return 0.8;
        case 3: case 7: return 0.9;
        case 5: return 0.85;
        default: return 1.0;
    }
}

// Filters x in place. The section is taken by value, so the caller can redesign the same Biquad
// for the next stage, and the reset keeps one stage's state out of the next.
void runSection (Biquad s, float* x, int n) noexcept
{
    s.reset();
    for (int i = 0; i < n; ++i)
        x[i] = (float) s.process ((double) x[i]);
}
} // namespace

juce::AudioBuffer<float> CabSim::builtInImpulse (int cabType, int voice, double sr)
{
    // 46 ms, which is 2028 samples at 44.1 kHz. The minimum of one keeps the write to x[0] valid.
    const int n = std::max ((int) (0.046 * sr), 1);
    juce::AudioBuffer<float> ir (1, n);
    ir.clear();
    float* x = ir.getWritePointer (0);
    x[0] = 1.0f;

    // Early reflections off the cabinet's walls and the floor.
    const auto& shape = cabShape (cabType);
    const double g = tapWeight (voice);
    const double weights[3] = { 0.32, -0.20, 0.12 };
    for (int k = 0; k < 3; ++k)
    {
        // Truncated to a whole sample: 0.42 ms at 48 kHz is 20.16, so the tap lands on sample 20.
        const int index = (int) (sr * (double) shape.tapMs[k] * 0.001);
        // Added rather than assigned, so taps that share a sample at a low rate sum up.
        if (index < n)
            x[index] += (float) (g * weights[k]);
    }
    return ir;
}

// Shapes the impulse in place by a cascade of sections, each filtering the result of the one
// before. Voices up to 1 use the fixed chain, where anything but 0 takes voice 1's figures; the
// rest read their row of kVoices.
void CabSim::builtInVoicing (juce::AudioBuffer<float>& ir, int cabType, int voice, double sr)
{
    const auto& shape = cabShape (cabType);
    float* x = ir.getWritePointer (0);
    const int n = ir.getNumSamples();
    Biquad s;

    if (voice <= 1)
    {
        const bool v0 = voice == 0;
        s.highPass (sr, shape.highPassHz, 0.9);                       runSection (s, x, n);
        s.peak (sr, shape.resonanceHz, 1.6, shape.resonanceDb);        runSection (s, x, n);
        s.peak (sr, 420.0, 1.0, -3.0);                                 runSection (s, x, n);
        s.peak (sr, v0 ? 2400.0 : 1800.0, 1.2, v0 ? 5.0 : 2.5);        runSection (s, x, n);
        s.peak (sr, 3900.0, 3.0, -4.0);                                runSection (s, x, n);
        // Voice 0's corners are held below the Nyquist frequency: at 16 kHz the limit is 7200 Hz,
        // which leaves 6400 alone but pulls the next section's 7400 down.
        s.lowPass (sr, v0 ? std::min (0.45 * sr, 6400.0) : 4300.0, 0.75); runSection (s, x, n);
        s.lowPass (sr, v0 ? std::min (0.45 * sr, 7400.0) : 5000.0, 0.6);  runSection (s, x, n);
        s.peak (sr, v0 ? std::min (0.45 * sr, 6500.0) : 6500.0, 2.0, v0 ? 2.0 : -2.0); runSection (s, x, n);
        return;
    }

    const double* c = kVoices[std::min (voice, 8)];
    // The voice scales the cabinet's own corner: voice 8 on a 2x12 gives 80 * 1.2 = 96 Hz.
    s.highPass (sr, shape.highPassHz * c[0], 0.9);                     runSection (s, x, n);
    s.peak (sr, shape.resonanceHz, 1.6, shape.resonanceDb);            runSection (s, x, n);
    s.peak (sr, 420.0, 1.0, c[1]);                                     runSection (s, x, n);
    // A gain of 0 dB in the table means the section is left out, as for the shelf of voices 3 and
    // 6.
    if (c[3] != 0.0)
    {
        s.lowShelf (sr, c[2], c[3], 0.7);                              runSection (s, x, n);
    }
    s.peak (sr, c[4], c[5], c[6]);                                     runSection (s, x, n);
    if (c[9] != 0.0)
    {
        s.peak (sr, c[7], c[8], c[9]);                                 runSection (s, x, n);
    }
    s.peak (sr, 3900.0, 3.0, -3.0);                                    runSection (s, x, n);
    s.lowPass (sr, c[10], 0.75);                                       runSection (s, x, n);
    s.lowPass (sr, c[11], 0.6);                                        runSection (s, x, n);
    if (c[14] != 0.0)
    {
        s.peak (sr, c[12], c[13], c[14]);                              runSection (s, x, n);
    }
}

// Linear fade over the last quarter, so the cut end doesn't click. With n = 8 the last two samples
// are scaled by 1 and 0.5. Below four samples the quarter would be empty, so nothing is done.
void CabSim::builtInFade (juce::AudioBuffer<float>& ir) noexcept
{
    const int n = ir.getNumSamples();
    if (n < 4)
        return;
    const int f = n / 4;
    float* x = ir.getWritePointer (0);
    for (int i = n - f; i < n; ++i)
        x[i] *= (float) (n - i) / (float) f;
}

// Builds the response, then publishes it in one of two ways: a crossfaded swap that leaves
// builtInGain alone, or a direct load that replaces the gain, the raw copy and the active
// response.
void CabSim::loadBuiltIn (int mic, int cabType)
{
    const IrLock lock (irMutex); // recursive: callers already hold it
    const double sr = sampleRate;
    builtInType[mic] = cabType;
    builtInRate = sr;
    builtInVoice[mic] = micVoice[mic].load();
    const int v = effectiveVoice (mic);

    auto ir = builtInImpulse (cabType, v, sr);
    builtInVoicing (ir, cabType, v, sr);
    builtInFade (ir);
    const float gNew = conditionIr (ir, sr);

    // Works on a copy, so these overrides don't reach bakedTone. Source code 1 is speaker row 1,
    // so choosing that same row as the target makes the swap an identity.
    MicTone t = bakedTone[mic];
    t.proximity = kVoiceProximity[v];
    t.irSpeaker = 1;
    auto baked = [&t, sr] (const juce::AudioBuffer<float>& raw)
    {
        juce::AudioBuffer<float> out;
        if (t.needsBake())
            out = bakeTone (raw, sr, t);
        else
            out.makeCopyOf (raw);
        return out;
    };

    const float gOld = builtInGain[mic].load();
    // gOld must be above zero because it is the divisor below.
    if (crossfadeRebuild && toneConv[mic].state.load() == ToneConv::kIdle && gOld > 0.0f)
    {
        // Crossfaded rebuild: the audio path keeps applying the old gain, so the new response
        // carries the gain change itself.
        ir.applyGain (gNew / gOld);
        // With gOld 0.5 and gNew 0.8 the response is scaled by 1.6, and 1.6 * 0.5 gives the wanted
        // 0.8. The raw copy carries the same scale, since it too is paired with the old gain.
        builtInRaw[mic].makeCopyOf (ir);
        if (toneConv[mic].swapIn (baked (ir), sr))
            return;
        // The swap was refused, so the scale is undone before the direct load, which sets the new
        // gain itself.
        ir.makeCopyOf (builtInRaw[mic]);
        ir.applyGain (gOld / gNew);
    }

    builtInGain[mic].exchange (gNew);
    builtInRaw[mic].makeCopyOf (ir);
    toneConv[mic].loadActive (baked (ir), sr);
}

} // namespace vorn::dsp
