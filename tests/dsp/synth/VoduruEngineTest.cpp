#include "dsp/synth/VoduruEngine.h"
#include "support/AllocationCounter.h"
#include "support/PluckSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace voduru_engine_test
{
using vorn::dsp::voduru::Engine;
using vorn::dsp::voduru::PolyTracker;

namespace
{
/** Puts the tracker into a state the control tick reads: signal present, these notes held. */
void hold (Engine& e, std::initializer_list<int> notes, int melody)
{
    e.tracker.held.fill (false);
    for (int n : notes)
        e.tracker.held[(size_t) (n - PolyTracker::kLowestNote)] = true;
    e.tracker.melodyNote = melody;
    e.tracker.recentlyOpen = true;
}

int ticksUntil (Engine& e, int note, int limit)
{
    for (int t = 1; t <= limit; ++t)
    {
        e.controlTick();
        if (e.voices[0].note == note)
            return t;
    }
    return -1;
}
} // namespace

TEST (VoduruEngine, ChordVoicesSkipTheMelodyAndSemitoneClashes)
{
    struct Case
    {
        std::initializer_list<int> held;
        int melody;
        std::vector<int> chord; // sorted notes of voices 1..3 that sound
    };
    const Case cases[] = {
        { { 60, 64, 65, 67 }, 67, { 60 } },       // 64 and 65 clash: both go
        { { 48, 55, 60, 64 }, 64, { 55, 60 } },   // 48 lies more than 14 below the melody
        { { 52, 59, 64, 67, 71 }, 71, { 59, 64, 67 } },
        { { 60 }, 60, {} },
    };
    for (const auto& c : cases)
    {
        Engine e;
        e.prepare (48000.0);
        e.setPatch (1); // three chord voices, untransposed, span 14
        hold (e, c.held, c.melody);
        e.controlTick();
        EXPECT_EQ (e.voices[0].note, c.melody);
        std::vector<int> chord;
        for (int v = 1; v < Engine::kVoices; ++v)
            if (e.voices[v].sounding())
                chord.push_back (e.voices[v].note);
        std::sort (chord.begin(), chord.end());
        EXPECT_EQ (chord, c.chord) << "melody " << c.melody;
    }
}

// The melody voice follows at once, except: an octave jump must last 60 ms, and a lower note
// while the old one's pitch class still rings waits the patch's 160 ms hold.
TEST (VoduruEngine, MelodyChangesWaitForOctavesAndLowerNotes)
{
    struct Case
    {
        int to;
        std::initializer_list<int> heldAfter;
        double waitMs;
    };
    const Case cases[] = {
        { 72, { 72 }, 60.0 },
        { 55, { 55, 60 }, 160.0 },
        { 55, { 55 }, 0.0 },
        { 64, { 60, 64 }, 0.0 },
    };
    for (const auto& c : cases)
    {
        Engine e;
        e.prepare (48000.0);
        e.setPatch (1);
        hold (e, { 60 }, 60);
        e.controlTick();
        ASSERT_EQ (e.voices[0].note, 60);
        hold (e, c.heldAfter, c.to);
        const double tickMs = 8000.0 / 48000.0;
        const int ticks = ticksUntil (e, c.to, 5000);
        ASSERT_GT (ticks, 0) << c.to;
        EXPECT_NEAR ((ticks - 1) * tickMs, c.waitMs, tickMs + 1e-6) << c.to;
    }
}

// A move glides only when it is wider than glideMinSemis (2.5 in patch 0); an octave jump
// within 300 ms of the start never glides.
TEST (VoduruEngine, StartVoiceGlidesOnlyBeyondTheMinimum)
{
    struct Case
    {
        int to;
        float ageSeconds;
        bool glides;
    };
    const Case cases[] = { { 62, 1.0f, false }, { 63, 1.0f, true }, { 72, 0.1f, false }, { 72, 0.5f, true } };
    for (const auto& c : cases)
    {
        Engine e;
        e.prepare (48000.0);
        auto& v = e.voices[0];
        e.startVoice (v, 60, true);
        v.age = c.ageSeconds;
        e.startVoice (v, c.to, true);
        EXPECT_EQ (v.gliding, c.glides) << c.to << " at " << c.ageSeconds;
        EXPECT_EQ (v.pitch, c.glides ? 60.0f : (c.to - 60 <= 2 ? 60.0f : (float) c.to));
        EXPECT_EQ (v.targetPitch, (float) c.to);
    }
}

TEST (VoduruEngine, SetPatchClampsAndIgnoresTheCurrentIndex)
{
    Engine e;
    e.prepare (48000.0);
    e.setPatch (-3);
    EXPECT_EQ (e.patchIndex, 0);
    e.setPatch (99);
    EXPECT_EQ (e.patchIndex, 13);
    EXPECT_STREQ (e.patch.name, "SOLO VIOLIN");
    // The same index again must not re-derive anything: a hand-set coefficient survives.
    e.glideCoef = 0.123f;
    e.setPatch (13);
    EXPECT_EQ (e.glideCoef, 0.123f);
    e.setPatch (1);
    EXPECT_NE (e.glideCoef, 0.123f);
    EXPECT_FLOAT_EQ (e.voices[1].level, 0.72f);
    EXPECT_FLOAT_EQ (e.voices[0].level, 1.0f);
}

TEST (VoduruEngine, ExpressionFollowsThePlayingLevel)
{
    Engine e;
    e.prepare (48000.0);
    e.setPatch (1); // dynamicsDepth 0.8
    e.tracker.peakHold = 1.0f;
    e.tracker.env = 0.1f;
    for (int i = 0; i < 6000; ++i) // a second of control ticks, 25 time constants
        e.controlTick();
    EXPECT_NEAR (e.expressionLevel, 0.52f, 1e-4f);
}

// With Sustain on, a strike over a sounding voice fades out over 4 ms (192 samples at 48 kHz),
// silences every voice and rises back over 8 ms; a second strike during the fade does not restart it.
TEST (VoduruEngine, RestrikeFadeOutSilenceAndRise)
{
    Engine e;
    e.prepare (48000.0);
    e.sustain = 0.5f;
    e.startVoice (e.voices[0], 60, true);
    std::vector<float> in (2000, 0.0f), l (2000), r (2000);
    e.tracker.onsetForSynth = true; // the strike arrives with the first sample
    e.process (in.data(), l.data(), r.data(), 100);
    EXPECT_EQ (e.chokeLen, 192);
    EXPECT_EQ (e.chokeCount, 92);
    e.tracker.onsetForSynth = true; // a second strike during the fade
    e.process (in.data(), l.data(), r.data(), 91);
    EXPECT_EQ (e.chokeCount, 1);
    EXPECT_GT (e.chokeGain, 0.0f);
    e.process (in.data(), l.data(), r.data(), 1);
    EXPECT_EQ (e.chokeGain, 0.0f);
    EXPECT_TRUE (e.chokeRising);
    for (const auto& v : e.voices)
        EXPECT_EQ (v.ampEnv.stage, 0);
    e.process (in.data(), l.data(), r.data(), 383);
    EXPECT_LT (e.chokeGain, 1.0f);
    e.process (in.data(), l.data(), r.data(), 1);
    EXPECT_EQ (e.chokeGain, 1.0f);
    EXPECT_FALSE (e.chokeRising);

    // Every voice idle: a strike causes no fade.
    e.tracker.onsetForSynth = true;
    e.process (in.data(), l.data(), r.data(), 10);
    EXPECT_EQ (e.chokeCount, 0);
    EXPECT_EQ (e.chokeGain, 1.0f);
}

// A plucked note, patch 0 (transpose -12): the melody voice plays the note an octave down once
// the melody is confirmed, and the state after any blocking is the same as after one long block.
TEST (VoduruEngine, FollowsAPluckAlikeForEveryBlockSize)
{
    const double sr = 48000.0;
    const int midi = 57;
    const auto x = plucksupport::pluck (sr, midi, 0.4);
    struct Snapshot
    {
        int note[4];
        float pitch[4];
        float expression;
        int countdown;
        int melody;
    };
    auto run = [&] (int block)
    {
        Engine e;
        e.prepare (sr);
        e.sustain = 0.3f;
        std::vector<float> l (x.size()), r (x.size());
        for (size_t i = 0; i < x.size(); i += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, x.size() - i);
            e.process (x.data() + i, l.data() + i, r.data() + i, n);
        }
        Snapshot s {};
        for (int v = 0; v < 4; ++v)
        {
            s.note[v] = e.voices[v].note;
            s.pitch[v] = e.voices[v].pitch;
        }
        s.expression = e.expressionLevel;
        s.countdown = e.controlCountdown;
        s.melody = e.tracker.melodyNote;
        return s;
    };
    const Snapshot whole = run ((int) x.size());
    EXPECT_EQ (whole.melody, midi);
    EXPECT_EQ (whole.note[0], midi - 12);
    EXPECT_NEAR (whole.pitch[0], (float) (midi - 12), 0.01f);
    for (int block : { 1, 7, 8, 13, 512 })
    {
        const Snapshot s = run (block);
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_EQ (s.note[v], whole.note[v]) << block;
            EXPECT_EQ (s.pitch[v], whole.pitch[v]) << block;
        }
        EXPECT_EQ (s.expression, whole.expression) << block;
        EXPECT_EQ (s.countdown, whole.countdown) << block;
    }
}

