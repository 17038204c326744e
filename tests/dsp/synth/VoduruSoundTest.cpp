/*
 * Checks the synth engine and its parts against worked-out figures, then whole renders against
 * broader rules. The early tests set fields of a part or of an Engine by hand, call a single step
 * such as controlTick, violinStep or clickRender, and compare internal state or one value with a
 * number. The later ones go through render, which loads the violin bank, picks a patch, prepares a
 * fresh Engine and feeds it a plucked note block by block. Direct field writes stand in for the
 * tracker, so a change to how the engine stores pitch, onsets or envelopes also changes what these
 * tests must set up.
 */
#include "dsp/synth/UnisonStack.h"
#include "dsp/synth/VoduruEngine.h"
#include "dsp/synth/VoduruHalfBand.h"
#include "dsp/synth/VoduruLadder.h"
#include "dsp/synth/WavetableBank.h"
#include "support/AllocationCounter.h"
#include "support/PluckSupport.h"
#include "support/SignalSupport.h"
#include "VornArt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace voduru_sound_test
{
using namespace vorn::dsp::voduru;
using vorntest::rms;
using vorntest::spectrumDb;

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Compares whole names and returns the index of the first match, or -1 if there is none. Callers
// that cast the result to size_t need a name that is in the table.
int patchNamed (const char* name)
{
    const auto& table = factoryPatches();
    for (size_t i = 0; i < table.size(); ++i)
        if (std::strcmp (table[i].name, name) == 0)
            return (int) i;
    return -1;
}

struct Render
{
    // Left and right output, each as long as the input that made it.
    std::vector<float> l, r;
};

/** Runs a fresh engine on patch `index` over `in` in blocks of `block` samples. */
Render render (int index, const std::vector<float>& in, int block, double sr = 48000.0, bool glide = true)
{
    Engine e;
    loadViolinBank (e.violin, VornArt::voduru_violin_bin, (size_t) VornArt::voduru_violin_binSize);
    e.setPatch (index);
    e.setGlide (glide);
    e.prepare (sr);
    Render out { std::vector<float> (in.size()), std::vector<float> (in.size()) };
    for (size_t i = 0; i < in.size(); i += (size_t) block)
    {
        // The last block is cut to what is left: 1000 samples in blocks of 512 run as 512 and then
        // 488, so the output pointers stay within their vectors.
        const int n = (int) std::min ((size_t) block, in.size() - i);
        e.process (in.data() + i, out.l.data() + i, out.r.data() + i, n);
    }
    return out;
}

/** Frequency of the lowest spectral peak within 20 dB of the strongest one, over [from, from + len). */
double lowestStrongPartialHz (const Render& x, size_t from, size_t len, double sr)
{
    return plucksupport::lowestStrongPartialHz (x.l, x.r, from, len, sr);
}
} // namespace

TEST (VoduruSound, WavetableBankShapeAndBandLimits)
{
    auto& bank = Engine::bank();
    bank.build();
    // 202851 is 99 times 2049: rows of 2048 samples plus one guard sample, which fits nine tables
    // with the eleven levels 0 to 10.
    ASSERT_EQ (bank.data.size(), (size_t) 202851);
    for (int t = 0; t < WavetableBank::kTables; ++t)
    {
        const float* nine = bank.table (t, 9);
        const float* ten = bank.table (t, 10);
        double sineError = 0.0, tenPeak = 0.0;
        for (int n = 0; n < WavetableBank::kSize; ++n)
        {
            sineError = std::max (sineError, std::abs (nine[n] - std::sin (2.0 * kPi * n / 2048.0)));
            tenPeak = std::max (tenPeak, (double) std::abs (ten[n]));
        }
        EXPECT_LT (sineError, 1e-5) << t; // level 9: a pure sine
        EXPECT_EQ (tenPeak, 0.0) << t;    // level 10: silent
        const float* full = bank.table (t, 0);
        // The guard sample repeats the first one, so an interpolated read between samples 2047 and
        // 2048 joins up with the start of the cycle.
        EXPECT_EQ (full[2048], full[0]) << t;
        double peak = 0.0;
        for (int n = 0; n < 2048; ++n)
            peak = std::max (peak, (double) std::abs (full[n]));
        EXPECT_NEAR (peak, 1.0, 1e-6) << t;
    }
}

