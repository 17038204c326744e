#include "dsp/core/PairTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{

// Floats from the smallest normal up to where tanh rounds to 1, a few million of them, on both
// lanes with opposite signs: each the double tanh rounded to float, and odd.
TEST (PairTanh, GivesTheCorrectlyRoundedFloatTanhOnBothLanes)
{
    int wrong = 0;
    for (std::uint32_t bits = 0x00800000u; bits < 0x41200000u; bits += 331)
    {
        float v;
        std::memcpy (&v, &bits, sizeof v);
        float t0 = 0.0f, t1 = 0.0f;
        vorn::dsp::PairTanh::run (v, -v, t0, t1);
        const float expected = (float) std::tanh ((double) v);
        wrong += (t0 != expected) + (t1 != -expected);
    }
    EXPECT_EQ (wrong, 0);
}

TEST (PairTanh, EdgesKeepTheirMeaning)
{
    const float inf = std::numeric_limits<float>::infinity();
    float t0 = 0.0f, t1 = 0.0f;
    vorn::dsp::PairTanh::run (inf, -inf, t0, t1);
    EXPECT_EQ (t0, 1.0f);
    EXPECT_EQ (t1, -1.0f);
    vorn::dsp::PairTanh::run (std::numeric_limits<float>::quiet_NaN(), 0.0f, t0, t1);
    EXPECT_TRUE (std::isnan (t0));
    EXPECT_EQ (t1, 0.0f);
    vorn::dsp::PairTanh::run (1.0e-30f, 30.0f, t0, t1);
    EXPECT_EQ (t0, 1.0e-30f);
    EXPECT_EQ (t1, 1.0f);
}

} // namespace
