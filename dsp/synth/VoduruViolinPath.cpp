// The violin sample voice's path in the engine: zone reading, pitch following and the sampled voice's level.
#include "VoduruEngine.h"

#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp::voduru
{

// Both dynamic layers are read at the same speed and blended by level. An octave above the root
// gives a ratio of 2 when violinRate is 48 kHz. The zone must lie in the lower half, since its
// loud partner sits kZoneCount / 2 higher.
float Engine::violinZoneSample (int zone, double& pos, float f) noexcept
{
    const float root = (float) midiToHz (violin.zones[zone].rootNote);
    const float ratio = f / root * (float) (48000.0 / violinRate);
    const double start = pos;
    const float a = violin.readAt (zone, pos, ratio);
    double shared = start; // the loud layer follows the soft layer's position
    const float b = violin.readAt (zone + ViolinVoice::kZoneCount / 2, shared, ratio);
    // Up to a level of 0.25 only the soft layer is heard, from 0.8 up only the loud one.
    const float w = std::clamp ((violinLevel - 0.25f) / 0.55f, 0.0f, 1.0f);
    return a + (b - a) * w;
}

// The pitch comes from the first source that has one: the measured pitch, the melody note, the
// last known pitch while there is still sound, then the zero-crossing estimate.
float Engine::violinStep (float x, bool onset) noexcept
{
    const double sr = violinRate;
    ++zcCount;
    if (zcPrev < 0.0f && x >= 0.0f)
    {
        const int period = zcCount - zcLast;
        // Only periods of at least 9 samples and under 1/40 s count, so at 48 kHz crossings faster
        // than 5333 Hz or at 40 Hz and slower are ignored.
        if (period >= 9 && period < (int) (sampleRate / 40.0))
            zcHz += ((float) (sampleRate / period) - zcHz) * 0.15f;
        zcLast = zcCount;
    }
    zcPrev = x;

    const float offset = tuneFollow ? tuneCents / 100.0f : 0.0f;
    float f;
    if (tracker.pitchValid && tracker.pitchMidi > 0.0f)
    {
        violinMidi = tracker.pitchMidi;
        f = (float) midiToHz (tracker.pitchMidi + offset);
    }
    else if (tracker.melodyNote >= 0)
    {
        violinMidi = (float) tracker.melodyNote;
        f = (float) midiToHz (tracker.melodyNote + offset);
    }
    else if (violinMidi > 0.0f && (tracker.env > 0.0001f || std::abs (x) > 0.001f))
        f = (float) midiToHz (violinMidi + offset);
    else
        f = zcHz > 40.0f ? zcHz : 0.0f;

    // The 0 to 1 control stands for -12 to 12 dB, which levelDb converts back below, so an
    // outputDb beyond that is limited.
    const float gainTarget = std::clamp (patch.outputDb / 24.0f + 0.5f, 0.0f, 1.0f);
    float dynTarget = std::clamp (1.0f - patch.ampEnv.attackMs / 500.0f, 0.0f, 1.0f);
    if (dynTarget == 0.0f)
        dynTarget = 1.0f;
    dynTarget = std::max (dynTarget, 0.05f);
    const float tone2Target = std::clamp ((patch.cutoffHz - 200.0f) / 10000.0f, 0.0f, 1.0f);
    const float tone1Target = std::clamp ((patch.shelfDb + 6.0f) / 12.0f, 0.0f, 1.0f);
    const float level = std::max (std::abs (x), tracker.env);
    // These controls move before any early return, so they keep following the patch through
    // silence and a new note finds them up to date.
    violinTone1 += (tone1Target - violinTone1) * 0.002f;
    violinTone2 += (tone2Target - violinTone2) * 0.002f;
    violinLevel += (level - violinLevel) * 0.0025f;
    violinGainCtl += (gainTarget - violinGainCtl) * 0.003f;
    violinDynCtl += (dynTarget - violinDynCtl) * 0.002f;

    if (! violin.loaded)
        return 0.0f;
    if (f < 20.0f || (level <= 0.01f && ! tracker.recentlyOpen && violinLevel <= 0.02f))
    {
        // Playback is given up only once the smoothed level has died away. After a shorter gap
        // without a new onset the sample resumes at its old position instead of replaying the
        // attack.
        if (violinPlaying && violinLevel < 0.0001f)
            violinPlaying = false;
        return 0.0f;
    }
    const float m = 12.0f * std::log2 (std::max (f, 0.001f) / 440.0f) + 69.0f;
    float v;
    if (onset || ! violinPlaying)
    {
        violinZone = violin.nearestMF (m);
        violinPos = 0.0;
        violinXfade = -1.0f;
        violinPlaying = true;
        v = violinZoneSample (violinZone, violinPos, f);
    }
    else
    {
        // With a root of 60 a pitch of 62.4 stays in the zone and 62.6 leaves it. A running
        // crossfade must finish before another can start.
        if (std::abs (m - (float) violin.zones[violinZone].rootNote) > 2.5f && violinXfade < 0.0f)
        {
            violinZoneNext = violin.nearestMF (m);
            // The new note starts no earlier than its loop, so its recorded attack is not heard in
            // the middle of a phrase.
            violinPosNext = std::max (violinPos, (double) violin.zones[violinZoneNext].loopStart);
            violinXfade = 0.0f;
        }
        if (violinXfade >= 0.0f)
        {
            const float oldV = violinZoneSample (violinZone, violinPos, f);
            const float newV = violinZoneSample (violinZoneNext, violinPosNext, f);
            // A 25 ms equal-power crossfade between the two recorded notes.
            const float theta = std::min (1.0f, violinXfade / 0.025f) * (float) kPi * 0.5f;
            v = std::cos (theta) * oldV + std::sin (theta) * newV;
            violinXfade += (float) (1.0 / sr);
            if (violinXfade >= 0.025f)
            {
                violinZone = violinZoneNext;
                violinPos = violinPosNext;
                violinXfade = -1.0f;
            }
        }
        else
            v = violinZoneSample (violinZone, violinPos, f);
    }
    const float c1 = (float) (1.0 - std::exp (-2.0 * kPi * (1800.0 + 10000.0 * violinTone1) / sr));
    violinLp1 += (v - violinLp1) * c1;
    const float c2 = (float) (1.0 - std::exp (-2.0 * kPi * (400.0 + 14000.0 * violinTone2) / sr));
    violinLp2 += (violinLp1 - violinLp2) * c2;
    const float dyn = 0.55f + 0.45f * (violinDynCtl - 0.05f) / 0.95f;
    const float levelDb = (violinGainCtl - 0.5f) * 24.0f;
    return violinLp2 * std::pow (10.0f, levelDb / 20.0f) * dyn * (0.85f * violinLevel + 0.15f);
}
} // namespace vorn::dsp::voduru