TEST (VoduruEngine, ProcessSetPatchAndResetDoNotAllocate)
{
#ifdef VORN_COUNT_ALLOCATIONS
    const double sr = 48000.0;
    const auto x = plucksupport::pluck (sr, 64, 0.3);
    std::vector<float> l (x.size()), r (x.size());
    Engine e;
    e.prepare (sr);
    e.sustain = 0.5f;
    testalloc::Scope scope;
    for (size_t i = 0; i + 128 <= x.size(); i += 128)
        e.process (x.data() + i, l.data() + i, r.data() + i, 128);
    e.setPatch (4);
    e.setPatch (13);
    e.process (x.data(), l.data(), r.data(), 256);
    e.reset();
    EXPECT_EQ (scope.allocations(), 0);
#else
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
}

TEST (VoduruEngine, LfoShapesAndSmoothing)
{
    Engine e;
    e.prepare (48000.0);
    EXPECT_FLOAT_EQ (e.lfoAState.phase, 0.37f);
    EXPECT_FLOAT_EQ (e.lfoBState.phase, 0.0f);

    // Square: a jump from -1 to +1 is reached with a 5 ms time constant (30 ticks at 6 kHz),
    // sine is not smoothed at all.
    struct Case
    {
        int shape;
        bool smoothed;
    };
    for (const auto& c : { Case { 3, true }, Case { 0, false }, Case { 1, false }, Case { 2, false } })
    {
        Engine::Lfo lfo = e.lfoBState;
        lfo.shape = c.shape;
        lfo.phase = 0.0f;
        lfo.out = -1.0f;
        const float first = lfo.step (1.0f);
        if (c.smoothed)
        {
            EXPECT_NEAR (first, -1.0f + 2.0f * lfo.holdCoef, 1e-6f);
            for (int i = 0; i < 29; ++i)
                lfo.step (1.0f);
            EXPECT_NEAR (lfo.out, 1.0f - 2.0f * std::exp (-1.0f), 0.01f);
        }
        else
            EXPECT_NE (first, -1.0f + 2.0f * lfo.holdCoef) << c.shape;
    }

    // Sample and hold: each new draw is approached over 5 ms, not jumped to.
    Engine::Lfo sh = e.lfoBState;
    sh.shape = 4;
    sh.phase = 0.9999f;
    sh.out = 0.0f;
    sh.step (1.0f);
    EXPECT_NEAR (sh.out, sh.nextRandom * sh.holdCoef, 1e-6f);

    // LFO A pulling LFO B's rate to zero stops its phase.
    e.patch.lfoAToLfoBRate = -1.0f;
    e.lfoAState.shape = 3;
    e.lfoAState.out = 1.0f;
    e.lfoAState.phase = 0.1f;
    const float before = e.lfoBState.phase;
    e.controlTick();
    EXPECT_EQ (e.lfoBState.phase, before);
}

