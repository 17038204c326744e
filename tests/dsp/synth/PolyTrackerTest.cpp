/*
 * Plays synthetic plucks, clicks and sine tones into a PolyTracker one sample at a time and checks
 * the public state it exposes between samples. Each tracker is freshly built and must be given its
 * sample rate through prepare before the first sample; contFollow is switched on afterwards where
 * a test reads pitchValid. The sample loops turn state into timings: onsetForSynth is consumed by
 * clearing it, and a change in analysisCount marks a new analysis. The per-note arrays held,
 * onCount and offCount share one index, the MIDI number minus kLowestNote.
 */
#include "dsp/synth/PolyTracker.h"
#include "support/AllocationCounter.h"
#include "support/PluckSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace poly_tracker_test
{
using vorn::dsp::voduru::PolyTracker;

namespace
{
// Counts the true flags in held, so a result of 1 together with a check of the expected index
// proves that no other note is sounding.
int heldCount (const PolyTracker& t)
{
    int n = 0;
    for (bool h : t.held)
        n += h ? 1 : 0;
    return n;
}

/** A short click: one full-scale sample followed by a fast-decaying ring of a high partial. */
void addClick (std::vector<float>& x, size_t at, double sr)
{
    // Adds to what is already in the buffer, so clicks can sit on a noise bed or overlap. The sine
    // starts at phase zero, so the first sample adds nothing. The envelope starts at 0.5 and falls
    // by a factor e every 0.5 ms; at 48 kHz that is every 24 samples, and the click stops after
    // 144 or at the end of the buffer.
    for (size_t i = 0; i < (size_t) (0.003 * sr) && at + i < x.size(); ++i)
        x[at + i] += 0.5f * (float) (std::exp (-(double) i / (0.0005 * sr)) * std::sin (2.0 * 3.14159265 * 3000.0 * i / sr));
}
} // namespace

TEST (PolyTracker, RateDependentSetup)
{
    struct Case
    {
        double sr;
        int decimation, tauMin, tauMax, maxBin;
        double analysisRate;
    };
    // The expected rate is the sample rate over the decimation: 44100 / 4 = 11025, while 48000 / 4
    // and 96000 / 8 both give 12000. That is why the last two rows agree in every other column.
    // The bin limits describe nearly the same frequency: 1003 x 11025 / 4096 and 921 x 12000 /
    // 4096 both fall just under 2700 Hz.
    const Case cases[] = {
        { 44100.0, 4, 7, 213, 1003, 11025.0 },
        { 48000.0, 4, 8, 231, 921, 12000.0 },
        { 96000.0, 8, 8, 231, 921, 12000.0 },
    };
    for (const auto& c : cases)
    {
        PolyTracker t;
        t.prepare (c.sr);
        SCOPED_TRACE (c.sr);
        EXPECT_EQ (t.decimation, c.decimation);
        EXPECT_EQ (t.tauMin, c.tauMin);
        EXPECT_EQ (t.tauMax, c.tauMax);
        EXPECT_EQ (t.maxBin, c.maxBin);
        EXPECT_DOUBLE_EQ (t.analysisRate, c.analysisRate);
        EXPECT_NEAR (t.binHz, c.analysisRate / 4096.0, 1e-4);
        // Entries are a semitone apart and do not depend on the rate: entry 0 is D2 (MIDI 38) and
        // entry 50 is E6 (MIDI 88), as 73.416 x 2^(50/12) is about 1318.5.
        EXPECT_NEAR (t.binHzTable[0], 73.416f, 0.01f);
        EXPECT_NEAR (t.binHzTable[50], 1318.51f, 0.05f);
    }
}

// The plucked-note listening check: continuous pitch, held note and melody at three rates.
TEST (PolyTracker, FollowsPluckedNotes)
{
    const int notes[] = { 40, 45, 52, 57, 64, 69, 76, 81 };
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        for (int midi : notes)
        {
            SCOPED_TRACE ("rate " + std::to_string ((int) sr) + " note " + std::to_string (midi));
            const double lead = 0.3;
            const auto x = plucksupport::pluck (sr, midi, 0.32, lead);
            PolyTracker t;
            t.prepare (sr);
            t.contFollow = true;
            const size_t pluckAt = (size_t) (lead * sr);
            // Starts from the current count so that only analyses made during this run are taken
            // as new readings.
            int seen = t.analysisCount;
            double firstGoodMs = -1.0, melodyMs = -1.0, worstCents = 0.0, firstOnsetMs = -1.0;
            size_t lastOnset = 0;
            int maxHeld = 0, readingsInBlank = 0;
            for (size_t i = 0; i < x.size(); ++i)
            {
                t.processSample (x[i]);
                if (t.onsetForSynth)
                {
                    // The flag is cleared by whoever reads it; clearing it here makes each onset
                    // register at one sample only.
                    t.onsetForSynth = false;
                    lastOnset = i;
                    // Both indices are converted to double before subtracting, because an onset
                    // ahead of the pluck would wrap around in size_t.
                    if (firstOnsetMs < 0.0)
                        firstOnsetMs = 1000.0 * ((double) i - (double) pluckAt) / sr;
                }
                // Onsets are watched from the first sample, but everything below measures time
                // from the pluck and needs i >= pluckAt for its unsigned subtraction.
                if (i < pluckAt)
                    continue;
                const double ms = 1000.0 * (double) (i - pluckAt) / sr;
                if (t.analysisCount != seen)
                {
                    seen = t.analysisCount;
                    if (t.pitchValid)
                    {
                        // Any valid pitch within 10 ms of the latest onset (480 samples at 48 kHz)
                        // is counted, and the test demands none: the tracker has to stay silent
                        // while its input is dominated by the attack.
                        if ((double) (i - lastOnset) < 0.010 * sr)
                            ++readingsInBlank;
                        // The synth only acts on confident readings; below 0.9 an attack still
                        // ringing with the pick noise may read an octave off.
                        if (t.pitchConfidence >= 0.9f)
                        {
                            const double cents = 100.0 * (t.pitchMidi - midi);
                            // The error is taken over every confident reading, not just the first
                            // good one, so a single octave slip (1200 cents) anywhere in the note
                            // fails the 6 cent limit.
                            worstCents = std::max (worstCents, std::abs (cents));
                            if (firstGoodMs < 0.0 && std::abs (cents) <= 6.0)
                                firstGoodMs = ms;
                        }
                    }
                }
                if (melodyMs < 0.0 && t.melodyNote == midi)
                    melodyMs = ms;
                // Held notes are counted only after 120 ms, which leaves the attack time to
                // settle; from then on a second held note at any sample raises the maximum above
                // 1.
                if (ms > 120.0)
                    maxHeld = std::max (maxHeld, heldCount (t));
            }
            EXPECT_GE (firstOnsetMs, 0.0);
            EXPECT_LE (firstOnsetMs, 2.0);
            EXPECT_EQ (readingsInBlank, 0);
            // The timings start at -1, so these lower bounds fail when the event never happened;
            // the upper bounds alone would pass.
            EXPECT_GE (firstGoodMs, 0.0);
            EXPECT_LE (firstGoodMs, 45.0);
            EXPECT_LE (worstCents, 6.0);
            EXPECT_EQ (heldCount (t), 1);
            EXPECT_TRUE (t.held[(size_t) (midi - PolyTracker::kLowestNote)]);
            EXPECT_EQ (maxHeld, 1);
            EXPECT_GE (melodyMs, 0.0);
            // Of the notes listed only 40 gets the longer limit, since notes below 45 need more
            // detections in a row before they are held.
            EXPECT_LE (melodyMs, midi < 45 ? 170.0 : 140.0);
        }
    }
}

