// The harmoniser and its pitch shifter: the scale-step intervals, the shifter's sizes and
// latency, the pitch detector's range and timing, what a player hears (the voice's pitch and a
// level that does not dip at splices), and the mixing rules (block-size independence, dry level,
// mono sum, a voice switched off).

#include "dsp/pitch/RorevIri.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace rorev_iri_test
{
using vorn::dsp::PitchShifter;
using vorn::dsp::RorevIri;
using vorn::dsp::VoiceSettings;

namespace
{
constexpr int kMajor = 0, kChromatic = 8;
using Voices = std::array<VoiceSettings, 4>;

/** A held note with five harmonics falling as 1/k, about 0.3 peak. */
std::vector<float> harmonicTone (double hz, double sr, double seconds)
{
    std::vector<float> x ((size_t) (seconds * sr));
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = 0.0;
        for (int k = 1; k <= 5; ++k)
            v += std::sin (2.0 * vorntest::kPi * k * hz * (double) i / sr) / k;
        x[i] = (float) (0.13 * v);
    }
    return x;
}

double centsBetween (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }

/** The strongest frequency near `guess` (within 4 %) in x[from, to), by the peak of the
    Hann-windowed spectrum: a coarse scan, then a ternary search on the main lobe. */
double peakHz (const std::vector<float>& x, size_t from, size_t to, double sr, double guess)
{
    const size_t n = to - from;
    auto magnitude = [&] (double f)
    {
        std::complex<double> sum;
        const auto step = std::polar (1.0, -2.0 * vorntest::kPi * f / sr);
        std::complex<double> phasor (1.0, 0.0);
        for (size_t i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * vorntest::kPi * (double) i / (double) (n - 1));
            sum += w * (double) x[from + i] * phasor;
            phasor *= step;
        }
        return std::abs (sum);
    };
    double best = guess, bestMag = -1.0;
    const double coarse = 0.25 * sr / (double) n;
    for (double f = guess * 0.96; f <= guess * 1.04; f += coarse)
        if (const double m = magnitude (f); m > bestMag)
            bestMag = m, best = f;
    double lo = best - coarse, hi = best + coarse;
    for (int i = 0; i < 40; ++i)
    {
        const double a = lo + (hi - lo) / 3.0, b = hi - (hi - lo) / 3.0;
        (magnitude (a) < magnitude (b) ? lo : hi) = magnitude (a) < magnitude (b) ? a : b;
    }
    return 0.5 * (lo + hi);
}

/** Runs a mono signal through a harmoniser in blocks; the detector hears the same signal. */
std::vector<float> runMono (RorevIri& h, const std::vector<float>& in, int block, int key, int scale,
                            const Voices& voices, float mix)
{
    std::vector<float> out = in;
    for (size_t start = 0; start < out.size(); start += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, out.size() - start);
        float* ch[1] = { out.data() + start };
        h.process (ch, 1, n, in.data() + start, key, scale, voices, mix);
    }
    return out;
}

Voices oneVoice (int step, float level = 1.0f)
{
    Voices v;
    v[0] = { true, step, level, 0.0f };
    return v;
}

/** What the voices add on top of the dry signal at mix 1 (the dry signal stays at 0.65). */
std::vector<float> voicesOnly (const std::vector<float>& out, const std::vector<float>& in)
{
    std::vector<float> v (out.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = out[i] - 0.65f * in[i];
    return v;
}
} // namespace

TEST (RorevIri, ScaleStepsGiveTheseIntervals)
{
    struct Case { int pc, scale, step, semitones; };
    const Case cases[] = {
        { 4, kMajor, 2, 3 },        // E in C major, a third up: G
        { 4, kMajor, 7, 12 },       // seven steps: the octave
        { 0, kMajor, -1, -1 },      // from C one step down: B
        { 0, kMajor, -14, -24 },    // two octaves down
        { 1, kMajor, 2, 4 },        // C#: counted from the degree below (C), not from C#
        { 4, kMajor, -7, -12 },
        { 4, kChromatic, 7, 7 },    // chromatic steps are semitones: a fifth, not an octave
        { 4, kChromatic, -14, -14 },
        { 0, 7, 6, 11 },            // MEL MIN is a seven-note scale
        { 4, 9, 7, 7 },             // a scale index past the list acts as CHROMATIC
        { 4, -1, 2, 3 },            // a negative one as MAJOR
        { 11, 1, 1, 2 },            // B in C minor counts from the degree below (Bb): Bb to C
    };
    for (const auto& c : cases)
        EXPECT_EQ (RorevIri::intervalSemitones (c.pc, c.scale, c.step), c.semitones)
            << "pc " << c.pc << " scale " << c.scale << " step " << c.step;
}

