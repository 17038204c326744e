#include "VoduruEngine.h"
#include "dsp/core/MathConstants.h"

#include "VoduruFormantTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vorn::dsp::voduru
{

namespace
{

// The fixed body resonances (left Hz, damping k, weight); the right channel sits 1.03 higher.
struct Resonance
{
    float hz, k, weight;
};
constexpr Resonance kResonances[6] = { { 260.0f, 0.625f, 0.55f },      { 440.0f, 0.5555556f, 0.75f },
                                       { 720.0f, 0.625f, 0.45f },      { 1150.0f, 0.71428573f, 0.5f },
                                       { 2400.0f, 0.8333333f, 0.6f },  { 3300.0f, 0.6666667f, 0.35f } };
constexpr int kTuneHistory = 1250;

/** x folded into -6..6 semitones: the interval between pitch classes. */
float fold (float x) noexcept
{
    float d = std::fmod (x, 12.0f);
    if (d > 6.0f)
        d -= 12.0f;
    if (d < -6.0f)
        d += 12.0f;
    return d;
}

bool samePitchClass (float a, float b) noexcept { return std::abs (fold (a - b)) < 0.5f; }

float onePole (double timeSeconds, double rate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (timeSeconds * rate)));
}
} // namespace

void Engine::Envelope::setTimes (const EnvSettings& s) noexcept
{
    attackMs = s.attackMs;
    decayMs = s.decayMs;
    sustain = s.sustain;
    releaseMs = s.releaseMs;
    attackCoef = onePole (std::max (attackMs, 0.5f) * 0.55 * 0.001, rate);
    decayCoef = onePole (std::max (decayMs, 1.0f) * 0.35 * 0.001, rate);
    releaseCoef = onePole (std::max (releaseMs, 2.0f) * 0.3 * 0.001, rate);
}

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
    out += (value - out) * c;
    return out;
}

Engine::Engine()
{
    patch = factoryPatches().front();
}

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
    bendActive = bendEngaged = bendReleasing = bendOnsetPending = false;
}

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
        v.cutoffScale = i > 0 ? std::pow (2.0f, patch.chordCutoffOct) : 1.0f;
        for (int j = 0; j < 3; ++j)
        {
            const auto& st = patch.synthStacks[j];
            auto& u = v.layers[j];
            u.voices = st.voices;
            u.wave = st.wave;
            // Chord voices sit a little tighter so the chord stays clear under the melody.
            u.detuneCents = st.detuneCents * (i > 0 ? 0.8f : 1.0f);
            u.driftCents = st.driftCents;
            u.spread = st.spread;
            u.pulseWidth = st.pulseWidth;
            u.tablePos = st.tablePos;
            u.vibDepthCents = patch.vibDepthCents;
            u.vibRateHz = patch.vibRateHz;
            u.vibJitter = patch.vibJitter;
            u.strumMs = patch.strumMs;
            u.scatterCents = patch.scatterCents;
            u.scoopCents = patch.scoopCents;
            u.layout();
        }
    }
    if (patch.ensembleMode >= 1)
        for (int i = 0; i < kVoices; ++i)
            for (int si = 0; si < 5; ++si)
            {
                const auto& ps = patch.sections[si];
                auto& sec = voices[i].sections[si];
                auto& u = sec.stack;
                u.voices = ps.stack.voices;
                u.wave = ps.stack.wave;
                u.detuneCents = ps.stack.detuneCents * (i > 0 ? 0.85f : 1.0f);
                u.driftCents = ps.stack.driftCents;
                u.spread = ps.stack.spread;
                u.pulseWidth = ps.stack.pulseWidth;
                u.tablePos = ps.stack.tablePos;
                u.vibDepthCents = ps.vibDepthCents;
                u.vibRateHz = ps.vibRateHz;
                u.vibJitter = ps.vibJitter;
                u.strumMs = ps.strumMs;
                u.scatterCents = ps.scatterCents;
                u.scoopCents = ps.scoopCents;
                u.layout();
                sec.ampEnv.setTimes (ps.ampEnv);
                sec.modEnv.setTimes (ps.modEnv);
                const float pan = std::clamp (ps.pan, -1.0f, 1.0f);
                const float angle = (0.5f * pan + 0.5f) * (float) kPi * 0.5f;
                sec.outL = std::sqrt (2.0f) * std::cos (angle);
                sec.outR = std::sqrt (2.0f) * std::sin (angle);
                sec.level = ps.stack.level * (i > 0 ? ps.chordLevel : 1.0f);
            }
    const double sr = sampleRate;
    const auto onePoleG = [sr] (double hz) {
        const double g = std::tan (kPi * (hz < 1.0 ? 1.0 : std::min (hz, 0.48 * sr)) / sr);
        return (float) (g / (1.0 + g));
    };
    pumpSplitCoef = onePoleG (patch.pumpSplitHz);
    const double split = std::max ((double) patch.splitHz, 20.0);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k)
        {
            splitLow[c][k].designK (split, 1.4142135, osRate);
            splitHigh[c][k].designK (split, 1.4142135, osRate);
        }
    thumpStack.voices = 3;
    thumpStack.detuneCents = 9.0f;
    thumpStack.driftCents = 2.0f;
    thumpStack.spread = 0.5f;
    thumpStack.layout();
    shelfCoef = onePoleG (patch.shelfHz);
    if (patch.lowpassHz > 0.0f)
        for (auto& f : lowpass)
            f.designK (patch.lowpassHz, 1.4144272, sr);
    thumpDecayS = std::max (0.001f * patch.thumpDecayMs, 0.01f);
    clickDecayS = std::max (0.001f * patch.clickDecayMs, 0.005f);
    clickFilter[0].designK (patch.clickHz, 1.3333334, sr);
    clickFilter[1].designK (1.07 * patch.clickHz, 1.3333334, sr);
    for (int i = 0; i < 6; ++i)
    {
        resonatorL[i].designK (kResonances[i].hz, kResonances[i].k, sr);
        resonatorR[i].designK (1.03 * kResonances[i].hz, kResonances[i].k, sr);
    }
    breathBand[0].designK (4200.0, 1.4285715, sr);
    breathBand[1].designK (4500.0, 1.4285715, sr);
    breathHighCoef = onePoleG (2800.0);
    vowelDirty = true;
    clickHpCoef = onePoleG (1800.0);
    clickLpCoef = onePoleG (6000.0);
    const double controlRate = sampleRate / kControlInterval;
    snapCoef = onePole (0.001 * 0.5 * std::max (patch.bendSmoothMs, 1.0f), controlRate);
    glideCoef = onePole (0.001 * std::max (patch.glideMs, 1.0f), controlRate);
    bendCoef = onePole (0.005, controlRate);
    outGain = (float) (std::pow (10.0, patch.outputDb / 20.0) * 0.5);
    lfoBState.shape = patch.lfoBShape;
    lfoBState.rateHz = patch.lfoBHz;
    lfoAState.shape = patch.lfoAShape;
    lfoAState.rateHz = patch.lfoAHz;
    pulseARise = onePole (std::max (patch.pulseAAttackMs, 1.0f) * 0.001, sampleRate);
}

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
        if (controlCountdown-- <= 1)
        {
            controlCountdown = kControlInterval;
            controlTick();
        }
        beatStep();
        float l, r;
        renderSample (in[i], l, r);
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

