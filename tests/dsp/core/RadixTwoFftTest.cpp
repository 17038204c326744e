/*
 * Holds a forward complex transform to three references: a direct double-precision sum, a freshly
 * prepared instance, and a tone whose spectrum is known beforehand. Each test calls prepare with
 * the base-two logarithm of the size before perform, which reads one buffer and writes another.
 * Random inputs are seeded from the order, so a failure repeats.
 */
#include "dsp/core/RadixTwoFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace radix_two_fft_test
{
TEST (RadixTwoFft, MatchesTheDirectTransform)
{
    for (int order : { 1, 3, 6, 10 })
    {
        vorn::dsp::RadixTwoFft fft;
        fft.prepare (order);
        const int n = fft.getSize();
        ASSERT_EQ (n, 1 << order);

        std::mt19937 rng ((unsigned) order);
        std::normal_distribution<float> d;
        std::vector<std::complex<float>> in ((size_t) n), out ((size_t) n);
        for (auto& x : in)
            x = { d (rng), d (rng) };
        fft.perform (in.data(), out.data());

        // Energies of the error and of the direct result, summed over the bins. Their ratio is
        // already a power, hence 10 * log10 below: -120 dB allows an error of one millionth in
        // amplitude.
        double err = 0.0, ref = 0.0;
        for (int k = 0; k < n; ++k)
        {
            std::complex<double> sum;
            for (int t = 0; t < n; ++t)
                sum += std::complex<double> (in[(size_t) t]) * std::polar (1.0, -2.0 * M_PI * t * k / n);
            err += std::norm (sum - std::complex<double> (out[(size_t) k]));
            ref += std::norm (sum);
        }
        EXPECT_LT (10.0 * std::log10 (err / ref), -120.0) << "order " << order;
    }
}

TEST (RadixTwoFft, PreparedAgainItTransformsAsAFreshOne)
{
    // Smaller, the same and larger again: the tables follow the last size asked for.
    vorn::dsp::RadixTwoFft reused;
    for (int order : { 10, 3, 3, 6, 10 })
    {
        reused.prepare (order);
        vorn::dsp::RadixTwoFft fresh;
        fresh.prepare (order);
        ASSERT_EQ (reused.getSize(), fresh.getSize()) << "order " << order;

        const int n = fresh.getSize();
        std::mt19937 rng ((unsigned) (100 + order));
        std::normal_distribution<float> d;
        std::vector<std::complex<float>> in ((size_t) n), expected ((size_t) n), got ((size_t) n);
        for (auto& x : in)
            x = { d (rng), d (rng) };
        fresh.perform (in.data(), expected.data());
        reused.perform (in.data(), got.data());
        // Exact equality, not a tolerance: both instances do the same arithmetic on the same
        // input, so a table entry left from another order would show.
        EXPECT_EQ (got, expected) << "order " << order;
    }
}

TEST (RadixTwoFft, LargeTransformFindsATone)
{
    // The whistle trap's size at 192 kHz: a pure bin-centred tone lands in its bin at full height.
    vorn::dsp::RadixTwoFft fft;
    fft.prepare (15);
    const int n = fft.getSize();
    std::vector<std::complex<float>> in ((size_t) n), out ((size_t) n);
    for (int t = 0; t < n; ++t)
        in[(size_t) t] = std::polar (1.0f, (float) (2.0 * M_PI * 1234.0 * t / n));
    fft.perform (in.data(), out.data());
    // The transform is unscaled, so n unit phasors add up to n = 32768 in the tone's bin.
    EXPECT_NEAR (std::abs (out[1234]), (float) n, 1e-3f * n);
    double leak = 0.0;
    for (int k = 0; k < n; ++k)
        if (k != 1234)
            leak = std::max (leak, (double) std::abs (out[(size_t) k]));
    EXPECT_LT (20.0 * std::log10 (leak / n), -80.0);
}
} // namespace radix_two_fft_test