TEST (RorevIri, ShifterSizesFollowTheRate)
{
    struct Case { double sr; int fade, jump, search, corr; double maxDelay; int ring; double start; };
    const Case cases[] = {
        { 44100.0, 441, 1323, 352, 529, 2563.0, 8192, 1108.5 },
        { 48000.0, 480, 1440, 384, 576, 2790.0, 8192, 1206.0 },
        { 96000.0, 960, 2880, 768, 1152, 5574.0, 16384, 2406.0 },
    };
    for (const auto& c : cases)
    {
        PitchShifter s;
        s.ratio = 1.5f;
        s.prepare (c.sr);
        EXPECT_EQ (s.fadeLength, c.fade) << c.sr;
        EXPECT_EQ (s.jumpLength, c.jump) << c.sr;
        EXPECT_EQ (s.searchHalf, c.search) << c.sr;
        EXPECT_EQ (s.corrLength, c.corr) << c.sr;
        EXPECT_EQ (s.maxDelay, c.maxDelay) << c.sr;
        EXPECT_EQ (s.ring.size(), c.ring) << c.sr;
        EXPECT_EQ ((int) s.corr.size(), c.search + 1) << c.sr;
        EXPECT_EQ (s.readDelay, c.start) << c.sr;
        EXPECT_EQ (s.ratio, 1.5f) << c.sr;  // preparation leaves the ratio alone
    }
}

// Unshifted, the shifter is a plain delay: the tap sits at delay 1206 of the line, where delay 1
// is the sample just written, so the output repeats the input 1205 samples later, untouched.
TEST (RorevIri, UnshiftedVoiceIsThePlainDelayedInput)
{
    PitchShifter s;
    s.prepare (48000.0);
    const auto x = vorntest::whiteNoise (20000, 3, 0.5f);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float y = s.process (x[i]);
        ASSERT_EQ (y, i >= 1205 ? x[i - 1205] : 0.0f) << i;
    }
    EXPECT_FALSE (s.fading);
}

TEST (RorevIri, DetectorFindsGuitarNotesWithinTenCents)
{
    for (double sr : { 44100.0, 48000.0 })
        for (double hz : { 82.4, 110.0, 196.0, 440.0, 988.0 })
        {
            RorevIri h;
            h.prepare (sr);
            runMono (h, harmonicTone (hz, sr, 0.3), 256, 0, kMajor, Voices {}, 0.5f);
            ASSERT_GT (h.detNote, 0.0f) << sr << " Hz rate, " << hz << " Hz";
            EXPECT_NEAR (100.0 * (h.detNote - (69.0 + 12.0 * std::log2 (hz / 440.0))), 0.0, 10.0)
                << sr << " Hz rate, " << hz << " Hz";
        }

    // At 96 kHz the longest lag (255 decimated samples) stops at 94.1 Hz: the low E goes unheard.
    RorevIri h;
    h.prepare (96000.0);
    runMono (h, harmonicTone (82.4, 96000.0, 0.3), 256, 0, kMajor, Voices {}, 0.5f);
    EXPECT_LT (h.detNote, 0.0f);
    runMono (h, harmonicTone (110.0, 96000.0, 0.3), 256, 0, kMajor, Voices {}, 0.5f);
    EXPECT_NEAR (h.detNote, 45.0f, 0.1f);
}

