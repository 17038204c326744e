/*
 * Shapes and then bounds output samples in place, one pass per method, with its running counts
 * kept in the processor across calls.
 */
#include "OutputClip.h"

#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

void OutputClip::softClip (VornProcessor& p, float* const* io, int nCh, int length) noexcept
{
    const bool legacy = p.legacySpaceActive;
    const float threshold = legacy ? 0.944f : 0.841f, knee = legacy ? 0.0555f : 0.05f;
    for (int c = 0; c < nCh; ++c)
        for (int i = 0; i < length; ++i)
        {
            const float x = io[c][i];
            const float mag = std::abs (x);
            if (mag > threshold)
            {
                // At the threshold the curve meets the straight line, and it levels off at
                // threshold plus knee: with 0.841 and 0.05, an input of 1.0 gives about 0.891.
                io[c][i] = std::copysign (threshold + knee * std::tanh ((mag - threshold) / knee), x);
                ++p.softClips;
            }
        }
    p.samplesOut += (std::uint64_t) length;
}

void OutputClip::clamp (VornProcessor& p, float* const* io, int nCh, int length) noexcept
{
    for (int c = 0; c < nCh; ++c)
    {
        float* x = io[c];
        for (int i = 0; i < length; ++i)
        {
            float v = x[i];
            const float mag = std::abs (v);
            // NaN fails the magnitude comparison, so the finite test is needed, and zeroing comes
            // first to keep NaN out of the held peak.
            if (mag < 1.0e-15f || ! std::isfinite (v))
                v = 0.0f;
            p.outPeakHold = std::max (p.outPeakHold, std::abs (v));
            if (std::abs (v) > 1.0f)
                ++p.clipCount;
            x[i] = juce::jlimit (-1.0f, 1.0f, v);
        }
        p.clampedSamples += (std::uint64_t) length;
    }
}

} // namespace vorn
