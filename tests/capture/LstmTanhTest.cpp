/*
 * Evaluates the AVX2 tanh helpers of the LSTM kernels on eight chosen inputs at once and compares
 * the lanes with std::tanh. evaluate runs the clamp and three forms of the fraction in one pass,
 * and the test then walks the lanes, treating NaN apart from the rest.
 */
#include "capture/LstmTanh.h"
#include "capture/SimdSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace lstm_tanh_test
{
namespace
{

using namespace nam::lstm::lstm_tanh;

constexpr float kInputs[8] = { 0.0f, -0.0f, 0.37f, -2.5f, 7.9053111f, -40.0f, std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN() };

struct Lanes
{
    float clamped[8], full[8], shortForm[8], scaled[8];
};

// The target attribute lets this one function use AVX2 and FMA whatever the file is built for, so
// the caller must check the processor first. The forms get x unclamped: -40 and infinity must come
// out right without help from clamp8.
__attribute__ ((target ("avx2,fma"))) Lanes evaluate (const float (&z)[8])
{
    Lanes out;
    const __m256 x = _mm256_loadu_ps (z);
    _mm256_storeu_ps (out.clamped, clamp8 (x));
    __m256 p, q, v, a;
    tanh8_fraction (x, p, q);
    _mm256_storeu_ps (out.full, _mm256_div_ps (p, q));
    tanh8_fraction_of<true> (x, p, q);
    _mm256_storeu_ps (out.shortForm, _mm256_div_ps (p, q));
    // This form takes its argument already multiplied by kScale and returns the numerator as two
    // factors, so the value is v * a / q.
    tanh8_scaled_parts (_mm256_mul_ps (x, _mm256_set1_ps (scaled_constants::kScale)), v, a, q);
    _mm256_storeu_ps (out.scaled, _mm256_div_ps (_mm256_mul_ps (v, a), q));
    return out;
}

TEST (LstmTanh, ClampKeepsSignsAndNaNAndEveryFormStaysOnTanh)
{
    if (! nam::wavenet::cpu_has_avx2_fma())
        GTEST_SKIP() << "no AVX2 on this processor";
    const Lanes lanes = evaluate (kInputs);
    const float c = tanh_constants::kClamp;
    for (int i = 0; i < 8; ++i)
    {
        const float z = kInputs[i];
        SCOPED_TRACE (z);
        if (std::isnan (z))
        {
            // A non-finite input must reach the output as the generic model lets it, not as a
            // clamped value.
            EXPECT_TRUE (std::isnan (lanes.clamped[i]));
            EXPECT_TRUE (std::isnan (lanes.full[i]));
            EXPECT_TRUE (std::isnan (lanes.shortForm[i]));
            EXPECT_TRUE (std::isnan (lanes.scaled[i]));
            continue;
        }
        const float reference = z > c ? c : z < -c ? -c : z;
        // Comparing bytes tells -0.0 from 0.0, which == would not. The reference keeps -0.0
        // because neither of its comparisons is true for it.
        EXPECT_EQ (std::memcmp (&lanes.clamped[i], &reference, sizeof (float)), 0) << lanes.clamped[i];
        // tanh of the clamped value, so infinity is expected to give tanh (c), not exactly 1.
        const double expected = std::tanh ((double) reference);
        EXPECT_NEAR (lanes.full[i], expected, 3.0e-7);
        EXPECT_NEAR (lanes.shortForm[i], expected, 6.0e-7);
        EXPECT_NEAR (lanes.scaled[i], expected, 6.0e-7);
        EXPECT_EQ (std::signbit (lanes.shortForm[i]), std::signbit (z));
        EXPECT_EQ (std::signbit (lanes.scaled[i]), std::signbit (z));
    }
}

} // namespace
} // namespace lstm_tanh_test