TEST (VoduruEngine, PulseARestartsOnItsBeatPeriod)
{
    Engine e;
    e.prepare (48000.0);
    e.patch.pulseAPeriodBeats = 1.0f;
    e.applyPatch();
    e.tempoBpm = 120.0f;
    std::vector<float> in (48000 * 2, 0.0f), l (in.size()), r (in.size());
    std::vector<long> restarts;
    float prev = e.pulseA;
    bool falling = true;
    for (size_t i = 0; i < in.size(); ++i)
    {
        e.process (in.data() + i, l.data() + i, r.data() + i, 1);
        if (falling && e.pulseA > prev)
            restarts.push_back ((long) i);
        falling = e.pulseA <= prev;
        prev = e.pulseA;
    }
    ASSERT_GE (restarts.size(), 3u);
    for (size_t k = 1; k < restarts.size(); ++k)
        EXPECT_NEAR (restarts[k] - restarts[k - 1], 24000, 1);
}

namespace
{
/** Feeds the tuning follower one analysis per control tick of these pitch readings. */
void feedReadings (Engine& e, const std::vector<float>& pitches, float confidence = 0.95f)
{
    e.tracker.recentlyOpen = true;
    e.tracker.noHalfPartials = e.tracker.fundamentalStrong = true;
    for (float p : pitches)
    {
        e.tracker.pitchValid = true;
        e.tracker.pitchConfidence = confidence;
        e.tracker.pitchMidi = p;
        ++e.tracker.analysisCount;
        e.controlTick();
    }
}
} // namespace

