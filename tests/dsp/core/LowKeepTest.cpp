/*
 * Exercises a fractional delay read, a band split that keeps low frequencies away from a
 * processing callback, and a gliding gain trim. The split tests pass a callback that mutes, passes
 * or records its input, so the output or the recorded sample shows which band went where. Filter
 * state and gain carry over between blocks, so each test starts from a fresh object and feeds it
 * consecutive blocks.
 */
#include "dsp/core/LowKeep.h"
#include "dsp/modulation/ModDelayLine.h"
#include "dsp/pedals/TrimGain.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace low_keep_test
{
using namespace vorn::dsp;

namespace
{
constexpr double kSr = 48000.0;

std::vector<float> sine (double hz, int n, float amp = 0.5f)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amp * (float) std::sin (2.0 * vorntest::kPi * hz * i / kSr);
    return v;
}

// Runs a mono signal through the keep around `unit` in blocks of 128 at a fixed keep amount.
template <typename Unit>
std::vector<float> throughKeep (LowKeep& keep, std::vector<float> x, float amount, Unit unit, float hz = 200.0f)
{
    std::vector<float> dry0 (128), dry1 (128);
    float* dry[2] = { dry0.data(), dry1.data() };
    // Every block is a full 128 samples, so the signal length must be a multiple of 128 or the
    // last block would run past the vector; 4096 and 48000 (375 blocks) both are.
    for (size_t at = 0; at < x.size(); at += 128)
    {
        float* ch[1] = { x.data() + at };
        keep.run (ch, 1, 128, kSr, hz, amount, amount, dry, unit);
    }
    return x;
}
} // namespace

TEST (ModDelayLine, ReadsTheCubicAtTheFractionalDelayBehindTheWriteIndex)
{
    ModDelayLine line;
    line.setSize (100);
    EXPECT_EQ (line.length(), 128);

    // A ramp: the Catmull-Rom read is exact on straight lines, so every delay is checkable.
    const int written = 300;
    for (int i = 0; i < written; ++i)
        line.write ((float) i);

    // The last value written is 299, so a delay of 1 reads 299 and 120.9 reads 179.1. The longest
    // delay still leaves room for the cubic's neighbouring samples within the 128 held.
    for (double d : { 1.0, 2.0, 2.25, 7.5, 100.0, 120.9 })
        EXPECT_NEAR (line.read (d), written - d, 1.0e-3) << "delay " << d;

    line.clear();
    EXPECT_EQ (line.read (10.5), 0.0f);
}

TEST (LowKeep, GuitarModeRunsTheUnitOnTheFullBandAndAddsNothing)
{
    LowKeep keep;
    auto x = vorntest::whiteNoise (4096, 3);
    int calls = 0;
    // The callback leaves the samples alone, so exact equality shows that no filter touched them.
    // It is called once per block: 4096 / 128 = 32.
    const auto out = throughKeep (keep, x, 0.0f, [&] (float* const*, int, int) { ++calls; });
    EXPECT_EQ (out, x);
    EXPECT_EQ (calls, 32);
    EXPECT_LT (keep.designedHz(), 0.0f) << "no design without a keep amount";
}

TEST (LowKeep, FullKeepHidesTheLowBandFromTheUnitAndRestoresIt)
{
    // A unit that mutes what it hears: only the kept low band comes out.
    const auto mute = [] (float* const* ch, int nch, int n) {
        for (int c = 0; c < nch; ++c)
            std::fill (ch[c], ch[c] + n, 0.0f);
    };
    struct Case { double hz; double minGain, maxGain; };
    // With the crossover at 200 Hz, 40 Hz lies well inside the kept band and must come back almost
    // whole, while 2000 Hz must be at least 60 dB down (gain 0.001).
    for (const Case& c : { Case { 40.0, 0.97, 1.01 }, Case { 2000.0, 0.0, 0.001 } })
    {
        LowKeep keep;
        const auto out = throughKeep (keep, sine (c.hz, 48000), 1.0f, mute);
        const double gain = vorntest::rms (out, 24000) / vorntest::rms (sine (c.hz, 48000), 24000);
        EXPECT_GE (gain, c.minGain) << c.hz;
        EXPECT_LE (gain, c.maxGain) << c.hz;
    }

    // With a unit that passes its band, split and keep sum back to the whole signal's level.
    LowKeep keep;
    const auto pass = [] (float* const*, int, int) {};
    // 200 Hz sits on the crossover, where both bands contribute, so a phase mismatch between them
    // would show up as a wrong level.
    for (double hz : { 60.0, 200.0, 1000.0 })
    {
        const auto in = sine (hz, 48000);
        const auto out = throughKeep (keep, in, 1.0f, pass);
        EXPECT_NEAR (vorntest::rms (out, 24000) / vorntest::rms (in, 24000), 1.0, 0.02) << hz;
    }
}