TEST (VoduruSound, StackLayoutFigures)
{
    struct Case
    {
        int voices;
        float detune, spread;
        // Offsets are in cents. Angles are pan positions as a share of a quarter turn, 0 being
        // hard left and 1 hard right; an empty list leaves the pan of that case unchecked.
        std::vector<float> offsets, anglesOverHalfPi;
    };
    // With spread 0.8 the outermost pair of five sits at 0.5 -/+ 0.4, that is 0.1 and 0.9. The
    // inner pair is at 0.5 +/- 0.2 with its sides swapped: the flat copy goes to 0.7 and the sharp
    // one to 0.3.
    const Case cases[] = {
        { 7, 12.0f, 0.8f, { -12.0f, -6.0f, -2.4f, 0.0f, 2.4f, 6.0f, 12.0f }, {} },
        { 5, 12.0f, 0.8f, { -12.0f, -3.975f, 0.0f, 3.975f, 12.0f }, { 0.1f, 0.7f, 0.5f, 0.3f, 0.9f } },
        { 1, 12.0f, 0.8f, { 0.0f }, { 0.5f } },
    };
    for (const auto& c : cases)
    {
        UnisonStack s;
        s.voices = c.voices;
        s.detuneCents = c.detune;
        s.spread = c.spread;
        // No wavetable bank is needed here, because only the layout is read and the stack is never
        // ticked.
        s.prepare (96000.0, 1u, nullptr);
        // Dividing by the square root of the count keeps the summed power level when copies are
        // out of step: seven voices get about 0.378 each.
        EXPECT_FLOAT_EQ (s.norm, 1.0f / std::sqrt ((float) c.voices));
        for (size_t i = 0; i < c.offsets.size(); ++i)
            EXPECT_NEAR (s.detuneOffset[i], c.offsets[i], 1e-4f) << c.voices << " osc " << i;
        for (size_t i = 0; i < c.anglesOverHalfPi.size(); ++i)
        {
            const float angle = c.anglesOverHalfPi[i] * (float) kPi * 0.5f;
            // Cosine and sine of one angle keep the power constant across the pan: 0.1 of a
            // quarter turn is 9 degrees, giving about 0.988 left and 0.156 right.
            EXPECT_NEAR (s.gainL[i], std::cos (angle), 1e-5f) << c.voices << " osc " << i;
            EXPECT_NEAR (s.gainR[i], std::sin (angle), 1e-5f) << c.voices << " osc " << i;
        }
    }

    // Chord voices take 0.8 of the patch's detune; the thump's stack has its fixed three-copy layout.
    Engine e;
    e.prepare (48000.0);
    const float detune = e.patch.synthStacks[0].detuneCents;
    EXPECT_FLOAT_EQ (e.voices[0].layers[0].detuneCents, detune);
    for (int v = 1; v < Engine::kVoices; ++v)
        EXPECT_FLOAT_EQ (e.voices[v].layers[0].detuneCents, 0.8f * detune);
    // These are the cosines of 22.5, 45 and 67.5 degrees. The right gains are the same list read
    // backwards, since the sine of an angle is the cosine of its complement.
    const float thumpL[] = { 0.92388f, 0.70711f, 0.38268f };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (e.thumpStack.detuneOffset[i], 9.0f * (float) (i - 1), 1e-5f);
        EXPECT_NEAR (e.thumpStack.gainL[i], thumpL[i], 1e-5f);
        EXPECT_NEAR (e.thumpStack.gainR[i], thumpL[2 - i], 1e-5f);
    }
}

TEST (VoduruSound, StackPlaysItsPitchAndFreezesAtZero)
{
    auto& bank = Engine::bank();
    bank.build();
    for (int wave : { 0, 1, 2 })
    {
        UnisonStack s;
        s.voices = 1;
        s.wave = wave;
        // Drift would move the pitch during the measurement, so it is turned off.
        s.driftCents = 0.0f;
        s.prepare (48000.0, 99u, &bank);
        // At 48 kHz, 375 Hz has a period of exactly 128 samples, so the 8192 samples hold 64 whole
        // cycles and the spectral peak is not smeared by a cut-off cycle.
        s.setFreq (375.0f, 16, 1.0f, 0.0f);
        Render x { std::vector<float> (8192), std::vector<float> (8192) };
        for (size_t i = 0; i < x.l.size(); ++i)
            s.tick (x.l[i], x.r[i]);
        EXPECT_NEAR (lowestStrongPartialHz (x, 0, x.l.size(), 48000.0), 375.0, 0.5) << wave;

        // At zero frequency the phase must stand still, so two ticks in a row give the same value.
        // The finite check catches a division or logarithm of zero in choosing the table level.
        s.setFreq (0.0f, 16, 1.0f, 0.0f);
        float a, b, c, d;
        s.tick (a, b);
        s.tick (c, d);
        EXPECT_TRUE (std::isfinite (a)) << wave;
        EXPECT_EQ (a, c) << wave;
    }

    // Two stacks with the same seed make the same sound.
    UnisonStack p, q;
    // Vibrato jitter, strum and scoop are all switched on so that the comparison covers them too.
    // Exact equality holds only while both stacks take their random draws in the same order from
    // the seed.
    for (auto* s : { &p, &q })
    {
        s->voices = 7;
        s->vibDepthCents = 20.0f;
        s->vibJitter = 0.5f;
        s->strumMs = 30.0f;
        s->scoopCents = 40.0f;
        s->prepare (96000.0, 1234u, &bank);
        s->trigger();
    }
    // 4000 samples at 96 kHz are about 42 ms, which outlasts the 30 ms strum.
    for (int i = 0; i < 4000; ++i)
    {
        if (i % 16 == 0)
        {
            p.setFreq (220.0f, 16, 1.0f, 1.0f);
            q.setFreq (220.0f, 16, 1.0f, 1.0f);
        }
        float pl, pr, ql, qr;
        p.tick (pl, pr);
        q.tick (ql, qr);
        ASSERT_EQ (pl, ql);
        ASSERT_EQ (pr, qr);
    }
}