void Engine::voiceControl (Voice& v) noexcept
{
    const float note = v.pitch + pitchOffsetGlobal;
    const float hz = (float) midiToHz (note);
    float vib = 0.0f;
    if (patch.vibDepthCents > 0.0f)
        vib = std::clamp ((1000.0f * v.age - patch.vibDelayMs) / std::max (patch.vibFadeMs, 1.0f), 0.0f, 1.0f);
    for (int j = 0; j < 3; ++j)
    {
        const auto& st = patch.synthStacks[j];
        if (! st.on)
            continue;
        const float hzj = hz * std::exp2 (st.semitones / 12.0f);
        // Low notes keep less of their detune so they do not beat slowly and sound out of tune.
        const float dScale = patch.detuneTrackHz > 0.0f ? std::clamp (hzj / patch.detuneTrackHz, 0.12f, 1.0f) : 1.0f;
        v.layers[j].setFreq (hzj, 2 * kControlInterval, dScale, vib);
    }
    v.subHz = hz * std::exp2 (patch.subSemitones / 12.0f);
    const float keyOct = patch.cutoffKeytrack * (note - 36.0f) / 12.0f;
    const float base = patch.cutoffHz * v.cutoffScale;
    const float cutoffA = base
                          * std::exp2 (keyOct + patch.envToCutoffOct * v.modEnv.level + patch.pulseAToCutoffOct * pulseA * gate
                                       + patch.lfoBToCutoffOct * lfoB);
    for (auto& f : v.filterA)
        f.set (cutoffA, patch.resonance, patch.drive);
    if (patch.splitHz > 0.0f)
    {
        const float cutoffB = base * std::exp2 (keyOct + patch.filterBOffsetOct + patch.lfoBToCutoffOct * lfoB);
        for (auto& f : v.filterB)
            f.set (cutoffB, patch.resonance, patch.drive);
    }
    v.gain = expressionLevel * v.level * (1.0f + patch.lfoBTremolo * lfoB);
}

void Engine::subSample (Voice& v) noexcept
{
    if (v.isChord || patch.subLevel <= 0.0f)
        return;
    v.subPhase += std::min (0.45f, v.subHz / (float) osRate);
    if (v.subPhase >= 1.0f)
        v.subPhase -= 1.0f;
    float s = std::sin (2.0f * (float) kPi * v.subPhase);
    const float d = patch.subDrive;
    if (d > 0.0f)
        s = s * (1.0f - d) + d * softClip (3.0f * s);
    subBus += s * patch.subLevel * v.ampEnv.level * v.gain;
}

