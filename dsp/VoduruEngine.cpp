/*
 * Follows the notes a pitch tracker hears in the input and drives one melody voice and several
 * chord voices with them: notes, envelopes, glides, bends and tuning. Each sample feeds the
 * tracker, and a slower control tick then picks notes, updates the modulation and moves the voice
 * pitches. The melody, bend and early-lock steps share state, so their order within a tick
 * matters. prepare() has to run first, because it sets the rates that the coefficients are
 * computed from.
 */
#include "dsp/VoduruEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn::dsp::voduru
{

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kTuneHistory = 1250;

/** x folded into -6..6 semitones: the interval between pitch classes. */
float fold (float x) noexcept
{
    // fmod keeps the sign of x, so one correction each way is enough: 14 gives 2, 7 gives -5 and
    // -7 gives 5.
    float d = std::fmod (x, 12.0f);
    if (d > 6.0f)
        d -= 12.0f;
    if (d < -6.0f)
        d += 12.0f;
    return d;
}

// Octaves are ignored: 52 against 40.2 differs by 11.8, which folds to -0.2 and counts as the same
// class.
bool samePitchClass (float a, float b) noexcept { return std::abs (fold (a - b)) < 0.5f; }

// Coefficient for a smoother that covers about 63 percent of the remaining distance in
// timeSeconds, when stepped rate times a second. A caller must pass the rate at which it really
// steps the value.
float onePole (double timeSeconds, double rate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (timeSeconds * rate)));
}
} // namespace

// Reads rate, so rate must be set before the call. The level and stage are left alone, which lets
// a patch change reach a sounding voice without restarting it.
void Engine::Envelope::setTimes (const EnvSettings& s) noexcept
{
    attackMs = s.attackMs;
    decayMs = s.decayMs;
    sustain = s.sustain;
    releaseMs = s.releaseMs;
    // An attack of 10 ms gives a 5.5 ms time constant. Aimed at 1.25, the level reaches 1 after ln
    // 5, or 1.61, time constants, about 8.9 ms.
    attackCoef = onePole (std::max (attackMs, 0.5f) * 0.55 * 0.001, rate);
    decayCoef = onePole (std::max (decayMs, 1.0f) * 0.35 * 0.001, rate);
    releaseCoef = onePole (std::max (releaseMs, 2.0f) * 0.3 * 0.001, rate);
}

// Advances one step at the envelope's own rate. Stages 1 to 4 are attack, decay, sustain and
// release; stage 0 is idle, and the callers use it to tell a free voice.
void Engine::Envelope::step() noexcept
{
    switch (stage)
    {
        case 1:
            // Aiming past 1 keeps the attack from crawling into its target.
            level += (1.25f - level) * attackCoef;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = 2;
            }
            break;
        case 2:
            level += (sustain - level) * decayCoef;
            if (std::abs (level - sustain) < 1e-4f)
                stage = 3;
            break;
        case 3:
            level = sustain;
            break;
        case 4:
            level -= level * releaseCoef;
            // An exponential fall does not reach zero by itself in useful time, so a small
            // threshold ends the release and frees the voice.
            if (level < 1e-5f)
                silence();
            break;
        default:
            break;
    }
}

float Engine::Lfo::step (float rate) noexcept
{
    phase += (float) (rate / controlRate);
    if (phase >= 1.0f)
    {
        // One subtraction is enough as long as the rate stays below the control rate. The random
        // values move on once per cycle, so shape 4 holds a value for a whole cycle and the
        // default shape eases from the previous value to the next.
        phase -= 1.0f;
        prevRandom = nextRandom;
        nextRandom = rng.signedDraw();
    }
    float value;
    switch (shape)
    {
        case 0: value = (float) std::sin (2.0 * kPi * phase); break;
        case 1: value = 1.0f - 4.0f * std::abs (phase - 0.5f); break;
        case 2: value = 2.0f * phase - 1.0f; break;
        case 3: value = phase < 0.5f ? 1.0f : -1.0f; break;
        case 4: value = nextRandom; break;
        default: value = prevRandom + (nextRandom - prevRandom) * phase * phase * (3.0f - 2.0f * phase); break;
    }
    // Steps would click in a filter sweep: square and random steps glide over 5 ms.
    const float c = (shape == 3 || shape == 4) ? holdCoef : 1.0f;
    // With c at 1 the other shapes pass through unsmoothed.
    out += (value - out) * c;
    return out;
}

