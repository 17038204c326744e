#include "FactoryRigProbe.h"

#include "engine/VornProcessor.h"
#include "engine/rig/RigLoudness.h"
#include "engine/factory/RigUnits.h"
#include "engine/rig/RigMeasurement.h"
#include "store/PlayedDi.h"

#include <algorithm>
#include <cmath>

namespace vorn
{
namespace
{
constexpr double kRate = RigLoudness::kSampleRate;
constexpr int kBlock = RigLoudness::kBlockSize;

/** Mean-square level (dB) of x in each band between two edges: two second-order high-passes and
    two low-passes, a 24 dB/octave band, from rest. Each section is juce::IIRFilter's raw step
    (its coefficients, its arithmetic in the same order, its snap of tiny outputs to zero), and
    the bands run side by side, one lane each, so that one pass serves them all. */
std::array<float, FactoryRigProbe::kBands> bandLevelsDb (const std::vector<float>& x)
{
    constexpr int bands = FactoryRigProbe::kBands, lanes = 8, sections = 4; // lanes past the bands stay silent
    float c[sections][5][lanes] {}, v1[sections][lanes] {}, v2[sections][lanes] {};
    for (int b = 0; b < bands; ++b)
    {
        const auto lo = FactoryRigProbe::kBandEdgesHz[(size_t) b];
        const auto top = std::min (FactoryRigProbe::kBandEdgesHz[(size_t) b + 1], (float) (0.45 * kRate));
        for (int s = 0; s < sections; ++s)
        {
            const auto k = s < 2 ? juce::IIRCoefficients::makeHighPass (kRate, lo) : juce::IIRCoefficients::makeLowPass (kRate, top);
            for (int i = 0; i < 5; ++i)
                c[s][i][b] = k.coefficients[i];
        }
    }
    double sum[bands] {};
    for (const auto in : x)
    {
        float v[lanes];
        for (auto& lane : v)
            lane = in;
        for (int s = 0; s < sections; ++s)
            for (int b = 0; b < lanes; ++b)
            {
                float out = c[s][0][b] * v[b] + v1[s][b];
                out = std::abs (out) > 1.0e-8f ? out : 0.0f;
                v1[s][b] = c[s][1][b] * v[b] - c[s][3][b] * out + v2[s][b];
                v2[s][b] = c[s][2][b] * v[b] - c[s][4][b] * out;
                v[b] = out;
            }
        for (int b = 0; b < bands; ++b)
            sum[b] += (double) v[b] * v[b];
    }
    std::array<float, bands> db {};
    for (int b = 0; b < bands; ++b)
    {
        const auto meanSquare = x.empty() ? 0.0 : sum[b] / (double) x.size();
        db[(size_t) b] = (float) std::max (-120.0, 10.0 * std::log10 (meanSquare + 1.0e-20));
    }
    return db;
}
} // namespace

FactoryRigProbe::FactoryRigProbe (VornProcessor& processor) : p (processor)
{
    p.setPlayConfigDetails (2, 2, kRate, kBlock);
    p.prepareToPlay (kRate, kBlock);
}

FactoryRigProbe::Result FactoryRigProbe::playInput (int n, const juce::AudioBuffer<float>& input, bool keepOutput,
                                                    const Overrides& overrides)
{
    load (n, overrides);
    return playLoaded (input, 0.0, keepOutput);
}

juce::AudioBuffer<float> FactoryRigProbe::sparseDi (bool bass)
{
    // MIDI note, start (s), length (s), peak (dBFS): one line per DI.
    struct Note { int midi; double start, length, peakDb; };
    static constexpr Note guitar[] = {
        { 40, 0.1, 1.2, -8.0 },  { 45, 1.5, 0.9, -12.0 }, { 50, 2.6, 0.9, -10.0 }, { 55, 3.7, 0.9, -11.0 },
        { 59, 4.8, 0.9, -9.0 },  { 64, 5.9, 1.2, -6.0 },  { 71, 7.3, 0.9, -10.0 }, { 76, 8.4, 1.4, -7.0 },
    };
    static constexpr Note bassLine[] = {
        { 28, 0.1, 0.9, -8.0 },  { 28, 1.1, 0.4, -12.0 }, { 31, 1.6, 0.4, -10.0 }, { 33, 2.1, 0.9, -7.0 },
        { 35, 3.2, 0.4, -11.0 }, { 38, 3.7, 0.9, -9.0 },  { 40, 4.8, 0.9, -6.0 },  { 28, 6.0, 2.4, -7.0 },
    };
    const Note* notes = bass ? bassLine : guitar;
    const int count = 8;
    juce::AudioBuffer<float> x (1, (int) (10.0 * kRate));
    x.clear();
    std::vector<double> note;
    for (int k = 0; k < count; ++k)
    {
        const auto& nt = notes[k];
        const double f0 = 440.0 * std::pow (2.0, (nt.midi - 69) / 12.0);
        const int length = (int) (nt.length * kRate), start = (int) (nt.start * kRate);
        note.assign ((size_t) length, 0.0);
        double peak = 0.0;
        // Each partial's weight against the fundamental, the same for every sample of the note.
        double weight[21] {};
        for (int h = 1; h <= 20; ++h)
            weight[h] = std::pow ((double) h, bass ? 1.3 : 1.0);
        for (int i = 0; i < length; ++i)
        {
            const double t = i / kRate;
            // A plucked string: the partials fall faster the higher they are, a bass's more slowly,
            // and a short release at the note's end.
            const double release = std::min (1.0, (nt.length - t) / 0.02);
            double v = 0.0;
            for (int h = 1; h <= 20 && h * f0 < 0.45 * kRate; ++h)
                v += std::exp (-(bass ? 0.8 + 0.25 * h : 1.5 + 0.4 * h) * t) / weight[h]
                     * std::sin (juce::MathConstants<double>::twoPi * h * f0 * t + 0.7 * h);
            note[(size_t) i] = v * release;
            peak = std::max (peak, std::abs (v));
        }
        const double gain = std::pow (10.0, nt.peakDb / 20.0) / std::max (peak, 1.0e-9);
        for (int i = 0; i < length && start + i < x.getNumSamples(); ++i)
            x.setSample (0, start + i, (float) (gain * note[(size_t) i]));
    }
    return x;
}

juce::AudioBuffer<float> FactoryRigProbe::hardStrums (bool bass, float peakDb)
{
    const auto& di = playedDi (bass);
    juce::AudioBuffer<float> x (1, std::min (di.getNumSamples(), (int) (kStrumSeconds * kRate)));
    x.copyFrom (0, 0, di, 0, 0, x.getNumSamples());
    const auto peak = x.getMagnitude (0, 0, x.getNumSamples());
    if (peak > 0.0f)
        x.applyGain (juce::Decibels::decibelsToGain (peakDb) / peak);
    return x;
}

const juce::AudioBuffer<float>& FactoryRigProbe::playedDi (bool bass)
{
    static const auto guitar = loud::makePlayedDi (kRate);
    static const auto bassDi = loud::makePlayedBassDi (kRate);
    return bass ? bassDi : guitar;
}

FactoryRigProbe::Result FactoryRigProbe::load (int n, const Overrides& overrides)
{
    loaded = {};
    settle (n, overrides, loaded);
    rested = true;
    return loaded;
}

void FactoryRigProbe::applyOverrides (const Overrides& overrides, Result& result)
{
    for (const auto& [id, value] : overrides)
    {
        if (auto* param = p.apvts.getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        else
            result.problems << (result.problems.isEmpty() ? "" : "\n") << "No parameter " << id;
    }
}

void FactoryRigProbe::set (const Overrides& overrides, Result& result)
{
    applyOverrides (overrides, result);
    p.runDeferredWork();
    p.dispatchPendingMessages();
    p.syncNonRealtimeState();
    rested = false;
}

FactoryRigProbe::Result FactoryRigProbe::playLoaded (const juce::AudioBuffer<float>& input, double tailSeconds, bool keepOutput)
{
    Result result;
    result.problems = loaded.problems;
    result.bass = loaded.bass;
    result.unitsOn = loaded.unitsOn;
    if (! rested)
    {
        RigMeasurement::Timings timings;
        RigMeasurement::bringToRest (p, timings);
        RigMeasurement::fadeIn (p, [] { return false; }, timings);
    }
    rested = false;
    render (input, 0, input.getNumSamples(), tailSeconds, keepOutput, result);
    return result;
}

bool FactoryRigProbe::settle (int n, const Overrides& overrides, Result& result)
{
    if (n >= 0)
        result.problems = p.loadFactoryRigFull (n);
    applyOverrides (overrides, result);
    p.runDeferredWork();
    p.dispatchPendingMessages();

    // The rig plays below its own level for headroom, as the loudness match plays it, and the
    // levels are moved back up by the same amount; a factory rig carries no match trim.
    const auto shift = RigLoudness::kLevelShiftDb;
    auto& state = p.apvts.state;
    state.setProperty ("matchOn", false, nullptr);
    state.setProperty ("rigTrimDb", (double) state.getProperty ("rigTrimDb", 0.0) - shift, nullptr);
    p.syncNonRealtimeState();

    // Settled as the loudness match settles a rig: the multi-capture amp loaded, the cabinets
    // baked, the model swaps done, prepared once more and faded in, so the DI starts from rest.
    RigMeasurement::Timings timings;
    RigMeasurement::bringToRest (p, timings);
    RigMeasurement::fadeIn (p, [] { return false; }, timings);

    result.bass = RigLoudness::isBassRig (p);
    result.unitsOn = unitsOn (p.apvts);
    return result.bass;
}

void FactoryRigProbe::render (const juce::AudioBuffer<float>& di, int from, int length, double tailSeconds,
                              bool keepOutput, Result& result)
{
    const auto shift = RigLoudness::kLevelShiftDb;
    const int rendered = length + std::max (0, (int) (tailSeconds * kRate));
    juce::AudioBuffer<float> out (2, rendered);
    out.clear();
    out.copyFrom (0, 0, di, 0, from, length);
    p.faultFlag = false;
    juce::MidiBuffer midi;
    for (int first = 0; first < rendered; first += kBlock)
    {
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, first, std::min (kBlock, rendered - first));
        midi.clear();
        p.processBlock (block, midi);
    }
    result.finite = ! p.faultFlag.load();

    const auto* left = out.getReadPointer (0);
    const auto* right = out.getReadPointer (1);
    result.loudness = RigLoudness::integratedLoudness (left, right, length, shift);
    result.peakDb = RigLoudness::samplePeakDb (left, right, length, (float) shift);

    std::vector<float> mid ((size_t) length);
    double ll = 0.0, rr = 0.0, lr = 0.0;
    for (int i = 0; i < length; ++i)
    {
        result.finite = result.finite && std::isfinite (left[i]) && std::isfinite (right[i]);
        mid[(size_t) i] = 0.5f * (left[i] + right[i]);
        ll += (double) left[i] * left[i];
        rr += (double) right[i] * right[i];
        lr += (double) left[i] * right[i];
    }
    result.correlation = ll > 0.0 && rr > 0.0 ? (float) (lr / std::sqrt (ll * rr)) : 0.0f;
    result.bandDb = bandLevelsDb (mid);
    for (auto& band : result.bandDb)
        band += (float) shift;

    // Back at the real level, the safety soft clip bends what passes its threshold.
    const float gain = juce::Decibels::decibelsToGain ((float) shift);
    const bool legacy = p.legacySpaceActive;
    const float threshold = legacy ? 0.944f : 0.841f, knee = legacy ? 0.0555f : 0.05f;
    std::int64_t bent = 0;
    for (int c = 0; c < 2; ++c)
    {
        auto* x = out.getWritePointer (c);
        for (int i = 0; i < rendered; ++i)
        {
            const float v = x[i] * gain;
            const float mag = std::abs (v);
            if (mag > threshold && i < length)
                ++bent;
            x[i] = mag > threshold ? std::copysign (threshold + knee * std::tanh ((mag - threshold) / knee), v) : v;
        }
    }
    result.softClipShare = (double) bent / (2.0 * length);
    if (keepOutput)
        result.output = std::move (out);
}

} // namespace vorn