// At most one onset per 60 ms: a second strike 40 ms after the first merges into it, one 70 ms
// after it counts.
TEST (PolyTracker, OnsetsAreSpacedBySixtyMilliseconds)
{
    const double sr = 48000.0;
    for (const auto& [gapMs, expected] : { std::pair { 40.0, 1 }, std::pair { 70.0, 2 } })
    {
        std::vector<float> x ((size_t) (0.6 * sr));
        // A bed of about -100 dB that keeps the input from being digital silence. The i % 7 factor
        // breaks up the sine, and being deterministic it gives the same signal on each run.
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 1e-5f * (float) std::sin (0.37 * (double) i * (double) (i % 7 + 1));
        addClick (x, (size_t) (0.3 * sr), sr);
        addClick (x, (size_t) ((0.3 + gapMs / 1000.0) * sr), sr);
        PolyTracker t;
        t.prepare (sr);
        int onsets = 0;
        for (float v : x)
        {
            t.processSample (v);
            // Reading and clearing on every sample turns the flag into a count of separate onsets.
            onsets += t.onsetForSynth ? 1 : 0;
            t.onsetForSynth = false;
        }
        EXPECT_EQ (onsets, expected) << gapMs << " ms apart";
    }
}

// Below MIDI 45 a note needs five consecutive detections before it is held, from 45 up two.
TEST (PolyTracker, LowNotesNeedMoreDetectionsToBeHeld)
{
    const double sr = 48000.0;
    // 44 and 45 sit on either side of the boundary, so a threshold moved by one semitone fails one
    // of the two cases.
    for (const auto& [midi, needed] : { std::pair { 44, 5 }, std::pair { 45, 2 } })
    {
        const auto x = plucksupport::pluck (sr, midi, 0.4);
        PolyTracker t;
        t.prepare (sr);
        const size_t b = (size_t) (midi - PolyTracker::kLowestNote);
        int countWhenHeld = -1;
        for (float v : x)
        {
            t.processSample (v);
            // Captures the detection count at the very sample where the note becomes held, before
            // later analyses can change it. It stays -1 if the note is never held.
            if (countWhenHeld < 0 && t.held[b])
                countWhenHeld = t.onCount[b];
        }
        EXPECT_EQ (countWhenHeld, needed) << "MIDI " << midi;
        EXPECT_EQ (t.melodyNote, midi);
    }
}