TEST (VoduruEngine, TuningFollowerRecordsOnlySteadyReadings)
{
    struct Case
    {
        const char* what;
        std::vector<float> readings;
        float confidence;
        float target;
        int recorded;
        float firstValue;
    };
    const std::vector<float> steadyFlat (12, 59.4f);
    std::vector<float> creeping;
    for (int i = 0; i < 8; ++i)
        creeping.push_back (60.0f + 0.04f * (float) i);
    std::vector<float> bent (10, 60.2f);
    bent.insert (bent.end(), 10, 60.3f);
    const Case cases[] = {
        { "60 cents flat reads 40 sharp of the note below", steadyFlat, 0.95f, 0.0f, 5, 40.0f },
        { "60 sharp around a target of 50 reads 60", std::vector<float> (9, 60.6f), 0.95f, 50.0f, 2, 60.0f },
        { "confidence 0.89 never counts", steadyFlat, 0.89f, 0.0f, 0, 0.0f },
        { "eight small steps spanning 0.28 record nothing", creeping, 0.95f, 0.0f, 0, 0.0f },
        { "a bend away from the reference records nothing more", bent, 0.95f, 0.0f, 3, 20.0f },
    };
    for (const auto& c : cases)
    {
        Engine e;
        e.prepare (48000.0);
        e.setTuneFollow (true);
        e.tuneTargetCents = c.target;
        feedReadings (e, c.readings, c.confidence);
        EXPECT_EQ (e.tuneHistCount, c.recorded) << c.what;
        if (c.recorded > 0)
        {
            EXPECT_NEAR (e.tuneHistory[0], c.firstValue, 0.05f) << c.what;
        }
        EXPECT_EQ (e.tuneTargetCents, c.target) << c.what; // too few notes for a median
    }
}

TEST (VoduruEngine, TuningOffsetReturnsToZeroAtTenCentsPerSecond)
{
    Engine e;
    e.prepare (48000.0);
    e.tuneCents = 30.0f;
    e.setTuneFollow (false);
    const int ticksPerSecond = 6000;
    for (int i = 0; i < ticksPerSecond; ++i)
        e.controlTick();
    EXPECT_NEAR (e.tuneCents, 20.0f, 0.01f);
    for (int i = 0; i < ticksPerSecond; ++i)
        e.controlTick();
    EXPECT_NEAR (e.tuneCents, 10.0f, 0.05f);
    // The last ten cents go with a one-second time constant.
    for (int i = 0; i < ticksPerSecond; ++i)
        e.controlTick();
    EXPECT_NEAR (e.tuneCents, 10.0f * std::exp (-1.0f), 0.05f);
}

// Three plucks 20 cents sharp, 1.5 s each: the follower learns +20 cents and moves the offset
// no faster than 10 cents per second.
TEST (VoduruEngine, TuningFollowerLearnsASharpGuitar)
{
    const double sr = 48000.0;
    std::vector<float> x;
    for (int midi : { 45, 52, 57 })
    {
        const auto note = plucksupport::pluck (sr, midi, 1.5, x.empty() ? 0.3 : 0.0, 20.0, 99u + (uint32_t) midi);
        x.insert (x.end(), note.begin(), note.end());
    }
    Engine e;
    e.setTuneFollow (true);
    e.prepare (sr);
    std::vector<float> l (480), r (480);
    float prev = e.tuneCents, fastest = 0.0f;
    for (size_t i = 0; i + 480 <= x.size(); i += 480)
    {
        e.process (x.data() + i, l.data(), r.data(), 480);
        fastest = std::max (fastest, std::abs (e.tuneCents - prev));
        prev = e.tuneCents;
    }
    EXPECT_EQ (e.tuneNotes, 3);
    EXPECT_NEAR (e.tuneTargetCents, 20.0f, 2.0f);
    EXPECT_GT (e.tuneCents, 0.0f);
    EXPECT_LE (fastest, 0.1f + 1e-4f); // 10 ms blocks
}

