// The tuning follower: the median deviation of steadily held notes from equal temperament.
#include "VoduruEngine.h"

#include "VoduruEngineParts.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp::voduru
{

using namespace engineparts;

void Engine::tuningStep() noexcept
{
    const float dt = (float) (kControlInterval / sampleRate);
    msSinceOnset += 1000.0f * dt;
    if (tuneFollow && tracker.analysisCount != tuneLastAnalysis)
    {
        tuneLastAnalysis = tracker.analysisCount;
        // Only clean, confident readings of a settled note say anything about the tuning.
        const bool eligible = tracker.recentlyOpen && tracker.pitchValid && tracker.pitchConfidence >= 0.9f
                              && tracker.noHalfPartials && tracker.fundamentalStrong && msSinceOnset >= 150.0f
                              && ! (glideOn && bendEngaged);
        if (! eligible)
            tuneStableCount = 0;
        else
        {
            const float p = tracker.pitchMidi;
            if (tuneStableCount > 0 && std::abs (p - tuneRing[(tuneRingWrite + 7) & 7]) > 0.05f)
                tuneStableCount = 0;
            tuneRing[tuneRingWrite] = p;
            tuneRingWrite = (tuneRingWrite + 1) & 7;
            tuneStableCount = std::min (tuneStableCount, 7) + 1;
            if (tuneStableCount == 8)
            {
                float lo = tuneRing[0], hi = tuneRing[0], sum = 0.0f;
                for (float v : tuneRing)
                {
                    lo = std::min (lo, v);
                    hi = std::max (hi, v);
                    sum += v;
                }
                if (hi - lo <= 0.05f)
                    tuningMeasure (sum / 8.0f);
            }
        }

        if (tuneHistCount >= 120 && tuneNotes >= 3 && tuneSinceMedian >= 16)
        {
            tuneSinceMedian = 0;
            std::copy (tuneHistory.begin(), tuneHistory.begin() + tuneHistCount, tuneScratch.begin());
            auto middle = tuneScratch.begin() + tuneHistCount / 2;
            std::nth_element (tuneScratch.begin(), middle, tuneScratch.begin() + tuneHistCount);
            tuneTargetCents = std::clamp (*middle, -50.0f, kTuneMaxC);
        }
    }

    const float goal = tuneFollow ? tuneTargetCents : 0.0f;
    if (tuneCents != goal)
    {
        const float diff = goal - tuneCents;
        const float step = std::clamp (dt * diff, -10.0f * dt, 10.0f * dt);
        if (std::abs (diff) <= std::abs (step) || std::abs (diff) < 0.0001f)
            tuneCents = goal;
        else
            tuneCents += step;
        tuneSemis = 0.01f * tuneCents;
    }
}

void Engine::tuningMeasure (float mean) noexcept
{
    if (! tuneRefSet)
    {
        tuneRefNote = mean;
        tuneRefSet = true;
        tuneRefCounted = false;
    }
    // A note that moved since it became the reference is being bent: it says nothing.
    if (std::abs (mean - tuneRefNote) > 0.08f)
        return;
    // Deviations are measured around the current target so a guitar near a quarter tone
    // does not flip between +45 and -55 cents.
    const float t = 0.01f * tuneTargetCents;
    const float dev = mean - t;
    const float frac = dev - std::round (dev);
    tuneHistory[(size_t) tuneHistWrite] = (t + frac) * 100.0f;
    tuneHistWrite = (tuneHistWrite + 1) % kTuneHistory;
    tuneHistCount = std::min (tuneHistCount, kTuneHistory - 1) + 1;
    ++tuneSinceMedian;
    if (! tuneRefCounted)
    {
        tuneRefCounted = true;
        tuneNotes = std::min (tuneNotes + 1, 1 << 20);
    }
}
} // namespace vorn::dsp::voduru
