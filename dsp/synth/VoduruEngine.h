// The VODURU engine: the guitar-driven synth's class, its voices, sections, envelopes, LFOs and formant banks.
#pragma once

#include "PolyTracker.h"
#include "GrainCloud.h"
#include "UnisonStack.h"
#include "ViolinVoice.h"
#include "VoduruHalfBand.h"
#include "VoduruLadder.h"
#include "VoduruPatch.h"
#include "VoduruSvf.h"
#include "VoduruXorshift32.h"
#include "WavetableBank.h"

#include <vector>

namespace vorn::dsp::voduru
{

/** The guitar-driven synth: follows the guitar through its tracker, finds the melody and chord
    notes and hands them to four voices (voices[0] plays the melody) by the current patch's rules.

    Only prepare() allocates. process(), setPatch(), reset() and controlTick() run on the audio
    thread and never allocate, lock or wait. The switches (sustain, glideOn, tempoBpm) are plain
    members the caller writes on the audio thread before each block. The voices run at twice the
    host rate and are decimated; the mix then passes the output chain and the onset layers. */
class Engine
{
public:
    static constexpr float kEngage = 0.35f;   // semitones of bend before the bend follower engages
    static constexpr float kTuneMaxC = 50.0f; // largest tuning offset, cents
    static constexpr int kVoices = 4;
    static constexpr int kControlInterval = 8; // host samples per control tick

    /** Attack-decay-sustain-release envelope stepped at the voices' rate. */
    struct Envelope
    {
        float attackMs = 5.0f, decayMs = 200.0f, sustain = 0.7f, releaseMs = 300.0f;
        float level = 0.0f;
        float attackCoef = 0.0f, decayCoef = 0.0f, releaseCoef = 0.0f;
        int stage = 0; // 0 idle, 1 attack, 2 decay, 3 sustain, 4 release
        double rate = 96000.0;

        void setTimes (const EnvSettings& s) noexcept;
        void step() noexcept;
        void silence() noexcept { stage = 0; level = 0.0f; }
    };

    /** Low-frequency oscillator stepped once per control tick. Shapes: 0 sine, 1 triangle,
        2 rising ramp, 3 square, 4 random steps, 5+ smooth random. */
    struct Lfo
    {
        int shape = 0;
        float rateHz = 0.1f;
        float phase = 0.0f;
        float prevRandom = 0.0f, nextRandom = 0.0f;
        float out = 0.0f;
        float holdCoef = 1.0f;
        double controlRate = 6000.0;
        Xorshift32 rng;

        /** Advances by one tick at `rate` Hz and returns the (smoothed) output. */
        float step (float rate) noexcept;
    };

    /** One ensemble section of a voice: a unison stack with breath noise, its own ladder pair,
        envelopes, pitch range and output bus. */
    struct Section
    {
        UnisonStack stack;
        Ladder filter[2];
        Envelope ampEnv, modEnv;
        Svf noise;
        float outL = 1.0f, outR = 1.0f, level = 1.0f;
        float age = 0.0f;
        float pitch = 48.0f;
        float rangeGain = -1.0f; // negative until the first control step after a start
    };

    /** Five band-pass formants per channel with their gains, and a low body resonance. */
    struct FormantBank
    {
        Svf left[5], right[5];
        float gain[5] {};
        Svf body[2];

        /** One channel through the bank: out = in + mix (2.2 formant sum - in). */
        float run (int channel, float x, float mix, float bodyLevel) noexcept;
        void clear() noexcept;
    };