Engine::Engine()
{
    // Gives applyPatch() a valid patch before any setPatch() call. The patch table must not be
    // empty.
    patch = factoryPatches().front();
}

// Sets everything that depends on the sample rate and forgets the learned tuning. The history
// vectors are sized here, so this call can allocate while the per-sample code does not resize
// them.
void Engine::prepare (double sr)
{
    sampleRate = sr;
    osRate = 2.0 * sr;
    tracker.prepare (sr);
    tracker.contFollow = glideOn || tuneFollow;
    for (auto& v : voices)
    {
        v.ampEnv.rate = osRate;
        v.modEnv.rate = osRate;
    }
    expressionCoef = onePole (0.04, sr / kControlInterval);
    lfoAState = Lfo {};
    lfoBState = Lfo {};
    // Fixed, different seeds make the random shapes repeat identically after each prepare() while
    // the two LFOs stay unlike each other.
    lfoAState.rng.state = 0x9E3779B1u;
    lfoBState.rng.state = 0x2545F491u;
    lfoAState.phase = 0.37f;
    for (auto* lfo : { &lfoAState, &lfoBState })
    {
        lfo->controlRate = sr / kControlInterval;
        lfo->holdCoef = onePole (0.005, lfo->controlRate);
    }
    lfoA = lfoB = 0.0f;
    pulseBCoef = onePole (0.0025, sr);
    gateCoef = 8.0f * onePole (0.06, sr);
    ctlMs = (float) (1000.0 * kControlInterval / sr);
    // Time between two tracker analyses; bendFollowStep() adds it for each reading without a
    // usable pitch.
    hopMs = (float) (tracker.decimation * PolyTracker::kHop * 1000.0 / sr);
    sustainEnvCoef = (float) (1.0 - std::exp (-ctlMs / 150.0));
    tuneHistory.assign (kTuneHistory, 0.0f);
    tuneScratch.assign (kTuneHistory, 0.0f);
    tuneRefSet = tuneRefCounted = false;
    tuneLastAnalysis = -1;
    tuneStableCount = 0;
    tuneHistCount = tuneHistWrite = tuneSinceMedian = tuneNotes = 0;
    tuneRefNote = 0.0f;
    msSinceOnset = 1e9f;
    tuneTargetCents = tuneCents = tuneSemis = 0.0f;

    // applyPatch() needs the sample rates set above, and reset() then puts the voices into their
    // idle state.
    applyPatch();
    reset();
}

// An unchanged setting returns early, so calling this repeatedly does not cut off a bend in
// progress.
void Engine::setGlide (bool on) noexcept
{
    if (on == glideOn)
        return;
    glideOn = on;
    // Glide and tune following share this tracker flag, so switching one off must not stop the
    // other.
    tracker.contFollow = glideOn || tuneFollow;
    glideRelease();
    bendActive = bendEngaged = bendReleasing = bendOnsetPending = false;
}

// Drops all bend offsets without a jump in pitch. A voice bent to 62 over a target of 60 keeps its
// pitch of 62, loses its offset and glides home to 60 in pitchSlew().
void Engine::glideRelease() noexcept
{
    for (auto& v : voices)
    {
        if (v.pitchOffset != 0.0f && v.ampEnv.stage != 0 && std::abs (v.targetPitch - v.pitch) > patch.glideMinSemis)
            v.gliding = true;
        v.pitchOffset = 0.0f;
        v.startBend = 0.0f;
    }
    bend = bendTarget = 0.0f;
    bendActive = bendEngaged = bendReleasing = false;
    stableReadings = farReadings = jumpReadings = bendSlewTicks = 0;
}

// The tuning history and target survive switching off. tuningStep() then eases the applied
// correction to zero, and back to the kept target when following resumes.
void Engine::setTuneFollow (bool on) noexcept
{
    if (on == tuneFollow)
        return;
    tuneFollow = on;
    tracker.contFollow = tuneFollow || glideOn;
    tuneLastAnalysis = -1;
    tuneStableCount = 0;
    tuneRefSet = false;
}

void Engine::setPatch (int index) noexcept
{
    const auto& table = factoryPatches();
    // An index outside the table selects its nearest end.
    index = std::clamp (index, 0, (int) table.size() - 1);
    if (index == patchIndex)
        return;
    patchIndex = index;
    patch = table[(size_t) index];
    applyPatch();
}

