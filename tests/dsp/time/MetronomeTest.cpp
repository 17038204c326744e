// The practice metronome: every groove's hits on their steps, the published beat, ticks, the
// ring-out after switching off and the host-synced position.

#include "dsp/time/Metronome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace metronome_test
{
using vorn::dsp::Metronome;

namespace
{
constexpr double kSr = 48000.0;

// One detected hit. For clicks `level` carries the click's frequency in Hz instead of an envelope,
// and for ticks a fixed 1, so that expectOnsets can compare all the voices in the same way.
struct Onset
{
    int sample;
    float level;   // the voice's envelope as it was set
};

struct Recording
{
    std::vector<Onset> kick, snare, hat, click, tick;
    std::vector<std::pair<int, int>> beats;   // (sample, beat) whenever the beat changes
};

// Plays `samples` one at a time and notes every sample at which a voice's envelope rises.
Recording play (Metronome& m, int samples, int groove, int sub = 0, bool on = true)
{
    Recording rec;
    // By the time process returns, the envelope has already decayed by one sample. Dividing by
    // that step gives back the level the hit was set to; for the kick the time constant is 0.18 *
    // 48000 = 8640 samples.
    const float kickDecay = std::exp (-1.0f / (0.18f * (float) kSr));
    const float snareDecay = std::exp (-1.0f / (0.11f * (float) kSr));
    const float fastDecay = std::exp (-1.0f / (0.03f * (float) kSr));
    // No real beat has this value, and neither has the -1 of a stopped metronome, so the first
    // sample always adds an entry to `beats`.
    int lastBeat = -100;
    for (int i = 0; i < samples; ++i)
    {
        // Envelopes only fall between hits, so a rise over this snapshot marks a hit. A hit is
        // seen only if it lands above what is left of the one before: a hat of 0.8 has dropped to
        // about 0.012 after 6000 samples, well under the next 0.45.
        const float k = m.kickEnv, s = m.snareEnv, h = m.hatEnv, c = m.clickEnv, t = m.tickEnv;
        float l = 0.0f, r = 0.0f;
        float* io[2] { &l, &r };
        // One sample per call ties each rise to an exact sample number.
        m.process (io, 2, 1, 0, on, groove, 0.0f, sub, 120.0, false, 0.0);
        if (m.kickEnv > k) rec.kick.push_back ({ i, m.kickEnv / kickDecay });
        if (m.snareEnv > s) rec.snare.push_back ({ i, m.snareEnv / snareDecay });
        if (m.hatEnv > h) rec.hat.push_back ({ i, m.hatEnv / fastDecay });
        if (m.clickEnv > c) rec.click.push_back ({ i, m.clickHz });
        if (m.tickEnv > t) rec.tick.push_back ({ i, 1.0f });
        if (m.beat.load() != lastBeat)
            rec.beats.push_back ({ i, lastBeat = m.beat.load() });
    }
    return rec;
}

// Sizes are asserted first because the loop indexes `got` by the length of `want`. Positions may
// differ by one sample, since a step can be reached just before or after a whole sample.
void expectOnsets (const std::vector<Onset>& got, const std::vector<Onset>& want, const std::string& what)
{
    ASSERT_EQ (got.size(), want.size()) << what;
    for (size_t j = 0; j < want.size(); ++j)
    {
        EXPECT_NEAR (got[j].sample, want[j].sample, 1) << what << " hit " << j;
        EXPECT_NEAR (got[j].level, want[j].level, 1.0e-3f) << what << " hit " << j;
    }
}
} // namespace

TEST (Metronome, EveryGroovePlaysItsTableOnItsStepsAt120Bpm)
{
    for (int groove = 0; groove < 8; ++groove)
    {
        const auto& rows = Metronome::hits (groove);
        // One character is one step, so the row's length is the bar's length in steps. The three
        // rows are kick, snare, and hat or click.
        const int bar = (int) std::strlen (rows[0]);
        const int perBeat = Metronome::stepsPerBeat (groove);
        // A beat at 120 BPM lasts 24000 samples, which makes a step 6000 samples at four per beat
        // and 8000 at three.
        const int stepSamples = (int) (kSr * 60.0 / 120.0 / perBeat);
        std::vector<Onset> kick, snare, hat, click;
        std::vector<std::pair<int, int>> beats;
        for (int p = 0; p < bar; ++p)
        {
            const int at = p * stepSamples;
            if (rows[0][p] == 'x') kick.push_back ({ at, 1.0f });
            // Anything but a dot is a snare hit, and 'g' is one at a quarter of the level.
            if (rows[1][p] != '.') snare.push_back ({ at, rows[1][p] == 'g' ? 0.25f : 1.0f });
            // The table does not mark hat accents; they come from the step's place, 0.8 on a beat
            // and 0.45 between beats.
            if (rows[2][p] == 'x') hat.push_back ({ at, p % perBeat == 0 ? 0.8f : 0.45f });
            // The third row also holds the clicks, 'a' at 2500 Hz and 'c' at 1600 Hz. Both
            // frequencies go into `level`, as play does it.
            if (rows[2][p] == 'a' || rows[2][p] == 'c') click.push_back ({ at, rows[2][p] == 'a' ? 2500.0f : 1600.0f });
            if (p % perBeat == 0) beats.push_back ({ at, p / perBeat });
        }

        Metronome m;
        m.prepare (kSr);
        // Exactly one bar is played; a longer run would add the next bar's first hits and break
        // the size checks.
        const auto rec = play (m, bar * stepSamples, groove);
        const std::string name = Metronome::grooveName (groove);
        expectOnsets (rec.kick, kick, name + " kick");
        expectOnsets (rec.snare, snare, name + " snare");
        expectOnsets (rec.hat, hat, name + " hat");
        expectOnsets (rec.click, click, name + " click");
        ASSERT_EQ (rec.beats.size(), beats.size()) << name;
        for (size_t j = 0; j < beats.size(); ++j)
        {
            EXPECT_NEAR (rec.beats[j].first, beats[j].first, 1) << name;
            EXPECT_EQ (rec.beats[j].second, beats[j].second) << name;
        }
        EXPECT_EQ (m.stepsPerBar.load(), bar);
        // The subdivision choice was left at 0, which must give no ticks in any groove.
        EXPECT_TRUE (rec.tick.empty());
    }
}

TEST (Metronome, TheThreeFourClickSoundsOnEveryBeatOfItsThreeBeatBar)
{
    EXPECT_EQ (Metronome::stepsPerBeat (1), 4);
    EXPECT_EQ (Metronome::stepsPerBeat (5), 3);   // shuffle and 6/8 count triplets
    EXPECT_EQ (Metronome::stepsPerBeat (7), 3);
    Metronome m;
    m.prepare (kSr);
    // Two bars of three beats at 24000 samples each, so six clicks, with the beat number back at 0
    // for the second bar and ending on 2.
    const auto rec = play (m, 72000 * 2, 1);
    ASSERT_EQ (rec.click.size(), 6u);
    for (size_t j = 0; j < rec.click.size(); ++j)
        EXPECT_NEAR (rec.click[j].sample, 24000 * (int) j, 1);
    EXPECT_EQ (rec.beats.back().second, 2);
}

TEST (Metronome, SubdivisionsTickBetweenTheBeats)
{
    // Positions over two beats of 24000 samples. Choice 2 splits a beat into three, giving 8000
    // and 16000, then 32000 and 40000. The beats themselves, at 0 and 24000, do not tick.
    const struct { int choice; std::vector<int> ticks; } cases[] {
        { 0, {} },
        { 1, { 12000, 36000 } },
        { 2, { 8000, 16000, 32000, 40000 } },
        { 3, { 6000, 12000, 18000, 30000, 36000, 42000 } },
    };
    for (const auto& c : cases)
    {
        Metronome m;
        m.prepare (kSr);
        const auto rec = play (m, 48000, 0, c.choice);
        ASSERT_EQ (rec.tick.size(), c.ticks.size()) << c.choice;
        for (size_t j = 0; j < c.ticks.size(); ++j)
            EXPECT_NEAR (rec.tick[j].sample, c.ticks[j], 1) << c.choice;
    }
    // Choices outside the list are held to its ends, one and four per beat, and a groove number
    // past the eight grooves still gets a name.
    EXPECT_EQ (Metronome::subdivisionsPerBeat (-2), 1);
    EXPECT_EQ (Metronome::subdivisionsPerBeat (9), 4);
    EXPECT_STREQ (Metronome::grooveName (12), "BALLAD 6/8");
}

TEST (Metronome, SwitchedOffItRingsOutSilentlyFor300MsThenStops)
{
    Metronome m;
    m.prepare (kSr);
    // Stops 6000 samples after the second beat, so the metronome is in mid-bar when it is switched
    // off.
    play (m, 30000, 2);
    ASSERT_GE (m.beat.load(), 0);

    int stoppedAt = -1;
    for (int i = 0; i < 20000; i += 128)
    {
        // Fresh zeros for every block, so a non-zero sample could only come from the metronome.
        std::vector<float> l (128, 0.0f), r (128, 0.0f);
        float* io[2] { l.data(), r.data() };
        m.process (io, 2, 128, 0, false, 2, 0.0f, 0, 120.0, false, 0.0);
        for (float v : l)
            ASSERT_EQ (v, 0.0f);
        if (m.beat.load() == -1 && stoppedAt < 0)
            stoppedAt = i;
    }
    // 300 ms are 14400 samples. `stoppedAt` is the start of the block after which -1 was first
    // seen, hence the allowance of two blocks of 128.
    EXPECT_GE (stoppedAt, 14400);
    EXPECT_LE (stoppedAt, 14400 + 256);
    // Both step counters are back at their start, so switching on again begins at the top of the
    // bar.
    EXPECT_EQ (m.lastStep, -1);
    EXPECT_EQ (m.step, 0.0);
}

TEST (Metronome, WithTheHostPlayingTheBarFollowsItsPosition)
{
    // The position counts quarter notes, at four steps each: 2.0 is step 8 on beat 2, and 4.0
    // wraps to step 0 of the next bar. In the last row 12000 samples are half a beat at 120 BPM,
    // so 1.5 + 0.5 again makes 2.0.
    const struct { double ppq; int start; int step, beat; float clickHz; } cases[] {
        { 2.0, 0, 8, 2, 1600.0f },
        { 4.0, 0, 0, 0, 2500.0f },            // the next bar
        { 1.5, 12000, 8, 2, 1600.0f },        // the chunk starts half a beat into the block
    };
    for (const auto& c : cases)
    {
        Metronome m;
        m.prepare (kSr);
        float l = 0.0f, r = 0.0f;
        float* io[2] { &l, &r };
        // A single sample is enough: the step, beat and click must be right on the very first one,
        // without any run-up from an earlier position.
        m.process (io, 2, 1, c.start, true, 0, 0.0f, 0, 120.0, true, c.ppq);
        EXPECT_EQ (m.lastStep, c.step) << c.ppq;
        EXPECT_EQ (m.beat.load(), c.beat) << c.ppq;
        EXPECT_EQ (m.clickHz, c.clickHz) << c.ppq;
    }
}
} // namespace metronome_test
