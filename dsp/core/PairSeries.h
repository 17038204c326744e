#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace vorn::dsp
{

/** A power series c[0] + c[1] s + c[2] s^2 + ... for two lanes at a time, as its even and its odd
    powers of s, each in Horner form in s^2: two short chains side by side instead of one long
    one. `evenCount` coefficients at the even places, `oddCount` at the odd ones. */
struct PairSeries
{
    static __m128d evaluate (__m128d s, const double* c, int evenCount, int oddCount) noexcept
    {
        const __m128d s2 = _mm_mul_pd (s, s);
        const auto horner = [s2] (const double* k, int count) noexcept
        {
            __m128d p = _mm_set1_pd (k[2 * (count - 1)]);
            for (int j = count - 2; j >= 0; --j)
                p = _mm_add_pd (_mm_mul_pd (p, s2), _mm_set1_pd (k[2 * j]));
            return p;
        };
        return _mm_add_pd (horner (c, evenCount), _mm_mul_pd (s, horner (c + 1, oddCount)));
    }
};

} // namespace vorn::dsp
#endif