void Engine::synthTick (float& left, float& right) noexcept
{
    subBus = 0.0f;
    const bool split = patch.splitHz > 0.0f;
    float aL = 0.0f, aR = 0.0f, bL = 0.0f, bR = 0.0f;
    for (auto& v : voices)
    {
        if (v.ampEnv.stage == 0)
            continue;
        float eL = 0.0f, eR = 0.0f;
        for (int j = 0; j < 3; ++j)
        {
            const auto& st = patch.synthStacks[j];
            if (! st.on)
                continue;
            float l, r;
            v.layers[j].tick (l, r);
            eL += l * st.level;
            eR += r * st.level;
        }
        subSample (v);
        v.ampEnv.step();
        v.modEnv.step();
        const float a = v.ampEnv.level * v.gain;
        aL += a * v.filterA[0].step (eL);
        aR += a * v.filterA[1].step (eR);
        if (split)
        {
            bL += a * v.filterB[0].step (eL);
            bR += a * v.filterB[1].step (eR);
        }
    }
    if (! split)
    {
        left = aL;
        right = aR;
        return;
    }
    // A Linkwitz-Riley crossover: filter B below the split, filter A above it.
    left = splitLow[0][1].step (splitLow[0][0].step (bL).lp).lp + splitHigh[0][1].step (splitHigh[0][0].step (aL).hp).hp;
    right = splitLow[1][1].step (splitLow[1][0].step (bR).lp).lp + splitHigh[1][1].step (splitHigh[1][0].step (aR).hp).hp;
}

void Engine::sectionTick (const Patch& p, int slot, float& left, float& right) noexcept
{
    subBus = 0.0f;
    float bus[3][2] {};
    for (auto& v : voices)
    {
        const bool active = v.ampEnv.stage != 0;
        if (active)
        {
            v.ampEnv.step();
            v.modEnv.step();
        }
        for (int si = 0; si < 5; ++si)
        {
            const auto& ps = p.sections[si];
            auto& sec = v.sections[si];
            if (! ps.stack.on || sec.ampEnv.stage == 0)
                continue;
            float l, r;
            sec.stack.tick (l, r);
            sec.modEnv.step();
            sec.ampEnv.step();
            if (ps.noiseLevel > 0.0f || ps.noiseEnvAmount > 0.0f)
            {
                Xorshift32 g { v.rng };
                const float breath = sec.noise.step (g.signedDraw()).bpUnit * (ps.noiseLevel + ps.noiseEnvAmount * sec.modEnv.level);
                v.rng = g.state;
                l += breath;
                r += breath;
            }
            const float a = sec.ampEnv.level * v.gain * sec.level * sec.rangeGain;
            const int b = std::clamp (ps.bus, 0, 2);
            bus[b][0] += a * sec.outL * sec.filter[0].step (l);
            bus[b][1] += a * sec.outR * sec.filter[1].step (r);
        }
        if (active)
            subSample (v);
    }
    busSlots[slot][0] = bus[1][0];
    busSlots[slot][1] = bus[1][1];
    busSlots[slot][2] = bus[2][0];
    busSlots[slot][3] = bus[2][1];
    left = bus[0][0];
    right = bus[0][1];
}