// Derives the voice, LFO and smoothing values from the patch. It does not touch notes, stages or
// LFO phases, so it can run while voices sound.
void Engine::applyPatch() noexcept
{
    for (int i = 0; i < kVoices; ++i)
    {
        auto& v = voices[i];
        v.ampEnv.rate = v.modEnv.rate = osRate;
        v.ampEnv.setTimes (patch.ampEnv);
        v.modEnv.setTimes (patch.modEnv);
        v.isChord = i > 0;
        v.level = i > 0 ? patch.chordLevel : 1.0f;
        // An offset of -1 octave halves the chord voices' cutoff; the melody voice stays at 1.
        v.cutoffScale = i > 0 ? std::pow (2.0f, patch.chordCutoffOct) : 1.0f;
    }
    const double controlRate = sampleRate / kControlInterval;
    // These three are stepped once per control tick, so they use the control rate. A bendSmoothMs
    // of 20 gives a time constant of 10 ms.
    snapCoef = onePole (0.001 * 0.5 * std::max (patch.bendSmoothMs, 1.0f), controlRate);
    glideCoef = onePole (0.001 * std::max (patch.glideMs, 1.0f), controlRate);
    bendCoef = onePole (0.005, controlRate);
    outGain = (float) (std::pow (10.0, patch.outputDb / 20.0) * 0.5);
    lfoBState.shape = patch.lfoBShape;
    lfoBState.rateHz = patch.lfoBHz;
    lfoAState.shape = patch.lfoAShape;
    lfoAState.rateHz = patch.lfoAHz;
    // beatStep() applies this every sample, hence the full sample rate here.
    pulseARise = onePole (std::max (patch.pulseAAttackMs, 1.0f) * 0.001, sampleRate);
}

// Silences the voices and restarts note, bend and early-lock tracking. The learned tuning and the
// LFO phases are kept; prepare() is what restarts those.
void Engine::reset() noexcept
{
    tracker.reset();
    delayNote = -1;
    delayElapsedMs = 0.0f;
    octaveTarget = -1;
    octaveMs = 0.0f;
    glideWaitMs = -1.0f;
    for (auto& v : voices)
    {
        v.ampEnv.silence();
        v.modEnv.silence();
        v.ampEnv.rate = v.modEnv.rate = osRate;
        v.ampEnv.setTimes (patch.ampEnv);
        v.modEnv.setTimes (patch.modEnv);
        v.note = -1;
        v.pitch = v.targetPitch = 48.0f;
        v.sectionsStarted = false;
        v.onsetSeen = onsetCount;
    }
    thumpPending = false;
    // Counts as a very long pause, so the first strike restarts the beat position.
    samplesWithoutMelody = 1 << 28;
    // Makes the first processed sample run a control tick.
    controlCountdown = 0;
    expressionLevel = 1.0f;
    bendActive = bendEngaged = bendReleasing = bendOnsetPending = false;
    bendLastCount = -1;
    bendReadings = stableReadings = farReadings = jumpReadings = bendSlewTicks = 0;
    earlyArm = earlyOpen = false;
    earlyLastCount = -1;
    earlyCandidate = -1;
    earlyCount = earlyMisses = 0;
    earlyLock = -1;
    earlyMs = retargetMs = 0.0f;
    for (auto& v : voices)
        v.pitchOffset = v.startBend = 0.0f;
    beats = 0.0;
    pulseA = 0.0f;
    pulseB = 1.0f;
    gate = 0.0f;
}

// The tracker goes first, then the strike reaction, then the control tick, so a tick on the same
// sample already sees the strike. The buffers need n samples each; n below 1 leaves them
// untouched.
void Engine::process (const float* in, float* outL, float* outR, int n) noexcept
{
    const bool violinMode = patch.name != nullptr && std::strcmp (patch.name, "SOLO VIOLIN") == 0;
    if (n < 1)
        return;
    for (int i = 0; i < n; ++i)
    {
        tracker.processSample (in[i]);
        if (tracker.onsetForSynth)
        {
            tracker.onsetForSynth = false;
            onsetReaction();
        }
        if (violinMode)
        {
            // The violin voice is not part of this engine yet: it stays silent.
            outL[i] = outR[i] = 0.0f;
            continue;
        }
        // The test sees the value before the decrement. With an interval of 8 the following
        // samples test 8, 7 and so on down to 1, so the tick comes exactly every 8 samples.
        if (controlCountdown-- <= 1)
        {
            controlCountdown = kControlInterval;
            controlTick();
        }
        beatStep();

        // The voices run at twice the host rate; their sound is not rendered yet, but their
        // envelopes time the allocation (a released voice becomes free when it reaches idle).
        for (int os = 0; os < 2; ++os)
            for (auto& v : voices)
                if (v.ampEnv.stage != 0)
                {
                    v.ampEnv.step();
                    v.modEnv.step();
                }

        float l = 0.0f, r = 0.0f;
        // The second condition lets a running fade finish after sustain is turned off.
        if (sustain > 0.0f || chokeGain < 1.0f)
            restrikeFade (l, r);
        outL[i] = l;
        outR[i] = r;
    }
}

