// The noise-floor tracker: the first estimate, the confirmed floor of steady noise, how the
// estimate moves, the ceiling's part and the frame's thirds.

#include "dsp/core/NoiseFloor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace noise_floor_test
{
using vorn::dsp::NoiseFloor;

namespace
{
/** Pushes `frames` frames of a signal of exact mean square `db` (a full-scale square wave scaled). */
void pushFrames (NoiseFloor& f, float db, int frames, bool gated = true, bool steady = true)
{
    const float a = std::pow (10.0f, db / 20.0f);
    for (int i = 0; i < frames * f.frameLength; ++i)
        f.push ((i & 1) != 0 ? a : -a, gated, steady);
}

NoiseFloor prepared()
{
    NoiseFloor f;
    f.prepareToPlay (48000.0);
    return f;
}
} // namespace

TEST (NoiseFloor, SteadyNoiseIsEstimatedFromTheFourthFrameAndConfirmedAtTheTwentieth)
{
    auto f = prepared();
    EXPECT_EQ (f.frameLength, 2400);
    pushFrames (f, -70.0f, 3);
    EXPECT_EQ (f.estimate, -200.0f); // three frames known: none usable yet
    pushFrames (f, -70.0f, 1);
    EXPECT_NEAR (f.estimate, -70.0f, 0.01f);
    pushFrames (f, -70.0f, 15);
    EXPECT_EQ (f.confirmed, -200.0f);
    pushFrames (f, -70.0f, 1); // the twentieth frame
    EXPECT_NEAR (f.confirmed, -70.0f, 0.01f);
    EXPECT_NEAR (f.estimate, -70.0f, 0.01f);
}

TEST (NoiseFloor, EstimateFallsAtOnceAndRisesSlowly)
{
    auto f = prepared();
    pushFrames (f, -70.0f, 4);
    // level of the next frame, gated -> estimate after it
    const struct { float db; bool gated; float expected; } steps[] = {
        { -60.0f, true, -70.0f + 0.03f * 10.0f },  // louder: 3 % of the way
        { -60.0f, false, -69.7f },                 // not gated: not taken for noise
        { -80.0f, true, -80.0f },                  // quieter: at once
    };
    for (const auto& s : steps)
    {
        pushFrames (f, s.db, 1, s.gated);
        EXPECT_NEAR (f.estimate, s.expected, 0.01f) << s.db;
    }

    // Digital silence is no floor at all.
    auto silent = prepared();
    for (int i = 0; i < 5 * silent.frameLength; ++i)
        silent.push (0.0f, true, true);
    EXPECT_LE (silent.estimate, -150.0f);
}

TEST (NoiseFloor, UnsteadyFramesNeedTheCeilingToConfirmAFloor)
{
    // ceiling -> confirmed floor after 40 frames of -70 dB pushed as not steady
    const struct { float ceiling; float confirmed; } cases[] = { { -200.0f, -200.0f }, { -60.0f, -70.0f } };
    for (const auto& c : cases)
    {
        auto f = prepared();
        f.ceiling = c.ceiling;
        pushFrames (f, -70.0f, 40, true, false);
        EXPECT_NEAR (f.confirmed, c.confirmed, 0.01f) << c.ceiling;
    }

    // With a ceiling the first estimate comes from the quietest frame once twenty are known,
    // even when no frame was gated.
    auto f = prepared();
    f.ceiling = -20.0f;
    pushFrames (f, -50.0f, 19, false, false);
    EXPECT_EQ (f.estimate, -200.0f);
    pushFrames (f, -50.0f, 1, false, false);
    EXPECT_NEAR (f.estimate, -50.0f, 0.01f);
}

TEST (NoiseFloor, ThirdsOfAFrameGiveItsSpreadAndAWideSpreadIsNeverConfirmed)
{
    auto f = prepared();
    // Each frame: its first third 12 dB louder than the other two.
    auto pushLumpy = [&f] (int frames)
    {
        const float quiet = std::pow (10.0f, -70.0f / 20.0f), loud = quiet * std::pow (10.0f, 12.0f / 20.0f);
        for (int k = 0; k < frames; ++k)
            for (int i = 0; i < f.frameLength; ++i)
                f.push (((i & 1) != 0 ? 1.0f : -1.0f) * (i < 800 ? loud : quiet), true, true);
    };
    pushLumpy (1);
    EXPECT_NEAR (f.frameSpreads[0], 12.0f, 0.01f);
    pushLumpy (30);
    EXPECT_GT (f.estimate, -150.0f);
    EXPECT_EQ (f.confirmed, -200.0f); // steady from frame to frame, but not inside each frame
}
} // namespace noise_floor_test
