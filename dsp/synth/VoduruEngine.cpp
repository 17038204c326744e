// The VODURU engine: construction, preparation, patch choice, reset, the block loop, the control tick and the onset reactions.
#include "VoduruEngine.h"

#include "VoduruEngineParts.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vorn::dsp::voduru
{

using namespace engineparts;

// prepare() reads the patch even if none has been chosen, so the first factory patch is put in
// place here.
Engine::Engine()
{
    patch = factoryPatches().front();
}

// Sets rates, seeds and coefficients and allocates the tuning buffers, so it does not belong on
// the audio thread. Voice layers and sections run at twice the host rate; the tracker, grains and
// thump run at the host rate. The final reset() comes after applyPatch() because it takes the
// envelope times from the patch.
void Engine::prepare (double sr)
{
    sampleRate = sr;
    osRate = 2.0 * sr;
    auto& sharedBank = bank();
    sharedBank.build();
    tracker.prepare (sr);
    tracker.contFollow = glideOn || tuneFollow;
    for (int vi = 0; vi < kVoices; ++vi)
    {
        auto& v = voices[vi];
        v.osRate = osRate;
        v.ampEnv.rate = osRate;
        v.modEnv.rate = osRate;
        v.rng = 0x3C6EF372u + 131u * (unsigned int) vi;
        // Each layer gets its own seed, so that phases and drift differ between them: voice 1,
        // layer 2 adds 2931 + 1954 = 4885.
        for (int j = 0; j < 3; ++j)
            v.layers[j].prepare (osRate, 0x51ED270Bu + 2931u * (unsigned int) vi + 977u * (unsigned int) j, &sharedBank);
        for (int c = 0; c < 2; ++c)
        {
            v.filterA[c].prepare (osRate);
            v.filterB[c].prepare (osRate);
        }
        v.subPhase = 0.0f;
        for (int si = 0; si < 5; ++si)
        {
            auto& sec = v.sections[si];
            // 31676 is 4 * 7919, so sections 0 to 3 use the multiples 4 * vi + si. Section 4 of
            // voice 0 would then share multiple 4 with section 0 of voice 1, hence its separate
            // range from 64 up.
            const unsigned int seed = si < 4 ? 0xA24BAED4u + 31676u * (unsigned int) vi + 7919u * (unsigned int) si
                                             : 0xA24BAED4u + 7919u * (64u + (unsigned int) vi);
            sec.stack.prepare (osRate, seed, &sharedBank);
            sec.filter[0].prepare (osRate);
            sec.filter[1].prepare (osRate);
            sec.ampEnv.rate = sec.modEnv.rate = osRate;
            sec.noise.clear();
        }
    }
    rangeCoef = onePole (0.03, sr / kControlInterval);
    violinRate = sr > 0.0 ? sr : 48000.0;
    // The violin plays straight from the program image: page it in here, not on its first notes.
    (void) violin.touchPages();
    grains.lowCutHz = patch.grainLowCutHz;
    grains.prepare (sr);
    grainPeakRelease = (float) std::exp (-1.0 / (3.0 * sr));
    grainGainCoef = onePole (0.05, sr);
    for (auto* d : { &decimL, &decimR, &decimSub, &decimBus[0], &decimBus[1], &decimBus[2], &decimBus[3] })
        d->design();
    thumpStack.prepare (sr, 0x7F4A7C15u, &sharedBank);
    thumpFilter.clear();
    thumpDropCoef = (float) std::exp (-1.0 / (0.025 * sr));
    clickRng[0].state = 0x1B873593u;
    clickRng[1].state = 0xCC9E2D51u;
    // Per-sample pole for a corner of 8 Hz: about 0.99895 at 48000 Hz.
    dcCoef = (float) std::exp (-2.0 * kPi * 8.0 / sr);
    expressionCoef = onePole (0.04, sr / kControlInterval);
    lfoAState = Lfo {};
    lfoBState = Lfo {};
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

    applyPatch();
    reset();
}

void Engine::setGlide (bool on) noexcept
{
    if (on == glideOn)
        return;
    glideOn = on;
    tracker.contFollow = glideOn || tuneFollow;
    glideRelease();
    // controlTick() assigns no notes while bendEngaged is set, and runs the bend steps only with
    // glide on, so a flag left set here would block new notes.
    bendActive = bendEngaged = bendReleasing = bendOnsetPending = false;
}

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
    index = std::clamp (index, 0, (int) table.size() - 1);
    if (index == patchIndex)
        return;
    patchIndex = index;
    patch = table[(size_t) index];
    applyPatch();
}