// Runs once per strike the tracker reports. It prepares the bend, early-lock and tuning steps for
// a new note but starts no voice itself; the next control tick does that.
void Engine::onsetReaction() noexcept
{
    bool anyActive = false;
    for (const auto& v : voices)
        anyActive = anyActive || v.ampEnv.stage != 0;
    if (sustain > 0.0f)
    {
        holdMs = 0.0f;
        // Falls below the 0.01 limit in melodyVoiceStep(), so a held note can be let go.
        sustainLevel = 0.0f;
        // A new strike over a held note: fade everything out in 4 ms and start clean.
        if (anyActive && chokeCount <= 0)
        {
            // 192 samples at 48 kHz. A strike during a running fade does not lengthen it, because
            // chokeCount is still above 0.
            chokeLen = chokeCount = std::max (1, (int) (0.004 * sampleRate));
            chokeRising = false;
        }
    }
    // After 1.5 s without a melody the pulses start again in step with the new phrase.
    if (samplesWithoutMelody > (int) (1.5 * sampleRate))
        beats = 0.0;
    // Only the modulation envelope restarts, from its present level; the loudness of a sounding
    // voice does not dip.
    for (auto& v : voices)
        if (v.ampEnv.stage != 0)
            v.modEnv.stage = 1;
    bendOnsetPending = true;
    earlyArm = true;
    msSinceOnset = 0.0f;
    tuneRefSet = false;
    tuneStableCount = 0;
    // A strength of 2.5 or less gives 0, 4.5 gives 0.5 and 6.5 or more gives 1.
    onsetBurst = std::clamp ((tracker.onsetStrength - 2.5f) * 0.25f, 0.0f, 1.0f);
    if (onsetBurst > 0.0f)
    {
        ++onsetCount;
        thumpPending = true;
        thumpWait = (int) (0.05 * sampleRate);
        thumpNote = tracker.melodyNote;
    }
}

// Two phases: a quarter-cosine fall over chokeLen samples, then a straight rise over 8 ms.
void Engine::restrikeFade (float& l, float& r) noexcept
{
    if (chokeCount > 0)
    {
        --chokeCount;
        // Halfway through, the angle is 45 degrees and the gain about 0.71.
        chokeGain = (float) std::cos ((1.0 - (double) chokeCount / chokeLen) * kPi * 0.5);
        if (chokeCount == 0)
        {
            // The voices are cut at the silent point of the fade, so the cut cannot be heard.
            // Bends go first, while the voices still have their stages.
            if (glideOn)
                glideRelease();
            silenceVoices();
            glideWaitMs = -1.0f;
            chokeGain = 0.0f;
            chokeRising = true;
        }
    }
    else if (chokeRising)
    {
        chokeGain += (float) (1000.0 / (8.0 * sampleRate));
        if (chokeGain >= 1.0f)
        {
            chokeGain = 1.0f;
            chokeRising = false;
        }
    }
    l *= chokeGain;
    r *= chokeGain;
}

// With the stage idle and the note at -1, the next startVoice() sets the pitch directly instead of
// gliding from the old note.
void Engine::silenceVoices() noexcept
{
    for (auto& v : voices)
    {
        v.ampEnv.silence();
        v.modEnv.silence();
        v.note = -1;
        v.sectionsStarted = false;
        v.onsetSeen = -1;
    }
}