TEST (VoduruSound, LadderAndDecimatorFigures)
{
    struct Case
    {
        float resonance, drive, k, out;
    };
    // The figures fit k = 3.96 times the resonance held to 0..1.05, so 1.2 gives 4.158 and -0.5
    // gives 0. The output gain fits 1 / (1 + 0.4 (drive - 1)), so drive 4 gives 1 / 2.2, while a
    // drive below 1 counts as 1.
    for (const auto& c : { Case { 1.0f, 1.0f, 3.96f, 1.0f }, Case { 1.2f, 4.0f, 4.158f, 1.0f / 2.2f },
                           Case { -0.5f, 0.5f, 0.0f, 1.0f } })
    {
        Ladder f;
        f.prepare (96000.0);
        f.set (1000.0, c.resonance, c.drive);
        EXPECT_NEAR (f.k, c.k, 1e-4f) << c.resonance;
        EXPECT_NEAR (f.out, c.out, 1e-6f) << c.drive;
    }

    HalfBand h;
    h.design();
    for (int i = 1; i <= 40; ++i)
    {
        const float y = h.step (1.0f, 1.0f);
        // Each step takes two input samples and returns one. Outputs before the 32nd may still mix
        // in the empty history; after that a constant 1 must come out as 1, which is unity gain at
        // zero frequency.
        if (i >= 32)
        {
            EXPECT_NEAR (y, 1.0f, 1e-5f) << i;
        }
    }
}

TEST (VoduruSound, SectionPanAndRangeFade)
{
    Engine e;
    // A copy, so the edits below leave the shared factory table as it is for the other tests.
    Patch p = factoryPatches()[(size_t) patchNamed ("BRASS SECTION")];
    for (auto& sec : p.sections)
    {
        sec.stack.on = false;
    }
    p.sections[0].stack.on = true;
    p.sections[0].pan = 1.0f;
    p.sections[0].rangeHigh = 60.0f;
    p.sections[1].pan = 0.0f;
    p.transpose = 0.0f;
    p.noteDelayMs = 0.0f;
    // The patch is put in place before prepare, since the pan gains and detunes checked next are
    // expected to be there once prepare returns.
    e.patch = p;
    e.prepare (48000.0);
    EXPECT_NEAR (e.voices[0].sections[0].outL, 0.0f, 1e-6f);
    // The gains fit an equal-power pan scaled by the square root of 2: the centre gives 1 on both
    // sides, and hard right gives 0 and 1.414.
    EXPECT_NEAR (e.voices[0].sections[0].outR, std::sqrt (2.0f), 1e-6f);
    EXPECT_NEAR (e.voices[0].sections[1].outL, 1.0f, 1e-6f);
    EXPECT_NEAR (e.voices[0].sections[1].outR, 1.0f, 1e-6f);
    // Sections in chord voices take 0.85 of the patch's detune, unlike the 0.8 used for the synth
    // layers.
    EXPECT_FLOAT_EQ (e.voices[1].sections[0].stack.detuneCents, 0.85f * p.sections[0].stack.detuneCents);

    // A note 3 semitones above the section's top plays at half gain, 6 above is silent.
    struct Case
    {
        int note;
        float gain;
    };
    for (const auto& c : { Case { 63, 0.5f }, Case { 66, 0.0f }, Case { 60, 1.0f } })
    {
        e.reset();
        e.startVoice (e.voices[0], c.note, false);
        // The note is marked as held and as the melody with the tracker open, so the control ticks
        // below find it still playing and do not release the voice. The held array starts at
        // kLowestNote, hence the subtraction.
        e.tracker.held.fill (false);
        e.tracker.held[(size_t) (c.note - PolyTracker::kLowestNote)] = true;
        e.tracker.melodyNote = c.note;
        e.tracker.recentlyOpen = true;
        // The range gain is read only after these ticks, which gives it time to settle within
        // 0.001 of its target.
        for (int t = 0; t < 600; ++t) // 100 ms of control ticks
            e.controlTick();
        EXPECT_NEAR (e.voices[0].sections[0].rangeGain, c.gain, 1e-3f) << c.note;
    }
}

TEST (VoduruSound, OnsetAccentsRestartOnlyTheAccentedSections)
{
    Engine e;
    e.setPatch (patchNamed ("BRASS SECTION"));
    ASSERT_GT (e.patch.sections[0].accentAmount, 0.0f);
    // Section 1 is the control case: with no accent amount, a new onset must leave its envelope
    // alone.
    e.patch.sections[1].accentAmount = 0.0f;
    e.prepare (48000.0);
    e.tracker.recentlyOpen = true;
    e.tracker.melodyNote = 57; // a held melody note
    Engine::Voice* held = nullptr;
    // Ticks until some voice has started its sections, without assuming which voice takes the
    // melody or how long the patch delays the note. The limit of 1000 ends the search if none
    // starts.
    for (int tick = 0; tick < 1000 && held == nullptr; ++tick)
    {
        e.controlTick();
        for (auto& voice : e.voices)
            if (voice.sectionsStarted)
                held = &voice;
    }
    ASSERT_NE (held, nullptr);
    auto& v = *held;
    for (int si = 0; si < 5; ++si)
        if (e.patch.sections[si].stack.on)
            v.sections[si].modEnv.stage = 3; // held at sustain

    ++e.onsetCount; // a new guitar onset while the note holds
    e.controlTick();
    ASSERT_TRUE (v.sectionsStarted);
    // Stage 1 is the restarted attack; sections without an accent stay at 3.
    for (int si = 0; si < 5; ++si)
        if (e.patch.sections[si].stack.on)
            EXPECT_EQ (v.sections[si].modEnv.stage, e.patch.sections[si].accentAmount > 0.0f ? 1 : 3) << "section " << si;

    // The same count again is no new onset.
    for (int si = 0; si < 5; ++si)
        v.sections[si].modEnv.stage = 3;
    e.controlTick();
    for (int si = 0; si < 5; ++si)
        if (e.patch.sections[si].stack.on)
            EXPECT_EQ (v.sections[si].modEnv.stage, 3) << "section " << si;
}

