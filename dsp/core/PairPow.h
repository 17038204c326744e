#pragma once

#include "PairExp.h"
#include "PairSeries.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn::dsp
{

/** x^y in double precision for two pairs at a time and without a library call, for the sweeps
    whose two channels each take a power a sample. ln x from x = 2^k m with m in [sqrt(1/2),
    sqrt(2)) and ln m = 2 atanh ((m - 1) / (m + 1)) to its 21st power (a remainder below 1e-18 of
    it), then e^(y ln x) through PairExp, or its reciprocal for a positive power: within 1e-14
    of x^y wherever |y ln x| <= 40. Other arguments (x not a positive finite normal number, or a
    wider power) get the library's pow for that pair. On SSE2 both lanes run in one register;
    elsewhere the library's pow. */
class PairPow
{
public:
    static void run (double x0, double y0, double x1, double y1, double& p0, double& p1) noexcept
    {
#if defined(__SSE2__)
        if (! (normal (x0) && normal (x1)))
        {
            p0 = std::pow (x0, y0);
            p1 = std::pow (x1, y1);
            return;
        }
        double l0, l1;
        logPair (x0, x1, l0, l1);
        const double z0 = y0 * l0, z1 = y1 * l1;
        if (! (std::abs (z0) <= -PairExp::kLowest && std::abs (z1) <= -PairExp::kLowest))
        {
            p0 = std::pow (x0, y0);
            p1 = std::pow (x1, y1);
            return;
        }
        double e0, e1;
        PairExp::run (-std::abs (z0), -std::abs (z1), e0, e1);
        p0 = z0 <= 0.0 ? e0 : 1.0 / e0;
        p1 = z1 <= 0.0 ? e1 : 1.0 / e1;
#else
        p0 = std::pow (x0, y0);
        p1 = std::pow (x1, y1);
#endif
    }

private:
    static bool normal (double x) noexcept { return x >= 2.2250738585072014e-308 && x <= 1.7976931348623157e308; }

#if defined(__SSE2__)
    static void logPair (double x0, double x1, double& l0, double& l1) noexcept
    {
        std::uint64_t b[2];
        std::memcpy (&b[0], &x0, 8);
        std::memcpy (&b[1], &x1, 8);
        double m[2], k[2];
        for (int i = 0; i < 2; ++i)
        {
            // The mantissa in [1, 2), then halved above sqrt(2) with the exponent one up.
            int e = (int) (b[i] >> 52) - 1023;
            std::uint64_t mb = (b[i] & 0x000fffffffffffffull) | 0x3ff0000000000000ull;
            if (mb > 0x3ff6a09e667f3bcdull)
            {
                mb -= 0x0010000000000000ull;
                ++e;
            }
            std::memcpy (&m[i], &mb, 8);
            k[i] = (double) e;
        }
        const __m128d mv = _mm_set_pd (m[1], m[0]);
        const __m128d t = _mm_div_pd (_mm_sub_pd (mv, _mm_set1_pd (1.0)), _mm_add_pd (mv, _mm_set1_pd (1.0)));
        const __m128d s = _mm_mul_pd (t, t);
        // 2 atanh t = 2t (1 + s/3 + s^2/5 + ... + s^10/21), as its even and odd powers of s.
        const __m128d series = PairSeries::evaluate (s, kAtanh, 6, 5);
        const __m128d lnm = _mm_mul_pd (_mm_add_pd (t, t), series);
        const __m128d kv = _mm_set_pd (k[1], k[0]);
        // k ln 2 with ln 2 in two parts, the first exact times any exponent.
        const __m128d l = _mm_add_pd (_mm_mul_pd (kv, _mm_set1_pd (kLn2Hi)), _mm_add_pd (_mm_mul_pd (kv, _mm_set1_pd (kLn2Lo)), lnm));
        l0 = _mm_cvtsd_f64 (l);
        l1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (l, l));
    }

    static constexpr double kAtanh[11] = {
        1.0, 1.0 / 3.0, 1.0 / 5.0, 1.0 / 7.0, 1.0 / 9.0, 1.0 / 11.0, 1.0 / 13.0, 1.0 / 15.0, 1.0 / 17.0, 1.0 / 19.0, 1.0 / 21.0,
    };
    static constexpr double kLn2Hi = 6.93147180369123816490e-01;
    static constexpr double kLn2Lo = 1.90821492927058770002e-10;
#endif
};

} // namespace vorn::dsp