// One control step: find the melody note, follow bends, assign voices, then update modulation,
// expression and tuning. Pitches move last so that they use this tick's notes and offsets.
void Engine::controlTick() noexcept
{
    int m;
    if (glideOn)
    {
        // Must precede glideMelody(), which prefers the early lock to the tracker's note.
        earlyLockStep();
        m = glideMelody (melodyPresent);
    }
    else
    {
        m = tracker.recentlyOpen && tracker.melodyNote >= 0 ? tracker.melodyNote : -1;
        melodyPresent = m >= 0;
    }
    if (! melodyPresent)
        m = -1;
    // The cap stops the counter from overflowing in long silences.
    samplesWithoutMelody = melodyPresent ? 0 : std::min (samplesWithoutMelody + kControlInterval, 1 << 28);

    // A false result means no melody voice is there to bend and the bend state has just been
    // cleared.
    if (glideOn && bendFollowStep())
        bendApplyStep();

    // An engaged bend owns the pitch, so the notes it passes through must not start voices. When
    // the input closes, bendFollowStep() clears the flag in this same tick, and the release below
    // still happens.
    if (! bendEngaged)
    {
        int newNote = -1;
        bool skipChords = false;
        melodyVoiceStep (m, newNote, skipChords);
        if (! skipChords)
            chordVoiceStep (m, newNote);
    }

    modulationTick();
    expressionStep();
    gate += ((melodyPresent ? 1.0f : 0.0f) - gate) * gateCoef;
    tuningStep();
    pitchOffsetGlobal = (tuneCents + patch.lfoBToPitchCents * lfoB + patch.lfoAToPitchCents * lfoA) / 100.0f;

    for (auto& v : voices)
        if (v.ampEnv.stage != 0)
            pitchSlew (v);
}

// LFO A steps first because it modulates LFO B's rate and depth. With a rate amount of 0.5 and A
// at -1, a 4 Hz B runs at 2 Hz. The floor at 0 keeps B's phase from running backwards.
void Engine::modulationTick() noexcept
{
    lfoA = lfoAState.step (lfoAState.rateHz);
    const float bRate = lfoBState.rateHz * std::max (0.0f, 1.0f + patch.lfoAToLfoBRate * lfoA);
    lfoB = lfoBState.step (bRate) * (1.0f + patch.lfoAToLfoBDepth * lfoA);
}

// Advances the beat position and both pulses by one sample; 120 BPM gives 2 beats a second.
// Wrapping at 4096 keeps the number small, and periods that divide 4096 pass the wrap without a
// jump.
void Engine::beatStep() noexcept
{
    beats += tempoBpm / (60.0 * sampleRate);
    if (beats > 4096.0)
        beats -= 4096.0;

    const double xa = beats / patch.pulseAPeriodBeats;
    // Falls from 1 at the start of each period. With a decay of 0.25 it is at 0.37 after a quarter
    // of the period.
    const float targetA = (float) std::exp (-(xa - std::floor (xa)) / std::max (patch.pulseADecay, 0.02f));
    // The jump back up is smoothed over the patch's attack time, while the fall is followed
    // exactly.
    if (targetA > pulseA)
        pulseA += (targetA - pulseA) * pulseARise;
    else
        pulseA = targetA;

    const double xbRaw = beats / patch.pulseBPeriodBeats;
    const double xb = xbRaw - std::floor (xbRaw);
    // The second factor starts the pulse at 0, so it swells over the first few percent of the
    // period instead of jumping.
    const float targetB = (float) (std::exp (-xb / std::max (patch.pulseBDecay, 0.02f)) * (1.0 - std::exp (-xb / 0.015)));
    pulseB += (targetB - pulseB) * pulseBCoef;
}

