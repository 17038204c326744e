/*
 * Checks a loudness weighting curve built from two biquad sections and designed per sample rate.
 * The 48 kHz coefficients are held against a fixed table, and that design then serves as the
 * reference curve for other rates.
 */
#include "dsp/core/KWeighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace k_weighting_test
{
using vorn::dsp::Biquad;
using vorn::dsp::KWeighting;

namespace
{
// Evaluates each section at z^-1 = e^(-j 2 pi hz / fs), with a leading denominator term of 1. The
// sections run in series, so their complex responses multiply.
double responseDb (const Biquad& s, const Biquad& h, double fs, double hz)
{
    const auto z1 = std::polar (1.0, -2.0 * M_PI * hz / fs);
    const auto z2 = z1 * z1;
    const auto section = [&] (const Biquad& b) { return (b.b0 + b.b1 * z1 + b.b2 * z2) / (1.0 + b.a1 * z1 + b.a2 * z2); };
    return 20.0 * std::log10 (std::abs (section (s) * section (h)));
}
} // namespace

TEST (KWeighting, At48kHzTheCoefficientsAreTheLoudnessStandardsTable)
{
    Biquad s, h;
    KWeighting::design (48000.0, s, h);
    const double got[] = { s.b0, s.b1, s.b2, s.a1, s.a2, h.b0, h.b1, h.b2, h.a1, h.a2 };
    const double table[] = { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585,
                             1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    // Both arrays share one order, so a failing index of 0 to 4 points at the first section and 5
    // to 9 at the second.
    for (size_t i = 0; i < std::size (table); ++i)
        EXPECT_NEAR (got[i], table[i], 1e-8) << "coefficient " << i;
}

TEST (KWeighting, OtherRatesKeepTheCurveBelowTheirBandEdge)
{
    Biquad s48, h48;
    KWeighting::design (48000.0, s48, h48);
    for (const double fs : { 44100.0, 96000.0 })
    {
        Biquad s, h;
        KWeighting::design (fs, s, h);
        // The high-pass keeps the table's numerator 1, -2, 1 at every rate, which moves the whole
        // curve by a few hundredths of a dB; a wrong design misses by far more.
        for (const double hz : { 30.0, 100.0, 997.0, 4000.0 })
            EXPECT_NEAR (responseDb (s, h, fs, hz), responseDb (s48, h48, 48000.0, hz), 0.05) << fs << " Hz rate, " << hz << " Hz";
    }
}
} // namespace k_weighting_test