namespace
{
/** An engine in glide mode whose melody voice sounds `note` (patch 1: no transpose), with the
    bend follower anchored on three steady readings at that pitch. */
void startBending (Engine& e, int note)
{
    e.prepare (48000.0);
    e.setPatch (1);
    e.setGlide (true);
    hold (e, { note }, note);
    e.tracker.noHalfPartials = e.tracker.fundamentalStrong = e.tracker.noSubOctave = true;
    e.controlTick();
    ASSERT_EQ (e.voices[0].note, note);
    for (int i = 0; i < 3; ++i)
    {
        e.tracker.pitchValid = true;
        e.tracker.pitchConfidence = 0.95f;
        e.tracker.pitchMidi = (float) note;
        ++e.tracker.analysisCount;
        e.controlTick();
    }
    ASSERT_TRUE (e.bendActive);
}

void reading (Engine& e, float pitch, float confidence = 0.95f, int ticksAfter = 0)
{
    e.tracker.pitchValid = true;
    e.tracker.pitchConfidence = confidence;
    e.tracker.pitchMidi = pitch;
    ++e.tracker.analysisCount;
    e.controlTick();
    for (int i = 0; i < ticksAfter; ++i)
        e.controlTick();
}
} // namespace

TEST (VoduruEngine, BendIsHeldToTheEngageLimitUntilEngaged)
{
    Engine e;
    startBending (e, 60);
    reading (e, 61.0f, 0.95f, 60);
    EXPECT_FALSE (e.bendEngaged);
    EXPECT_NEAR (e.bend, Engine::kEngage, 1e-4f);
    EXPECT_NEAR (e.voices[0].pitchOffset, Engine::kEngage, 1e-4f);
    reading (e, 61.0f, 0.95f, 60);
    EXPECT_TRUE (e.bendEngaged);
    EXPECT_NEAR (e.bend, 1.0f, 1e-4f);
    // While engaged a new detected note changes no voice.
    hold (e, { 67 }, 67);
    e.tracker.noHalfPartials = e.tracker.fundamentalStrong = true;
    reading (e, 61.0f, 0.95f, 100);
    EXPECT_EQ (e.voices[0].note, 60);
}

// A reading an octave from the last accepted pitch moves the melody voice only on the third
// agreeing reading, and only at confidence 0.97 or more.
TEST (VoduruEngine, OctaveJumpNeedsThreeConfidentReadings)
{
    for (const auto& [confidence, moves] : { std::pair { 0.98f, true }, std::pair { 0.95f, false } })
    {
        Engine e;
        startBending (e, 60);
        reading (e, 48.0f, confidence);
        reading (e, 48.0f, confidence);
        EXPECT_EQ (e.voices[0].note, 60);
        reading (e, 48.0f, confidence);
        EXPECT_EQ (e.voices[0].note, moves ? 48 : 60) << confidence;
    }
}

TEST (VoduruEngine, EndedBendIsReleasedAfterTwoHundredMilliseconds)
{
    Engine e;
    startBending (e, 60);
    reading (e, 60.3f, 0.95f, 60);
    ASSERT_NEAR (e.voices[0].pitchOffset, 0.3f, 1e-4f);
    for (int i = 0; i < 3; ++i)
        reading (e, 65.0f, 0.88f); // a jump of five semitones, too unsure to lock a new note
    EXPECT_TRUE (e.bendReleasing);
    EXPECT_FALSE (e.bendActive);
    const int ticks200 = (int) (0.2 * 48000.0 / 8.0);
    for (int i = 0; i < ticks200 - 3; ++i)
        e.controlTick();
    EXPECT_NEAR (e.voices[0].pitchOffset, 0.3f, 1e-4f);
    for (int i = 0; i < 5; ++i)
        e.controlTick();
    EXPECT_EQ (e.voices[0].pitchOffset, 0.0f);
    EXPECT_FALSE (e.bendReleasing);
}