// Gives glide mode a melody note before the tracker has settled. A strike opens a 250 ms window in
// which agreeing pitch readings set earlyLock; the lock ends when the tracker's own melody agrees,
// when the window runs out, when the input closes or when the fundamental proves weak.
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
    if (earlyMs > 250.0f)
    {
        earlyOpen = false;
        earlyLock = -1;
        return;
    }

    // Control ticks and analyses run at different rates, so one reading must not be counted twice.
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
                // The first reading of a note sets the count to 1 and the second one locks it. An
                // unclear reading in between resets the count to 0, so two more are needed.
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

    // The pitch class is enough here, as glideMelody() settles the octave.
    if (tracker.melodyNote >= 0 && samePitchClass ((float) tracker.melodyNote, (float) earlyLock))
    {
        earlyOpen = false; // the spectral melody takes over
        earlyLock = -1;
        return;
    }
    if (fresh && tracker.pitchValid && std::abs (tracker.pitchMidi - (float) earlyLock) < 0.5f)
    {
        // Two readings near the locked note without a strong fundamental drop it; a strong one
        // clears the count.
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

// Picks the melody note for glide mode, the early lock first. The note may be valid while present
// is false, so the caller must check present.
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

// Makes the present reading stand for the present bend, so following resumes without a jump. With
// p at 60.2 and a bend of 0.1 the anchor is 60.1, and a later reading of 61.1 asks for a bend of
// 1.0.
void Engine::reanchorBend (float p) noexcept
{
    bendAnchor = p - bend;
    lastPitch = p;
    bendTarget = bend;
    bendActive = true;
    bendReleasing = false;
    farReadings = 0;
}

// Reads the continuous pitch and sets the bend target; bendApplyStep() does the moving. A bend is
// first active, following in a small range, then engaged once it has clearly left the note.
// Releasing means that a new strike or note is taking over. Returns false when the melody voice is
// not sounding.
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
    // A strike ends the following, but the offset is held for up to 200 ms until a new note or the
    // timer in bendApplyStep() releases it.
    if (bendOnsetPending)
    {
        bendActive = bendEngaged = false;
        bendReleasing = true;
        bendOnsetPending = false;
        bendReleaseMs = 0.0f;
        bendReadings = stableReadings = farReadings = jumpReadings = 0;
    }
    // Still true, because the slew and the release timer advance on every tick.
    if (tracker.analysisCount == bendLastCount)
        return true;
    bendLastCount = tracker.analysisCount;

    const float p = tracker.pitchMidi;
    const float conf = tracker.pitchConfidence;
    // Starting needs a confidence of 0.85; an active bend carries on down to 0.6 if the pitch
    // stays within 0.4 of the last one.
    const bool usable = tracker.pitchValid
                        && (conf >= 0.85f || (bendActive && conf >= 0.6f && std::abs (p - lastPitch) <= 0.4f));
    if (! usable)
    {
        bendReadings = stableReadings = 0;
        // An engaged bend survives such gaps; one that is active but not engaged is dropped after
        // 120 ms.
        msWithoutPitch += hopMs;
        if (msWithoutPitch > 120.0f && bendActive && ! bendEngaged)
            bendActive = false;
        return true;
    }

    // A value of 2 means three readings in a row, each within 0.1 semitones of the one before.
    stableReadings = (bendReadings > 0 && std::abs (p - prevPitch) < 0.1f) ? stableReadings + 1 : 0;

    if (! bendActive)
    {
        // Removes the transposition so that the voice can be compared with the input's pitch.
        // Folding the difference lets a voice in the wrong octave match too.
        const float sounding = v0.targetPitch + v0.pitchOffset - patch.transpose;
        if (stableReadings >= 2 && std::abs (fold (p - sounding)) <= 0.35f)
        {
            const int n = (int) std::lround (p);
            const int t = (int) ((float) n + patch.transpose);
            // The voice began an octave too high and the clear pitch lies below it, so it is moved
            // down before the bend is anchored.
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
            // True on the third reading within 0.3 of the first. A stray reading becomes the new
            // first one.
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
            // Spreads the move over several ticks, so the bend does not advance in steps at each
            // analysis.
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
            // A confident jump by something other than an octave belongs to the bend only when one
            // is already engaged. Otherwise it is taken as a new note.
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
                bendActive = bendEngaged = false;
                bendReleasing = true;
                bendReleaseMs = 0.0f;
                bendReadings = 0;
                const int n = (int) std::lround (p);
                if (tracker.noHalfPartials && conf >= 0.9f && std::abs (p - (float) n) < 0.4f)
                {
                    // The window must be open as well, or earlyLockStep() would clear this lock on
                    // the next tick.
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

// Moves the bend by one tick and copies it to the sounding voices.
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
            // Dividing by the ticks left gives a straight ramp that arrives exactly: a distance of
            // 1.0 over 4 ticks moves 0.25 each time.
            bend += (target - bend) / (float) bendSlewTicks;
            --bendSlewTicks;
        }
        if (! bendEngaged && farReadings >= 2)
            bendEngaged = true;
        // A voice started during a bend of 0.5 begins with an offset of 0 and follows only what
        // the bend adds later.
        for (auto& v : voices)
            if (v.sounding())
                v.pitchOffset = bend - v.startBend;
    }
}

// Learns how far the instrument is from standard tuning and moves the correction there slowly.
// Eight steady readings make one measurement, and the median of the measurements becomes the
// target.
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
            // Adding 7 and masking gives the entry before the write position, which is the latest
            // reading.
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
                // Neighbouring readings may each pass while the pitch drifts, so the spread of all
                // eight is checked too.
                if (hi - lo <= 0.05f)
                    tuningMeasure (sum / 8.0f);
            }
        }

        if (tuneHistCount >= 120 && tuneNotes >= 3 && tuneSinceMedian >= 16)
        {
            tuneSinceMedian = 0;
            // nth_element reorders its range, and tuneHistory must keep its ring order for
            // overwriting the oldest entry.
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
        // Large errors close at 10 cents a second; below 10 cents the step shrinks with the
        // distance left.
        const float step = std::clamp (dt * diff, -10.0f * dt, 10.0f * dt);
        if (std::abs (diff) <= std::abs (step) || std::abs (diff) < 0.0001f)
            tuneCents = goal;
        else
            tuneCents += step;
        tuneSemis = 0.01f * tuneCents;
    }
}

