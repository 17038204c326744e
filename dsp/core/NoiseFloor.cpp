/*
 * Estimates a background noise level from a stream of samples. push gathers energy, flags and the
 * levels of a frame's three thirds; when the frame is full, completeFrame stores its summary in a
 * ring and picks a candidate level from that history. The candidate moves estimate, while
 * confirmed is set and dropped under stricter rules. The fields carry everything between calls, so
 * samples must arrive in order.
 */
#include "NoiseFloor.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

void NoiseFloor::prepareToPlay (double rate) noexcept
{
    sampleRate = rate;
    // At least three samples, so each third holds one; 48 kHz gives 2400, in thirds of 800.
    frameLength = std::max (3, (int) (0.05 * rate));
    writePos = framesFilled = sampleCount = 0;
    frameEnergy = thirdEnergy = 0.0;
    frameGated = frameSteadyFlag = true;
    thirdMin = 1.0e9f;
    thirdMax = -1.0e9f;
    estimate = -200.0f;
    confirmed = -200.0f;
    // The ring keeps its old contents: framesFilled = 0 hides them.
}

void NoiseFloor::push (float x, bool gated, bool steady) noexcept
{
    const double e = (double) x * (double) x;
    frameEnergy += e;
    thirdEnergy += e;
    frameGated = frameGated && gated;
    frameSteadyFlag = frameSteadyFlag && steady;
    ++sampleCount;

    const int third = frameLength / 3;
    // Samples after the last full third count only toward the whole frame: at 11025 Hz a frame of
    // 551 has thirds of 183 and 2 samples left over.
    if (third > 0 && sampleCount % third == 0 && sampleCount <= 3 * third)
    {
        // The added 1e-20 keeps the logarithm finite, so digital silence reads -200 dB.
        const float level = (float) (10.0 * std::log10 (thirdEnergy / third + 1.0e-20));
        thirdMin = std::min (thirdMin, level);
        thirdMax = std::max (thirdMax, level);
        thirdEnergy = 0.0;
    }

    if (sampleCount >= frameLength)
        completeFrame();
}

void NoiseFloor::completeFrame() noexcept
{
    const float level = (float) (10.0 * std::log10 (frameEnergy / sampleCount + 1.0e-20));
    frameLevels[(size_t) writePos] = level;
    frameSpreads[(size_t) writePos] = thirdMax - thirdMin;
    frameSteady[(size_t) writePos] = frameSteadyFlag;
    writePos = (writePos + 1) % kFrames;
    const int before = framesFilled;
    framesFilled = std::min (before, kFrames - 1) + 1;
    thirdEnergy = 0.0;
    thirdMin = 1.0e9f;
    thirdMax = -1.0e9f;
    // Needs three earlier frames, and every sample of this one gated.
    const bool usable = before >= 3 && frameGated;

    bool update = false;
    float candidate = 0.0f, rate = 0.0f;
    const int n = framesFilled;
    std::array<float, kFrames> recent {}, spreads {};
    bool allSteady = true;
    // The slot wraps backwards: with writePos 0 the newest frame is in slot 39, and adding kFrames
    // keeps a negative remainder in range.
    for (int i = 0; i < n; ++i)
    {
        // Newest first.
        const int slot = ((writePos - 1 - i) % kFrames + kFrames) % kFrames;
        recent[(size_t) i] = frameLevels[(size_t) slot];
        spreads[(size_t) i] = frameSpreads[(size_t) slot];
        allSteady = allSteady && frameSteady[(size_t) slot];
    }

    // With fewer than 20 frames, this one included, the percentiles below are not used.
    if (before < 19)
    {
        if (usable)
            update = true, candidate = level, rate = 0.03f;
    }
    else
    {
        const int half = n / 2;
        double newer = 0.0, older = 0.0;
        for (int i = 0; i < half; ++i)
        {
            // With an odd n the middle frame belongs to neither half.
            newer += recent[(size_t) i];
            older += recent[(size_t) (n - 1 - i)];
        }
        const float trend = (float) (std::abs (newer - older) / half);

        auto sorted = recent;
        auto at = [&sorted, n] (int index)
        {
            // Reorders only the copy's first n entries, so recent stays newest first and unfilled
            // slots stay out.
            std::nth_element (sorted.begin(), sorted.begin() + index, sorted.begin() + n);
            return sorted[(size_t) index];
        };
        const float p10 = at (n / 10);
        const float p90 = at (9 * n / 10);
        const float median = at (n / 2);

        if (p90 - p10 < 3.0f && trend < 1.0f && (allSteady || median < ceiling))
        {
            // With 40 frames q is 30, so at least 31 must have thirds within 3 dB before the
            // median is confirmed.
            const int q = 3 * n / 4;
            std::nth_element (spreads.begin(), spreads.begin() + q, spreads.begin() + n);
            if (spreads[(size_t) q] < 3.0f)
                confirmed = median;
            update = true, candidate = median, rate = 0.1f;
        }
        else if (usable)
        {
            update = true, candidate = level, rate = 0.03f;
        }
    }

    if (update)
    {
        // Anything below -150 counts as no estimate yet and is replaced outright. Otherwise a rise
        // is gradual: from -70 toward -60 at rate 0.1 gives -69.
        if (candidate < estimate || estimate < -150.0f)
            estimate = candidate;
        else
            estimate += rate * (candidate - estimate);
    }

    // A floor far below everything heard is pulled up; with none yet the quietest frame seeds it.
    if (ceiling > -150.0f && framesFilled >= 20)
    {
        const float lowest = *std::min_element (recent.begin(), recent.begin() + n);
        // Moves a tenth of the gap per frame: -80 under a lowest frame of -70 becomes -79.
        if (estimate > -150.0f && ceiling > lowest && estimate + 3.0f < lowest)
            estimate += 0.1f * (lowest - estimate);
        else if (estimate <= -150.0f && ceiling > lowest && lowest > -140.0f)
            estimate = lowest;
    }

    // A confirmed floor lapses once the estimate falls more than 6 dB below it, as -67 does under
    // -60.
    if (confirmed > -150.0f && estimate < confirmed - 6.0f)
        confirmed = -200.0f;

    // Opens the next frame; the thirds were reset above, and the history carries on.
    frameEnergy = 0.0;
    sampleCount = 0;
    frameGated = frameSteadyFlag = true;
}

} // namespace vorn::dsp