// Glide mode: after a strike two agreeing readings start the melody voice before the spectral
// melody exists; without Glide the voice waits for the melody and never gets a bend offset.
TEST (VoduruEngine, EarlyLockStartsTheMelodyVoice)
{
    for (bool glide : { true, false })
    {
        Engine e;
        e.prepare (48000.0);
        e.setGlide (glide);
        e.tracker.recentlyOpen = true;
        e.tracker.melodyNote = -1;
        e.tracker.noHalfPartials = e.tracker.fundamentalStrong = true;
        e.earlyArm = true; // as every onset does, whatever the switch
        reading (e, 64.02f);
        reading (e, 63.98f);
        EXPECT_EQ (e.voices[0].note, glide ? 64 - 12 : -1) << glide;
        EXPECT_EQ (e.voices[0].pitchOffset, 0.0f);
    }
}

// A plucked note with Glide on: patch 0's melody voice takes the note an octave down within
// 45 ms of the pluck.
TEST (VoduruEngine, GlideLocksEarlyOnPluckedNotes)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        for (int midi : { 40, 45, 52, 57, 64, 69, 76, 81 })
        {
            const double lead = 0.3;
            const auto x = plucksupport::pluck (sr, midi, 0.1, lead);
            Engine e;
            e.setGlide (true);
            e.prepare (sr);
            std::vector<float> l (x.size()), r (x.size());
            double lockedMs = -1.0;
            for (size_t i = 0; i < x.size(); i += 8)
            {
                const int n = (int) std::min<size_t> (8, x.size() - i);
                e.process (x.data() + i, l.data() + i, r.data() + i, n);
                if (lockedMs < 0.0 && i >= (size_t) (lead * sr) && e.voices[0].note == midi - 12)
                    lockedMs = 1000.0 * ((double) i - lead * sr) / sr;
            }
            EXPECT_GE (lockedMs, 0.0) << sr << " " << midi;
            EXPECT_LE (lockedMs, 45.0) << sr << " " << midi;
        }
    }
}

TEST (VoduruEngine, OnsetBurstAndBeatClockRestart)
{
    struct Case
    {
        float strength;
        float burst;
        int samplesWithoutMelody;
        bool beatsRestart;
    };
    const Case cases[] = {
        { 2.5f, 0.0f, 0, false },
        { 4.5f, 0.5f, 72000, false }, // exactly 1.5 s without melody: not yet a pause
        { 6.5f, 1.0f, 72001, true },
        { 9.0f, 1.0f, 1 << 28, true },
    };
    for (const auto& c : cases)
    {
        Engine e;
        e.prepare (48000.0);
        e.beats = 3.0;
        e.samplesWithoutMelody = c.samplesWithoutMelody;
        e.startVoice (e.voices[0], 60, true);
        e.voices[0].modEnv.stage = 3;
        e.tracker.onsetForSynth = true;
        e.tracker.onsetStrength = c.strength;
        float in = 0.0f, l = 0.0f, r = 0.0f;
        e.process (&in, &l, &r, 1);
        EXPECT_FLOAT_EQ (e.onsetBurst, c.burst) << c.strength;
        EXPECT_EQ (e.onsetCount, c.burst > 0.0f ? 1 : 0) << c.strength;
        EXPECT_EQ (e.thumpPending, c.burst > 0.0f) << c.strength;
        EXPECT_EQ (e.beats < 1.0, c.beatsRestart) << c.samplesWithoutMelody;
        EXPECT_EQ (e.voices[0].modEnv.stage, 1); // restarts regardless of the burst
    }
}