    struct Voice
    {
        UnisonStack layers[3];
        float subPhase = 0.0f;
        double osRate = 96000.0;
        Ladder filterA[2], filterB[2];
        Envelope ampEnv, modEnv;
        int note = -1;
        float pitch = 48.0f, targetPitch = 48.0f; // MIDI
        float level = 1.0f;                        // 1 for the melody voice, chordLevel otherwise
        bool isChord = false;
        float cutoffScale = 1.0f;
        float age = 0.0f;                          // seconds since the note started
        bool gliding = false;
        float pitchOffset = 0.0f, startBend = 0.0f; // bend applied to this voice, semitones
        int sectionNote = -1;
        float sectionNoteMs = 0.0f;
        float subHz = 0.0f;
        float gain = 0.0f;
        Section sections[5];
        unsigned int rng = 0x3C6EF372u;
        bool sectionsStarted = false;
        int onsetSeen = -1;

        bool sounding() const noexcept { return ampEnv.stage >= 1 && ampEnv.stage <= 3; }
        void release() noexcept
        {
            if (ampEnv.stage != 0)
                ampEnv.stage = 4;
        }
    };

    Engine();

    /** The process-wide wavetable bank; built by the first prepare(). */
    static WavetableBank& bank();

    /** Sizes everything for the host rate, derives the patch's coefficients and resets. Allocates. */
    void prepare (double sampleRate);

    /** Selects factory patch `index` (clamped to the table); the current index changes nothing.
        Voices keep sounding with the new settings. */
    void setPatch (int index) noexcept;

    /** Recomputes the coefficients that follow from `patch`. */
    void applyPatch() noexcept;

    /** Back to silence; keeps the patch, the rates, the switches and the re-strike fade. */
    void reset() noexcept;

    /** Renders n samples of the mono guitar `in` into outL and outR (overwritten). n < 1 does nothing. */
    void process (const float* in, float* outL, float* outR, int n) noexcept;

    /** The Tune switch: follows the guitar's tuning when on; a change forgets the follower's
        last analysis and its stable-note state (the learnt offset stays). */
    void setTuneFollow (bool on) noexcept;

    /** The Glide switch: a change ends any bend (glideRelease) and clears the bend flags. */
    void setGlide (bool on) noexcept;

    /** Ends bend following: removes every voice's bend offset (gliding back where the note is far)
        and clears the follower. */
    void glideRelease() noexcept;

    /** One control tick: melody, voice allocation, expression and pitch slew. process() runs it
        every 8 samples on the synth path. */
    void controlTick() noexcept;

    /** Renders one oversampled sample of the synth voices (three unison layers into the
        ladders, optionally split in two bands); also writes subBus. */
    void synthTick (float& left, float& right) noexcept;

    /** Renders one oversampled sample of the ensemble voices into bus 0 and the bus slot `slot`
        (0 or 1); also writes subBus. */
    void sectionTick (const Patch& p, int slot, float& left, float& right) noexcept;

    /** One stereo sample (in place) through the output low-cut at the patch's lowCutHz. */
    void lowCutStep (float* x) noexcept;

    /** Moves the vowel position one control tick and redesigns the formant banks when needed. */
    void setVowel (const Patch& p) noexcept;

    /** Starts voice v on `note`, or moves it there; glide allows a slewed move. */
    void startVoice (Voice& v, int note, bool glide) noexcept;

    PolyTracker tracker;

    // Switches, written by the caller before each block.
    float sustain = 0.0f;
    bool glideOn = false;
    bool tuneFollow = false;
    float tempoBpm = 120.0f;

    float sustainLevel = 0.0f, sustainEnv = 0.0f, holdMs = 0.0f, holdSilenceMs = 0.0f;
    float chokeGain = 1.0f;
    int chokeCount = 0;
    int chokeLen = 1;
    bool chokeRising = false;
    double sampleRate = 48000.0;
    double osRate = 96000.0;
    int patchIndex = 0;
    int controlCountdown = 0;
    Patch patch;
    Voice voices[kVoices];

    float onsetBurst = 0.0f;
    int onsetCount = 0;
    float expressionLevel = 1.0f;
    float expressionCoef = 0.0f;
    float outGain = 0.5f;
    double beats = 0.0;

