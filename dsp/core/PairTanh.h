#pragma once

#include "PairExp.h"

#include <cmath>

namespace vorn::dsp
{

/** tanh of two float arguments at a time, for the stereo saturators whose two channels each
    take one a sample. Taken in double precision from one pair of exponentials,
    tanh |v| = (1 - e^(-2|v|)) / (1 + e^(-2|v|)), then rounded to float: the float tanh
    correctly rounded (the library's float tanh is up to two ulps off). Below |v| = 1e-3 the
    difference 1 - e^(-2|v|) would lose digits, and the series |v| (1 - v^2/3 + 2 v^4/15) is
    exact there to far below a float's last place. Infinities give +-1; a NaN stays NaN. */
class PairTanh
{
public:
    static void run (float v0, float v1, float& t0, float& t1) noexcept
    {
        const double a0 = std::abs ((double) v0), a1 = std::abs ((double) v1);
        double e0, e1;
        PairExp::run (-2.0 * a0, -2.0 * a1, e0, e1);
        t0 = (float) std::copysign (magnitude (a0, e0), (double) v0);
        t1 = (float) std::copysign (magnitude (a1, e1), (double) v1);
    }

private:
    // tanh a for a = |v| and e = e^(-2a).
    static double magnitude (double a, double e) noexcept
    {
        if (a < 1.0e-3)
        {
            const double s = a * a;
            return a * (1.0 - s * (1.0 / 3.0 - s * (2.0 / 15.0)));
        }
        return a == a ? (1.0 - e) / (1.0 + e) : a;
    }
};

} // namespace vorn::dsp