void Engine::ensembleControl() noexcept
{
    const float d = tracker.peakHold > 0.0f ? std::min (1.0f, std::sqrt (1.6f * tracker.env / tracker.peakHold)) : 0.0f;
    sectionDynamics += (d - sectionDynamics) * 0.02f;
    const float dt = (float) (kControlInterval / sampleRate);
    for (auto& v : voices)
    {
        if (v.note == v.sectionNote)
            v.sectionNoteMs += 1000.0f * dt;
        else
        {
            v.sectionNote = v.note;
            v.sectionNoteMs = 0.0f;
        }
        const bool active = v.ampEnv.stage >= 1 && v.ampEnv.stage <= 3;
        if (! active)
        {
            if (v.sectionsStarted)
                for (auto& sec : v.sections)
                    if (sec.ampEnv.stage != 0)
                    {
                        sec.ampEnv.stage = 4;
                        if (sec.modEnv.stage != 0)
                            sec.modEnv.stage = 4;
                    }
            v.sectionsStarted = false;
        }
        else if (! v.sectionsStarted && (! v.isChord || v.sectionNoteMs >= patch.sectionDelayMs))
        {
            for (int si = 0; si < 5; ++si)
            {
                if (! patch.sections[si].stack.on)
                    continue;
                auto& sec = v.sections[si];
                if (sec.ampEnv.stage == 0)
                {
                    sec.stack.trigger();
                    sec.age = 0.0f;
                    sec.rangeGain = -1.0f;
                }
                sec.ampEnv.stage = 1;
                sec.modEnv.stage = 1;
            }
            v.sectionsStarted = true;
            v.onsetSeen = onsetCount;
        }
        else if (v.sectionsStarted && onsetCount != v.onsetSeen)
        {
            for (int si = 0; si < 5; ++si)
                if (patch.sections[si].stack.on && patch.sections[si].accentAmount > 0.0f)
                    v.sections[si].modEnv.stage = 1;
            v.onsetSeen = onsetCount;
        }
        v.subHz = (float) midiToHz (v.pitch + pitchOffsetGlobal) * std::exp2 (patch.subSemitones / 12.0f);

        for (int si = 0; si < 5; ++si)
        {
            const auto& ps = patch.sections[si];
            auto& sec = v.sections[si];
            if (! ps.stack.on || sec.ampEnv.stage == 0)
                continue;
            const float base = (v.gliding ? v.targetPitch + v.pitchOffset : v.pitch) + pitchOffsetGlobal;
            sec.age += dt;
            sec.pitch = base + ps.stack.semitones;
            float dist = 0.0f;
            if (sec.pitch < ps.rangeLow)
                dist = ps.rangeLow - sec.pitch;
            else if (sec.pitch > ps.rangeHigh)
                dist = sec.pitch - ps.rangeHigh;
            // Notes outside a section's range fade out over six semitones.
            const float fade = std::clamp (1.0f - dist / 6.0f, 0.0f, 1.0f);
            if (sec.rangeGain < 0.0f)
                sec.rangeGain = fade;
            else
                sec.rangeGain += (fade - sec.rangeGain) * rangeCoef;
            const float hz = (float) midiToHz (sec.pitch);
            float vib = 0.0f;
            if (ps.vibDepthCents > 0.0f)
                vib = std::clamp ((1000.0f * sec.age - ps.vibDelayMs) / std::max (ps.vibFadeMs, 1.0f), 0.0f, 1.0f);
            sec.stack.setFreq (hz, 2 * kControlInterval, 1.0f, vib);
            const float burst = ps.accentAmount > 0.0f ? 1.0f + ps.accentAmount * onsetBurst : 1.0f;
            float cutoff = ps.cutoffHz
                           * std::exp2 (ps.cutoffKeytrack * (sec.pitch - 60.0f) / 12.0f + ps.envToCutoffOct * burst * sec.modEnv.level
                                        + ps.dynToCutoffOct * sectionDynamics + ps.lfoBToCutoffOct * lfoB);
            if (ps.cutoffMaxHz > 0.0f)
                cutoff = std::min (cutoff, ps.cutoffMaxHz);
            sec.filter[0].set (cutoff, ps.resonance, ps.drive);
            sec.filter[1].set (cutoff, ps.resonance, ps.drive);
            if (ps.noiseLevel > 0.0f || ps.noiseEnvAmount > 0.0f)
                sec.noise.design (hz, ps.noiseQ, osRate);
        }
    }
}

void Engine::resonate (float* x, float mix) noexcept
{
    Svf* banks[2] = { resonatorL, resonatorR };
    for (int c = 0; c < 2; ++c)
    {
        float sum = 0.0f;
        for (int i = 0; i < 6; ++i)
            sum += kResonances[i].weight * banks[c][i].step (x[c]).bpUnit;
        x[c] += mix * (sum - x[c]);
    }
}

float Engine::FormantBank::run (int channel, float x, float mix, float bodyLevel) noexcept
{
    Svf* f = channel == 0 ? left : right;
    float sum = 0.0f;
    for (int n = 0; n < 5; ++n)
        sum += gain[n] * f[n].step (x).bpUnit;
    if (bodyLevel > 0.0f)
        sum += bodyLevel * body[channel].step (x).lp;
    return x + mix * (2.2f * sum - x);
}

void Engine::FormantBank::clear() noexcept
{
    for (int n = 0; n < 5; ++n)
    {
        left[n].clear();
        right[n].clear();
    }
    body[0].clear();
    body[1].clear();
}

void Engine::setVowel (const Patch& p) noexcept
{
    const auto& melody = voices[0].ampEnv;
    const float a = melody.stage == 0 ? 0.0f : std::min (melody.level, 1.0f);
    const float target = std::clamp (p.vowel - p.vowelOpen * (1.0f - a) + p.vowelLfoA * lfoA, 0.0f, 4.0f);
    const float before = vowelPos;
    if (vowelPos < 0.0f)
        vowelPos = target;
    else
        vowelPos += (target - vowelPos) * 0.004f;
    const bool lfoShift = p.choirMode > 0 && p.formantLfoB > 0.0f;
    if (std::abs (vowelPos - before) < 1e-5f && ! vowelDirty && ! lfoShift)
        return;
    vowelDirty = false;
    const int row = std::min ((int) vowelPos, 3);
    const float t = vowelPos - (float) row;
    const double sr = sampleRate;

    // Designs one bank from a table; scale1 moves the first formant, scaleUp the others.
    auto design = [&] (FormantBank& bank, const FormantTable& table, float scale1, float scaleUp, float ratio, bool clampToRate)
    {
        float f1 = 0.0f;
        for (int n = 0; n < 5; ++n)
        {
            const float fa = table.f[row][n], fb = table.f[row + 1][n];
            const float f = fa * std::pow (fb / fa, t);
            const float bw = (table.bw[row][n] + t * (table.bw[row + 1][n] - table.bw[row][n])) * p.formantBwScale;
            float db = table.db[row][n] + t * (table.db[row + 1][n] - table.db[row][n]);
            if (n >= 2)
                db += p.upperFormantDb;
            bank.gain[n] = std::pow (10.0f, db / 20.0f);
            float fl = f * (n == 0 ? scale1 : scaleUp);
            if (clampToRate)
                fl = std::min (fl, (float) (0.45 * sr));
            bank.left[n].design (fl, fl / bw, sr);
            bank.right[n].design (ratio * fl, ratio * fl / bw, sr);
            if (n == 0)
                f1 = f;
        }
        bank.body[0].designK (0.8 * f1, 1.0 / 0.6, sr);
        bank.body[1].designK (0.8 * f1 * ratio, 1.0 / 0.6, sr);
    };

    if (p.choirMode <= 0)
    {
        design (formantA, formantTable (FormantVoice::alto), 1.0f, 1.0f, 1.025f, false);
        return;
    }
    const float shift = p.formantLfoB > 0.0f ? std::exp2 (p.formantLfoB * lfoB) : 1.0f;
    const float scale1 = shift * p.formantScale;
    const float scaleUp = p.upperFormantScale > 0.0f ? p.upperFormantScale * shift : scale1;
    const float ratio = 1.0f + p.choirSpread;
    const bool bass = p.choirMode == 2;
    design (formantA, formantTable (bass ? FormantVoice::bass : FormantVoice::soprano), scale1, scaleUp, ratio, true);
    design (formantB, formantTable (bass ? FormantVoice::bass : FormantVoice::tenor), scale1, scaleUp, ratio, true);
}