    // Modulation sources.
    Lfo lfoAState, lfoBState;
    float lfoA = 0.0f, lfoB = 0.0f;
    float pulseA = 0.0f, pulseB = 1.0f, gate = 0.0f;
    float pitchOffsetGlobal = 0.0f; // semitones added to every voice

    // Tuning follower: the median deviation of steadily held notes from equal temperament.
    bool tuneRefSet = false, tuneRefCounted = false;
    int tuneLastAnalysis = -1;
    int tuneStableCount = 0;
    int tuneRingWrite = 0;
    int tuneHistCount = 0, tuneHistWrite = 0, tuneSinceMedian = 0;
    int tuneNotes = 0;
    float tuneRing[8] {};
    float tuneRefNote = 0.0f;
    float msSinceOnset = 1e9f;
    float tuneTargetCents = 0.0f; // median deviation, -50..kTuneMaxC
    float tuneCents = 0.0f;       // applied offset, slewed at most 10 cents per second
    float tuneSemis = 0.0f;
    std::vector<float> tuneHistory, tuneScratch;

    // Voice allocation.
    float snapCoef = 0.0f, glideCoef = 0.0f, bendCoef = 0.0f;
    int samplesWithoutMelody = 1 << 28;
    int lastStartedNote = -1;
    int pendingTarget = -1;
    float pendingMs = 0.0f;
    int octaveTarget = -1;
    float octaveMs = 0.0f;
    int delayNote = -1;
    float delayElapsedMs = 0.0f;
    float glideWaitMs = -1.0f; // start wait of an idle melody voice in glide mode; negative = not running
    bool melodyPresent = false;

    // Glide mode: bend following and the early note lock.
    bool bendActive = false, bendEngaged = false, bendReleasing = false, bendOnsetPending = false;
    int bendLastCount = -1;
    int bendReadings = 0, stableReadings = 0, farReadings = 0, jumpReadings = 0;
    float jumpPitch = 0.0f;
    int bendSlewTicks = 0;
    float msWithoutPitch = 0.0f;
    float bend = 0.0f, bendTarget = 0.0f, bendAnchor = 0.0f; // semitones; the anchor is a MIDI pitch
    float lastPitch = 0.0f, prevPitch = 0.0f;
    float bendReleaseMs = 0.0f;
    bool earlyArm = false, earlyOpen = false;
    int earlyLastCount = -1;
    int earlyCandidate = -1, earlyCount = 0, earlyMisses = 0, earlyLock = -1;
    float earlyMs = 0.0f;
    float retargetMs = 0.0f;

    // Render chain: decimators, the output stages and the onset layers.
    HalfBand decimL, decimR, decimSub, decimBus[4];
    float busSlots[2][4] {};
    float subBus = 0.0f;
    float sectionDynamics = 0.0f;
    FormantBank formantA, formantB;
    float vowelPos = -1.0f;
    bool vowelDirty = true;
    Xorshift32 vocalRng;
    Svf resonatorL[6], resonatorR[6];
    Svf breathBand[2];
    float breathHighCoef = 0.0f, breathHighState[2] {};
    Xorshift32 breathRng;
    float pumpSplitCoef = 0.0f, pumpSplitState[2] {};
    float voiceLevel = 0.0f, voiceLevelSmooth = 0.0f;
    float flutterPhase = 0.0f, flutterRate = 35.0f, flutterTarget = 35.0f;
    int flutterCount = 0;
    Xorshift32 flutterRng;
    float lowCutState[2][4] {}; // x1, x2, y1, y2
    float shelfCoef = 0.0f, shelfState[2] {};
    Svf lowpass[2];
    Svf splitLow[2][2], splitHigh[2][2]; // per channel: two low-passes for filter B, two high-passes for filter A
    UnisonStack thumpStack;
    Svf thumpFilter;
    float thumpTime = 1e9f, thumpDecayS = 0.09f;
    float thumpFreq = 220.0f, thumpDrop = 0.0f, thumpDropCoef = 0.0f;
    Svf clickFilter[2];
    float clickHpCoef = 0.0f, clickLpCoef = 0.0f, clickHpState[2] {}, clickLpState[2] {};
    Xorshift32 clickRng[2];
    float clickTime = 1e9f, clickDecayS = 0.07f;
    float dcCoef = 0.0f, dcX1[2] {}, dcY1[2] {};

