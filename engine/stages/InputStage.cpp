/*
 * Builds the mono guitar signal in x in a fixed order. The selection keeps a decaying peak per
 * input and turns their ratio into a left, mean or right choice, applied through a weight that
 * carries over between chunks. The level test listens right after that, so its peaks contain
 * neither the trim nor the gain. Both gains then multiply x in place, and the copies are taken
 * last, at the finished level.
 */
#include "InputStage.h"

#include "engine/Params.h"
#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn
{

void InputStage::run (VornProcessor& p, float* x, const juce::AudioBuffer<float>& buffer, int start, int n,
                      int numIn) noexcept
{
    // 1. Input selection: the guitar is followed to whichever input carries it.
    if (numIn <= 0)
    {
        juce::FloatVectorOperations::clear (x, n);
    }
    else
    {
        const float* a = buffer.getReadPointer (0, start);
        const float* b = numIn >= 2 ? buffer.getReadPointer (1, start) : nullptr;
        const bool cleared = buffer.hasBeenCleared();
        const float pa = cleared ? 0.0f : buffer.getMagnitude (0, start, n);
        const float pb = (b == nullptr || cleared) ? 0.0f : buffer.getMagnitude (1, start, n);
        // The held peaks fall by 0.25 dB per second whatever the chunk size: one second of samples
        // gives d = 0.972.
        const float d = std::pow (10.0f, -0.0125f * (float) n / (float) p.sampleRate);
        p.inputPeakHold[0] = std::max (d * p.inputPeakHold[0], pa);
        p.inputPeakHold[1] = std::max (d * p.inputPeakHold[1], pb);
        const float ha = p.inputPeakHold[0], hb = p.inputPeakHold[1];

        // This looks at the chunk's own peak, not the held one, so a missing or silent second
        // input selects the first at once.
        if (pb <= 0.00001f)
            p.inputChannelMode = 0;
        else if (ha <= 0.00001f && hb > 0.001f)
            p.inputChannelMode = 2;
        else
        {
            // Both peaks are floored at -50 dB so that near-silence gives no extreme ratio. Ratios
            // that meet none of the tests keep the previous mode, which stops flicker: ha = 0.1
            // and hb = 0.04 give -8 dB and change nothing.
            const float r = 20.0f * std::log10 (std::max (hb, 0.0031623f) / std::max (ha, 0.0031623f));
            if (r < -12.0f)
                p.inputChannelMode = 0;
            else if (r > 12.0f)
                p.inputChannelMode = 2;
            else if (hb > 0.0031623f && ha > 0.0031623f && std::abs (r) < 6.0f)
                p.inputChannelMode = 1;
        }
        const float w = p.inputChannelMode == 0 ? 1.0f : p.inputChannelMode == 1 ? 0.5f : 0.0f;

        if (b == nullptr)
            juce::FloatVectorOperations::copy (x, a, n);
        else if (std::memcmp (a, b, sizeof (float) * (size_t) n) == 0)
        {
            // Identical inputs sound the same at any weight, so it can jump without a fade.
            p.inputChannelWeight = w;
            juce::FloatVectorOperations::copy (x, a, n);
        }
        else if (w == 1.0f && p.inputChannelWeight == 1.0f)
            juce::FloatVectorOperations::copy (x, a, n);
        else if (p.inputChannelWeight != w)
        {
            const float step = 1.0f / (0.01f * (float) p.sampleRate);
            float g = p.inputChannelWeight;
            for (int i = 0; i < n; ++i)
            {
                // The clamp lands exactly on w, which the equality tests on the weight rely on to
                // end the fade.
                g = g < w ? std::min (w, g + step) : std::max (w, g - step);
                x[i] = g * a[i] + (1.0f - g) * b[i];
            }
            p.inputChannelWeight = g;
        }
        else if (w == 0.0f)
            juce::FloatVectorOperations::copy (x, b, n);
        else
            for (int i = 0; i < n; ++i)
                x[i] = (a[i] + b[i]) * 0.5f;
    }

    // 2. The interface's level test records 20 ms peaks.
    if (p.levelTestArmed.load())
    {
        if (p.levelTestReset.exchange (false))
            p.levelTestPeak = 0.0f, p.levelTestFill = 0;
        for (int i = 0; i < n; ++i)
        {
            p.levelTestPeak = std::max (p.levelTestPeak, std::abs (x[i]));
            if (++p.levelTestFill < p.levelTestWindow)
                continue;
            const int count = p.levelTestCount.load();
            if (count < (int) p.levelTestPeaks.size())
            {
                // The peak is stored before the count that covers it, so a reader going by the
                // count finds the entry filled.
                p.levelTestPeaks[(size_t) count] = p.levelTestPeak;
                p.levelTestCount.store (count + 1);
            }
            p.levelTestPeak = 0.0f;
            p.levelTestFill = 0;
            if (p.levelTestCount.load() >= p.levelTestLength.load())
            {
                p.levelTestArmed.store (false);
                break;
            }
        }
    }

    // 3. Interface trim (80 ms multiplicative ramp); 0 dB at rest costs nothing.
    const float trimDb = p.interfaceTrimDb.load();
    // A trim set back to 0 dB must still finish its glide to 1; testing trimDb alone would cut the
    // ramp short with a jump.
    if (! (trimDb == 0.0f && ! p.interfaceTrim.isSmoothing() && p.interfaceTrim.getCurrentValue() == 1.0f))
    {
        p.interfaceTrim.setTargetValue (trimDb == 0.0f ? 1.0f : std::pow (10.0f, trimDb / 20.0f));
        if (p.interfaceTrim.isSmoothing())
            for (int i = 0; i < n; ++i)
                x[i] *= p.interfaceTrim.getNextValue();
        else
            juce::FloatVectorOperations::multiply (x, p.interfaceTrim.getTargetValue(), n);
    }
    p.interfaceTrimGain.store (p.interfaceTrim.getCurrentValue());

    // 4. Input gain; chain A adds the rig's capture trim.
    const float gainDb = p.raw (rp::inGain) + (p.isChainB ? 0.0f : p.capTrimDb.load());
    p.inputGain.setTargetValue (std::pow (10.0f, gainDb / 20.0f));
    if (p.inputGain.isSmoothing())
        for (int i = 0; i < n; ++i)
            x[i] *= p.inputGain.getNextValue();
    else
        juce::FloatVectorOperations::multiply (x, p.inputGain.getTargetValue(), n);

    // 5. The synth's input, 6. the tuner's.
    juce::FloatVectorOperations::copy (p.conditionedInput.getWritePointer (0), x, n);
    if (p.raw (rp::tunerOn) > 0.5f)
        p.writeTunerRing (n, [x] (int i) { return x[i]; });
}

} // namespace vorn