// Puts the playing state back to its start while the chosen patch and the glide and tune-follow
// switches stay as they are. It reads osRate and the patch's envelope times, so both have to be
// set beforehand.
void Engine::reset() noexcept
{
    tracker.reset();
    delayNote = -1;
    delayElapsedMs = 0.0f;
    octaveTarget = -1;
    octaveMs = 0.0f;
    glideWaitMs = -1.0f;
    voiceLevel = voiceLevelSmooth = 0.0f;
    for (auto& v : voices)
    {
        for (int c = 0; c < 2; ++c)
        {
            v.filterA[c].clear();
            v.filterB[c].clear();
        }
        for (auto& sec : v.sections)
        {
            sec.filter[0].clear();
            sec.filter[1].clear();
            sec.ampEnv.silence();
            sec.modEnv.silence();
            sec.ampEnv.rate = sec.modEnv.rate = osRate;
            sec.ampEnv.setTimes ({ sec.ampEnv.attackMs, sec.ampEnv.decayMs, sec.ampEnv.sustain, sec.ampEnv.releaseMs });
            sec.modEnv.setTimes ({ sec.modEnv.attackMs, sec.modEnv.decayMs, sec.modEnv.sustain, sec.modEnv.releaseMs });
        }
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
    for (auto* d : { &decimL, &decimR, &decimSub, &decimBus[0], &decimBus[1], &decimBus[2], &decimBus[3] })
        d->clear();
    subBus = 0.0f;
    sectionDynamics = 0.0f;
    formantA.clear();
    formantB.clear();
    vocalRng.state = 0x68E31DA4u;
    vowelPos = -1.0f;
    vowelDirty = true;
    for (int i = 0; i < 6; ++i)
    {
        resonatorL[i].clear();
        resonatorR[i].clear();
    }
    breathBand[0].clear();
    breathBand[1].clear();
    breathHighState[0] = breathHighState[1] = 0.0f;
    breathRng.state = 0x2545F491u;
    grains.reset();
    grainBurstRng.state = 0x510E527Fu;
    grainInPeak = 0.0f;
    grainInGain = 1.0f;
    chordMask = chordCandidate = 0;
    grainWasPlaying = false;
    grainFeedbackSample = grainOutGain = chordCandidateMs = lastSixteenth = 0.0f;
    violinPlaying = false;
    violinZone = violinZoneNext = 0;
    violinPos = violinPosNext = 0.0;
    violinXfade = -1.0f;
    violinLevel = 0.0f;
    violinGainCtl = 0.5f;
    violinDynCtl = 1.0f;
    violinTone1 = violinTone2 = 0.5f;
    violinLp1 = violinLp2 = 0.0f;
    violinMidi = zcHz = zcPrev = 0.0f;
    zcLast = zcCount = 0;
    shelfState[0] = shelfState[1] = 0.0f;
    pumpSplitState[0] = pumpSplitState[1] = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        lowpass[c].clear();
        clickFilter[c].clear();
        clickHpState[c] = 0.0f;
        for (int k = 0; k < 2; ++k)
        {
            splitLow[c][k].clear();
            splitHigh[c][k].clear();
        }
    }
    thumpFilter.clear();
    thumpTime = clickTime = 1e9f;
    thumpPending = false;
    // Counts as a long silence, so the first onset restarts the beat count.
    samplesWithoutMelody = 1 << 28;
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

// Each synth sample goes through the tracker, the onset reaction, the control tick if due, the
// beat and the render, in that order, so an onset is handled before a tick on the same sample.
// in[i] is read before the outputs are written, so in may share a buffer with outL or outR.
void Engine::process (const float* in, float* outL, float* outR, int n) noexcept
{
    const bool violinMode = patch.name != nullptr && std::strcmp (patch.name, "SOLO VIOLIN") == 0;
    if (n < 1)
        return;
    for (int i = 0; i < n; ++i)
    {
        tracker.processSample (in[i]);
        const bool onset = tracker.onsetForSynth;
        if (onset)
        {
            // Clearing the flag makes one onset give one reaction; the local copy still tells
            // violinStep() about it.
            tracker.onsetForSynth = false;
            onsetReaction();
        }
        if (violinMode)
        {
            const float v = violinStep (in[i], onset);
            // The violin is nearly mono: a narrow image leaning left.
            outputStage (v * (0.5f + 0.5f * patch.stereoWidth), v * (1.0f - 0.5f * patch.stereoWidth), outL[i], outR[i]);
            continue;
        }
        // Testing the old value gives exact spacing: after a tick on sample 0 and with an interval
        // of 8, the next falls on sample 8.
        if (controlCountdown-- <= 1)
        {
            controlCountdown = kControlInterval;
            controlTick();
        }
        beatStep();
        float l, r;
        renderSample (in[i], l, r);
        // A gain below 1 keeps the fade running to its end even if sustain is turned off
        // meanwhile.
        if (sustain > 0.0f || chokeGain < 1.0f)
            restrikeFade (l, r);
        outL[i] = l;
        outR[i] = r;
    }
}

WavetableBank& Engine::bank()
{
    static WavetableBank shared;
    return shared;
}

void Engine::onsetReaction() noexcept
{
    bool anyActive = false;
    for (const auto& v : voices)
        anyActive = anyActive || v.ampEnv.stage != 0;
    if (sustain > 0.0f)
    {
        holdMs = 0.0f;
        sustainLevel = 0.0f;
        // A new strike over a held note: fade everything out in 4 ms and start clean.
        if (anyActive && chokeCount <= 0)
        {
            // A second onset during the fade does not restart it. At 48000 Hz the length is 192
            // samples, and the minimum of 1 keeps restrikeFade() from dividing by zero.
            chokeLen = chokeCount = std::max (1, (int) (0.004 * sampleRate));
            chokeRising = false;
        }
    }
    if (samplesWithoutMelody > (int) (1.5 * sampleRate))
        beats = 0.0;
    for (auto& v : voices)
        if (v.ampEnv.stage != 0)
            v.modEnv.stage = 1;
    bendOnsetPending = true;
    earlyArm = true;
    msSinceOnset = 0.0f;
    tuneRefSet = false;
    tuneStableCount = 0;
    // Strength 2.5 or less gives 0, 4.5 gives 0.5, and 6.5 or more gives 1. At 0 neither click nor
    // thump is started and the onset is not counted.
    onsetBurst = std::clamp ((tracker.onsetStrength - 2.5f) * 0.25f, 0.0f, 1.0f);
    if (onsetBurst > 0.0f)
    {
        ++onsetCount;
        // The click starts at once, but the thump waits: controlTick() hands the current melody
        // note to thumpTrigger() on each tick while it is pending.
        thumpPending = true;
        thumpWait = (int) (0.05 * sampleRate);
        thumpNote = tracker.melodyNote;
        clickTime = 0.0f;
        clickFilter[0].clear();
        clickFilter[1].clear();
    }
    if (patch.grainLevel > 0.0f)
        grainOnset();
}

// Fades along a quarter cosine (0.707 halfway) to zero, silences the voices there, then raises the
// gain in a straight line over 8 ms. Cutting the voices while the gain is still up would click.
void Engine::restrikeFade (float& l, float& r) noexcept
{
    if (chokeCount > 0)
    {
        --chokeCount;
        chokeGain = (float) std::cos ((1.0 - (double) chokeCount / chokeLen) * kPi * 0.5);
        if (chokeCount == 0)
        {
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

// Silences the envelopes without a release and marks the voices as having no note, so the output
// should already be at zero, as it is in restrikeFade().
void Engine::silenceVoices() noexcept
{
    for (auto& v : voices)
    {
        v.ampEnv.silence();
        v.modEnv.silence();
        for (auto& sec : v.sections)
        {
            sec.ampEnv.silence();
            sec.modEnv.silence();
        }
        v.note = -1;
        v.sectionsStarted = false;
        v.onsetSeen = -1;
    }
}

// Decides the melody note, lets the bend or the voice steps act on it, then updates modulation and
// tuning before the pass over the voices. pitchOffsetGlobal is built from tuneCents and the LFO
// values, so it is worked out after those steps and ahead of that pass.
void Engine::controlTick() noexcept
{
    int m;
    if (glideOn)
    {
        earlyLockStep();
        m = glideMelody (melodyPresent);
    }
    else
    {
        m = tracker.recentlyOpen && tracker.melodyNote >= 0 ? tracker.melodyNote : -1;
        melodyPresent = m >= 0;
    }
    // glideMelody() may return a note while melodyPresent is false; from here on -1 alone means no
    // melody.
    if (! melodyPresent)
        m = -1;
    // The cap keeps the count from overflowing in a long silence.
    samplesWithoutMelody = melodyPresent ? 0 : std::min (samplesWithoutMelody + kControlInterval, 1 << 28);
    if (thumpPending)
        thumpTrigger (m);

    if (glideOn && bendFollowStep())
        bendApplyStep();

    // While a bend is engaged no notes are assigned, so the sounding voice is carried along
    // instead of a new one being started.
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
    // Cents to semitones: 20 cents of tuning and 5 from the LFOs give 0.25.
    pitchOffsetGlobal = (tuneCents + patch.lfoBToPitchCents * lfoB + patch.lfoAToPitchCents * lfoA) / 100.0f;

    for (auto& v : voices)
        if (v.ampEnv.stage != 0)
        {
            pitchSlew (v);
            voiceControl (v);
        }
    if (patch.vocalMix > 0.0f)
        setVowel (patch);
    // vocalMix has priority over formantMix, so setVowel() is called at most once per tick here.
    if (patch.ensembleMode > 0)
    {
        ensembleControl();
        if (patch.formantMix > 0.0f && ! (patch.vocalMix > 0.0f))
            setVowel (patch);
    }
    if (patch.grainLevel > 0.0f)
        grainControl (m);

    if (patch.breathLevel > 0.0f || patch.vocalNoise > 0.0f)
    {
        float sum = 0.0f;
        for (const auto& v : voices)
            if (v.ampEnv.stage != 0)
                sum += v.ampEnv.level * v.gain;
        // Three voices at 0.7 sum to 2.1 and are held at 1.5.
        voiceLevel = std::min (sum, 1.5f);
    }
    thumpUpdate();
}
} // namespace vorn::dsp::voduru