TEST (LowKeep, EngagingRampsTheSplitInSampleBySample)
{
    LowKeep keep;
    std::vector<float> x (128, 1.0f), d0 (128), d1 (128);
    float* ch[1] = { x.data() };
    float* dry[2] = { d0.data(), d1.data() };
    float heard = 0.0f;
    // The amount goes from 0 to 1 within this block. The callback records what it is handed,
    // before the low band is added back. From zero state a section's first output is b0 times its
    // input, so two passes turn 1.0 into b0 squared.
    keep.run (ch, 1, 128, kSr, 200.0f, 0.0f, 1.0f, dry, [&] (float* const* c, int, int) { heard = c[0][0]; });
    // First sample: k = 1/128 of the way from the full band to the high band.
    const float high = 1.0f * (float) keep.splitSection().b0 * (float) keep.splitSection().b0;
    EXPECT_NEAR (heard, 1.0f + (high - 1.0f) / 128.0f, 1.0e-5f);
}

TEST (LowKeep, CrossoverIsClampedAndRedesignedOnlyWhenItMoves)
{
    struct Case { float asked; double cornerHz; };
    // Requests outside the range land on its ends: 1 Hz designs at 5 Hz, and 30 kHz at 0.49 *
    // 48000 = 23520 Hz. Each section is 3 dB down at its corner, which reveals where it was really
    // designed.
    for (const Case& c : { Case { 1.0f, 5.0 }, Case { 120.0f, 120.0 }, Case { 30000.0f, 0.49 * kSr } })
    {
        LowKeep keep;
        keep.set (kSr, c.asked);
        EXPECT_NEAR (vorntest::sectionDb (keep.keepSection(), kSr, c.cornerHz), -3.01, 0.1) << c.asked;
        EXPECT_NEAR (vorntest::sectionDb (keep.splitSection(), kSr, c.cornerHz), -3.01, 0.15) << c.asked;
    }

    LowKeep keep;
    keep.set (kSr, 100.0f);
    const double b0 = keep.keepSection().b0;
    keep.set (kSr, 100.15f);
    EXPECT_EQ (keep.keepSection().b0, b0);
    EXPECT_EQ (keep.designedHz(), 100.0f);
    // 100.3 is only 0.15 above the previous request, a step that was just ignored, yet it
    // redesigns. The comparison is therefore with the designed 100 Hz, so a slow sweep cannot
    // drift away unnoticed.
    keep.set (kSr, 100.3f);
    EXPECT_NE (keep.keepSection().b0, b0);
    EXPECT_EQ (keep.designedHz(), 100.3f);
}

TEST (TrimGain, CorrectionBitsGiveTheLoopPedalTrims)
{
    // The first argument of each target function is a bit mask. The "bit clear" rows set other
    // bits or none and must give unity, or 0 dB. Targets are linear gains, so -6.5 dB is about
    // 0.473.
    struct Case { const char* name; float target; double dB; };
    const Case cases[] = {
        { "CEPHEID chorus", TrimGain::cepheidTarget (2, true), -6.5 },
        { "CEPHEID vibrato", TrimGain::cepheidTarget (2, false), -2.9 },
        { "CEPHEID bit clear", TrimGain::cepheidTarget (0xFFu & ~2u, true), 0.0 },
        { "ORBIT MODERN", TrimGain::orbitTarget (8, 0), -0.2 },
        { "ORBIT CLASSIC", TrimGain::orbitTarget (8, 1), 0.0 },
        { "ORBIT bit clear", TrimGain::orbitTarget (0, 0), 0.0 },
        { "CRESCENT block off", TrimGain::crescentTarget (16, false), 1.1 },
        { "CRESCENT block on", TrimGain::crescentTarget (16, true), 0.0 },
        { "CRESCENT bit clear", TrimGain::crescentTarget (2 | 8, false), 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (20.0 * std::log10 (c.target), c.dB, 1.0e-4) << c.name;
}

TEST (TrimGain, GlidesOverThirtyMillisecondsAsAPerSampleLine)
{
    TrimGain trim;
    std::vector<float> x (128, 1.0f);
    float* ch[1] = { x.data() };
    trim.apply (ch, 1, 128, 1.0f, kSr);
    EXPECT_EQ (x, std::vector<float> (128, 1.0f)) << "unity does nothing";

    trim.apply (ch, 1, 128, 0.5f, kSr);
    // 30 ms at 48 kHz is 1440 samples, so one block covers 128/1440 of the way from 1 to 0.5 and
    // ends near 0.9556. The buffer still holds ones here, so its samples read directly as the
    // gain.
    const float expected = 1.0f - 0.5f * 128.0f / 1440.0f;
    EXPECT_NEAR (trim.current(), expected, 1.0e-6f);
    EXPECT_NEAR (x[0], 1.0f + (expected - 1.0f) / 128.0f, 1.0e-6f);
    EXPECT_NEAR (x[127], expected, 1.0e-6f);

    // The buffer is not refilled and keeps shrinking, so only the gain is checked. 200 blocks are
    // 25600 samples, far beyond the glide, and the exact comparison rules out a leftover rounding
    // error.
    for (int k = 0; k < 200; ++k)
        trim.apply (ch, 1, 128, 0.5f, kSr);
    EXPECT_EQ (trim.current(), 0.5f) << "snaps to the target at the end";
}
} // namespace low_keep_test
