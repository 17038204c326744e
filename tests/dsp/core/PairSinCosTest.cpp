#include "dsp/core/PairSinCos.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Across the working range (every quadrant, both lanes with unrelated arguments): within 3e-16
// of sin x and cos x, taken in long double.
TEST (PairSinCos, MatchesSinAndCosWithinItsBoundOnBothLanes)
{
    double worst = 0.0;
    for (int i = 0; i <= 200000; ++i)
    {
        const double x0 = vorn::dsp::PairSinCos::kWidest * (double) i / 200000.0;
        const double x1 = 6.283185307179586 * (double) ((i * 7919L) % 200000) / 200000.0;
        double s0, c0, s1, c1;
        vorn::dsp::PairSinCos::run (x0, x1, s0, c0, s1, c1);
        const double got[4] = { s0, c0, s1, c1 };
        const long double want[4] = { std::sin ((long double) x0), std::cos ((long double) x0),
                                      std::sin ((long double) x1), std::cos ((long double) x1) };
        for (int k = 0; k < 4; ++k)
            worst = std::max (worst, (double) std::abs (got[k] - want[k]));
    }
    EXPECT_LT (worst, 3.0e-16);
}

// A pair with an argument outside the range takes the library's values for both.
TEST (PairSinCos, OtherArgumentsTakeTheLibrarysValues)
{
    double s0, c0, s1, c1;
    vorn::dsp::PairSinCos::run (1.0, -0.5, s0, c0, s1, c1);
    EXPECT_EQ (s0, std::sin (1.0));
    EXPECT_EQ (c0, std::cos (1.0));
    EXPECT_EQ (s1, std::sin (-0.5));
    EXPECT_EQ (c1, std::cos (-0.5));
    vorn::dsp::PairSinCos::run (0.0, 7.5, s0, c0, s1, c1);
    EXPECT_EQ (s0, 0.0);
    EXPECT_EQ (c0, 1.0);
    EXPECT_EQ (s1, std::sin (7.5));
}

} // namespace
