/*
 * Static steps that run on one audio block and leave numbers in atomics of the processor. Plain
 * members hold the running state between blocks and atomics carry the results out. The input step
 * also rewrites the samples it measures.
 */
#include "BlockMeters.h"

#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

void BlockMeters::countHostBlock (VornProcessor& p, int n) noexcept
{
    p.hostBlockPeak = std::max (p.hostBlockPeak, n);
    p.hostBlockWindow += n;
    // With 480-sample blocks at 48000 Hz the window fills after 100 blocks. A published size of 0
    // means none yet, so the first block is shown without waiting.
    if (p.hostBlockWindow >= (int) p.sampleRate || p.hostBlockSize.load() == 0)
    {
        p.hostBlockSize.store (p.hostBlockPeak);
        p.hostBlockPeak = p.hostBlockWindow = 0;
    }
}

void BlockMeters::scrubInput (VornProcessor& p, juce::AudioBuffer<float>& buffer, int numIn, int n) noexcept
{
    float peak = 0.0f;
    for (int c = 0; c < numIn; ++c)
    {
        float* x = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            const float v = x[i];
            // A NaN fails this comparison and so goes on to the repair below, as an infinity does.
            if (std::abs (v) <= VornProcessor::kScrubLimit)
                continue;
            x[i] = std::isfinite (v) ? std::copysign (VornProcessor::kScrubLimit, v) : 0.0f;
            ++p.inputScrubs;
        }
        // Measured after the repair, so no NaN or infinity can stick in the decaying peak.
        peak = std::max (peak, buffer.getMagnitude (c, 0, n));
    }
    p.inputPeak.store (std::max (0.9f * p.inputPeak.load(), peak));
}

void BlockMeters::publishOutputPeak (VornProcessor& p, const juce::AudioBuffer<float>& buffer, int numOut,
                                     int n) noexcept
{
    if (! buffer.hasBeenCleared())
    {
        float outPeak = 0.0f;
        for (int c = 0; c < numOut; ++c)
            outPeak = std::max (outPeak, buffer.getMagnitude (c, 0, n));
        p.outputPeak.store (std::max (0.9f * p.outputPeak.load(), outPeak));
    }
}

void BlockMeters::publishLoad (VornProcessor& p, double startMs, int n) noexcept
{
    if (n > 0 && ! p.isChainB && p.sampleRate > 0.0)
    {
        // Time spent over time available: 2 ms for 480 samples at 48000 Hz gives 0.2.
        const double load = (juce::Time::getMillisecondCounterHiRes() - startMs) / (n * 1000.0 / p.sampleRate);
        p.cpuLoadSmoothed = 0.97 * p.cpuLoadSmoothed + 0.03 * load;
        p.cpuLoadHistory[(size_t) p.cpuLoadIndex] = (float) load;
        p.cpuLoadIndex = (p.cpuLoadIndex + 1) % (int) p.cpuLoadHistory.size();
        p.cpuLoadPeak = std::max (0.0f, *std::max_element (p.cpuLoadHistory.begin(), p.cpuLoadHistory.end()));
        p.cpuLoad.store ((float) p.cpuLoadSmoothed);
    }
}

} // namespace vorn