TEST (VoduruSound, VowelFormants)
{
    Engine e;
    e.patch.vocalMix = 1.0f;
    e.patch.vowel = 2.0f;
    e.patch.vowelOpen = 0.0f;
    e.patch.vowelLfoA = 0.0f;
    e.patch.upperFormantDb = 6.0f;
    e.prepare (48000.0);
    // Vowel position 2 lies on a table entry, so the expected figures are plain entries with no
    // blend of neighbours.
    e.setVowel (e.patch);
    EXPECT_FLOAT_EQ (e.vowelPos, 2.0f);
    const double hz[5] = { 800, 1150, 2800, 3500, 4950 };
    // The patch's upper formant boost of 6 dB applies to the third to fifth formants only, so the
    // third becomes -14 dB, a gain of about 0.2.
    const double db[5] = { 0, -4, -20 + 6, -36 + 6, -60 + 6 };
    for (int n = 0; n < 5; ++n)
    {
        const auto& l = e.formantA.left[n];
        const auto& r = e.formantA.right[n];
        EXPECT_NEAR (l.g, std::tan (kPi * hz[n] / 48000.0), 1e-6) << n;
        // The right bank is tuned 2.5 percent higher than the left, 820 Hz against 800 for the
        // first formant, which makes the two channels differ.
        EXPECT_NEAR (r.g, std::tan (kPi * 1.025 * hz[n] / 48000.0), 1e-6) << n;
        EXPECT_NEAR (e.formantA.gain[n], std::pow (10.0, db[n] / 20.0), 1e-6) << n;
    }

    // Position 4 is the vowel i exactly; the choir's bass mode puts the bass table on both banks.
    e.patch.vowel = 4.0f;
    // A position that no vowel here has, so setVowel cannot take the new one for unchanged and
    // keep the old coefficients.
    e.vowelPos = -1.0f;
    e.setVowel (e.patch);
    EXPECT_NEAR (e.formantA.left[1].g, std::tan (kPi * 1700.0 / 48000.0), 1e-6);
    e.patch.choirMode = 2;
    e.patch.choirSpread = 0.0f;
    e.patch.vowel = 2.0f;
    e.vowelPos = -1.0f;
    e.setVowel (e.patch);
    // The bass table puts the first formant of this vowel at 600 Hz, where the earlier table had
    // 800. With choirSpread at 0 both banks agree.
    EXPECT_NEAR (e.formantA.left[0].g, std::tan (kPi * 600.0 / 48000.0), 1e-6);
    EXPECT_NEAR (e.formantB.left[0].g, std::tan (kPi * 600.0 / 48000.0), 1e-6);
}

TEST (VoduruSound, OutputLowCut)
{
    struct Case
    {
        double hz, db, tolerance;
    };
    // These figures match a second-order Butterworth high-pass at 29 Hz: at 10 Hz the power falls
    // by 1 + 2.9^4, about 71.7 times or 18.6 dB.
    for (const auto& c : { Case { 10.0, -18.6, 0.1 }, Case { 100.0, -0.03, 0.02 } })
    {
        Engine e;
        e.patch.lowCutHz = 29.0f;
        e.prepare (48000.0);
        const int n = 96000;
        double inPower = 0.0, outPower = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const float s = (float) std::sin (2.0 * kPi * c.hz * i / 48000.0);
            float x[2] = { s, s };
            e.lowCutStep (x);
            // The first second lets the filter settle. The second one holds whole cycles of both
            // test tones, so the power ratio is not skewed by a partial cycle.
            if (i >= n / 2)
            {
                inPower += s * s;
                outPower += x[0] * x[0];
            }
        }
        EXPECT_NEAR (10.0 * std::log10 (outPower / inPower), c.db, c.tolerance) << c.hz;
    }
}

