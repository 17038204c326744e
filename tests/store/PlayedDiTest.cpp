#include "store/PlayedDi.h"

#include <gtest/gtest.h>

#include <cmath>

namespace played_di_test
{
namespace
{
/** The period (samples) of x[start, start + n) by normalised autocorrelation over lags 40..120 (one period of notes above 400 Hz),
    refined with a parabola through the best lag and its neighbours. */
double periodOf (const float* x, int n)
{
    auto corr = [&] (int lag) {
        double xy = 0, xx = 0, yy = 0;
        for (int i = 0; i + lag < n; ++i)
        {
            xy += (double) x[i] * x[i + lag];
            xx += (double) x[i] * x[i];
            yy += (double) x[i + lag] * x[i + lag];
        }
        return xy / std::sqrt (xx * yy + 1e-30);
    };
    int best = 40;
    double bestValue = -2.0;
    for (int lag = 40; lag <= 120; ++lag)
        if (const double c = corr (lag); c > bestValue)
            bestValue = c, best = lag;
    const double a = corr (best - 1), b = bestValue, c = corr (best + 1);
    return best + 0.5 * (a - c) / (a - 2.0 * b + c);
}
} // namespace

TEST (PlayedDi, SignalsAreSixteenRepeatableSeconds)
{
    const auto guitar = vorn::loud::makePlayedDi (48000.0);
    const auto bass = vorn::loud::makePlayedBassDi (48000.0);
    ASSERT_EQ (guitar.getNumChannels(), 1);
    ASSERT_EQ (guitar.getNumSamples(), 768000);
    ASSERT_EQ (bass.getNumSamples(), 768000);

    const auto again = vorn::loud::makePlayedDi (48000.0);
    const auto bassAgain = vorn::loud::makePlayedBassDi (48000.0);
    for (int i = 0; i < guitar.getNumSamples(); ++i)
    {
        ASSERT_EQ (guitar.getSample (0, i), again.getSample (0, i)) << i;
        ASSERT_EQ (bass.getSample (0, i), bassAgain.getSample (0, i)) << i;
    }

    EXPECT_NEAR (bass.getMagnitude (0, 0, bass.getNumSamples()), 0.398f, 1e-6f);

    // The first strum's low string starts at 0.05 s: silence before, sound from sample 2400 on.
    EXPECT_EQ (guitar.getMagnitude (0, 0, 2400), 0.0f);
    EXPECT_NE (guitar.getSample (0, 2400), 0.0f);
    EXPECT_EQ (bass.getMagnitude (0, 0, 2400), 0.0f);
    EXPECT_NE (bass.getSample (0, 2400), 0.0f);

    // The final chord's last notes run past 16 s and are faded out inside the buffer.
    EXPECT_LT (std::abs (guitar.getSample (0, 767999)), 1e-3f);
    EXPECT_GT (guitar.getMagnitude (0, 767000, 600), 0.0f);

    EXPECT_EQ (vorn::loud::makePlayedDi (44100.0).getNumSamples(), 705600);
}

TEST (PlayedDi, LeadNoteSoundsOneHalfSampleShortOfItsLine)
{
    // MIDI 74 (587.33 Hz) at 48 kHz: a line of L = 82 samples, whose average looks one sample
    // ahead, sounds at 48000 / 81.5 = 588.96 Hz. The fifth lead note plays from 7.08 s; the
    // window lies between the end of the note before (7.16 s) and the start of the next (7.30 s).
    const auto guitar = vorn::loud::makePlayedDi (48000.0);
    const int start = (int) (7.165 * 48000.0);
    const double hz = 48000.0 / periodOf (guitar.getReadPointer (0, start), (int) (0.13 * 48000.0));
    EXPECT_NEAR (hz, 48000.0 / 81.5, 0.5);
    EXPECT_GT (std::abs (hz - 587.33), 1.0) << "not the equal-tempered pitch: the line is whole samples long";
}
} // namespace played_di_test