TEST (RorevIri, FirstAnalysisNeeds2048SamplesAndSilenceKeepsTheNote)
{
    RorevIri h;
    h.prepare (48000.0);
    const auto tone = harmonicTone (196.0, 48000.0, 1.0);
    std::vector<float> head (tone.begin(), tone.begin() + 2047);
    runMono (h, head, 100, 0, kMajor, Voices {}, 0.5f);
    EXPECT_EQ (h.detNote, -1.0f);
    EXPECT_EQ (h.heldNote, 60.0f);  // the voices start from middle C
    runMono (h, { tone[2047] }, 1, 0, kMajor, Voices {}, 0.5f);
    EXPECT_NEAR (h.detNote, 55.0f, 0.1f);

    // The next block takes the note; silence then clears the detection but not the held note.
    runMono (h, std::vector<float> (32, 0.0f), 32, 0, kMajor, Voices {}, 0.5f);
    EXPECT_NEAR (h.heldNote, 55.0f, 0.1f);
    runMono (h, std::vector<float> (4096, 0.0f), 64, 0, kMajor, Voices {}, 0.5f);
    EXPECT_EQ (h.detNote, -1.0f);
    EXPECT_NEAR (h.heldNote, 55.0f, 0.1f);

    // A new preparation empties the detector (and its 2048-sample wait) but keeps the note.
    h.prepare (44100.0);
    EXPECT_EQ (h.detNote, -1.0f);
    EXPECT_EQ (h.detFilled, 0);
    EXPECT_NEAR (h.heldNote, 55.0f, 0.1f);
    EXPECT_EQ (h.ratioSmooth[0], 1.0f);
}

// An E held in C major: a third up is G, five steps down the E an octave below. The voice level
// measured in 50 ms windows stays within 1 dB while the shifter splices.
TEST (RorevIri, HeldEGetsItsHarmonyInTuneWithoutDips)
{
    const double sr = 48000.0;
    struct Case { int step; double hz; };
    for (const Case c : { Case { 2, 392.0 }, Case { -7, 164.8 } })
    {
        RorevIri h;
        h.prepare (sr);
        const auto in = harmonicTone (329.6, sr, 2.6);
        const auto voice = voicesOnly (runMono (h, in, 128, 0, kMajor, oneVoice (c.step), 1.0f), in);

        const size_t from = (size_t) (0.6 * sr), to = in.size();
        EXPECT_NEAR (centsBetween (peakHz (voice, from, to, sr, c.hz), c.hz), 0.0, 3.0) << "step " << c.step;

        double lo = 1e9, hi = 0.0;
        const size_t window = (size_t) (0.05 * sr);
        for (size_t start = from - (size_t) (0.1 * sr); start + window <= to; start += window / 2)
        {
            const double level = vorntest::rms (voice, start, start + window);
            lo = std::min (lo, level);
            hi = std::max (hi, level);
        }
        EXPECT_GT (lo, 0.01) << "step " << c.step;
        EXPECT_LT (20.0 * std::log10 (hi / lo), 1.0) << "step " << c.step;
    }
}

TEST (RorevIri, OutputDoesNotDependOnTheHostBlock)
{
    const double sr = 48000.0;
    const auto in = vorntest::pluckedDi (sr, 1.6);
    Voices voices;
    voices[0] = { true, 2, 0.8f, -0.45f };
    voices[1] = { true, 4, 0.75f, 0.45f };
    voices[2] = { true, 7, 0.6f, 0.0f };
    voices[3] = { true, -7, 0.6f, 0.0f };

    auto run = [&] (int block)
    {
        RorevIri h;
        h.prepare (sr);
        std::vector<float> left = in, right (in.size());
        for (size_t i = 0; i < in.size(); ++i)
            right[i] = -0.5f * in[i];
        for (size_t start = 0; start < in.size(); start += (size_t) block)
        {
            const int n = (int) std::min<size_t> ((size_t) block, in.size() - start);
            float* ch[2] = { left.data() + start, right.data() + start };
            // A mix change and a voice switched on, on samples where every block size starts one.
            auto v = voices;
            v[3].on = start >= 12 * 3584;
            h.process (ch, 2, n, in.data() + start, 4, 1, v, start < 5 * 3584 ? 0.4f : 0.9f);
        }
        left.insert (left.end(), right.begin(), right.end());
        return left;
    };
    const auto reference = run (128);
    for (int block : { 1, 7, 32, 512 })
    {
        const auto out = run (block);
        EXPECT_TRUE (out == reference) << "block " << block;
    }
}