// With Sustain up the melody voice outlives the melody until the string fades: each exit of the
// hold releases it (and the chord voices).
TEST (VoduruEngine, SustainHoldExits)
{
    struct Case
    {
        const char* what;
        float env;          // tracker level during the hold
        float smoothed;     // its 150 ms smoothed value when the melody is lost
        float sustainLevel; // decaying hold level
        int ticks;
        bool stillHeld;
    };
    const int tick = 6; // 1 ms is six control ticks at 48 kHz
    const Case cases[] = {
        { "level steady", 0.05f, 0.05f, 0.5f, 200 * tick, true },
        { "level under a tenth of its smoothed value", 0.004f, 0.05f, 0.5f, 2, false },
        { "near silence for 99 ms", 0.0001f, 0.0001f, 0.5f, 99 * tick, true },
        { "near silence for 100 ms", 0.0001f, 0.0001f, 0.5f, 101 * tick, false },
        { "hold level decayed", 0.05f, 0.05f, 0.005f, 2, false },
    };
    for (const auto& c : cases)
    {
        Engine e;
        e.prepare (48000.0);
        e.setPatch (1);
        e.sustain = 0.5f;
        hold (e, { 48, 60 }, 60);
        e.controlTick();
        ASSERT_TRUE (e.voices[0].sounding());
        ASSERT_TRUE (e.voices[1].sounding());
        e.sustainEnv = c.smoothed;
        hold (e, {}, -1);
        e.tracker.env = c.env;
        e.tracker.peakHold = 0.1f;
        e.sustainLevel = c.sustainLevel;
        for (int i = 0; i < c.ticks; ++i)
            e.controlTick();
        EXPECT_EQ (e.voices[0].sounding(), c.stillHeld) << c.what;
        EXPECT_EQ (e.voices[1].sounding(), c.stillHeld) << c.what;
    }

    // Without Sustain the melody voice goes as soon as the melody does.
    Engine e;
    e.prepare (48000.0);
    hold (e, { 60 }, 60);
    e.controlTick();
    hold (e, {}, -1);
    e.controlTick();
    EXPECT_EQ (e.voices[0].ampEnv.stage, 4);
}

// noteDelayMs: an idle melody voice starts only once the note has been detected for that long;
// a sounding one changes at once.
TEST (VoduruEngine, NoteDelayHoldsBackOnlyAnIdleVoice)
{
    Engine e;
    e.prepare (48000.0);
    e.setPatch (3); // noteDelayMs 60
    hold (e, { 60 }, 60);
    const int ticks = ticksUntil (e, 60, 2000);
    EXPECT_NEAR ((ticks - 1) * 8000.0 / 48000.0, 60.0, 0.2);
    hold (e, { 64 }, 64);
    EXPECT_EQ (ticksUntil (e, 64, 1), 1);
}

TEST (VoduruEngine, BlockEdgesAndTheViolinName)
{
    Engine e;
    e.prepare (48000.0);
    float in[8] = {}, l[8], r[8];
    std::fill (l, l + 8, 7.0f);
    e.process (in, l, r, 0);
    EXPECT_EQ (l[0], 7.0f); // an empty block touches nothing
    e.process (in, l, r, 1);
    EXPECT_EQ (e.controlCountdown, 8); // the first sample after reset runs a tick
    EXPECT_EQ (l[0], 0.0f);

    // "SOLO VIOLIN" (exact case) runs no control tick; the same words in other letters do.
    for (const auto& [name, ticks] : { std::pair { "SOLO VIOLIN", false }, std::pair { "Solo Violin", true } })
    {
        Engine v;
        v.prepare (48000.0);
        v.patch.name = name;
        v.process (in, l, r, 8);
        EXPECT_EQ (v.controlCountdown != 0, ticks) << name;
    }
}

// A new preparation re-derives the rate's coefficients and forgets the learnt tuning, but keeps
// the patch and the switches.
TEST (VoduruEngine, PreparingAgainKeepsPatchAndSwitches)
{
    Engine e;
    e.prepare (48000.0);
    e.setPatch (5);
    e.setTuneFollow (true);
    e.sustain = 0.4f;
    e.tuneTargetCents = 12.0f;
    e.tuneCents = 8.0f;
    const float snapAt48 = e.snapCoef;
    e.prepare (96000.0);
    EXPECT_EQ (e.patchIndex, 5);
    EXPECT_STREQ (e.patch.name, "BRASS SECTION");
    EXPECT_TRUE (e.tuneFollow);
    EXPECT_TRUE (e.tracker.contFollow);
    EXPECT_EQ (e.sustain, 0.4f);
    EXPECT_EQ (e.tuneTargetCents, 0.0f);
    EXPECT_EQ (e.tuneCents, 0.0f);
    EXPECT_EQ (e.tracker.decimation, 8);
    EXPECT_LT (e.snapCoef, snapAt48); // twice the ticks per second for the same time constant
}
} // namespace voduru_engine_test
