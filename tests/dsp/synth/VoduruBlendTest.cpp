/*
 * Checks a learner that compares the K-weighted power of guitar and synth and finds the level
 * offset that matches them. After prepare() sets rate and reference, learn() takes blocks of both
 * signals and updates the state the tests read directly. In the noise tests the synth is a scaled
 * copy of the guitar, so the right offset is known beforehand: level difference minus reference,
 * plus trim and voice correction, clamped to 15 dB either way.
 */
#include "dsp/synth/VoduruBlend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace voduru_blend_test
{
using vorn::dsp::voduru::Blend;

TEST (VoduruBlend, KWeightingAt48kHzIsTheLoudnessStandards)
{
    Blend b;
    b.prepare (48000.0, -7.24f);
    const auto& s = b.shelf[2];
    const auto& h = b.highpass[3];
    EXPECT_NEAR (s.b0, 1.53512486, 1e-6);
    EXPECT_NEAR (s.b1, -2.69169619, 1e-6);
    EXPECT_NEAR (s.b2, 1.19839281, 1e-6);
    EXPECT_NEAR (s.a1, -1.69065929, 1e-6);
    EXPECT_NEAR (s.a2, 0.73248077, 1e-6);
    // 1, -2 and 1 are exact in float, so these compare exactly while the rounded coefficients need
    // a tolerance.
    EXPECT_EQ (h.b0, 1.0f);
    EXPECT_EQ (h.b1, -2.0f);
    EXPECT_EQ (h.b2, 1.0f);
    EXPECT_NEAR (h.a1, -1.99004745, 1e-6);
    EXPECT_NEAR (h.a2, 0.99007225, 1e-6);
    EXPECT_FLOAT_EQ (b.refDb, -7.24f);
}

TEST (VoduruBlend, VoiceCorrections)
{
    struct Case
    {
        int voice;
        float db;
    };
    // The sign flips on the way: -10.46 dB becomes a gain of 10^(10.46 / 20), about 3.33. Index -3
    // must give the same unity gain as voice 0.
    for (const auto& c : { Case { 0, 0.0f }, Case { -3, 0.0f }, Case { 3, -10.46f }, Case { 10, -1.97f }, Case { 13, -1.97f } })
        EXPECT_NEAR (Blend::voiceFactor (c.voice), std::pow (10.0f, -c.db / 20.0f), 1e-6f) << c.voice;
}

namespace
{
/** Feeds `seconds` of noise as the guitar and the same noise `downDb` lower as the synth, in
    blocks of 128 at 48 kHz. */
void feed (Blend& b, double seconds, float downDb, float trimDb, int voice = 0, bool silentSynth = false)
{
    constexpr int block = 128;
    std::vector<float> g (block), l (block), r (block);
    const float k = std::pow (10.0f, -downDb / 20.0f);
    uint32_t state = 77u;
    // Only whole blocks are fed, so the length rounds up: 0.5 s is 187.5 blocks, and 188 are sent.
    for (int done = 0; done < (int) (seconds * 48000.0); done += block)
    {
        for (int i = 0; i < block; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^23 lie from 0 to just under 2, which keeps the sample
            // within -0.2 to 0.2.
            g[(size_t) i] = 0.2f * ((float) (state >> 8) / 8388608.0f - 1.0f);
            l[(size_t) i] = r[(size_t) i] = silentSynth ? 0.0f : k * g[(size_t) i];
        }
        float* channels[] = { g.data() };
        b.learn (channels, 1, l.data(), r.data(), block, voice, 48000.0, trimDb);
    }
}
} // namespace

TEST (VoduruBlend, LearnsTheLevelThatMatchesTheGuitar)
{
    Blend post;
    post.prepare (48000.0, -7.24f);
    feed (post, 20.0, 5.0f, -3.0f);
    // With -3 dB of trim the learnt part must settle near 5 + 7.24 - 3 = 9.24 dB.
    EXPECT_NEAR (post.refDb - post.userDb + post.learnedDb, 5.0f, 0.1f);

    // 40 dB down: the learnt part stops at the edge of its window.
    Blend quiet;
    quiet.prepare (48000.0, -7.24f);
    feed (quiet, 20.0, 40.0f, 0.0f);
    EXPECT_NEAR (quiet.learnedDb, 15.0f, 1e-3f);

    // The pre-amp learner starts from its own reference.
    Blend pre;
    pre.prepare (48000.0, -20.0f);
    feed (pre, 20.0, 5.0f, 0.0f);
    EXPECT_NEAR (pre.learnedDb, 15.0f, 1e-3f); // 25 dB away from -20 is outside the window
}

TEST (VoduruBlend, SilenceOrAnEmptyBlockFreezesLearning)
{
    Blend b;
    b.prepare (48000.0, -7.24f);
    // The guitar plays but the synth is silent, and not even the guitar's power may be recorded.
    feed (b, 0.5, 5.0f, 0.0f, 0, true);
    EXPECT_FALSE (b.primed);
    EXPECT_EQ (b.learnedDb, 0.0f);
    EXPECT_EQ (b.guitarPower, 0.0);

    feed (b, 1.0, 5.0f, 0.0f);
    ASSERT_TRUE (b.primed);
    feed (b, 0.1, 5.0f, 0.0f, 0, true); // lets the weighting filters' tails die away
    const float learnt = b.learnedDb;
    const double g = b.guitarPower;
    // The trim changes while learning is frozen: userDb must follow it, and the learnt values must
    // stay exactly equal.
    feed (b, 0.5, 5.0f, 2.0f, 0, true);
    EXPECT_EQ (b.learnedDb, learnt);
    EXPECT_EQ (b.guitarPower, g);
    EXPECT_EQ (b.userDb, 2.0f);

    b.learn (nullptr, 1, nullptr, nullptr, 0, 0, 48000.0, -4.0f);
    EXPECT_EQ (b.userDb, -4.0f);
    EXPECT_EQ (b.learnedDb, learnt);
}

TEST (VoduruBlend, FirstHeardBlockSetsTheAveragesAndTakesItsShareOfTheStep)
{
    struct Case
    {
        int samples;
        float downDb; // synth below the guitar
        int voice;
        float trimDb;
        float targetDb; // the clamped target the learnt offset steps toward
    };
    // Voice 3 gives 5 + 7.24 - 10.46 = 1.78; a synth 30 dB louder gives -30 + 7.24 = -22.76, held
    // at -15.
    for (const auto& c : { Case { 128, 5.0f, 0, 0.0f, 12.24f }, Case { 36000, 40.0f, 0, 0.0f, 15.0f },
                           Case { 96000, -10.0f, 0, 0.0f, -2.76f }, Case { 4800, 5.0f, 3, 0.0f, 1.78f },
                           Case { 4800, 5.0f, 0, -3.0f, 9.24f }, Case { 72000, -30.0f, 0, 0.0f, -15.0f } })
    {
        std::vector<float> g ((size_t) c.samples), s ((size_t) c.samples);
        const float k = std::pow (10.0f, -c.downDb / 20.0f);
        uint32_t state = 5u;
        for (size_t i = 0; i < g.size(); ++i)
        {
            state = state * 1664525u + 1013904223u;
            g[i] = 0.2f * ((float) (state >> 8) / 8388608.0f - 1.0f);
            s[i] = k * g[i];
        }
        // The guitar's K-weighted mean square, measured on a learner of its own.
        Blend reference;
        reference.prepare (48000.0, -7.24f);
        double sum = 0.0;
        for (float x : g)
        {
            const double y = reference.highpass[0].step (reference.shelf[0].step (x));
            sum += y * y;
        }

        Blend b;
        b.prepare (48000.0, -7.24f);
        float* channels[] = { g.data() };
        b.learn (channels, 1, s.data(), s.data(), c.samples, c.voice, 48000.0, c.trimDb);
        ASSERT_TRUE (b.primed);
        // The first heard block sets the average outright; easing up from zero would fall far
        // short of this mean.
        EXPECT_NEAR (b.guitarPower, sum / c.samples, 1e-6 * sum / c.samples) << c.samples;
        // 72000 samples are 1.5 s. A block of 36000 takes half the step, 0.5 * 15 = 7.5 dB, and
        // 96000 is capped at the whole step, so it cannot overshoot.
        const float share = std::min (1.0f, (float) c.samples / 72000.0f);
        EXPECT_NEAR (b.learnedDb, share * c.targetDb, 2e-3f) << c.samples << " samples, " << c.downDb << " dB down, voice " << c.voice;
    }
}
} // namespace voduru_blend_test