// A held note that stops showing in the spectrum while the gate stays open (the player moves
// to another note) is let go on its fifth missed analysis in a row, not before.
TEST (PolyTracker, AHeldNoteIsReleasedOnItsFifthMiss)
{
    const double sr = 48000.0, pi = 3.14159265358979;
    std::vector<float> x ((size_t) (2.0 * sr));
    const size_t start = (size_t) (0.3 * sr), change = (size_t) (0.9 * sr);
    for (size_t i = start; i < x.size(); ++i)
    {
        const double t = (double) i / sr;
        // Five semitones up gives about 293.7 Hz. Only the frequency changes while the level stays
        // the same, so the old note must go through missed detections and not through a closing
        // gate.
        const double f = i < change ? 220.0 : 220.0 * std::pow (2.0, 5.0 / 12.0); // A3, then D4
        x[i] = (float) (0.3 * (0.6 * std::sin (2.0 * pi * f * t) + 0.3 * std::sin (4.0 * pi * f * t)
                               + 0.1 * std::sin (6.0 * pi * f * t)));
    }
    PolyTracker t;
    t.prepare (sr);
    const size_t a3 = 57 - PolyTracker::kLowestNote, d4 = 62 - PolyTracker::kLowestNote;
    bool heldBefore = false, released = false;
    int maxMissesWhileHeld = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        t.processSample (x[i]);
        if (i == change)
            heldBefore = t.held[a3];
        if (i > change && ! released)
        {
            // Tracks the highest miss count seen while the note is still held. Together with the
            // count of 5 at release it pins the limit from both sides: 4 keeps the note, 5 drops
            // it.
            if (t.held[a3])
                maxMissesWhileHeld = std::max (maxMissesWhileHeld, t.offCount[a3]);
            else
            {
                released = true;
                // The value also tells the two ways of losing a note apart, as clearing by a
                // closed gate leaves 99 here.
                EXPECT_EQ (t.offCount[a3], 5) << "released on the fifth miss in a row";
            }
        }
    }
    ASSERT_TRUE (heldBefore);
    EXPECT_TRUE (released);
    EXPECT_EQ (maxMissesWhileHeld, 4) << "four misses keep the note";
    EXPECT_TRUE (t.held[d4]);
    EXPECT_EQ (t.melodyNote, 62);
}

