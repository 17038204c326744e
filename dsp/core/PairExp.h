#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn::dsp
{

/** e^x in double precision for x <= 0, two arguments at a time and without a library call, for
    the anti-aliased saturators whose per-sample cost is mostly exponentials of independent
    arguments. Arguments below -40 are taken as -40 (e^-40 is below half an ulp of 1, so 1 + e^x
    and 1 - e^x come out exactly as they would for the true value); positive ones as 0. Within
    two ulps of e^x elsewhere: x = (64 m + j) ln 2 / 64 + r with |r| <= ln 2 / 128, then
    2^m 2^(j/64) e^r with a table of the 64 powers and e^r to the fifth power (a remainder below
    4e-17 of the result). On SSE2 both lanes run in one register; elsewhere the library's exp. */
class PairExp
{
public:
    static void run (double x0, double x1, double& y0, double& y1) noexcept
    {
#if defined(__SSE2__)
        __m128d x = _mm_set_pd (x1, x0);
        x = _mm_min_pd (_mm_max_pd (x, _mm_set1_pd (kLowest)), _mm_setzero_pd());
        // n = round (64 x / ln 2): the conversion rounds to nearest under the default rounding mode.
        const __m128i ni = _mm_cvtpd_epi32 (_mm_mul_pd (x, _mm_set1_pd (k64OverLn2)));
        const __m128d n = _mm_cvtepi32_pd (ni);
        __m128d r = _mm_sub_pd (x, _mm_mul_pd (n, _mm_set1_pd (kLn2Hi / 64.0)));
        r = _mm_sub_pd (r, _mm_mul_pd (n, _mm_set1_pd (kLn2Lo / 64.0)));
        // e^r = (1 + r) + r^2 ((1/2 + r/6) + r^2 (1/24 + r/120)), grouped for a short dependency chain.
        const __m128d r2 = _mm_mul_pd (r, r);
        const __m128d a = _mm_add_pd (_mm_set1_pd (1.0), r);
        const __m128d b = _mm_add_pd (_mm_set1_pd (0.5), _mm_mul_pd (r, _mm_set1_pd (1.0 / 6.0)));
        const __m128d c = _mm_add_pd (_mm_set1_pd (1.0 / 24.0), _mm_mul_pd (r, _mm_set1_pd (1.0 / 120.0)));
        const __m128d p = _mm_add_pd (a, _mm_mul_pd (r2, _mm_add_pd (b, _mm_mul_pd (r2, c))));
        // j = n mod 64 picks the table entry; m = floor (n / 64) lies in [-58, 0] and becomes
        // the exponent bits of 2^m.
        const __m128i j = _mm_and_si128 (ni, _mm_set1_epi32 (63));
        const int j0 = _mm_cvtsi128_si32 (j), j1 = _mm_cvtsi128_si32 (_mm_srli_si128 (j, 4));
        __m128i m = _mm_add_epi32 (_mm_srai_epi32 (ni, 6), _mm_set1_epi32 (1023));
        m = _mm_slli_epi64 (_mm_unpacklo_epi32 (m, _mm_setzero_si128()), 52);
        const __m128d scale = _mm_mul_pd (_mm_set_pd (kPow[j1], kPow[j0]), _mm_castsi128_pd (m));
        const __m128d y = _mm_mul_pd (p, scale);
        y0 = _mm_cvtsd_f64 (y);
        y1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
#else
        y0 = std::exp (std::fmin (std::fmax (x0, kLowest), 0.0));
        y1 = std::exp (std::fmin (std::fmax (x1, kLowest), 0.0));
#endif
    }

    static constexpr double kLowest = -40.0;

private:
    static constexpr double k64OverLn2 = 92.332482616893656874;
    // ln 2 split so that n * kLn2Hi / 64 is exact for the n that occur (fdlibm's constants).
    static constexpr double kLn2Hi = 6.93147180369123816490e-01;
    static constexpr double kLn2Lo = 1.90821492927058770002e-10;
    // 2^(j / 64), j = 0 .. 63.
    static constexpr double kPow[64] = {
        0x1.0000000000000p+0,
        0x1.02c9a3e778061p+0,
        0x1.059b0d3158574p+0,
        0x1.0874518759bc8p+0,
        0x1.0b5586cf9890fp+0,
        0x1.0e3ec32d3d1a2p+0,
        0x1.11301d0125b51p+0,
        0x1.1429aaea92de0p+0,
        0x1.172b83c7d517bp+0,
        0x1.1a35beb6fcb75p+0,
        0x1.1d4873168b9aap+0,
        0x1.2063b88628cd6p+0,
        0x1.2387a6e756238p+0,
        0x1.26b4565e27cddp+0,
        0x1.29e9df51fdee1p+0,
        0x1.2d285a6e4030bp+0,
        0x1.306fe0a31b715p+0,
        0x1.33c08b26416ffp+0,
        0x1.371a7373aa9cbp+0,
        0x1.3a7db34e59ff7p+0,
        0x1.3dea64c123422p+0,
        0x1.4160a21f72e2ap+0,
        0x1.44e086061892dp+0,
        0x1.486a2b5c13cd0p+0,
        0x1.4bfdad5362a27p+0,
        0x1.4f9b2769d2ca7p+0,
        0x1.5342b569d4f82p+0,
        0x1.56f4736b527dap+0,
        0x1.5ab07dd485429p+0,
        0x1.5e76f15ad2148p+0,
        0x1.6247eb03a5585p+0,
        0x1.6623882552225p+0,
        0x1.6a09e667f3bcdp+0,
        0x1.6dfb23c651a2fp+0,
        0x1.71f75e8ec5f74p+0,
        0x1.75feb564267c9p+0,
        0x1.7a11473eb0187p+0,
        0x1.7e2f336cf4e62p+0,
        0x1.82589994cce13p+0,
        0x1.868d99b4492edp+0,
        0x1.8ace5422aa0dbp+0,
        0x1.8f1ae99157736p+0,
        0x1.93737b0cdc5e5p+0,
        0x1.97d829fde4e50p+0,
        0x1.9c49182a3f090p+0,
        0x1.a0c667b5de565p+0,
        0x1.a5503b23e255dp+0,
        0x1.a9e6b5579fdbfp+0,
        0x1.ae89f995ad3adp+0,
        0x1.b33a2b84f15fbp+0,
        0x1.b7f76f2fb5e47p+0,
        0x1.bcc1e904bc1d2p+0,
        0x1.c199bdd85529cp+0,
        0x1.c67f12e57d14bp+0,
        0x1.cb720dcef9069p+0,
        0x1.d072d4a07897cp+0,
        0x1.d5818dcfba487p+0,
        0x1.da9e603db3285p+0,
        0x1.dfc97337b9b5fp+0,
        0x1.e502ee78b3ff6p+0,
        0x1.ea4afa2a490dap+0,
        0x1.efa1bee615a27p+0,
        0x1.f50765b6e4540p+0,
        0x1.fa7c1819e90d8p+0,
    };
};

} // namespace vorn::dsp
