#include "dsp/core/PairExp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Across the whole working range (every table entry, both ends of each reduction interval,
// both lanes with unrelated arguments): within two ulps of the library's exp.
TEST (PairExp, MatchesExpToTwoUlpsOnBothLanes)
{
    double worst = 0.0;
    for (int i = 0; i <= 400000; ++i)
    {
        const double x0 = -40.0 * (double) i / 400000.0;
        const double x1 = -1.0e-3 * (double) (i % 1000) - 1.7e-9 * (double) i;
        double y0 = 0.0, y1 = 0.0;
        vorn::dsp::PairExp::run (x0, x1, y0, y1);
        for (const auto [x, y] : { std::pair { x0, y0 }, std::pair { x1, y1 } })
        {
            const double e = std::exp (x);
            worst = std::max (worst, std::abs (y - e) / e);
        }
    }
    EXPECT_LT (worst, 2.0 * 2.220446049250313e-16);
}

// Outside it: positive arguments give 1, those below -40 give e^-40, so 1 + e^x and 1 - e^x are
// exactly 1 there as they are for the true value.
TEST (PairExp, ClampsOutsideItsRange)
{
    double y0 = 0.0, y1 = 0.0;
    vorn::dsp::PairExp::run (0.5, -1.0e6, y0, y1);
    EXPECT_EQ (y0, 1.0);
    EXPECT_NEAR (y1, std::exp (-40.0), 1e-30);
    EXPECT_EQ (1.0 + y1, 1.0);
    EXPECT_EQ (1.0 - y1, 1.0);
    vorn::dsp::PairExp::run (0.0, -0.0, y0, y1);
    EXPECT_EQ (y0, 1.0);
    EXPECT_EQ (y1, 1.0);
}

} // namespace
