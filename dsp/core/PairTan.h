#pragma once

#include "PairSeries.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn::dsp
{

/** tan x in double precision, two arguments at a time and without a library call, for the
    phase stages whose corners are designed every sample, one tangent per stage, from a state of
    the sample before. For |x| <= kWidest (the stages' corners stay below 0.49 of the rate, so
    their pi f / rate stays below 1.54): sin x and cos x from their series, to x^17 and x^18,
    then their quotient. The series' remainders are below 3.5e-14 of sin x and 1.3e-13 of cos x
    at the widest argument and fall fast below it, so the result stays within 2e-13 of tan x
    (about 1e-6 of a float's last place). Wider arguments get the library's tan. On SSE2 both
    lanes run in one register; elsewhere the library's tan. */
class PairTan
{
public:
    static void run (double x0, double x1, double& y0, double& y1) noexcept
    {
#if defined(__SSE2__)
        if (! (std::abs (x0) <= kWidest && std::abs (x1) <= kWidest))
        {
            y0 = std::tan (x0);
            y1 = std::tan (x1);
            return;
        }
        const __m128d x = _mm_set_pd (x1, x0);
        const __m128d s = _mm_mul_pd (x, x);
        // sin x = x (1 - s/3! + s^2/5! - ... + s^8/17!), cos x = 1 - s/2! + ... + s^9/18!, each
        // as its even and odd powers of s in Horner form in s^2: four short chains side by side.
        const __m128d ps = PairSeries::evaluate (s, kSin, 5, 4);
        const __m128d pc = PairSeries::evaluate (s, kCos, 5, 5);
        const __m128d y = _mm_div_pd (_mm_mul_pd (x, ps), pc);
        y0 = _mm_cvtsd_f64 (y);
        y1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
#else
        y0 = std::tan (x0);
        y1 = std::tan (x1);
#endif
    }

    static constexpr double kWidest = 1.55;

private:
    // (-1)^k / (2k + 1)! and (-1)^k / (2k)!.
    static constexpr double kSin[9] = {
        1.0,
        -1.0 / 6.0,
        1.0 / 120.0,
        -1.0 / 5040.0,
        1.0 / 362880.0,
        -1.0 / 39916800.0,
        1.0 / 6227020800.0,
        -1.0 / 1307674368000.0,
        1.0 / 355687428096000.0,
    };
    static constexpr double kCos[10] = {
        1.0,
        -1.0 / 2.0,
        1.0 / 24.0,
        -1.0 / 720.0,
        1.0 / 40320.0,
        -1.0 / 3628800.0,
        1.0 / 479001600.0,
        -1.0 / 87178291200.0,
        1.0 / 20922789888000.0,
        -1.0 / 6402373705728000.0,
    };
};

} // namespace vorn::dsp