TEST (RorevIri, MixSetsTheDryLevelAndMonoAveragesTheVoices)
{
    const double sr = 48000.0;
    const auto in = vorntest::pluckedDi (sr, 0.5);

    // Silent voices: the dry signal alone, at 0.65 for mix 1 and untouched at mix 0.
    for (float mix : { 0.0f, 1.0f })
    {
        RorevIri h;
        h.prepare (sr);
        Voices silent;
        silent[0] = { true, 3, 0.0f, 0.0f };
        const auto out = runMono (h, in, 128, 0, kMajor, silent, mix);
        const float dry = mix == 1.0f ? 0.65f : 1.0f;
        for (size_t i = 0; i < in.size(); i += 97)
            ASSERT_FLOAT_EQ (out[i], in[i] * dry) << "mix " << mix << " at " << i;
    }

    // One channel gets the average of the left and right voice sums.
    Voices voices;
    voices[0] = { true, 2, 0.8f, -1.0f };
    voices[1] = { true, -3, 0.7f, 0.6f };
    RorevIri mono, stereo;
    mono.prepare (sr);
    stereo.prepare (sr);
    const auto m = runMono (mono, in, 64, 2, 1, voices, 0.7f);
    std::vector<float> left = in, right = in;
    for (size_t start = 0; start < in.size(); start += 64)
    {
        float* ch[2] = { left.data() + start, right.data() + start };
        stereo.process (ch, 2, (int) std::min<size_t> (64, in.size() - start), in.data() + start, 2, 1, voices, 0.7f);
    }
    double voiceEnergy = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_NEAR (m[i], 0.5f * (left[i] + right[i]), 1e-6f) << i;
        voiceEnergy += std::abs (left[i] - right[i]);
    }
    EXPECT_GT (voiceEnergy, 1.0);  // the two sides really differ
}

// A voice switched off fades out over 30 ms and keeps following the notes, so switching it back
// on plays the new interval at once.
TEST (RorevIri, VoiceSwitchedOffFadesAndKeepsTracking)
{
    const double sr = 48000.0;
    RorevIri h;
    h.prepare (sr);
    auto e = harmonicTone (329.6, sr, 0.5);
    runMono (h, e, 32, 0, kMajor, oneVoice (2), 1.0f);

    const auto tail = harmonicTone (329.6, sr, 0.05);
    const auto faded = voicesOnly (runMono (h, tail, 32, 0, kMajor, oneVoice (2, 0.0f), 1.0f), tail);
    EXPECT_GT (vorntest::rms (faded, 0, 480), 0.01);                       // still sounding 10 ms in
    EXPECT_EQ (vorntest::rms (faded, 1440, faded.size()), 0.0);            // silent after 30 ms

    // F while off: a third up in C major is now four semitones (A).
    runMono (h, harmonicTone (349.2, sr, 0.5), 32, 0, kMajor, oneVoice (2, 0.0f), 1.0f);
    EXPECT_NEAR (h.shifter[0].ratio, std::pow (2.0f, 4.0f / 12.0f), 1e-4f);
    EXPECT_NEAR (std::pow (2.0f, (h.heldNote - 69.0f) / 12.0f) * 440.0f, 349.2f, 1.0f);
}

TEST (RorevIri, ProcessAllocatesNothing)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    const double sr = 48000.0;
    RorevIri h;
    h.prepare (sr);
    const auto in = vorntest::pluckedDi (sr, 1.0);
    Voices voices;
    for (int v = 0; v < 4; ++v)
        voices[(size_t) v] = { true, 3 * v - 5, 0.7f, 0.3f * v - 0.5f };
    std::vector<float> left = in, right = in;
    testalloc::Scope counter;
    for (size_t start = 0; start + 128 <= in.size(); start += 128)
    {
        float* ch[2] = { left.data() + start, right.data() + start };
        if (start % 4096 == 0)
            h.reset();
        h.process (ch, 2, 128, in.data() + start, (int) (start / 1000) % 12, (int) (start / 3000) % 9, voices, 0.8f);
    }
    EXPECT_EQ (counter.allocations(), 0);
#endif
}
} // namespace rorev_iri_test
