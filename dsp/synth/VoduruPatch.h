#pragma once

#include <vector>

namespace vorn::dsp::voduru
{

/** One unison oscillator stack. The synth layer and the ensemble sections share the record;
    sections start from slightly narrower defaults (sectionStack()). */
struct StackSettings
{
    bool on = false;
    int wave = 0;              // 0 saw, 1 pulse, 2+ wavetable
    int voices = 5;            // clamped to 1..7 when applied
    float detuneCents = 12.0f; // total detune width
    float driftCents = 3.0f;
    float spread = 0.8f;       // stereo spread 0..1
    float pulseWidth = 0.5f;
    float tablePos = 0.0f;     // wavetable index 0..8
    float semitones = 0.0f;    // against the voice pitch
    float level = 1.0f;
};

/** Attack-decay-sustain-release times (ms) and sustain level 0..1. */
struct EnvSettings
{
    float attackMs = 0.0f;
    float decayMs = 0.0f;
    float sustain = 0.0f;
    float releaseMs = 0.0f;
};

/** Default stack of an ensemble section: 10 cents of detune instead of 12. */
constexpr StackSettings sectionStack() noexcept
{
    StackSettings s;
    s.detuneCents = 10.0f;
    return s;
}

/** One of the five ensemble sections of a voice. */
struct SectionSettings
{
    StackSettings stack = sectionStack();
    float pan = 0.0f;
    float cutoffHz = 1200.0f;
    float cutoffKeytrack = 0.5f;
    float resonance = 0.1f;
    float drive = 1.1f;
    float envToCutoffOct = 1.0f;
    float dynToCutoffOct = 0.0f;
    float lfoBToCutoffOct = 0.05f;
    float cutoffMaxHz = 0.0f;
    EnvSettings ampEnv { 300.0f, 600.0f, 0.9f, 900.0f };
    EnvSettings modEnv { 300.0f, 800.0f, 0.5f, 900.0f };
    float vibDepthCents = 0.0f;
    float vibRateHz = 5.3f;
    float vibJitter = 0.4f;
    float vibDelayMs = 250.0f;
    float vibFadeMs = 600.0f;
    float strumMs = 0.0f;
    float scatterCents = 0.0f;
    float scoopCents = 0.0f;
    float noiseLevel = 0.0f;
    float noiseEnvAmount = 0.0f;
    float noiseQ = 5.0f;
    float chordLevel = 1.0f;
    float accentAmount = 0.0f;
    int bus = 0; // 0 main, 1 formant bank A, 2 formant bank B
    float rangeLow = 0.0f;
    float rangeHigh = 127.0f;
};

/** One complete sound description of the VODURU synth. Plain record of fixed size, copied by
    value; field suffixes give the unit (Ms, Hz, Cents, Semis, Db, Oct, Beats). */
struct Patch
{
    const char* name = "INIT"; // display name; "SOLO VIOLIN" selects the violin path
    StackSettings synthStacks[3];
    float subLevel = 0.0f;
    float subSemitones = -12.0f;
    float subDrive = 0.0f;
    float shelfDb = 0.0f;
    float shelfHz = 6000.0f;
    float lowpassHz = 0.0f;
    float transpose = 0.0f;
    int chordVoices = 0;
    float chordTranspose = -12.0f;
    float chordLevel = 0.4f;
    float chordCutoffOct = -0.5f;
    float bendSmoothMs = 60.0f;
    float glideMinSemis = 2.5f;
    float melodyHoldMs = 160.0f;
    float glideMs = 12.0f;
    float noteDelayMs = 0.0f;
    float glideStartWaitMs = 0.0f;
    float snapWindowMs = 0.0f;
    float detuneTrackHz = 0.0f;
    float cutoffHz = 800.0f;
    float cutoffKeytrack = 0.3f;
    float resonance = 0.3f;
    float drive = 1.5f;
    float envToCutoffOct = 1.5f;
    float pulseAToCutoffOct = 0.0f;
    float pulseAPeriodBeats = 0.25f;
    float pulseADecay = 0.25f;
    float pulseAAttackMs = 8.0f;
    float lfoBToCutoffOct = 0.2f;
    EnvSettings ampEnv { 8.0f, 300.0f, 0.85f, 450.0f };
    EnvSettings modEnv { 2.0f, 220.0f, 0.0f, 300.0f };
    float splitHz = 0.0f;
    float filterBOffsetOct = 0.5f;
    float vibDepthCents = 0.0f;
    float vibRateHz = 5.5f;
    float vibJitter = 0.35f;
    float vibDelayMs = 250.0f;
    float vibFadeMs = 500.0f;
    float resonatorMix = 0.0f;
    float breathLevel = 0.0f;
    float strumMs = 0.0f;
    float scatterCents = 0.0f;
    float scoopCents = 0.0f;
    float vocalMix = 0.0f;
    float vowel = 2.0f;
    float vowelOpen = 0.0f;
    float vowelLfoA = 0.0f;
    float formantBwScale = 1.0f;
    float upperFormantDb = 0.0f;
    float bodyLevel = 0.0f;
    float vocalNoise = 0.0f;
    float grainLevel = 0.0f;
    float grainDryLevel = 1.0f;
    float grainInputGain = 1.0f;
    float grainSynthFeed = 0.0f;
    float grainFeedback = 0.0f;
    float grainLengthMs = 120.0f;
    float grainMinMs = 15.0f;
    float grainLengthRand = 0.5f;
    float grainDensity = 20.0f;
    float grainIntervalRand = 0.5f;
    float grainScatterMs = 150.0f;
    float grainScanRate = 1.0f;
    float grainScanLfoA = 0.0f;
    float grainDensityLfoB = 0.0f;
    float grainReverseProb = 0.3f;
    float grainPanSpread = 1.0f;
    float grainDetuneCents = 0.0f;
    float grainWeight0 = 1.0f;
    float grainWeightUp12 = 0.0f;
    float grainWeightUp24 = 0.0f;
    float grainWeightDown12 = 0.0f;
    float grainWeightUp7 = 0.0f;
    float grainWeightUp19 = 0.0f;
    float grainNoteLow = 40.0f;
    float grainNoteHigh = 100.0f;
    float grainBeatProb = 0.0f;
    float grainOnsetBurst = 0.0f;
    float grainLevelSmoothMs = 1500.0f;
    float grainHoldMs = 300.0f;
    float grainDelayMs = 120.0f;
    float grainLowCutHz = 60.0f;
    int ensembleMode = 0;
    SectionSettings sections[5];
    float formantMix = 1.0f;
    float sectionResonatorMix = 0.0f;
    float sectionDelayMs = 0.0f;
    int choirMode = 0;
    float choirSpread = 0.025f;
    float formantLfoB = 0.0f;
    float formantScale = 1.0f;
    float upperFormantScale = 0.0f;
    float flutterDepth = 0.0f;
    float lowCutHz = 0.0f;
    float chordSpanSemis = 0.0f;
    // Every factory patch sets the fields below; their defaults here are those most patches use.
    int lfoBShape = 5;
    float lfoBHz = 0.1f;
    int lfoAShape = 0;
    float lfoAHz = 0.07f;
    float lfoAToLfoBRate = 0.5f;
    float lfoAToLfoBDepth = 0.4f;
    float lfoBToPitchCents = 0.0f;
    float lfoAToPitchCents = 0.0f;
    float lfoBTremolo = 0.0f;
    float pulseBPeriodBeats = 0.5f;
    float pumpLowDepth = 0.0f;
    float pumpHighDepth = 0.0f;
    float pumpSplitHz = 250.0f;
    float pulseBDecay = 0.11f;
    float thumpLevel = 0.0f;
    float thumpSemis = 0.0f;
    float thumpSweepOct = 3.0f;
    float thumpDecayMs = 90.0f;
    float thumpDropSemis = 12.0f;
    float clickLevel = 0.0f;
    float clickHz = 5200.0f;
    float clickDecayMs = 70.0f;
    float outDrive = 1.0f;
    float outSatMix = 0.0f;
    float dynamicsDepth = 0.8f;
    float stereoWidth = 1.0f;
    float outputDb = 0.0f;
};

/** The synth's 14 factory patches in a fixed order, built once on first use (thread-safe) and
    never changed; the index is the value of `auVoice`. */
const std::vector<Patch>& factoryPatches();

} // namespace vorn::dsp::voduru