TEST (VoduruSound, GrainCloudRules)
{
    // With grainLevel 0 the mix passes and the cloud stands still.
    const double sr = 48000.0;
    const auto x = plucksupport::pluck (sr, 57, 1.0);
    const int granular = patchNamed ("GRANULAR ENGINE TEST");
    {
        Engine e;
        e.setPatch (granular);
        e.patch.grainLevel = 0.0f;
        e.prepare (sr);
        std::vector<float> l (x.size()), r (x.size());
        e.process (x.data(), l.data(), r.data(), (int) x.size());
        // A write position still at 0 after a full pluck shows that nothing was recorded.
        EXPECT_EQ (e.grains.writePos, 0);
    }
    // Playing: the cloud records and grains start.
    {
        Engine e;
        e.setPatch (granular);
        e.prepare (sr);
        std::vector<float> l (x.size()), r (x.size());
        int most = 0;
        // Small blocks let the pool be inspected during playback; after one long call, grains that
        // had already ended would be missed.
        for (size_t i = 0; i < x.size(); i += 64)
        {
            e.process (x.data() + i, l.data() + i, r.data() + i, (int) std::min<size_t> (64, x.size() - i));
            int active = 0;
            for (const auto& g : e.grains.pool)
                active += g.active ? 1 : 0;
            most = std::max (most, active);
        }
        // The cloud records one frame for each input sample, so the position equals the input
        // length.
        EXPECT_EQ (e.grains.writePos, (std::int64_t) x.size());
        EXPECT_GT (most, 0);
        EXPECT_NE (e.chordMask, 0);
    }

    // Transpositions: octaves by range, fifths by the adopted chord (pitch classes of A major).
    GrainCloud g;
    g.noteLow = 40.0f;
    g.noteHigh = 100.0f;
    // Bit n stands for pitch class n, counted from C, so A is bit 9.
    g.pitchClasses = (1 << 9) | (1 << 1) | (1 << 4); // A, C#, E
    struct Case
    {
        int root, t;
        bool ok;
    };
    // 95 + 12 is 107, above noteHigh. 57 + 7 is 64, an E, and passes; 61 + 7 is 68, a G sharp
    // outside the mask, and fails. With no root (-1) fifths are refused but octaves still pass.
    for (const auto& c : { Case { 57, 12, true }, Case { 95, 12, false }, Case { 95, 0, true }, Case { 57, 7, true },
                           Case { 57, 19, true }, Case { 61, 7, false }, Case { -1, 7, false }, Case { -1, 24, true } })
    {
        g.rootNote = c.root;
        EXPECT_EQ (g.allowed (c.t), c.ok) << c.root << " + " << c.t;
    }
    g.rootNote = 57;
    g.pitchClasses = 0;
    // An empty mask means no chord has been adopted, so the fifth accepted above is now refused.
    EXPECT_FALSE (g.allowed (7));
}

TEST (VoduruSound, ViolinZonesAndReads)
{
    ViolinVoice v;
    ASSERT_TRUE (loadViolinBank (v, VornArt::voduru_violin_bin, (size_t) VornArt::voduru_violin_binSize));
    struct Case
    {
        float midi;
        int zone;
    };
    // For roots three semitones apart from 55, 56.5 is halfway between the first two, and the tie
    // goes to the lower zone. Notes beyond the last root stay in zone 13.
    for (const auto& c : { Case { 50.0f, 0 }, Case { 56.5f, 0 }, Case { 56.6f, 1 }, Case { 94.0f, 13 }, Case { 120.0f, 13 } })
        EXPECT_EQ (v.nearestMF (c.midi), c.zone) << c.midi;

    // Above a ratio of 1.12 the second rendition is read; the position wraps inside the loop.
    const auto& z = v.zones[3];
    // Each read advances the position it is given, so the two reads need their own. The value
    // returned belongs to the position before the advance, here a whole index with nothing to
    // interpolate.
    double posA = 1000.0, posB = 1000.0;
    const float a = v.readAt (3, posA, 1.0f);
    const float b = v.readAt (3, posB, 1.2f);
    EXPECT_EQ (a, (float) v.samples[z.offsetA + 1000] / 32768.0f);
    EXPECT_EQ (b, (float) v.samples[z.offsetB + 1000] / 32768.0f);
    // Half a sample before the end plus a step of 1 lands half a sample past it. The wrap must
    // carry that fraction over to loopStart + 0.5, or the loop would click.
    double end = (double) z.loopEnd - 0.5;
    v.readAt (3, end, 1.0f);
    EXPECT_NEAR (end, z.loopStart + 0.5, 1e-9);

    // Without a bank the violin is silent.
    Engine e;
    e.setPatch (patchNamed ("SOLO VIOLIN"));
    e.prepare (48000.0);
    const auto x = plucksupport::pluck (48000.0, 57, 1.0);
    std::vector<float> l (x.size()), r (x.size());
    e.process (x.data(), l.data(), r.data(), (int) x.size());
    EXPECT_EQ (rms (l), 0.0);
}

namespace
{
/** A small bank in which every rendition holds one constant, so a read gives back which zone,
    layer and rendition it came from: soft zone z is 1000 (z + 1) in rendition A and 500 more in B;
    its loud zone holds minus half of that. */
struct ConstantBank
{
    static constexpr int kLength = 64;
    // The voice keeps only a pointer into this vector, so the bank has to stay alive and unchanged
    // for as long as the voice reads from it.
    std::vector<std::int16_t> data;

    static float value (int zone, bool renditionB, bool loud)
    {
        // Zone 5 gives 6000 / 32768 in rendition A and 6500 / 32768 in B. The loud layer's
        // opposite sign makes a wrong layer mix stand out.
        const float v = (1000.0f * (float) (zone + 1) + (renditionB ? 500.0f : 0.0f)) / 32768.0f;
        return loud ? -0.5f * v : v;
    }

