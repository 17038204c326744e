#pragma once

#include "dsp/PolyTracker.h"
#include "dsp/VoduruPatch.h"
#include "dsp/VoduruXorshift32.h"

#include <vector>

namespace vorn::dsp::voduru
{

/** The guitar-driven synth: follows the guitar through its tracker, finds the melody and chord
    notes and hands them to four voices (voices[0] plays the melody) by the current patch's rules.

    Only prepare() allocates. process(), setPatch(), reset() and controlTick() run on the audio
    thread and never allocate, lock or wait. The switches (sustain, glideOn, tempoBpm) are plain
    members the caller writes on the audio thread before each block. The voices' sound is not
    rendered here: process() writes silence shaped by the re-strike fade. */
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

    struct Voice
    {
        Envelope ampEnv, modEnv;
        int note = -1;
        float pitch = 48.0f, targetPitch = 48.0f; // MIDI
        float level = 1.0f;                        // 1 for the melody voice, chordLevel otherwise
        bool isChord = false;
        float cutoffScale = 1.0f;
        float age = 0.0f;                          // seconds since the note started
        bool gliding = false;
        float pitchOffset = 0.0f, startBend = 0.0f; // bend applied to this voice, semitones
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

    // Onset thump arming, consumed by the output stage.
    bool thumpPending = false;
    int thumpWait = 0;
    int thumpNote = -1;

private:
    void onsetReaction() noexcept;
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
};

} // namespace vorn::dsp::voduru
