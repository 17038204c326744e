#pragma once

#include "PairSeries.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn::dsp
{

/** sin x and cos x in double precision for two arguments at a time and without a library call,
    for the modulated delays whose voices each read their sweep's sine (and the other channel's
    cosine) every sample. For 0 <= x <= kWidest (a turn and a little more): x = q pi/2 + r with
    |r| <= pi/4 (pi/2 split in three parts, so q pi/2 is exact for these q), then the series of
    sin r to r^15 and cos r to r^16 (remainders below 2e-17) and the quadrant's swap and signs:
    within 3e-16 of the true values. Other arguments get the library's. On SSE2 both lanes run in
    one register; elsewhere the library's sin and cos. */
class PairSinCos
{
public:
    static void run (double x0, double x1, double& s0, double& c0, double& s1, double& c1) noexcept
    {
#if defined(__SSE2__)
        if (! (x0 >= 0.0 && x0 <= kWidest && x1 >= 0.0 && x1 <= kWidest))
        {
            s0 = std::sin (x0);
            c0 = std::cos (x0);
            s1 = std::sin (x1);
            c1 = std::cos (x1);
            return;
        }
        const __m128d x = _mm_set_pd (x1, x0);
        // q = round (x 2 / pi), 0..5: the conversion rounds to nearest under the default mode.
        const __m128i qi = _mm_cvtpd_epi32 (_mm_mul_pd (x, _mm_set1_pd (kTwoOverPi)));
        const __m128d q = _mm_cvtepi32_pd (qi);
        __m128d r = _mm_sub_pd (x, _mm_mul_pd (q, _mm_set1_pd (kHalfPi1)));
        r = _mm_sub_pd (r, _mm_mul_pd (q, _mm_set1_pd (kHalfPi2)));
        r = _mm_sub_pd (r, _mm_mul_pd (q, _mm_set1_pd (kHalfPi3)));
        const __m128d s = _mm_mul_pd (r, r);
        // Each series as its even and odd powers of s in Horner form in s^2.
        const __m128d sr = _mm_mul_pd (r, PairSeries::evaluate (s, kSin, 4, 4));
        const __m128d cr = PairSeries::evaluate (s, kCos, 5, 4);
        alignas (16) double sv[2], cv[2];
        _mm_store_pd (sv, sr);
        _mm_store_pd (cv, cr);
        const int q0 = _mm_cvtsi128_si32 (qi), q1 = _mm_cvtsi128_si32 (_mm_srli_si128 (qi, 4));
        quadrant (q0, sv[0], cv[0], s0, c0);
        quadrant (q1, sv[1], cv[1], s1, c1);
#else
        s0 = std::sin (x0);
        c0 = std::cos (x0);
        s1 = std::sin (x1);
        c1 = std::cos (x1);
#endif
    }

    static constexpr double kWidest = 7.0;

private:
    // sin and cos of q pi/2 + r from those of r.
    static void quadrant (int q, double sr, double cr, double& s, double& c) noexcept
    {
        switch (q & 3)
        {
            case 0: s = sr; c = cr; break;
            case 1: s = cr; c = -sr; break;
            case 2: s = -sr; c = -cr; break;
            default: s = -cr; c = sr; break;
        }
    }

    static constexpr double kTwoOverPi = 0.63661977236758134308;
    // pi/2 in three parts of 33, 33 and 53 bits (fdlibm's), so q times the first two is exact.
    static constexpr double kHalfPi1 = 1.57079632673412561417e+00;
    static constexpr double kHalfPi2 = 6.07710050630396597660e-11;
    static constexpr double kHalfPi3 = 2.02226624879595063154e-21;
    // (-1)^k / (2k + 1)! and (-1)^k / (2k)!.
    static constexpr double kSin[8] = {
        1.0, -1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0, -1.0 / 39916800.0, 1.0 / 6227020800.0,
        -1.0 / 1307674368000.0,
    };
    static constexpr double kCos[9] = {
        1.0, -1.0 / 2.0, 1.0 / 24.0, -1.0 / 720.0, 1.0 / 40320.0, -1.0 / 3628800.0, 1.0 / 479001600.0,
        -1.0 / 87178291200.0, 1.0 / 20922789888000.0,
    };
};

} // namespace vorn::dsp