    // Grain cloud and its feed.
    GrainCloud grains;
    Xorshift32 grainBurstRng { 0x9E3779B9u };
    float grainInPeak = 0.0f, grainInGain = 1.0f, grainPeakRelease = 0.0f, grainGainCoef = 0.0f;
    float grainFeedbackSample = 0.0f, grainOutGain = 0.0f, chordCandidateMs = 0.0f, lastSixteenth = 0.0f;
    int chordMask = 0, chordCandidate = 0;
    bool grainWasPlaying = false;

    // The violin path of "SOLO VIOLIN": the bank view and one sampled voice. The bank is
    // handed in by the owner (loadViolinBank) before prepare(); without it the path is silent.
    ViolinVoice violin;
    bool violinPlaying = false;
    double violinRate = 48000.0;
    int violinZone = 0, violinZoneNext = 0;
    double violinPos = 0.0, violinPosNext = 0.0;
    float violinXfade = -1.0f;
    float violinLevel = 0.0f, violinGainCtl = 0.5f, violinDynCtl = 1.0f;
    float violinTone1 = 0.5f, violinTone2 = 0.5f;
    float violinLp1 = 0.0f, violinLp2 = 0.0f;
    float violinMidi = 0.0f;
    float zcHz = 0.0f, zcPrev = 0.0f;
    int zcLast = 0, zcCount = 0;

    // Onset thump arming, consumed by the output stage.
    bool thumpPending = false;
    int thumpWait = 0;
    int thumpNote = -1;

    /** One sample of the violin path for input x (onset: the tracker reported a new note). */
    float violinStep (float x, bool onset) noexcept;

    /** One stereo sample of the onset click (0 while it is inactive). */
    void clickRender (float& cl, float& cr) noexcept;

private:
    void onsetReaction() noexcept;
    void renderSample (float in, float& l, float& r) noexcept;
    void grainControl (int m) noexcept;
    void grainOnset() noexcept;
    void grainStage (float in, float* x) noexcept;
    void voiceControl (Voice& v) noexcept;
    void ensembleControl() noexcept;
    void resonate (float* x, float mix) noexcept;
    float violinZoneSample (int zone, double& pos, float f) noexcept;
    void outputStage (float l, float r, float& outLeft, float& outRight) noexcept;
    void subSample (Voice& v) noexcept;
    void thumpTrigger (int m) noexcept;
    void thumpUpdate() noexcept;
    float thumpRender() noexcept;
    void melodyVoiceStep (int m, int& newNote, bool& skipChords) noexcept;
    void chordVoiceStep (int m, int newNote) noexcept;
    void expressionStep() noexcept;
    void pitchSlew (Voice& v) noexcept;
    void restrikeFade (float& l, float& r) noexcept;
    void silenceVoices() noexcept;
    void modulationTick() noexcept;
    void beatStep() noexcept;
    void tuningStep() noexcept;
    void earlyLockStep() noexcept;
    int glideMelody (bool& present) const noexcept;
    bool bendFollowStep() noexcept;
    void bendApplyStep() noexcept;
    void reanchorBend (float p) noexcept;
    void tuningMeasure (float mean) noexcept;
    int collectHeld (int* notes) const noexcept;

    float ctlMs = 8000.0f / 48000.0f;
    float hopMs = 8.0f;
    float sustainEnvCoef = 0.0f;
    float pulseARise = 0.0f, pulseBCoef = 0.0f, gateCoef = 0.0f;
    float rangeCoef = 0.0f;
};

} // namespace vorn::dsp::voduru
