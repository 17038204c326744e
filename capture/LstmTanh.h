#pragma once

// The tanh the vectorised LSTMs take, as the generic model's matrix library takes it in single
// precision: clamp, then x p(x^2) / q(x^2) with p of degree 6 and q of degree 3, within a few
// units in the last place of tanh. A recurrence feeds each sample's rounding into the next, so
// a coarser rational (one of about ten units in the last place) can drift from the generic model
// by far more than its own error on a wide random capture; the short rational below (p of degree
// 4, q of degree 3) is taken only by the kernels whose captures were measured to stay as close
// to the generic model with it as with this one (see LstmFastModel and LstmPackedModel). The
// polynomials go in Estrin's order
// (pairs of terms, then pairs by s^2 and s^4) rather than Horner's, so the chain each sample
// waits on is four operations deep after s instead of seven; the values differ by rounding
// only. The gates' logistic function is 1 / (1 + e^-x) = 0.5 + 0.5 tanh (x / 2).
//
// The vector forms return the fraction p / q undivided, so a cell update can bring its five
// divisions down to two. Each q lies between kB0 and 1 on the clamped range, so products of a
// few of them neither underflow nor lose precision.

#include <immintrin.h>

#include <cstdint>

namespace nam::lstm::lstm_tanh
{

namespace tanh_constants
{
constexpr float kClamp = 7.90531110763549805f;
constexpr float kA1 = 4.89352455891786e-03f, kA3 = 6.37261928875436e-04f, kA5 = 1.48572235717979e-05f,
                kA7 = 5.12229709037114e-08f, kA9 = -8.60467152213735e-11f, kA11 = 2.00018790482477e-13f,
                kA13 = -2.76076847742355e-16f;
constexpr float kB0 = 4.89352518554385e-03f, kB2 = 2.26843463243900e-03f, kB4 = 1.18534705686654e-04f,
                kB6 = 1.19825839466702e-06f;
} // namespace tanh_constants

/** Scalar form, for processors without vectors. A NaN stays NaN. */
inline float tanh_scalar (float z) noexcept
{
    using namespace tanh_constants;
    float v = z;
    if (v > kClamp)
        v = kClamp;
    if (v < -kClamp)
        v = -kClamp;
    const float s = v * v, s2 = s * s, s4 = s2 * s2;
    const float p = v * ((kA1 + kA3 * s) + s2 * (kA5 + kA7 * s) + s4 * ((kA9 + kA11 * s) + s2 * kA13));
    const float q = (kB0 + kB2 * s) + s2 * (kB4 + kB6 * s);
    return p / q;
}

/** The input clamped to [-kClamp, kClamp] as its magnitude clamped and its sign put back: one
    minimum where a minimum and a maximum took two of the units the multiply-adds run on (the
    bitwise operations take the others). The same values to the bit; a NaN lane stays NaN, as
    the minimum returns its second operand when either is NaN. */
__attribute__ ((target ("avx2,fma"), always_inline)) inline __m256 clamp8 (__m256 z) noexcept
{
    const __m256 sign = _mm256_set1_ps (-0.0f);
    const __m256 magnitude = _mm256_min_ps (_mm256_set1_ps (tanh_constants::kClamp), _mm256_andnot_ps (sign, z));
    return _mm256_or_ps (magnitude, _mm256_and_ps (sign, z));
}

__attribute__ ((target ("avx2,fma"), always_inline)) inline __m128 clamp4 (__m128 z) noexcept
{
    const __m128 sign = _mm_set1_ps (-0.0f);
    const __m128 magnitude = _mm_min_ps (_mm_set1_ps (tanh_constants::kClamp), _mm_andnot_ps (sign, z));
    return _mm_or_ps (magnitude, _mm_and_ps (sign, z));
}

__attribute__ ((target ("avx512f,avx512vl,avx2,fma"), always_inline)) inline __m512 clamp16 (__m512 z) noexcept
{
    const __m512i sign = _mm512_set1_epi32 (INT32_MIN), bits = _mm512_castps_si512 (z);
    const __m512 magnitude = _mm512_min_ps (_mm512_set1_ps (tanh_constants::kClamp), _mm512_castsi512_ps (_mm512_andnot_si512 (sign, bits)));
    return _mm512_castsi512_ps (_mm512_or_si512 (_mm512_castps_si512 (magnitude), _mm512_and_si512 (sign, bits)));
}

/** The 8-lane form on 4 lanes, lane by lane the same operations. */
__attribute__ ((target ("avx2,fma"), always_inline)) inline void tanh4_fraction (__m128 z, __m128& p, __m128& q) noexcept
{
    using namespace tanh_constants;
    const __m128 v = clamp4 (z);
    const __m128 s = _mm_mul_ps (v, v), s2 = _mm_mul_ps (s, s), s4 = _mm_mul_ps (s2, s2);
    const __m128 lo = _mm_fmadd_ps (s2, _mm_fmadd_ps (s, _mm_set1_ps (kA7), _mm_set1_ps (kA5)), _mm_fmadd_ps (s, _mm_set1_ps (kA3), _mm_set1_ps (kA1)));
    const __m128 hi = _mm_fmadd_ps (s2, _mm_set1_ps (kA13), _mm_fmadd_ps (s, _mm_set1_ps (kA11), _mm_set1_ps (kA9)));
    p = _mm_mul_ps (v, _mm_fmadd_ps (s4, hi, lo));
    q = _mm_fmadd_ps (s2, _mm_fmadd_ps (s, _mm_set1_ps (kB6), _mm_set1_ps (kB4)), _mm_fmadd_ps (s, _mm_set1_ps (kB2), _mm_set1_ps (kB0)));
}

__attribute__ ((target ("avx2,fma"), always_inline)) inline void tanh8_fraction (__m256 z, __m256& p, __m256& q) noexcept
{
    using namespace tanh_constants;
    const __m256 v = clamp8 (z);
    const __m256 s = _mm256_mul_ps (v, v), s2 = _mm256_mul_ps (s, s), s4 = _mm256_mul_ps (s2, s2);
    const __m256 lo = _mm256_fmadd_ps (s2, _mm256_fmadd_ps (s, _mm256_set1_ps (kA7), _mm256_set1_ps (kA5)),
                                       _mm256_fmadd_ps (s, _mm256_set1_ps (kA3), _mm256_set1_ps (kA1)));
    const __m256 hi = _mm256_fmadd_ps (s2, _mm256_set1_ps (kA13), _mm256_fmadd_ps (s, _mm256_set1_ps (kA11), _mm256_set1_ps (kA9)));
    p = _mm256_mul_ps (v, _mm256_fmadd_ps (s4, hi, lo));
    q = _mm256_fmadd_ps (s2, _mm256_fmadd_ps (s, _mm256_set1_ps (kB6), _mm256_set1_ps (kB4)),
                         _mm256_fmadd_ps (s, _mm256_set1_ps (kB2), _mm256_set1_ps (kB0)));
}

namespace short_constants
{
// x p(x^2) / q(x^2) with p of degree 4 and q of degree 3, fitted on the same clamped range for
// the least largest relative error (2e-7); evaluated in single precision it stays within about
// eight units in the last place of tanh, and of the rational above. Both are scaled so that q's
// leading coefficient is 1: q's first Horner step is then an addition, which the adders take
// rather than the multiply-add units. q lies between kQ0 and about 8.4e5 on the clamped range,
// so a product of two of them neither overflows nor loses precision.
constexpr float kP0 = 5055.0355453831253f, kP1 = 643.02582733722591f, kP2 = 13.672707487459386f, kP3 = 0.036526365891007842f,
                kP4 = -3.1629693839401195e-05f;
constexpr float kQ0 = 5055.0365227604334f, kQ1 = 2328.0301002431825f, kQ2 = 115.68861104197023f;
} // namespace short_constants

namespace scaled_constants
{
// The short rational refitted with p's leading coefficient tied to q's (p4 = -q3 / 32^3, largest
// relative error 2.6e-7) and taken of y = x / 32: tanh x = y a(y^2) / b(y^2), where a's leading
// coefficient is -1 and b's is 1, so both Horner evaluations start with an addition. A kernel
// stores its gate weights and biases divided by 32 (exact in floating point) to hand over y.
// b lies between kB0 and 8e-4 on the clamped range: a product of two neither underflows nor
// loses precision.
constexpr float kClamp = tanh_constants::kClamp / 32.0f;
constexpr float kScale = 1.0f / 32.0f;
constexpr float kA0 = 0.00015293589830414031f, kA1 = 0.019885764469338992f, kA2 = 0.43006323850309058f, kA3 = 1.1581985701976314f;
constexpr float kB0 = 4.7792480388257647e-06f, kB1 = 0.002252736960107549f, kB2 = 0.11419979703866237f;
} // namespace scaled_constants

/** tanh (32 y) as the short rational of y (see above), the fraction's parts as tanh8_horner_parts. */
__attribute__ ((target ("avx2,fma"), always_inline)) inline void tanh8_scaled_parts (__m256 y, __m256& v, __m256& a, __m256& q) noexcept
{
    using namespace scaled_constants;
    const __m256 sign = _mm256_set1_ps (-0.0f);
    v = _mm256_or_ps (_mm256_min_ps (_mm256_set1_ps (kClamp), _mm256_andnot_ps (sign, y)), _mm256_and_ps (sign, y));
    const __m256 s = _mm256_mul_ps (v, v);
    a = _mm256_sub_ps (_mm256_set1_ps (kA3), s);
    a = _mm256_fmadd_ps (s, a, _mm256_set1_ps (kA2));
    a = _mm256_fmadd_ps (s, a, _mm256_set1_ps (kA1));
    a = _mm256_fmadd_ps (s, a, _mm256_set1_ps (kA0));
    const __m256 b = _mm256_add_ps (s, _mm256_set1_ps (kB2));
    q = _mm256_fmadd_ps (s, _mm256_fmadd_ps (s, b, _mm256_set1_ps (kB1)), _mm256_set1_ps (kB0));
}

/** The clamped input v, the numerator's polynomial a (without its factor v) in Horner's order
    and the denominator q, shared by the Horner forms of tanh and the logistic function. The
    short form takes the rational of lower degree: two multiply-adds fewer, for a kernel whose
    recurrence leaves room for its larger error (see LstmPackedModel). */
template <bool Short = false>
__attribute__ ((target ("avx2,fma"), always_inline)) inline void tanh8_horner_parts (__m256 z, __m256& v, __m256& a, __m256& q) noexcept
{
    v = clamp8 (z);
    const __m256 s = _mm256_mul_ps (v, v);
    if constexpr (Short)
    {
        using namespace short_constants;
        a = _mm256_fmadd_ps (s, _mm256_set1_ps (kP4), _mm256_set1_ps (kP3));
        a = _mm256_fmadd_ps (s, a, _mm256_set1_ps (kP2));
        a = _mm256_fmadd_ps (s, a, _mm256_set1_ps (kP1));
        a = _mm256_fmadd_ps (s, a, _mm256_set1_ps (kP0));
        const __m256 b = _mm256_add_ps (s, _mm256_set1_ps (kQ2));
        q = _mm256_fmadd_ps (s, _mm256_fmadd_ps (s, b, _mm256_set1_ps (kQ1)), _mm256_set1_ps (kQ0));
    }
    else
    {
        using namespace tanh_constants;
        a = _mm256_fmadd_ps (s, _mm256_set1_ps (kA13), _mm256_set1_ps (kA11));
        a = _mm256_fmadd_ps (s, a, _mm256_set1_ps (kA9));
        a = _mm256_fmadd_ps (s, a, _mm256_set1_ps (kA7));
        a = _mm256_fmadd_ps (s, a, _mm256_set1_ps (kA5));
        a = _mm256_fmadd_ps (s, a, _mm256_set1_ps (kA3));
        a = _mm256_fmadd_ps (s, a, _mm256_set1_ps (kA1));
        const __m256 b = _mm256_fmadd_ps (s, _mm256_set1_ps (kB6), _mm256_set1_ps (kB4));
        q = _mm256_fmadd_ps (s, _mm256_fmadd_ps (s, b, _mm256_set1_ps (kB2)), _mm256_set1_ps (kB0));
    }
}

/** The 8-lane form with the numerator in Horner's order: two operations fewer and a chain
    longer by two multiply-adds, which pays where several vectors are evaluated side by side and
    the units rather than the chain are what is short. The values differ by rounding only. */
template <bool Short = false>
__attribute__ ((target ("avx2,fma"), always_inline)) inline void tanh8_fraction_horner (__m256 z, __m256& p, __m256& q) noexcept
{
    __m256 v, a;
    tanh8_horner_parts<Short> (z, v, a, q);
    p = _mm256_mul_ps (v, a);
}

/** The logistic function of 2z as a fraction n / d, from tanh8_fraction_horner's p / q:
    (1 + tanh z) / 2 = (q + p) / 2q, the numerator's last multiply folded into the addition of q
    (one rounding fewer, one multiply fewer). */
template <bool Short = false>
__attribute__ ((target ("avx2,fma"), always_inline)) inline void logistic8_fraction_horner (__m256 z, __m256& n, __m256& d) noexcept
{
    __m256 v, a, q;
    tanh8_horner_parts<Short> (z, v, a, q);
    n = _mm256_fmadd_ps (v, a, q);
    d = _mm256_add_ps (q, q);
}

/** tanh as p / q in the order with the shorter chain: the full rational as tanh8_fraction, the
    short one in pairs of terms joined by s^2. */
template <bool Short = false>
__attribute__ ((target ("avx2,fma"), always_inline)) inline void tanh8_fraction_of (__m256 z, __m256& p, __m256& q) noexcept
{
    if constexpr (Short)
    {
        using namespace short_constants;
        const __m256 v = clamp8 (z);
        const __m256 s = _mm256_mul_ps (v, v), s2 = _mm256_mul_ps (s, s);
        const __m256 lo = _mm256_fmadd_ps (s, _mm256_set1_ps (kP1), _mm256_set1_ps (kP0));
        const __m256 hi = _mm256_fmadd_ps (s2, _mm256_set1_ps (kP4), _mm256_fmadd_ps (s, _mm256_set1_ps (kP3), _mm256_set1_ps (kP2)));
        p = _mm256_mul_ps (v, _mm256_fmadd_ps (s2, hi, lo));
        q = _mm256_fmadd_ps (s2, _mm256_add_ps (s, _mm256_set1_ps (kQ2)), _mm256_fmadd_ps (s, _mm256_set1_ps (kQ1), _mm256_set1_ps (kQ0)));
    }
    else
        tanh8_fraction (z, p, q);
}

__attribute__ ((target ("avx512f,avx512vl,avx2,fma"), always_inline)) inline void tanh16_fraction (__m512 z, __m512& p, __m512& q) noexcept
{
    using namespace tanh_constants;
    const __m512 v = clamp16 (z);
    const __m512 s = _mm512_mul_ps (v, v), s2 = _mm512_mul_ps (s, s), s4 = _mm512_mul_ps (s2, s2);
    const __m512 lo = _mm512_fmadd_ps (s2, _mm512_fmadd_ps (s, _mm512_set1_ps (kA7), _mm512_set1_ps (kA5)),
                                       _mm512_fmadd_ps (s, _mm512_set1_ps (kA3), _mm512_set1_ps (kA1)));
    const __m512 hi = _mm512_fmadd_ps (s2, _mm512_set1_ps (kA13), _mm512_fmadd_ps (s, _mm512_set1_ps (kA11), _mm512_set1_ps (kA9)));
    p = _mm512_mul_ps (v, _mm512_fmadd_ps (s4, hi, lo));
    q = _mm512_fmadd_ps (s2, _mm512_fmadd_ps (s, _mm512_set1_ps (kB6), _mm512_set1_ps (kB4)),
                         _mm512_fmadd_ps (s, _mm512_set1_ps (kB2), _mm512_set1_ps (kB0)));
}

} // namespace nam::lstm::lstm_tanh
