// Glide mode and bend following: the early note lock, the glide melody, the bend follower and its release.
#include "VoduruEngine.h"

#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp::voduru
{

namespace
{
/** x folded into -6..6 semitones: the interval between pitch classes. */
float fold (float x) noexcept
{
    // fmod keeps the sign of x, so one correction by an octave is enough: 11 becomes -1 and -11
    // becomes 1.
    float d = std::fmod (x, 12.0f);
    if (d > 6.0f)
        d -= 12.0f;
    if (d < -6.0f)
        d += 12.0f;
    return d;
}

bool samePitchClass (float a, float b) noexcept { return std::abs (fold (a - b)) < 0.5f; }
} // namespace

// bendAnchor and lastPitch keep their old values here, because reanchorBend sets both before the
// follower becomes active again.
void Engine::glideRelease() noexcept
{
    for (auto& v : voices)
    {
        // Must be tested before the offset is cleared: only a voice that was bent and is still far
        // from its target is told to glide the rest.
        if (v.pitchOffset != 0.0f && v.ampEnv.stage != 0 && std::abs (v.targetPitch - v.pitch) > patch.glideMinSemis)
            v.gliding = true;
        v.pitchOffset = 0.0f;
        v.startBend = 0.0f;
    }
    bend = bendTarget = 0.0f;
    bendActive = bendEngaged = bendReleasing = false;
    stableReadings = farReadings = jumpReadings = bendSlewTicks = 0;
}

// Runs a short window after an onset: arm, open, lock on a note, then hand over to the spectral
// melody or give up. Time advances by ctlMs per call, so it expects one call per control tick.
void Engine::earlyLockStep() noexcept
{
    if (earlyArm)
    {
        earlyArm = false;
        earlyOpen = true;
        earlyMs = 0.0f;
        earlyCandidate = -1;
        earlyCount = earlyMisses = 0;
        earlyLock = -1;
    }
    if (! tracker.recentlyOpen || ! earlyOpen)
    {
        earlyOpen = false;
        earlyLock = -1;
        return;
    }
    earlyMs += ctlMs;
    // The limit covers the lock as well as the search, so an unconfirmed lock ends after 250 ms.
    if (earlyMs > 250.0f)
    {
        earlyOpen = false;
        earlyLock = -1;
        return;
    }

    // Several ticks can see the same analysis; without this check one reading would agree with
    // itself and lock at once.
    const bool fresh = tracker.analysisCount != earlyLastCount;
    earlyLastCount = tracker.analysisCount;
    if (earlyLock < 0)
    {
        if (! fresh)
            return;
        // Two agreeing confident readings start the melody before the spectrum confirms it.
        const int n = (int) std::lround (tracker.pitchMidi);
        if (tracker.pitchValid && tracker.pitchConfidence >= 0.9f && tracker.noHalfPartials
            && std::abs (tracker.pitchMidi - (float) n) < 0.4f)
        {
            if (n == earlyCandidate)
            {
                // The first reading sets the count to 1, and the next one on the same note finds
                // it there and locks. An unfit reading in between resets it to 0, so two more are
                // needed.
                if (earlyCount++ >= 1)
                    earlyLock = n;
            }
            else
            {
                earlyCandidate = n;
                earlyCount = 1;
            }
        }
        else
            earlyCount = 0;
        return;
    }

    // The pitch class is enough for the handover, since glideMelody corrects the octave
    // afterwards.
    if (tracker.melodyNote >= 0 && samePitchClass ((float) tracker.melodyNote, (float) earlyLock))
    {
        earlyOpen = false; // the spectral melody takes over
        earlyLock = -1;
        return;
    }
    if (fresh && tracker.pitchValid && std::abs (tracker.pitchMidi - (float) earlyLock) < 0.5f)
    {
        // Only readings at the locked pitch are judged. Two of them in a row without a strong
        // fundamental drop the lock and stop bend following with it.
        earlyMisses = tracker.fundamentalStrong ? 0 : earlyMisses + 1;
        if (earlyMisses >= 2)
        {
            earlyOpen = false;
            earlyMisses = 0;
            earlyLock = -1;
            bendActive = bendEngaged = false;
        }
    }
}

// An early lock wins over the tracker's melody note. Otherwise that note may move to the octave of
// the continuous pitch: melody 52 with a strong, confident reading of 40.1 returns 40. The result
// can be negative, so callers need `present`.
int Engine::glideMelody (bool& present) const noexcept
{
    int m = earlyLock >= 0 ? earlyLock : tracker.melodyNote;
    if (earlyLock < 0 && m >= 0 && tracker.pitchValid)
    {
        const int n = (int) std::lround (tracker.pitchMidi);
        const bool sameClass = samePitchClass ((float) n, (float) m);
        // The spectral vote can land an octave off; a clear continuous pitch corrects it.
        if (n < m && sameClass && tracker.pitchConfidence >= 0.97f && tracker.fundamentalStrong)
            m = n;
        else if (n > m && sameClass && tracker.pitchConfidence >= 0.9f && tracker.noHalfPartials && tracker.noSubOctave)
            m = n;
    }
    present = (tracker.recentlyOpen && tracker.melodyNote >= 0) || earlyLock >= 0;
    return m;
}

// Places the anchor so that the present bend still fits the new reading and nothing jumps. With p
// = 64.1 and bend 0.1 the anchor is 64.0, and a later reading of 65.1 asks for a bend of 1.1.
void Engine::reanchorBend (float p) noexcept
{
    bendAnchor = p - bend;
    lastPitch = p;
    bendTarget = bend;
    bendActive = true;
    bendReleasing = false;
    farReadings = 0;
}

// Turns each new analysis into a bend target, which bendApplyStep carries to the voices. Returns
// false only when there is no sounding melody voice or open tracker to follow; an old or unusable
// reading still returns true.
bool Engine::bendFollowStep() noexcept
{
    auto& v0 = voices[0];
    if (! (v0.sounding() && v0.note >= 0 && tracker.recentlyOpen))
    {
        bend = bendTarget = 0.0f;
        bendActive = bendEngaged = bendReleasing = bendOnsetPending = false;
        bendReadings = stableReadings = farReadings = jumpReadings = bendSlewTicks = 0;
        return false;
    }
    // A new onset does not drop the bend at once. bendApplyStep waits 200 ms for reanchorBend to
    // pick it up again and otherwise calls glideRelease.
    if (bendOnsetPending)
    {
        bendActive = bendEngaged = false;
        bendReleasing = true;
        bendOnsetPending = false;
        bendReleaseMs = 0.0f;
        bendReadings = stableReadings = farReadings = jumpReadings = 0;
    }
    if (tracker.analysisCount == bendLastCount)
        return true;
    bendLastCount = tracker.analysisCount;

    const float p = tracker.pitchMidi;
    const float conf = tracker.pitchConfidence;
    // Starting needs confidence 0.85, but an active follower accepts 0.6 as long as the pitch
    // stays within 0.4 of the last one, so a fading note is not lost.
    const bool usable = tracker.pitchValid
                        && (conf >= 0.85f || (bendActive && conf >= 0.6f && std::abs (p - lastPitch) <= 0.4f));
    if (! usable)
    {
        bendReadings = stableReadings = 0;
        msWithoutPitch += hopMs;
        // An engaged bend survives the gap; only a follower that has not engaged gives up.
        if (msWithoutPitch > 120.0f && bendActive && ! bendEngaged)
            bendActive = false;
        return true;
    }

    // Counts agreeing steps, not readings: a value of 2 means three usable readings in a row, each
    // within 0.1 of the one before.
    stableReadings = (bendReadings > 0 && std::abs (p - prevPitch) < 0.1f) ? stableReadings + 1 : 0;

    if (! bendActive)
    {
        // The voice's pitch without the transposition, comparable with the guitar's reading. fold
        // then ignores octave errors.
        const float sounding = v0.targetPitch + v0.pitchOffset - patch.transpose;
        if (stableReadings >= 2 && std::abs (fold (p - sounding)) <= 0.35f)
        {
            const int n = (int) std::lround (p);
            const int t = (int) ((float) n + patch.transpose);
            // The right pitch class in a lower octave moves the voice down, for example from 52 to
            // 40 with no transposition, provided there is hardly any bend and the fundamental is
            // strong.
            if (std::abs (bend) < 0.2f && conf >= 0.9f && (conf >= 0.97f || tracker.noHalfPartials)
                && tracker.fundamentalStrong && t < v0.note)
            {
                startVoice (v0, t, true);
                lastStartedNote = n;
            }
            reanchorBend (p);
            jumpReadings = 0;
        }
    }
    else
    {
        const float d = std::abs (p - lastPitch);
        auto agreeing = [this, p]
        {
            // A reading more than 0.3 from the first of the run starts a new run. 67.0, 67.2, 67.1
            // succeeds on the third; 67.0, 67.5 begins again at 67.5.
            if (jumpReadings == 0 || std::abs (p - jumpPitch) > 0.3f)
            {
                jumpReadings = 1;
                jumpPitch = p;
                return false;
            }
            if (++jumpReadings < 3)
                return false;
            jumpReadings = 0;
            return true;
        };
        if (d <= 1.5f)
        {
            lastPitch = p;
            bendTarget = p - bendAnchor;
            jumpReadings = 0;
            bendSlewTicks = std::max (1, 12 * tracker.decimation);
            farReadings = std::abs (bendTarget) >= kEngage ? farReadings + 1 : 0;
        }
        else if (std::abs (d - 12.0f) <= 0.6f || std::abs (d - 24.0f) <= 0.6f)
        {
            // An octave jump is usually the tracker, not the player: three agreeing readings.
            if (! bendEngaged && std::abs (bend) < 0.2f && conf >= 0.97f && agreeing())
            {
                const int n = (int) std::lround (p);
                const int t = (int) ((float) n + patch.transpose);
                // Moving up also needs the spectral melody on the same note, while moving down
                // relies on the strong fundamental.
                const bool up = t > v0.note && tracker.melodyNote == n && tracker.noHalfPartials && tracker.noSubOctave;
                const bool down = t < v0.note && tracker.fundamentalStrong;
                if (up || down)
                {
                    startVoice (v0, t, true);
                    lastStartedNote = n;
                    reanchorBend (p);
                }
            }
        }
        else if (agreeing())
        {
            if (bendEngaged && conf >= 0.85f)
            {
                // A slide while the bend is engaged: follow it at once.
                lastPitch = p;
                bendTarget = bend = p - bendAnchor;
                bendSlewTicks = 0;
                for (auto& v : voices)
                    if (&v == &v0 || v.sounding())
                        v.gliding = true;
            }
            else
            {
                // Without an engaged bend, a confirmed leap counts as a new note: the old bend is
                // released and, if the reading is clear, the note is locked directly without the
                // usual two-reading search.
                bendActive = bendEngaged = false;
                bendReleasing = true;
                bendReleaseMs = 0.0f;
                bendReadings = 0;
                const int n = (int) std::lround (p);
                if (tracker.noHalfPartials && conf >= 0.9f && std::abs (p - (float) n) < 0.4f)
                {
                    earlyOpen = true;
                    earlyMs = 0.0f;
                    earlyCandidate = earlyLock = n;
                    earlyCount = 2;
                }
            }
        }
    }
    ++bendReadings;
    msWithoutPitch = 0.0f;
    prevPitch = p;
    return true;
}

void Engine::bendApplyStep() noexcept
{
    if (bendReleasing)
    {
        bendReleaseMs += ctlMs;
        if (bendReleaseMs > 200.0f)
            glideRelease();
    }
    if (bendActive && ! bendReleasing)
    {
        // Until engaged a bend is held to a small range, so vibrato and pitch wobble stay subtle.
        const float target = bendEngaged ? bendTarget : std::clamp (bendTarget, -kEngage, kEngage);
        if (bendSlewTicks > 0)
        {
            // Dividing by the ticks left gives equal steps that end on the target: from 0 to 1 in
            // 4 ticks adds 0.25 each time.
            bend += (target - bend) / (float) bendSlewTicks;
            --bendSlewTicks;
        }
        // Two far readings in a row lift the clamp, so a single stray one cannot release the full
        // bend.
        if (! bendEngaged && farReadings >= 2)
            bendEngaged = true;
        for (auto& v : voices)
            if (v.sounding())
                v.pitchOffset = bend - v.startBend;
    }
}
} // namespace vorn::dsp::voduru
