#include "support/DriveTestSupport.h"
#include "support/Noise.h"

#include "dsp/pedals/Stardust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace stardust_test
{
using namespace drivetest;
using vorn::dsp::Stardust;

namespace
{
constexpr double kRate = 48000.0;

std::vector<float> noise (size_t n, float amp, unsigned seed = 5)
{
    return vorntest::whiteNoise (n, seed, amp);
}

// Mono, one call per block of the given sizes (cycled).
std::vector<float> crush (const std::vector<float>& in, std::vector<int> blocks, float bits, float rate, bool aa, float mix,
                          Stardust* unit = nullptr)
{
    Stardust local;
    Stardust& s = unit != nullptr ? *unit : local;
    if (unit == nullptr)
        s.prepare (kRate);
    auto x = in;
    size_t pos = 0, b = 0;
    while (pos < x.size())
    {
        const int n = (int) std::min<size_t> ((size_t) blocks[b++ % blocks.size()], x.size() - pos);
        float* ch[] = { x.data() + pos };
        s.process (ch, 1, n, bits, rate, aa, mix);
        pos += (size_t) n;
    }
    return x;
}
} // namespace

TEST (Stardust, QuantiserStepsAndDeadZone)
{
    EXPECT_FLOAT_EQ (Stardust::quantiserStep (0.0f), 2.0f / 65536.0f);
    EXPECT_FLOAT_EQ (Stardust::quantiserStep (1.0f), 0.5f);

    // bits 1: step 0.5, everything below 0.125 in magnitude is 0, the rest rounds to the
    // nearest multiple of the step, halves away from zero.
    struct Case { float in, out; };
    const Case cases[] = { { 0.1f, 0.0f }, { -0.124f, 0.0f }, { 0.2f, 0.0f }, { 0.3f, 0.5f }, { -0.3f, -0.5f },
                           { 0.74f, 0.5f }, { 0.75f, 1.0f }, { -0.75f, -1.0f }, { 1.3f, 1.5f }, { 0.0f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (Stardust::quantise (c.in, 0.5f), c.out) << c.in;
}

TEST (Stardust, EdgeSettings)
{
    const auto in = noise (4800, 0.8f);

    // rate 0, bits 0: held every sample, rounded to a step of 2/65536.
    {
        const auto out = crush (in, { 128 }, 0.0f, 0.0f, false, 1.0f);
        const float step = 2.0f / 65536.0f;
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out[i], Stardust::quantise (in[i], step)) << i;
    }
    // mix 0 passes the input unchanged whatever the crushing.
    EXPECT_EQ (crush (in, { 128 }, 1.0f, 1.0f, true, 0.0f), in);

    // rate 1 at 48 kHz: each value held for 48 samples, anti-alias corner 450 Hz.
    {
        Stardust s;
        s.prepare (kRate);
        std::vector<float> ramp (4800);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = 0.9f * (float) i / (float) ramp.size();
        const auto out = crush (ramp, { 128 }, 0.0f, 1.0f, false, 1.0f, &s);
        EXPECT_FLOAT_EQ (Stardust::holdRateHz (1.0f, (float) kRate), 1000.0f);
        EXPECT_FLOAT_EQ (s.antiAliasCornerHz(), 450.0f);
        EXPECT_EQ (out[0], Stardust::quantise (ramp[0], 2.0f / 65536.0f));  // the first sample is captured
        int changes = 0, runStart = 0;
        for (size_t i = 1; i < out.size(); ++i)
            if (out[i] != out[i - 1])
            {
                if (changes > 0)
                {
                    EXPECT_NEAR ((int) i - runStart, 48, 1) << i;
                }
                runStart = (int) i;
                ++changes;
            }
        EXPECT_NEAR (changes, 99, 1);
    }

    // rate 0 with the anti-alias switch on: the held values come from the 0.45 sr low-pass.
    {
        Stardust s;
        s.prepare (kRate);
        const auto out = crush (in, { 128 }, 0.0f, 0.0f, true, 1.0f, &s);
        EXPECT_FLOAT_EQ (s.antiAliasCornerHz(), (float) (0.45 * kRate));
        EXPECT_NE (out, crush (in, { 128 }, 0.0f, 0.0f, false, 1.0f));
        EXPECT_LT (rms (out.data() + 100, 4000), rms (in.data() + 100, 4000));
    }
}

TEST (Stardust, FirstSampleAfterPrepareIsCaptured)
{
    // At the lowest hold rate the first value would otherwise wait 48 samples as 0.
    const std::vector<float> in (64, 0.6f);
    const auto out = crush (in, { 64 }, 0.5f, 1.0f, false, 1.0f);
    EXPECT_NE (out[0], 0.0f);
    EXPECT_EQ (out[0], Stardust::quantise (0.6f, Stardust::quantiserStep (0.5f)));
}

TEST (Stardust, RedesignGridFollowsTheRunningPositionAcrossBlocks)
{
    // The controls glide, so the result depends on where the 16-sample redesigns fall: odd
    // block sizes must give exactly what one long block gives.
    const auto in = noise (6000, 0.7f, 9);
    auto gliding = [&] (std::vector<int> blocks)
    {
        Stardust s;
        s.prepare (kRate);
        crush (std::vector<float> (32, 0.0f), { 32 }, 0.1f, 0.1f, true, 1.0f, &s);
        return crush (in, blocks, 0.8f, 0.9f, true, 1.0f, &s);
    };
    const auto whole = gliding ({ 6000 });
    EXPECT_EQ (gliding ({ 7, 5, 13, 1, 31 }), whole);
    EXPECT_EQ (gliding ({ 128 }), whole);
}

TEST (Stardust, ResetStartsOverLikeAFreshUnit)
{
    const auto in = noise (3000, 0.5f, 11);
    Stardust s;
    s.prepare (kRate);
    crush (noise (1001, 0.9f, 3), { 77 }, 0.9f, 0.8f, true, 0.7f, &s);
    s.reset();
    EXPECT_EQ (crush (in, { 128 }, 0.3f, 0.6f, false, 1.0f, &s), crush (in, { 128 }, 0.3f, 0.6f, false, 1.0f));
}

TEST (Stardust, StereoChannelsAreIndependent)
{
    auto left = noise (2000, 0.5f, 1), right = noise (2000, 0.5f, 2);
    const auto monoLeft = crush (left, { 128 }, 0.6f, 0.5f, true, 0.8f);
    const auto monoRight = crush (right, { 128 }, 0.6f, 0.5f, true, 0.8f);
    Stardust s;
    s.prepare (kRate);
    for (size_t i = 0; i < left.size(); i += 128)
    {
        float* ch[] = { left.data() + i, right.data() + i };
        s.process (ch, 2, (int) std::min<size_t> (128, left.size() - i), 0.6f, 0.5f, true, 0.8f);
    }
    EXPECT_EQ (left, monoLeft);
    EXPECT_EQ (right, monoRight);
}
} // namespace stardust_test
