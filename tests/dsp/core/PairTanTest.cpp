#include "dsp/core/PairTan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace
{

// Across the working range (both signs, both lanes with unrelated arguments, up to its widest
// argument where cos x is smallest): within 2e-13 of tan x, taken in long double.
TEST (PairTan, MatchesTanWithinItsBoundOnBothLanes)
{
    double worst = 0.0;
    for (int i = 0; i <= 200000; ++i)
    {
        const double x0 = vorn::dsp::PairTan::kWidest * (double) i / 200000.0;
        const double x1 = -1.0e-4 * (double) (i % 1000) - 7.7e-6 * (double) i;
        double y0 = 0.0, y1 = 0.0;
        vorn::dsp::PairTan::run (x0, x1, y0, y1);
        for (const auto [x, y] : { std::pair { x0, y0 }, std::pair { x1, y1 } })
        {
            if (x == 0.0)
            {
                EXPECT_EQ (y, 0.0);
                continue;
            }
            const long double t = std::tan ((long double) x);
            worst = std::max (worst, (double) std::abs ((y - t) / t));
        }
    }
    EXPECT_LT (worst, 2.0e-13);
}

// A pair with an argument past the widest takes the library's tangent for both.
TEST (PairTan, WiderArgumentsTakeTheLibrarysTangent)
{
    double y0 = 0.0, y1 = 0.0;
    vorn::dsp::PairTan::run (0.3, 1.56, y0, y1);
    EXPECT_EQ (y0, std::tan (0.3));
    EXPECT_EQ (y1, std::tan (1.56));
    vorn::dsp::PairTan::run (-3.0, 0.0, y0, y1);
    EXPECT_EQ (y0, std::tan (-3.0));
    EXPECT_EQ (y1, 0.0);
}

} // namespace
