// The grain cloud's scheduler: what the engine feeds the cloud, when it freezes, bursts and follows the chord.
#include "VoduruEngine.h"

#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp::voduru
{

// Expects one call per eight samples: the chord timer adds 8000 / sr milliseconds a call, so
// another call rate would stretch or shrink its 40 ms. m is the melody note, negative when there
// is none.
void Engine::grainControl (int m) noexcept
{
    auto& g = grains;
    const double sr = sampleRate;
    const bool signal = melodyPresent;
    const std::int64_t guard = (std::int64_t) (patch.grainDelayMs * 0.001 * sr);

    int pcsNow = 0, taken = 0;
    // Walks down from the highest held note and stops after six, so the lower notes of a wider
    // chord are left out. Notes an octave apart share a bit: 60 and 72 both set bit 0.
    for (int n = PolyTracker::kLowestNote + (int) tracker.held.size() - 1; n >= PolyTracker::kLowestNote && taken < 6; --n)
        if (tracker.held[(size_t) (n - PolyTracker::kLowestNote)])
        {
            pcsNow |= 1 << (n % 12);
            ++taken;
        }
    if (m >= 0)
        pcsNow |= 1 << (m % 12);

    if (pcsNow != 0 && signal)
    {
        bool counting = true;
        // Returning to the accepted chord cancels a pending change. The timer needs no reset,
        // because the next different set fails the candidate test and restarts it.
        if (pcsNow == chordMask)
        {
            chordCandidate = pcsNow;
            counting = false;
        }
        else if (pcsNow == chordCandidate)
            chordCandidateMs += (float) (8000.0 / sr);
        else
        {
            chordCandidate = pcsNow;
            chordCandidateMs = (float) (8000.0 / sr);
        }
        // At 48 kHz a call adds 0.167 ms, so a new set must last about 240 calls; shorter overlaps
        // between chords leave the mask alone.
        if (counting && chordCandidateMs >= 40.0f)
        {
            const int old = chordMask;
            chordMask = pcsNow;
            // C-E-G is 145. Moving to C-E (17) leaves 128 in old & ~pcsNow and starts a segment,
            // while adding B drops nothing and keeps the old grains.
            if (old == 0 || (old & ~pcsNow) != 0)
            {
                // A chord that drops a pitch class starts a new segment; the old grains fade.
                g.segmentStart = g.writePos;
                g.readCentre = (double) g.writePos;
                for (auto& grain : g.pool)
                    if (grain.active)
                        grain.fading = true;
            }
            if (g.frozen)
            {
                g.frozen = false;
                g.holdUntil = g.writePos;
                g.markBlocks (g.freezePos, 1);
            }
        }
    }
    else
        chordCandidate = chordMask;

    g.pitchClasses = chordMask;
    g.rootNote = m;

    const bool playing = m >= 0 && signal;
    if (playing && (pcsNow & ~chordMask) != 0)
    {
        // freezePos is taken once, when the foreign pitch class first appears, so that the whole
        // doubtful stretch can be marked afterwards.
        if (! g.frozen)
        {
            g.frozen = true;
            g.freezePos = g.writePos;
        }
        g.holdUntil = std::numeric_limits<std::int64_t>::max();
        g.markBlocks (g.writePos, 0);
    }
    else if (g.frozen)
    {
        // Reached when the foreign classes went away before being accepted, or playing stopped;
        // the marking starts a further guard before the freeze.
        g.frozen = false;
        g.holdUntil = g.writePos;
        g.markBlocks (g.freezePos - guard, 0);
    }
    if (playing)
    {
        if (! grainWasPlaying)
        {
            g.markBlocks (g.writePos - guard, 0);
            if (! g.frozen)
                g.holdUntil = std::max (g.holdUntil, g.writePos + (std::int64_t) (0.06 * sr));
        }
        grainWasPlaying = true;
    }
    else
    {
        g.markBlocks (g.writePos, 0);
        g.holdUntil = g.writePos + GrainCloud::kBlock;
        grainWasPlaying = false;
    }

    const int holdSamples = (int) (patch.grainHoldMs * 0.001 * sr);
    g.spawnEnabled = samplesWithoutMelody < holdSamples;

    g.lengthMs = patch.grainLengthMs;
    g.minMs = patch.grainMinMs;
    g.lengthRand = patch.grainLengthRand;
    g.intervalRand = patch.grainIntervalRand;
    g.scatterMs = patch.grainScatterMs;
    g.reverseProb = patch.grainReverseProb;
    g.panSpread = patch.grainPanSpread;
    g.detuneCents = patch.grainDetuneCents;
    g.noteLow = patch.grainNoteLow;
    g.noteHigh = patch.grainNoteHigh;
    g.weights[0] = patch.grainWeight0;
    g.weights[1] = patch.grainWeightUp12;
    g.weights[2] = patch.grainWeightUp24;
    g.weights[3] = patch.grainWeightDown12;
    g.weights[4] = patch.grainWeightUp7;
    g.weights[5] = patch.grainWeightUp19;
    g.density = patch.grainDensity * std::max (0.1f, 1.0f + patch.grainDensityLfoB * lfoB);
    // In the granular patch (rate 0.35, depth 1.2) LFO A at 1 gives -0.2, held at 0, so the scan
    // rate does not turn negative.
    g.scanRate = patch.grainScanRate * std::clamp (1.0f - patch.grainScanLfoA * lfoA, 0.0f, 2.0f);
    if (patch.grainLowCutHz != g.lowCutDesigned)
        g.designLowCut (patch.grainLowCutHz);
    // Evens out the loudness of overlapping grains: 40 a second of 260 ms give 0.5 * 40 * 0.26 =
    // 5.2 and a norm of 0.44.
    g.norm = 1.0f / std::sqrt (std::max (1.0f, 0.5f * g.density * g.lengthMs * 0.001f));

    const float sixteenth = (float) (4.0 * beats - std::floor (4.0 * beats));
    // A drop in the fraction marks a new sixteenth; the wrap at 4096 beats leaves the fraction
    // unchanged.
    if (lastSixteenth > sixteenth && signal)
    {
        const float u = grainBurstRng.unitDraw();
        if (u < patch.grainBeatProb && samplesWithoutMelody < holdSamples)
        {
            g.spawn();
            g.spawn();
        }
    }
    lastSixteenth = sixteenth;
}

void Engine::grainOnset() noexcept
{
    auto& g = grains;
    // Keep the pick's transient out of the grains.
    g.markBlocks (g.writePos - (std::int64_t) (0.03 * sampleRate), 0);
    if (! g.frozen)
        g.holdUntil = std::max (g.holdUntil, g.writePos + (std::int64_t) (0.06 * sampleRate));
    if (onsetBurst > 0.0f && patch.grainOnsetBurst > 0.0f)
    {
        const int count = (int) (onsetBurst * patch.grainOnsetBurst + 0.5f);
        if (g.spawnEnabled)
            for (int i = 0; i < count; ++i)
                g.spawn();
    }
}

// Replaces the pair in x with dry signal plus grains. rec must read x before that, and its
// feedback is the previous sample's grain output.
void Engine::grainStage (float in, float* x) noexcept
{
    const float a = std::abs (in);
    grainInPeak = a > grainInPeak ? a : grainInPeak * grainPeakRelease;
    // The guitar is levelled to a peak of about 0.3 (at most x100) before it is recorded.
    grainInGain += (0.3f / std::max (grainInPeak, 0.003f) - grainInGain) * grainGainCoef;
    const float rec = in * grainInGain * patch.grainInputGain + 0.5f * patch.grainSynthFeed * (x[0] + x[1])
                      + patch.grainFeedback * grainFeedbackSample;
    float gl, gr;
    grains.step (rec, gl, gr);
    grainFeedbackSample = softClip (0.5f * (gl + gr));
    const float target = tracker.recentlyOpen && tracker.melodyNote >= 0 ? 1.0f : 0.0f;
    // Rises with a time constant of 2000 samples (about 42 ms at 48 kHz) and falls over
    // grainLevelSmoothMs, so the cloud rings on after the melody stops.
    if (target > grainOutGain)
        grainOutGain += (target - grainOutGain) * 0.0005f;
    else
        grainOutGain += (target - grainOutGain) / (float) (std::max (patch.grainLevelSmoothMs, 50.0f) * 0.001 * sampleRate);
    x[0] = x[0] * patch.grainDryLevel + gl * grainOutGain * patch.grainLevel;
    x[1] = x[1] * patch.grainDryLevel + gr * grainOutGain * patch.grainLevel;
}
} // namespace vorn::dsp::voduru