float Engine::violinZoneSample (int zone, double& pos, float f) noexcept
{
    const float root = (float) midiToHz (violin.zones[zone].rootNote);
    const float ratio = f / root * (float) (48000.0 / violinRate);
    const double start = pos;
    const float a = violin.readAt (zone, pos, ratio);
    double shared = start; // the loud layer follows the soft layer's position
    const float b = violin.readAt (zone + ViolinVoice::kZoneCount / 2, shared, ratio);
    const float w = std::clamp ((violinLevel - 0.25f) / 0.55f, 0.0f, 1.0f);
    return a + (b - a) * w;
}

float Engine::violinStep (float x, bool onset) noexcept
{
    const double sr = violinRate;
    ++zcCount;
    if (zcPrev < 0.0f && x >= 0.0f)
    {
        const int period = zcCount - zcLast;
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

    const float gainTarget = std::clamp (patch.outputDb / 24.0f + 0.5f, 0.0f, 1.0f);
    float dynTarget = std::clamp (1.0f - patch.ampEnv.attackMs / 500.0f, 0.0f, 1.0f);
    if (dynTarget == 0.0f)
        dynTarget = 1.0f;
    dynTarget = std::max (dynTarget, 0.05f);
    const float tone2Target = std::clamp ((patch.cutoffHz - 200.0f) / 10000.0f, 0.0f, 1.0f);
    const float tone1Target = std::clamp ((patch.shelfDb + 6.0f) / 12.0f, 0.0f, 1.0f);
    const float level = std::max (std::abs (x), tracker.env);
    violinTone1 += (tone1Target - violinTone1) * 0.002f;
    violinTone2 += (tone2Target - violinTone2) * 0.002f;
    violinLevel += (level - violinLevel) * 0.0025f;
    violinGainCtl += (gainTarget - violinGainCtl) * 0.003f;
    violinDynCtl += (dynTarget - violinDynCtl) * 0.002f;

    if (! violin.loaded)
        return 0.0f;
    if (f < 20.0f || (level <= 0.01f && ! tracker.recentlyOpen && violinLevel <= 0.02f))
    {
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
        if (std::abs (m - (float) violin.zones[violinZone].rootNote) > 2.5f && violinXfade < 0.0f)
        {
            violinZoneNext = violin.nearestMF (m);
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

void Engine::grainControl (int m) noexcept
{
    auto& g = grains;
    const double sr = sampleRate;
    const bool signal = melodyPresent;
    const std::int64_t guard = (std::int64_t) (patch.grainDelayMs * 0.001 * sr);

    int pcsNow = 0, taken = 0;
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
        if (counting && chordCandidateMs >= 40.0f)
        {
            const int old = chordMask;
            chordMask = pcsNow;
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
    g.scanRate = patch.grainScanRate * std::clamp (1.0f - patch.grainScanLfoA * lfoA, 0.0f, 2.0f);
    if (patch.grainLowCutHz != g.lowCutDesigned)
        g.designLowCut (patch.grainLowCutHz);
    g.norm = 1.0f / std::sqrt (std::max (1.0f, 0.5f * g.density * g.lengthMs * 0.001f));

    const float sixteenth = (float) (4.0 * beats - std::floor (4.0 * beats));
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
    if (target > grainOutGain)
        grainOutGain += (target - grainOutGain) * 0.0005f;
    else
        grainOutGain += (target - grainOutGain) / (float) (std::max (patch.grainLevelSmoothMs, 50.0f) * 0.001 * sampleRate);
    x[0] = x[0] * patch.grainDryLevel + gl * grainOutGain * patch.grainLevel;
    x[1] = x[1] * patch.grainDryLevel + gr * grainOutGain * patch.grainLevel;
}

void Engine::lowCutStep (float* x) noexcept
{
    // A second-order Butterworth high-pass, redesigned every sample so the cut may move.
    const double g = std::tan (kPi * patch.lowCutHz / sampleRate);
    const double nrm = 1.0 / (1.0 + std::sqrt (2.0) * g + g * g);
    const float b0 = (float) nrm, b1 = (float) (-2.0 * nrm), b2 = (float) nrm;
    const float a1 = (float) (2.0 * (g * g - 1.0) * nrm), a2 = (float) ((1.0 - std::sqrt (2.0) * g + g * g) * nrm);
    for (int c = 0; c < 2; ++c)
    {
        float* st = lowCutState[c];
        const float y = b0 * x[c] + b1 * st[0] + b2 * st[1] - a1 * st[2] - a2 * st[3];
        st[1] = st[0];
        st[0] = x[c];
        st[3] = st[2];
        st[2] = y;
        x[c] = y;
    }
}

void Engine::thumpTrigger (int m) noexcept
{
    const int w = thumpWait;
    thumpWait = w - kControlInterval;
    int note;
    if (m >= 0 && m != thumpNote)
        note = m;
    else if (w >= 9)
        return;
    else
        note = m >= 0 ? m : thumpNote;
    thumpPending = false;
    if (note < 0 || patch.thumpLevel <= 0.0f)
        return;
    float f = (float) midiToHz ((double) note + patch.thumpSemis + tuneSemis);
    while (f > 560.0f)
        f *= 0.5f;
    while (f < 220.0f)
        f *= 2.0f;
    thumpFreq = f;
    thumpDrop = -patch.thumpDropSemis;
    thumpTime = 0.0f;
    thumpFilter.clear();
}

void Engine::thumpUpdate() noexcept
{
    if (! (8.0f * thumpDecayS > thumpTime))
        return;
    const float p = thumpFreq * std::exp2 (thumpDrop / 12.0f);
    thumpStack.setFreq (p, kControlInterval, 1.0f, 0.0f);
    const double cutoff = p * std::exp2 ((1.0 - std::exp (-thumpTime / 0.04)) * patch.thumpSweepOct);
    thumpFilter.designK (cutoff, 0.25, sampleRate);
}

float Engine::thumpRender() noexcept
{
    if (! (8.0f * thumpDecayS > thumpTime))
        return 0.0f;
    thumpTime += (float) (1.0 / sampleRate);
    thumpDrop *= thumpDropCoef;
    float a, b;
    thumpStack.tick (a, b);
    const float bp = thumpFilter.step (0.5f * (a + b)).bp;
    return std::exp (-thumpTime / thumpDecayS) * (1.0f - std::exp (-thumpTime / 0.003f)) * 0.25f * bp * onsetBurst * patch.thumpLevel
           * 2.5f;
}

void Engine::clickRender (float& cl, float& cr) noexcept
{
    cl = cr = 0.0f;
    if (! (8.0f * clickDecayS > clickTime))
        return;
    clickTime += (float) (1.0 / sampleRate);
    const float env = std::exp (-clickTime / clickDecayS) * std::min (clickTime / 0.003f, 1.0f) * onsetBurst;
    float* out[2] = { &cl, &cr };
    for (int c = 0; c < 2; ++c)
    {
        const float bp = clickFilter[c].step (clickRng[c].signedDraw()).bp;
        // High-pass at 1800 Hz as the input minus its one-pole low-pass.
        float& hs = clickHpState[c];
        const float hv = (bp - hs) * clickHpCoef;
        const float hl = hs + hv;
        hs = hl + hv;
        const float hp = bp - hl;
        float& ls = clickLpState[c];
        const float lv = (hp - ls) * clickLpCoef;
        const float ly = ls + lv;
        ls = ly + lv;
        *out[c] = 2.0f * patch.clickLevel * env * ly * clickFilter[c].k;
    }
}

void Engine::renderSample (float in, float& outLeft, float& outRight) noexcept
{
    float a0L, a0R, a1L, a1R, s0, s1;
    const bool ensemble = patch.ensembleMode > 0;
    if (ensemble)
    {
        sectionTick (patch, 0, a0L, a0R);
        s0 = subBus;
        sectionTick (patch, 1, a1L, a1R);
        s1 = subBus;
    }
    else
    {
        synthTick (a0L, a0R);
        s0 = subBus;
        synthTick (a1L, a1R);
        s1 = subBus;
    }
    float x[2] = { decimL.step (a0L, a1L), decimR.step (a0R, a1R) };
    const float sub = decimSub.step (s0, s1);
    if (ensemble)
    {
        float bus[4];
        for (int b = 0; b < 4; ++b)
            bus[b] = decimBus[b].step (busSlots[0][b], busSlots[1][b]);
        if (patch.formantMix > 0.0f)
            for (int c = 0; c < 2; ++c)
                bus[c] = formantA.run (c, bus[c], patch.formantMix, patch.bodyLevel);
        if (patch.choirMode > 0)
            for (int c = 0; c < 2; ++c)
                bus[2 + c] = formantB.run (c, bus[2 + c], patch.formantMix, patch.bodyLevel);
        else if (patch.sectionResonatorMix > 0.0f)
            resonate (bus + 2, patch.sectionResonatorMix);
        x[0] += bus[0] + bus[2];
        x[1] += bus[1] + bus[3];
    }

    // Tempo-synced pump: the two bands duck on pulse B by their own depths.
    for (int c = 0; c < 2; ++c)
    {
        float& st = pumpSplitState[c];
        const float v = (x[c] - st) * pumpSplitCoef;
        const float lp = st + v;
        st = lp + v;
        x[c] = (x[c] - lp) * (1.0f - patch.pumpHighDepth * pulseB) + lp * (1.0f - patch.pumpLowDepth * pulseB);
    }

    if (patch.resonatorMix > 0.0f)
        resonate (x, patch.resonatorMix);

    if (patch.breathLevel > 0.0f || patch.vocalNoise > 0.0f)
        voiceLevelSmooth += (voiceLevel - voiceLevelSmooth) * 0.002f;

    if (patch.vocalMix > 0.0f)
    {
        const float noise[2] = { vocalRng.signedDraw(), vocalRng.signedDraw() };
        for (int c = 0; c < 2; ++c)
            x[c] = formantA.run (c, x[c] + patch.vocalNoise * voiceLevelSmooth * noise[c], patch.vocalMix, patch.bodyLevel);
    }

    if (patch.breathLevel > 0.0f)
    {
        const float draws[2] = { breathRng.signedDraw(), breathRng.signedDraw() };
        for (int c = 0; c < 2; ++c)
        {
            const float bp = breathBand[c].step (draws[c]).bp;
            float& st = breathHighState[c];
            const float v = (bp - st) * breathHighCoef;
            const float y = st + v;
            st = y + v;
            // The band-pass with what lies below 2.8 kHz taken out: an airy hiss.
            x[c] += patch.breathLevel * voiceLevelSmooth * 1.4285715f * (bp - y);
        }
    }

    if (patch.grainLevel > 0.0f)
        grainStage (in, x);

    if (patch.flutterDepth > 0.0f)
    {
        if (flutterCount-- <= 1)
        {
            flutterCount = (int) (0.12 * sampleRate);
            flutterTarget = 28.0f + 14.0f * flutterRng.unitDraw();
        }
        flutterRate += (flutterTarget - flutterRate) * 0.0002f;
        flutterPhase += flutterRate / (float) sampleRate;
        if (flutterPhase >= 1.0f)
            flutterPhase -= 1.0f;
        const float gain = 1.0f - 0.5f * patch.flutterDepth * (1.0f - std::cos (2.0f * (float) kPi * flutterPhase));
        x[0] *= gain;
        x[1] *= gain;
    }

    if (patch.lowCutHz > 0.0f)
        lowCutStep (x);

    if (patch.outSatMix > 0.0f)
    {
        const float d = std::max (patch.outDrive, 1.0f);
        const float normal = 1.0f / softClip (std::min (d, 3.0f));
        for (auto& v : x)
            v += patch.outSatMix * (softClip (d * v) * normal - v);
    }

    if (patch.shelfDb != 0.0f)
    {
        const float g = std::pow (10.0f, patch.shelfDb / 20.0f);
        for (int c = 0; c < 2; ++c)
        {
            float& st = shelfState[c];
            const float v = (x[c] - st) * shelfCoef;
            const float lp = st + v;
            st = lp + v;
            x[c] += (g - 1.0f) * (x[c] - lp);
        }
    }

    if (patch.lowpassHz > 0.0f)
        for (int c = 0; c < 2; ++c)
            x[c] = lowpass[c].step (x[c]).lp;

    const float t = thumpRender();
    float cl, cr;
    clickRender (cl, cr);
    // The sub-oscillator bypasses the mix stages so its level stays fixed.
    float l = x[0] + t + cl + sub;
    float r = x[1] + t + cr + sub;
    const float mid = 0.5f * (l + r), side = 0.5f * (l - r) * patch.stereoWidth;
    outputStage (mid + side, mid - side, outLeft, outRight);
}

void Engine::outputStage (float l, float r, float& outLeft, float& outRight) noexcept
{
    float y[2] = { l, r };
    for (int c = 0; c < 2; ++c)
    {
        const float out = y[c] - dcX1[c] + dcCoef * dcY1[c];
        dcX1[c] = y[c];
        dcY1[c] = out;
        y[c] = out * outGain;
    }
    outLeft = y[0];
    outRight = y[1];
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
    onsetBurst = std::clamp ((tracker.onsetStrength - 2.5f) * 0.25f, 0.0f, 1.0f);
    if (onsetBurst > 0.0f)
    {
        ++onsetCount;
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
    if (! melodyPresent)
        m = -1;
    samplesWithoutMelody = melodyPresent ? 0 : std::min (samplesWithoutMelody + kControlInterval, 1 << 28);
    if (thumpPending)
        thumpTrigger (m);

    if (glideOn && bendFollowStep())
        bendApplyStep();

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
        {
            pitchSlew (v);
            voiceControl (v);
        }
    if (patch.vocalMix > 0.0f)
        setVowel (patch);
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
        voiceLevel = std::min (sum, 1.5f);
    }
    thumpUpdate();
}

void Engine::modulationTick() noexcept
{
    lfoA = lfoAState.step (lfoAState.rateHz);
    const float bRate = lfoBState.rateHz * std::max (0.0f, 1.0f + patch.lfoAToLfoBRate * lfoA);
    lfoB = lfoBState.step (bRate) * (1.0f + patch.lfoAToLfoBDepth * lfoA);
}

void Engine::beatStep() noexcept
{
    beats += tempoBpm / (60.0 * sampleRate);
    if (beats > 4096.0)
        beats -= 4096.0;

    const double xa = beats / patch.pulseAPeriodBeats;
    const float targetA = (float) std::exp (-(xa - std::floor (xa)) / std::max (patch.pulseADecay, 0.02f));
    if (targetA > pulseA)
        pulseA += (targetA - pulseA) * pulseARise;
    else
        pulseA = targetA;

    const double xbRaw = beats / patch.pulseBPeriodBeats;
    const double xb = xbRaw - std::floor (xbRaw);
    const float targetB = (float) (std::exp (-xb / std::max (patch.pulseBDecay, 0.02f)) * (1.0 - std::exp (-xb / 0.015)));
    pulseB += (targetB - pulseB) * pulseBCoef;
}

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

    if (tracker.melodyNote >= 0 && samePitchClass ((float) tracker.melodyNote, (float) earlyLock))
    {
        earlyOpen = false; // the spectral melody takes over
        earlyLock = -1;
        return;
    }
    if (fresh && tracker.pitchValid && std::abs (tracker.pitchMidi - (float) earlyLock) < 0.5f)
    {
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

void Engine::reanchorBend (float p) noexcept
{
    bendAnchor = p - bend;
    lastPitch = p;
    bendTarget = bend;
    bendActive = true;
    bendReleasing = false;
    farReadings = 0;
}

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
    const bool usable = tracker.pitchValid
                        && (conf >= 0.85f || (bendActive && conf >= 0.6f && std::abs (p - lastPitch) <= 0.4f));
    if (! usable)
    {
        bendReadings = stableReadings = 0;
        msWithoutPitch += hopMs;
        if (msWithoutPitch > 120.0f && bendActive && ! bendEngaged)
            bendActive = false;
        return true;
    }

    stableReadings = (bendReadings > 0 && std::abs (p - prevPitch) < 0.1f) ? stableReadings + 1 : 0;

    if (! bendActive)
    {
        const float sounding = v0.targetPitch + v0.pitchOffset - patch.transpose;
        if (stableReadings >= 2 && std::abs (fold (p - sounding)) <= 0.35f)
        {
            const int n = (int) std::lround (p);
            const int t = (int) ((float) n + patch.transpose);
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
            bend += (target - bend) / (float) bendSlewTicks;
            --bendSlewTicks;
        }
        if (! bendEngaged && farReadings >= 2)
            bendEngaged = true;
        for (auto& v : voices)
            if (v.sounding())
                v.pitchOffset = bend - v.startBend;
    }
}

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

int Engine::collectHeld (int* notes) const noexcept
{
    int count = 0;
    for (int b = PolyTracker::kNotes - 1; b >= 0 && count < 6; --b)
        if (tracker.held[(size_t) b])
            notes[count++] = b + PolyTracker::kLowestNote;
    return count;
}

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
            if (glideWaitMs >= 0.0f)
                glideWaitMs += ctlMs;
            else if (! wait)
                glideWaitMs = 0.0f;
            wait = wait || glideWaitMs < patch.glideStartWaitMs;
        }
    }
    if (! wait && (newNote != cur || v0.ampEnv.stage == 0 || v0.ampEnv.stage == 4))
    {
        startVoice (v0, newNote, true);
        lastStartedNote = m;
        if (retargeted)
        {
            lastPitch = bendAnchor = (float) m;
            bendTarget = bend = 0.0f;
            bendActive = true;
            bendReleasing = false;
            farReadings = jumpReadings = 0;
            msWithoutPitch = 0.0f;
        }
    }
}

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
        startVoice (voices[best], chosen[k], bestDistance <= 7.0f);
    }
    for (int vi = 1; vi < kVoices; ++vi)
        if (! voiceAssigned[vi])
            voices[vi].release();
}

void Engine::startVoice (Voice& v, int note, bool glide) noexcept
{
    const int stage = v.ampEnv.stage;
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
    if (stage == 0 || stage == 4)
    {
        v.ampEnv.stage = 1;
        v.modEnv.stage = 1;
    }
}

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
    const float target = (1.0f - d) + d * std::min (1.0f, std::sqrt (1.6f * x));
    expressionLevel += (target - expressionLevel) * expressionCoef;
}

} // namespace vorn::dsp::voduru