// Records one steady pitch as cents from the nearest semitone. The first one after a strike
// becomes the reference for its note.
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
    // With a target of 40 cents, a mean of 60.55 gives dev 60.15 and frac 0.15, recorded as 55
    // cents rather than -45.
    const float dev = mean - t;
    const float frac = dev - std::round (dev);
    tuneHistory[(size_t) tuneHistWrite] = (t + frac) * 100.0f;
    tuneHistWrite = (tuneHistWrite + 1) % kTuneHistory;
    tuneHistCount = std::min (tuneHistCount, kTuneHistory - 1) + 1;
    ++tuneSinceMedian;
    // A long note adds many measurements but counts once, so the three notes required in
    // tuningStep() are separate ones.
    if (! tuneRefCounted)
    {
        tuneRefCounted = true;
        tuneNotes = std::min (tuneNotes + 1, 1 << 20);
    }
}

// Fills notes from the highest held note down and stops at six, so the array must have room for
// six.
int Engine::collectHeld (int* notes) const noexcept
{
    int count = 0;
    for (int b = PolyTracker::kNotes - 1; b >= 0 && count < 6; --b)
        if (tracker.held[(size_t) b])
            notes[count++] = b + PolyTracker::kLowestNote;
    return count;
}

// Decides which note the melody voice plays. Doubtful changes must last for a while, an active
// bend keeps its note, and start delays can hold back a phrase's first note. newNote tells
// chordVoiceStep() which note is taken.
void Engine::melodyVoiceStep (int m, int& newNote, bool& skipChords) noexcept
{
    auto& v0 = voices[0];
    if (m < 0)
    {
        // The chord voices are held or released here together with the melody, so their own step
        // must not run.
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
            // The hold lasts at most 60 s. It also ends when the input drops below a tenth of its
            // smoothed level, stays nearly silent for 100 ms, or a strike has zeroed sustainLevel.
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
        // Adding 12 makes a negative remainder positive: from 60 down to 55 gives 7, and any
        // octave gives 0.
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
            // Until 60 ms have passed the voice stays on its old octave.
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
            const bool up = octaves && diff > 0 && tracker.pitchValid && ! tracker.fundamentalStrong;
            const bool down = octaves && diff < 0
                              && (! tracker.pitchValid || std::abs (tracker.pitchMidi + patch.transpose - (float) cur) >= 0.5f);
            if ((up || down) && earlyLock < 0)
            {
                // Only 120 ms of unbroken disagreement moves the voice; any other tick starts the
                // count again.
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
        // The delay applies to a voice that is not sounding, so changes within a phrase are not
        // held back.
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
            // This wait begins after the note delay has passed: delays of 30 and 20 ms start the
            // voice after about 50 ms.
            if (glideWaitMs >= 0.0f)
                glideWaitMs += ctlMs;
            else if (! wait)
                glideWaitMs = 0.0f;
            wait = wait || glideWaitMs < patch.glideStartWaitMs;
        }
    }
    // A voice that is idle or releasing is started again even on the same note.
    if (! wait && (newNote != cur || v0.ampEnv.stage == 0 || v0.ampEnv.stage == 4))
    {
        startVoice (v0, newNote, true);
        lastStartedNote = m;
        if (retargeted)
        {
            // startVoice() has just cleared the bend through glideRelease(), so the bend is
            // anchored anew on the corrected note, after that call.
            lastPitch = bendAnchor = (float) m;
            bendTarget = bend = 0.0f;
            bendActive = true;
            bendReleasing = false;
            farReadings = jumpReadings = 0;
            msWithoutPitch = 0.0f;
        }
    }
}