// Once the gate has been closed for 60 ms the next hop forgets every note; not before. The tone
// drops 40 dB, below the gate's -34 dB, but keeps sounding so the spectrum still shows it.
TEST (PolyTracker, ClosedGateClearsTheNoteStateAfterSixtyMilliseconds)
{
    for (double sr : { 44100.0, 48000.0 })
    {
        const double pi = 3.14159265358979;
        std::vector<float> x ((size_t) (1.2 * sr));
        const size_t start = (size_t) (0.3 * sr), drop = (size_t) (0.7 * sr);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double t = (double) i / sr;
            const double level = i < start ? 0.0 : (i < drop ? 0.3 : 0.003);
            x[i] = (float) (level * (0.6 * std::sin (2.0 * pi * 220.0 * t) + 0.3 * std::sin (2.0 * pi * 440.0 * t)
                                     + 0.1 * std::sin (2.0 * pi * 660.0 * t)))
                   + 1e-5f * (float) std::sin (0.37 * (double) i * (double) (i % 7 + 1));
        }
        PolyTracker t;
        t.prepare (sr);
        t.contFollow = true;
        long lastOpen = -1, clearedAt = -1;
        bool heldAtDrop = false;
        for (size_t i = 0; i < x.size(); ++i)
        {
            t.processSample (x[i]);
            // Keeps moving for the whole run, even after the notes are cleared, so the later check
            // that clearedAt exceeds lastOpen also proves that the gate did not reopen.
            if (t.gateOpen)
                lastOpen = (long) i;
            if (i == drop)
                heldAtDrop = t.held[57 - PolyTracker::kLowestNote];
            if (i > drop && clearedAt < 0 && heldCount (t) == 0)
            {
                clearedAt = (long) i;
                EXPECT_EQ (t.melodyNote, -1);
                EXPECT_FALSE (t.pitchValid);
                EXPECT_EQ (t.offCount[57 - PolyTracker::kLowestNote], 99);
            }
        }
        ASSERT_TRUE (heldAtDrop);
        ASSERT_GT (clearedAt, lastOpen);
        const double afterCloseMs = 1000.0 * (double) (clearedAt - lastOpen) / sr;
        EXPECT_GE (afterCloseMs, 60.0) << sr;
        // The state is cleared on a hop, so it can come up to one hop late. A hop is 96 decimated
        // samples, and the 4 inside 4000 is the decimation at both rates used: 384 samples, or 8
        // ms at 48 kHz, giving a limit of 68.1 ms. A rate with another decimation needs another
        // factor.
        EXPECT_LE (afterCloseMs, 60.0 + 96.0 * 4000.0 / sr + 0.1) << sr; // within one hop
    }
}

// Past the 150 ms attack window a decaying note (newest frame under 75 % of the oldest's
// energy) gives no pitch; a steady one does. (A tone from silence fires a second onset 60 ms
// after the first, so the window here closes at 210 ms.)
TEST (PolyTracker, DecayGuardSilencesTheTailOnly)
{
    const double sr = 48000.0;
    // With a 0.1 s time constant the energy halves about every 35 ms, while 1e9 s leaves the level
    // constant for the length of the buffer.
    for (const auto& [decaySeconds, expectPitch] : { std::pair { 0.1, false }, std::pair { 1e9, true } })
    {
        std::vector<float> x ((size_t) (0.6 * sr), 0.0f);
        const size_t start = (size_t) (0.3 * sr);
        for (size_t i = 0; i < x.size(); ++i)
        {
            if (i < start)
                x[i] = 1e-5f * (float) std::sin (0.37 * (double) i * (double) (i % 5 + 1));
            else
            {
                const double t = (double) (i - start) / sr;
                x[i] = (float) (0.3 * std::exp (-t / decaySeconds) * std::sin (2.0 * 3.14159265358979 * 220.0 * t));
            }
        }
        PolyTracker t;
        t.prepare (sr);
        t.contFollow = true;
        int seen = t.analysisCount, early = 0, late = 0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            t.processSample (x[i]);
            // Analyses before the tone leave seen untouched, so the first sample of the tone may
            // pass as a new one; at 0 ms it falls outside both windows.
            if (t.analysisCount == seen || i < start)
                continue;
            seen = t.analysisCount;
            const double ms = 1000.0 * (double) (i - start) / sr;
            // The early window lies inside the attack period, where even the decaying note must
            // give pitch. The late one starts 20 ms after that period closes at 210 ms, clear of
            // the transition.
            if (ms > 30.0 && ms < 140.0 && t.pitchValid)
                ++early;
            if (ms > 230.0 && ms < 300.0 && t.pitchValid)
                ++late;
        }
        EXPECT_GT (early, 10) << decaySeconds;
        EXPECT_EQ (late > 0, expectPitch) << decaySeconds;
    }
}

TEST (PolyTracker, ProcessingAndResetDoNotAllocate)
{
#ifdef VORN_COUNT_ALLOCATIONS
    const double sr = 48000.0;
    const auto x = plucksupport::pluck (sr, 52, 0.4);
    PolyTracker t;
    t.prepare (sr);
    t.contFollow = true;
    // Counting starts only after the signal is built and prepare has run, since both may allocate;
    // processSample and reset are what must not.
    testalloc::Scope scope;
    for (float v : x)
        t.processSample (v);
    t.reset();
    EXPECT_EQ (scope.allocations(), 0);
#else
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
}
} // namespace poly_tracker_test