    void install (ViolinVoice& v)
    {
        data.clear();
        for (int z = 0; z < ViolinVoice::kZoneCount; ++z)
        {
            auto& zone = v.zones[z];
            // Zones 0 to 13 are the soft layer and those from 14 on the loud one, with the same
            // roots again: zone 5 and zone 19 both have root 70.
            zone.layer = (std::uint8_t) (z / 14);
            zone.rootNote = (std::uint8_t) (55 + 3 * (z % 14));
            zone.offsetA = (std::int32_t) data.size();
            zone.offsetB = zone.offsetA + kLength;
            zone.loopStart = 16;
            zone.loopEnd = kLength - 8;
            zone.length = kLength;
            // Rendition A is written first and B right after it, matching offsetA and offsetB.
            for (int b = 0; b < 2; ++b)
                data.insert (data.end(), (size_t) kLength, (std::int16_t) std::lround (value (z % 14, b == 1, z >= 14) * 32768.0f));
        }
        // The pointer is taken after the last insert, because a growing vector may move its
        // storage; the zones hold indexes, which stay valid.
        v.samples = data.data();
        v.sampleCount = (std::int64_t) data.size();
        v.loaded = true;
    }
};

/** Holds the tracker at a steady pitch and level, then runs one violin sample and gives back the
    value that entered the tone filters (recovered from the first one-pole's step). */
float violinSample (Engine& e, float midi, float level, bool onset)
{
    e.tracker.pitchValid = true;
    e.tracker.pitchMidi = midi;
    e.tracker.env = level;
    e.tracker.recentlyOpen = true;
    // Set to the same level as the tracker's envelope, so the layer weight does not lag behind a
    // change of level.
    e.violinLevel = level;
    const float before = e.violinLp1;
    e.violinStep (0.0f, onset);
    // The filter moves by c1 times the distance to its input, so dividing its move by c1 gives the
    // input back. The cutoff, 1800 to 11800 Hz for a tone of 0 to 1, uses violinTone1 as the step
    // left it.
    const double c1 = 1.0 - std::exp (-2.0 * kPi * (1800.0 + 10000.0 * e.violinTone1) / e.violinRate);
    return (float) (before + (e.violinLp1 - before) / c1);
}
} // namespace

TEST (VoduruSound, ViolinLayerWeightAndRendition)
{
    struct Case
    {
        float level;
        float semisAboveRoot;
        double rate;
        float weight;   // share of the loud layer
        bool renditionB;
    };
    // The loud share is (level - 0.25) / 0.55 held to 0..1, so 0.525 gives 0.5. Two semitones up
    // is a ratio of 1.1225, just over 1.12, and selects B; 1.9 gives 1.116 and stays on A. At 96
    // kHz the ratio is halved, so A is read again.
    for (const auto& c : { Case { 0.1f, 0.0f, 48000.0, 0.0f, false }, Case { 0.25f, 0.0f, 48000.0, 0.0f, false },
                           Case { 0.525f, 0.0f, 48000.0, 0.5f, false }, Case { 0.8f, 0.0f, 48000.0, 1.0f, false },
                           Case { 0.95f, 0.0f, 48000.0, 1.0f, false }, Case { 0.1f, 2.0f, 48000.0, 0.0f, true },
                           Case { 0.1f, 1.9f, 48000.0, 0.0f, false }, Case { 0.1f, 2.0f, 96000.0, 0.0f, false },
                           Case { 0.1f, -2.0f, 48000.0, 0.0f, false } })
    {
        Engine e;
        ConstantBank bank;
        bank.install (e.violin);
        e.setPatch (patchNamed ("SOLO VIOLIN"));
        e.prepare (c.rate);
        const int zone = 5;
        const float root = 55.0f + 3.0f * (float) zone;
        violinSample (e, root, c.level, true); // starts on the zone's own note
        // Two semitones above root 70 is nearer to the next root, 73, but without an onset the
        // sounding zone is kept.
        const float v = violinSample (e, root + c.semisAboveRoot, c.level, false);
        const float soft = ConstantBank::value (zone, c.renditionB, false);
        const float loud = ConstantBank::value (zone, c.renditionB, true);
        EXPECT_EQ (e.violinZone, zone);
        EXPECT_NEAR (v, soft + (loud - soft) * c.weight, 2e-5f) << "level " << c.level << " +" << c.semisAboveRoot << " at " << c.rate;
    }
}

