#include "dsp/core/RationalTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{

// Every float from 0 up to 10 (in steps of 5 bit patterns): within the stated error of tanh, odd,
// and never past 1, so the saturators built on it stay bounded.
TEST (RationalTanh, StaysCloseToTanhOddAndBelowOne)
{
    double worst = 0.0;
    for (uint32_t bits = 0; bits < 0x41200000u; bits += 5)
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        const float t = vorn::dsp::rationalTanh (x);
        worst = std::max (worst, std::abs ((double) t - std::tanh ((double) x)));
        // Asserted only where they fail: a passing assertion's bookkeeping, 44 million times
        // over, costs more than the function under test.
        const float negative = vorn::dsp::rationalTanh (-x);
        if (negative != -t || ! (t <= 1.0f))
        {
            ASSERT_EQ (negative, -t) << x;
            ASSERT_LE (t, 1.0f) << x;
        }
    }
    EXPECT_LT (worst, 4.5e-7);
}

TEST (RationalTanh, ZeroLargeAndNaNInputs)
{
    EXPECT_EQ (vorn::dsp::rationalTanh (0.0f), 0.0f);
    EXPECT_NEAR (vorn::dsp::rationalTanh (1.0e30f), 1.0f, 1.0e-6f);
    EXPECT_NEAR (vorn::dsp::rationalTanh (-std::numeric_limits<float>::infinity()), -1.0f, 1.0e-6f);
    EXPECT_TRUE (std::isnan (vorn::dsp::rationalTanh (std::numeric_limits<float>::quiet_NaN())));
}

} // namespace
