#include "dsp/core/PairPow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Bases from 1e-6 to 12 with the powers the sweeps use, fractional powers of both signs and
// powers of two: within 1e-14 of x^y, taken in long double, on both lanes.
TEST (PairPow, MatchesPowWithinItsBoundOnBothLanes)
{
    double worst = 0.0;
    for (int i = 1; i <= 100000; ++i)
    {
        const double x0 = 1.0e-6 + 12.0 * (double) i / 100000.0, y0 = i % 2 == 0 ? 1.7 : -1.3;
        const double x1 = 1.0e-6 * (double) ((i * 7919L) % 100000 + 1), y1 = 0.4 - 0.01 * (double) (i % 300);
        double p0 = 0.0, p1 = 0.0;
        vorn::dsp::PairPow::run (x0, y0, x1, y1, p0, p1);
        const long double r0 = std::pow ((long double) x0, (long double) y0), r1 = std::pow ((long double) x1, (long double) y1);
        worst = std::max ({ worst, (double) std::abs ((p0 - r0) / r0), (double) std::abs ((p1 - r1) / r1) });
    }
    EXPECT_LT (worst, 1.0e-14);
}

// Zero, negative and non-finite bases, and powers past e^40, take the library's pow for the pair.
TEST (PairPow, OtherArgumentsTakeTheLibrarysPow)
{
    const double cases[][2] = { { 0.0, 1.7 }, { -0.5, 2.0 }, { std::numeric_limits<double>::infinity(), 0.4 },
                                { 1.0e-30, 1.7 }, { 10.0, 30.0 } };
    for (const auto& c : cases)
    {
        double p0 = 0.0, p1 = 0.0;
        vorn::dsp::PairPow::run (c[0], c[1], 2.0, 0.5, p0, p1);
        EXPECT_EQ (p0, std::pow (c[0], c[1])) << c[0] << "^" << c[1];
        EXPECT_EQ (p1, std::pow (2.0, 0.5));
    }
    double p0 = 0.0, p1 = 0.0;
    vorn::dsp::PairPow::run (0.7, 0.0, 1.0, 5.0, p0, p1);
    EXPECT_EQ (p0, 1.0);
    EXPECT_EQ (p1, 1.0);
}

} // namespace