// Chooses chord notes from the held ones, highest first, and spreads them over the voices after
// the melody. Voices already on a chosen note keep it, so they do not move needlessly.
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
            const int d = ((held[j] - n) % 12 + 12) % 12;
            // Octaves do not matter here: 52 and 65 are 13 apart, give 1 and 11, and are both
            // dropped.
            clash = j != i && (d == 1 || d == 11);
        }
        // With the melody at 64 and a span of 12, notes below 52 are left out. A span of 0 sets no
        // limit.
        if (clash || (patch.chordSpanSemis > 0.0f && (float) n < (float) m - patch.chordSpanSemis))
            continue;
        const int c = (int) ((float) n + patch.chordTranspose);
        // Compared after transposition, since that is where two voices would double the same
        // pitch.
        bool duplicate = c == newNote;
        for (int k = 0; k < chosenCount; ++k)
            duplicate = duplicate || chosen[k] == c;
        if (! duplicate)
            chosen[chosenCount++] = c;
    }

    bool noteAssigned[3] = { false, false, false };
    bool voiceAssigned[kVoices] = { false, false, false, false };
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
            // The free voice nearest in pitch takes the note, which keeps glides short.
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
        // Beyond 7 semitones the voice is told to jump instead of gliding.
        startVoice (voices[best], chosen[k], bestDistance <= 7.0f);
    }
    // Runs past wanted, so voices left over from a patch with more chord voices are released too.
    for (int vi = 1; vi < kVoices; ++vi)
        if (! voiceAssigned[vi])
            voices[vi].release();
}

// Gives a voice a note. In attack, decay or sustain its envelopes run on and only the pitch
// changes; an idle or releasing voice starts a new attack.
void Engine::startVoice (Voice& v, int note, bool glide) noexcept
{
    const int stage = v.ampEnv.stage;
    // A change this early corrects a wrong first guess, so it jumps rather than glides. The second
    // case does the same for octave changes within 300 ms.
    const bool snap1 = patch.snapWindowMs > 0.0f && stage == 1 && patch.snapWindowMs > v.age * 1000.0f && note != v.note;
    const bool snap2 = stage >= 1 && stage <= 3 && v.note >= 0 && note != v.note && (note - v.note) % 12 == 0
                       && v.age * 1000.0f < 300.0f;
    if (glideOn)
    {
        if (&v == &voices[0])
            glideRelease();
        v.pitchOffset = 0.0f;
        // Read after glideRelease(), so the melody voice starts from 0 and a chord voice from the
        // bend under way.
        v.startBend = bend;
    }
    if (! glide || stage == 0 || v.note < 0)
        v.pitch = (float) note;
    if (note != v.note || stage == 0 || stage == 4)
    {
        v.age = 0.0f;
        // A releasing voice jumps to its new note instead of sliding there from the dying one.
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
    // Tests the stage as it was on entry.
    if (stage == 0 || stage == 4)
    {
        v.ampEnv.stage = 1;
        v.modEnv.stage = 1;
    }
}

// Moves the pitch a fraction of the way to its target each tick: slowly in a glide, otherwise with
// the snap or bend coefficient. Within 0.03 semitones a glide ends.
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

// Turns the playing level into a smoothed loudness factor. With sustain on, a slowly decaying
// level replaces the input's own decay.
void Engine::expressionStep() noexcept
{
    const float d = patch.dynamicsDepth;
    float x;
    if (sustain > 0.0f)
    {
        // A sustain of 0.5 gives 1.2 s; from 0.999 up the decay practically stops.
        const double t = sustain >= 0.999f ? 1e9 : 0.3 / ((1.0 - sustain) * (1.0 - sustain));
        sustainLevel *= (float) std::exp (-kControlInterval / (t * sampleRate));
        if (tracker.recentlyOpen && tracker.melodyNote >= 0)
        {
            // The input can lift the held level again but cannot pull it down. The peak is checked
            // first to avoid dividing by zero.
            sustainLevel = std::max (sustainLevel, tracker.peakHold > 0.0f ? tracker.env / tracker.peakHold : 0.0f);
            sustainEnv += (tracker.env - sustainEnv) * sustainEnvCoef;
        }
        x = std::min (sustainLevel, 1.0f);
    }
    else
        x = tracker.peakHold > 0.0f ? tracker.env / tracker.peakHold : 0.0f;
    // A depth of 0 always gives 1. At depth 0.5, x = 0.1 gives 0.5 + 0.5 x 0.4 = 0.7, and x from
    // 0.625 up gives full level.
    const float target = (1.0f - d) + d * std::min (1.0f, std::sqrt (1.6f * x));
    expressionLevel += (target - expressionLevel) * expressionCoef;
}

} // namespace vorn::dsp::voduru