TEST (VoduruSound, ViolinZoneChangeIsA25MsEqualPowerCrossfade)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        Engine e;
        ConstantBank bank;
        bank.install (e.violin);
        e.setPatch (patchNamed ("SOLO VIOLIN"));
        e.prepare (rate);
        const float level = 0.525f; // both layers at half weight
        violinSample (e, 70.0f, level, true); // zone 5, root 70
        for (int i = 0; i < 100; ++i)
            violinSample (e, 72.4f, level, false); // within 2.5 semitones: stays
        ASSERT_EQ (e.violinZone, 5);
        // A negative violinXfade means that no crossfade is running.
        ASSERT_LT (e.violinXfade, 0.0f);

        // Up to 76 (zone 7's root): the old zone is now read 6 semitones up, from its B rendition
        // at 48 kHz; at 96 kHz its ratio is halved and rendition A is read.
        auto mixed = [] (int zone, bool b) { return 0.5f * (ConstantBank::value (zone, b, false) + ConstantBank::value (zone, b, true)); };
        const float oldV = mixed (5, rate < 60000.0), newV = mixed (7, false);
        // 25 ms is 1200 samples at 48 kHz and 2400 at 96 kHz.
        const int expectedLength = (int) std::lround (0.025 * rate);
        int k = 0;
        // Twice the expected length is a stop for a fade that never ends; the length check after
        // the loop then fails.
        for (; k < 2 * expectedLength; ++k)
        {
            const float v = violinSample (e, 76.0f, level, false);
            // The angle runs from 0, the old zone alone, to a quarter turn, the new zone alone.
            // Squared cosine and sine add up to 1, so the power holds through the fade.
            const double theta = std::min (1.0, (double) k / rate / 0.025) * kPi / 2.0;
            ASSERT_NEAR (v, std::cos (theta) * oldV + std::sin (theta) * newV, 1e-4) << "sample " << k << " at " << rate;
            if (e.violinXfade < 0.0f)
                break;
            ASSERT_EQ (e.violinZoneNext, 7);
        }
        EXPECT_NEAR (k + 1, expectedLength, 1) << rate;
        EXPECT_EQ (e.violinZone, 7);
        EXPECT_NEAR (violinSample (e, 76.0f, level, false), newV, 2e-5f);

        // An onset during a crossfade cancels it and restarts in the nearest zone.
        violinSample (e, 64.0f, level, false);
        ASSERT_GE (e.violinXfade, 0.0f);
        violinSample (e, 64.0f, level, true);
        EXPECT_LT (e.violinXfade, 0.0f);
        EXPECT_EQ (e.violinZone, 3);
    }
}

TEST (VoduruSound, ThumpLandsBetween220And560Hz)
{
    struct Case
    {
        int note;
        float hz;
    };
    // The note is moved by octaves into the range: 40 is 82.4 Hz and needs two octaves up, since
    // 164.8 is still below 220; 84 is 1046.5 Hz and drops one. 57 is exactly 220 Hz and stays.
    for (const auto& c : { Case { 40, 329.6f }, Case { 84, 523.3f }, Case { 57, 220.0f } })
    {
        Engine e;
        e.prepare (48000.0);
        ASSERT_GT (e.patch.thumpLevel, 0.0f);
        e.thumpPending = true;
        e.thumpNote = c.note;
        e.thumpWait = 0;
        e.controlTick(); // no melody: fires on the armed note
        EXPECT_FALSE (e.thumpPending);
        EXPECT_NEAR (e.thumpFreq, c.hz, 0.05f) << c.note;
        EXPECT_EQ (e.thumpTime, 0.0f);
    }
}

TEST (VoduruSound, ClickDecaysAtItsPatchTimeAndEndsAfterEightOfThem)
{
    // Fires the click of "5-17 ENGINE TEST" with its decay set to each of these times; the noise
    // and filters are alike in every engine, so the ratio of two renders is the ratio of the envelopes.
    struct Case
    {
        float decayMs;
        double decayS; // after the 5 ms floor
    };
    // The longest decay comes first because the other renders are compared with it sample by
    // sample, so it must have a value at each index they reach.
    const Case cases[] = { { 65.0f, 0.065 }, { 1.0f, 0.005 }, { 20.0f, 0.02 } };
    const double sr = 48000.0;
    std::vector<std::vector<float>> left;
    for (const auto& c : cases)
    {
        Engine e;
        e.setPatch (patchNamed ("5-17 ENGINE TEST"));
        e.patch.clickDecayMs = c.decayMs;
        e.prepare (sr);
        ASSERT_GT (e.patch.clickLevel, 0.0f);
        // Fires the click by hand: a full burst level and a click time of zero.
        e.onsetBurst = 1.0f;
        e.clickTime = 0.0f;
        std::vector<float> l;
        float cl = 0.0f, cr = 0.0f;
        while (l.size() < (size_t) sr)
        {
            // The click time stops advancing once the click is over, which ends the loop; the
            // one-second limit is never needed for a longest click of 0.52 s.
            const float last = e.clickTime;
            e.clickRender (cl, cr);
            if (e.clickTime == last)
                break; // over
            l.push_back (cl);
            ASSERT_NE (cl, cr); // left and right are separate noises
        }
        EXPECT_NEAR ((double) l.size(), 8.0 * c.decayS * sr, 1.0) << c.decayMs;
        EXPECT_EQ (cl, 0.0f);
        EXPECT_EQ (cr, 0.0f);
        left.push_back (std::move (l));
    }
    for (size_t j = 1; j < left.size(); ++j)
        for (size_t i = 0; i < left[j].size(); i += 7)
        {
            // Time starts at one sample, not zero, because the click time has already advanced
            // when the envelope is applied.
            const double t = (double) (i + 1) / sr;
            const double ratio = std::exp (-t / cases[j].decayS + t / cases[0].decayS);
            ASSERT_NEAR (left[j][i], left[0][i] * ratio, 1e-3 * std::abs (left[0][i] * ratio) + 1e-9) << "sample " << i << ", " << cases[j].decayMs << " ms";
        }
}

