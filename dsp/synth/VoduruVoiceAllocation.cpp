// Voice allocation: the melody and chord voices' notes, their starts, pitch slew and the expression level.
#include "VoduruEngine.h"

#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::dsp::voduru
{

// Scans from the highest note down and stops at six, so the lowest ones are dropped. The caller's
// array needs room for six.
int Engine::collectHeld (int* notes) const noexcept
{
    int count = 0;
    for (int b = PolyTracker::kNotes - 1; b >= 0 && count < 6; --b)
        if (tracker.held[(size_t) b])
            notes[count++] = b + PolyTracker::kLowestNote;
    return count;
}

// Takes the tracked note m, negative when there is none, and returns the note to sound in newNote.
// Without a tracked note newNote is not written and skipChords is set instead.
void Engine::melodyVoiceStep (int m, int& newNote, bool& skipChords) noexcept
{
    auto& v0 = voices[0];
    if (m < 0)
    {
        skipChords = true;
        glideWaitMs = -1.0f;
        if (sustain <= 0.0f)
            v0.release();
        else if (v0.sounding() && v0.note >= 0)
        {
            // The sustain hold keeps the melody voice (and the chord voices with it) sounding
            // after the tracker lost the note, until the string really dies away.
            holdMs += ctlMs;
            const float lvl = tracker.env;
            sustainEnv += (lvl - sustainEnv) * sustainEnvCoef;
            holdSilenceMs = lvl < 0.00025f ? holdSilenceMs + ctlMs : 0.0f;
            // The hold ends after 60 s, when the level drops below a tenth of its smoothed value,
            // after 100 ms of near silence, or when sustainLevel has faded below 0.01. Returning
            // here leaves the chord voices sounding.
            if (holdMs <= 60000.0f && 0.1f * sustainEnv <= lvl && holdSilenceMs < 100.0f && sustainLevel >= 0.01f)
                return;
            holdMs = 0.0f;
            v0.release();
        }
        else
            v0.release();
        for (int i = 1; i < kVoices; ++i)
            voices[i].release();
        return;
    }

    const int target = (int) (patch.transpose + (float) m);
    const int cur = v0.note;
    const bool active = v0.sounding() && cur >= 0;
    const bool locked = glideOn && earlyLock >= 0;
    newNote = target;
    bool octaveTiming = false;
    if (active && target != cur && ! locked)
    {
        // Adding 12 keeps the result in 0 to 11 for falling steps: 60 to 57 gives 9. Zero means
        // the same pitch class.
        const int interval = ((target - cur) % 12 + 12) % 12;
        if (pendingTarget == target)
            pendingMs += ctlMs;
        else
        {
            pendingTarget = target;
            pendingMs = ctlMs;
        }
        int held[6];
        const int count = collectHeld (held);
        bool curClassHeld = false;
        for (int i = 0; i < count; ++i)
            curClassHeld = curClassHeld || ((held[i] - cur) % 12 + 12) % 12 == 0;
        if (count > 0 && curClassHeld && m <= lastStartedNote && interval != 0 && pendingMs < patch.melodyHoldMs)
            newNote = cur; // a lower note while the old one still rings: wait before following
        else if (interval == 0)
        {
            // An octave jump is often a harmonic taking over for a moment: it must persist.
            octaveTiming = true;
            if (octaveTarget == target)
                octaveMs += ctlMs;
            else
            {
                octaveTarget = target;
                octaveMs = ctlMs;
            }
            newNote = octaveMs >= 60.0f ? target : cur;
        }
    }
    else if (active && target != cur)
    {
        if (pendingTarget == target)
            pendingMs += ctlMs;
        else
        {
            pendingTarget = target;
            pendingMs = ctlMs;
        }
    }
    // Any pass without an octave jump under way clears the target, so the 60 ms must be unbroken.
    if (! octaveTiming)
        octaveTarget = -1;

    bool retargeted = false;
    if (glideOn && active)
    {
        // Right after a strike only a re-struck note may take the melody from the sounding one.
        if (earlyOpen && earlyLock < 0 && newNote != cur
            && ! (m >= PolyTracker::kLowestNote && m < PolyTracker::kLowestNote + PolyTracker::kNotes
                  && tracker.reattacked[(size_t) (m - PolyTracker::kLowestNote)]))
            newNote = cur;

        if (bendActive && ! bendReleasing)
        {
            // While bending the voice keeps its note; only a lasting octave error is corrected.
            newNote = cur;
            const int diff = target - cur;
            const bool octaves = diff != 0 && diff % 12 == 0;
            // An upward octave is believed only when the fundamental is weak, a downward one only
            // when there is no valid pitch or it lies half a semitone or more off the current
            // note. Either must last 120 ms.
            const bool up = octaves && diff > 0 && tracker.pitchValid && ! tracker.fundamentalStrong;
            const bool down = octaves && diff < 0
                              && (! tracker.pitchValid || std::abs (tracker.pitchMidi + patch.transpose - (float) cur) >= 0.5f);
            if ((up || down) && earlyLock < 0)
            {
                retargetMs += ctlMs;
                if (retargetMs >= 120.0f)
                {
                    newNote = target;
                    retargetMs = 0.0f;
                    retargeted = true;
                }
            }
            else
                retargetMs = 0.0f;
        }
        else
            retargetMs = 0.0f;
    }
    if (target == cur)
        pendingTarget = -1;

    bool wait = false;
    if (patch.noteDelayMs > 0.0f)
    {
        if (m != delayNote)
        {
            delayNote = m;
            delayElapsedMs = 0.0f;
        }
        else
            delayElapsedMs += ctlMs;
        // Only a voice that is not sounding waits; a note change on a sounding voice is not held
        // back by the delay.
        wait = ! active && delayElapsedMs < patch.noteDelayMs;
    }
    if (glideOn)
    {
        if (locked)
        {
            wait = false;
            glideWaitMs = -1.0f;
        }
        else if (active)
            glideWaitMs = -1.0f;
        else if (patch.noteDelayMs > 0.0f && patch.glideStartWaitMs > 0.0f)
        {
            // The glide wait starts only when the note delay is over, so the two add up: 20 ms and
            // 30 ms start the note after about 50 ms. A negative value marks a wait that has not
            // begun.
            if (glideWaitMs >= 0.0f)
                glideWaitMs += ctlMs;
            else if (! wait)
                glideWaitMs = 0.0f;
            wait = wait || glideWaitMs < patch.glideStartWaitMs;
        }
    }
    // The voice is started when its note changes or when it is idle (stage 0) or releasing (stage
    // 4); otherwise it sounds on undisturbed.
    if (! wait && (newNote != cur || v0.ampEnv.stage == 0 || v0.ampEnv.stage == 4))
    {
        startVoice (v0, newNote, true);
        lastStartedNote = m;
        if (retargeted)
        {
            // The bend state is centred on the new note only after startVoice() has made its own
            // glideRelease() call.
            lastPitch = bendAnchor = (float) m;
            bendTarget = bend = 0.0f;
            bendActive = true;
            bendReleasing = false;
            farReadings = jumpReadings = 0;
            msWithoutPitch = 0.0f;
        }
    }
}

// Keeps voices that already play a wanted note, gives each remaining note to the free voice
// nearest in pitch and releases the rest. The arrays of three and the four initialisers below tie
// this code to a kVoices of 4.
void Engine::chordVoiceStep (int m, int newNote) noexcept
{
    int held[6];
    const int count = collectHeld (held);
    const int wanted = std::min (patch.chordVoices, kVoices - 1);
    if (count == 0 || wanted < 1)
    {
        for (int i = 1; i < kVoices; ++i)
            voices[i].release();
        return;
    }

    int chosen[3];
    int chosenCount = 0;
    for (int i = 0; i < count && chosenCount < wanted; ++i)
    {
        const int n = held[i];
        if (n == m)
            continue;
        // A semitone clash drops both notes: chord voices a semitone apart only sound muddy.
        bool clash = false;
        for (int j = 0; j < count && ! clash; ++j)
        {
            // Octaves are folded away, so 64 clashes with 77 as well as with 65, and the melody
            // note counts as a partner too.
            const int d = ((held[j] - n) % 12 + 12) % 12;
            clash = j != i && (d == 1 || d == 11);
        }
        if (clash || (patch.chordSpanSemis > 0.0f && (float) n < (float) m - patch.chordSpanSemis))
            continue;
        const int c = (int) ((float) n + patch.chordTranspose);
        bool duplicate = c == newNote;
        for (int k = 0; k < chosenCount; ++k)
            duplicate = duplicate || chosen[k] == c;
        if (! duplicate)
            chosen[chosenCount++] = c;
    }

    bool noteAssigned[3] = { false, false, false };
    bool voiceAssigned[kVoices] = { false, false, false, false };
    // This pass comes first so that a voice already on a wanted note is neither restarted nor
    // taken by another chord note.
    for (int vi = 1; vi <= wanted; ++vi)
    {
        auto& v = voices[vi];
        if (! v.sounding())
            continue;
        for (int k = 0; k < chosenCount; ++k)
            if (! noteAssigned[k] && chosen[k] == v.note)
            {
                noteAssigned[k] = voiceAssigned[vi] = true;
                break;
            }
    }
    for (int k = 0; k < chosenCount; ++k)
    {
        if (noteAssigned[k])
            continue;
        int best = -1;
        float bestDistance = 0.0f;
        for (int vi = 1; vi <= wanted; ++vi)
        {
            if (voiceAssigned[vi])
                continue;
            const float d = std::abs ((float) chosen[k] - voices[vi].pitch);
            if (best < 0 || d < bestDistance)
            {
                best = vi;
                bestDistance = d;
            }
        }
        if (best < 0)
            break;
        voiceAssigned[best] = noteAssigned[k] = true;
        // Within 7 semitones the voice may glide from its old pitch; from farther away it jumps.
        startVoice (voices[best], chosen[k], bestDistance <= 7.0f);
    }
    // Voices above the wanted number land here too, so lowering chordVoices releases them.
    for (int vi = 1; vi < kVoices; ++vi)
        if (! voiceAssigned[vi])
            voices[vi].release();
}

void Engine::startVoice (Voice& v, int note, bool glide) noexcept
{
    const int stage = v.ampEnv.stage;
    // Both snaps read the old age and note, so they must be worked out before these are
    // overwritten below. The first covers a note change early in the attack, the second an octave
    // change within the first 300 ms.
    const bool snap1 = patch.snapWindowMs > 0.0f && stage == 1 && patch.snapWindowMs > v.age * 1000.0f && note != v.note;
    const bool snap2 = stage >= 1 && stage <= 3 && v.note >= 0 && note != v.note && (note - v.note) % 12 == 0
                       && v.age * 1000.0f < 300.0f;
    if (glideOn)
    {
        if (&v == &voices[0])
            glideRelease();
        v.pitchOffset = 0.0f;
        v.startBend = bend;
    }
    if (! glide || stage == 0 || v.note < 0)
        v.pitch = (float) note;
    if (note != v.note || stage == 0 || stage == 4)
    {
        v.age = 0.0f;
        if (stage == 4)
            v.pitch = (float) note;
    }
    v.gliding = std::abs ((float) note - v.pitch) > patch.glideMinSemis;
    if (snap1 || snap2)
    {
        v.pitch = (float) note;
        v.gliding = false;
    }
    v.targetPitch = (float) note;
    v.note = note;
    if (stage == 0)
        for (auto& layer : v.layers)
            layer.trigger();
    // Only an idle or releasing voice gets a new attack, and a releasing one rises from the level
    // it still has. A sounding voice changes pitch without restarting its envelopes.
    if (stage == 0 || stage == 4)
    {
        v.ampEnv.stage = 1;
        v.modEnv.stage = 1;
    }
}

// Moves the pitch by a fraction of the remaining distance per control step. A glide ends within
// 0.03 semitones of its target, and from that step on the bend or snap coefficient takes over.
void Engine::pitchSlew (Voice& v) noexcept
{
    const float target = v.targetPitch + v.pitchOffset;
    float coef = bendEngaged ? bendCoef : snapCoef;
    if (v.gliding)
    {
        if (std::abs (target - v.pitch) < 0.03f)
            v.gliding = false;
        else
            coef = glideCoef;
    }
    v.pitch += (target - v.pitch) * coef;
    v.age += (float) (kControlInterval / sampleRate);
}

void Engine::expressionStep() noexcept
{
    const float d = patch.dynamicsDepth;
    float x;
    if (sustain > 0.0f)
    {
        // The time constant grows with sustain: 0.5 gives 1.2 s, 0.9 gives 30 s, and from 0.999 up
        // the level practically stands still.
        const double t = sustain >= 0.999f ? 1e9 : 0.3 / ((1.0 - sustain) * (1.0 - sustain));
        sustainLevel *= (float) std::exp (-kControlInterval / (t * sampleRate));
        if (tracker.recentlyOpen && tracker.melodyNote >= 0)
        {
            sustainLevel = std::max (sustainLevel, tracker.peakHold > 0.0f ? tracker.env / tracker.peakHold : 0.0f);
            sustainEnv += (tracker.env - sustainEnv) * sustainEnvCoef;
        }
        x = std::min (sustainLevel, 1.0f);
    }
    else
        x = tracker.peakHold > 0.0f ? tracker.env / tracker.peakHold : 0.0f;
    // Full level is reached at 0.625 of the peak. A ratio of 0.4 at depth 0.5 gives 0.5 + 0.5 *
    // 0.8 = 0.9, and depth 0 gives 1 whatever the input.
    const float target = (1.0f - d) + d * std::min (1.0f, std::sqrt (1.6f * x));
    expressionLevel += (target - expressionLevel) * expressionCoef;
}
} // namespace vorn::dsp::voduru