TEST (VoduruSound, TrackedNoteSoundsAtThePlayedPitch)
{
    const double sr = 48000.0;
    const int midi = 57;
    const double lead = 0.3;
    const auto x = plucksupport::pluck (sr, midi, 4.0, lead);
    struct Case
    {
        const char* patch;
        double shiftSemis;
        double fromSeconds; // start of the measured half second, after the pluck
        double rate;
    };
    for (const auto& c : { Case { "5-17 ENGINE TEST", -24.0, 0.4, sr }, Case { "TIDE SWELL", 0.0, 1.6, sr },
                           Case { "SOLO VIOLIN", 0.0, 0.6, sr }, Case { "SOLO VIOLIN", 0.0, 0.6, 2.0 * sr } })
    {
        const int index = patchNamed (c.patch);
        ASSERT_GE (index, 0) << c.patch;
        // For the double rate the pluck is made anew at that rate, so pitch and timing in seconds
        // stay the same.
        const auto in = c.rate == sr ? x : plucksupport::pluck (c.rate, midi, 4.0, lead);
        const auto y = render (index, in, 128, c.rate);
        const size_t from = (size_t) ((lead + c.fromSeconds) * c.rate);
        const double hz = lowestStrongPartialHz (y, from, (size_t) (0.5 * c.rate), c.rate);
        // 57 - 24 is note 33, or 55 Hz; without a shift it is 220 Hz. The tolerance is in cents,
        // so it is equally strict at both pitches.
        const double expected = 440.0 * std::pow (2.0, (midi + c.shiftSemis - 69.0) / 12.0);
        EXPECT_NEAR (1200.0 * std::log2 (hz / expected), 0.0, 10.0) << c.patch << " at " << hz << " Hz, expected " << expected
                                                                       << " at " << c.rate;
    }
}

TEST (VoduruSound, EveryPatchSoundsStaysFiniteAndFallsSilent)
{
    const double sr = 48000.0;
    auto x = plucksupport::pluck (sr, 57, 2.0);
    // Ten seconds of silence follow the pluck, giving releases and effect tails time to die away.
    x.resize (x.size() + (size_t) (10.0 * sr), 0.0f);
    const size_t end = x.size() - (size_t) (10.0 * sr);
    for (int p = 0; p < (int) factoryPatches().size(); ++p)
    {
        const auto& patch = factoryPatches()[(size_t) p];
        const auto y = render (p, x, 512, sr);
        bool finite = true;
        for (size_t i = 0; i < y.l.size(); ++i)
            finite = finite && std::isfinite (y.l[i]) && std::isfinite (y.r[i]);
        EXPECT_TRUE (finite) << patch.name;
        // The tiny constant keeps the logarithm finite for a silent render, which then reads as
        // -600 dB and fails this check.
        EXPECT_GT (20.0 * std::log10 (rms (y.l, 0, end) + 1e-30), -40.0) << patch.name;
        const size_t tail = y.l.size() - (size_t) (0.5 * sr);
        EXPECT_LT (20.0 * std::log10 (rms (y.l, tail) + rms (y.r, tail) + 1e-30), -80.0) << patch.name;
    }
}

TEST (VoduruSound, OutputIsAlikeForEveryBlockSize)
{
    const double sr = 48000.0;
    const auto x = plucksupport::pluck (sr, 57, 1.2);
    for (const char* name : { "5-17 ENGINE TEST", "GLASS FIFTHS" })
    {
        const int index = patchNamed (name);
        const auto whole = render (index, x, (int) x.size(), sr);
        // Two silent renders would match trivially, so the reference has to contain sound.
        ASSERT_GT (rms (whole.l), 1e-4) << name;
        // Sizes such as 7 and 13 split control ticks across calls, so the tick position and all
        // other state must carry over from one process call to the next. The comparison is bit for
        // bit.
        for (int block : { 1, 7, 8, 13, 512 })
        {
            const auto y = render (index, x, block, sr);
            ASSERT_EQ (0, std::memcmp (y.l.data(), whole.l.data(), x.size() * sizeof (float))) << name << " block " << block;
            ASSERT_EQ (0, std::memcmp (y.r.data(), whole.r.data(), x.size() * sizeof (float))) << name << " block " << block;
        }
    }
}

TEST (VoduruSound, RenderingDoesNotAllocate)
{
#ifdef VORN_COUNT_ALLOCATIONS
    const double sr = 48000.0;
    const auto x = plucksupport::pluck (sr, 52, 1.0);
    std::vector<float> l (x.size()), r (x.size());
    Engine e;
    loadViolinBank (e.violin, VornArt::voduru_violin_bin, (size_t) VornArt::voduru_violin_binSize);
    e.prepare (sr);
    // Buffers, bank and prepare come before the scope, so only patch changes, processing and
    // resets are counted.
    testalloc::Scope scope;
    for (int p = 0; p < (int) factoryPatches().size(); ++p)
    {
        e.setPatch (p);
        for (size_t i = 0; i + 128 <= x.size(); i += 128)
            e.process (x.data() + i, l.data() + i, r.data() + i, 128);
        e.reset();
    }
    EXPECT_EQ (scope.allocations(), 0);
#else
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
}
} // namespace voduru_sound_test
