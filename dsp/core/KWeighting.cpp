/*
 * Computes two biquad sections from analog corner, Q and gain by the bilinear transform. prepare
 * designs straight into the member sections and then clears their states, so a new rate starts
 * from silence.
 */
#include "KWeighting.h"
#include "dsp/core/MathConstants.h"

#include <cmath>

namespace vorn::dsp
{
namespace
{

// The analog parameters behind the standard's 48 kHz table, so that other rates get the same curve.
constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kShelfGainDb = 3.999843853973347;
constexpr double kShelfBandExponent = 0.4996667741545416;
constexpr double kHighPassHz = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;
} // namespace

void KWeighting::design (double fs, Biquad& shelf, Biquad& highPass) noexcept
{
    {
        // Prewarps the corner so it stays at kShelfHz after the transform; at 48 kHz K is about
        // 0.1105.
        const double K = std::tan (kPi * kShelfHz / fs);
        const double Vh = std::pow (10.0, kShelfGainDb / 20.0);
        // The exponent near one half puts the middle gain near the square root of Vh: 1.585 gives
        // about 1.259.
        const double Vb = std::pow (Vh, kShelfBandExponent);
        const double a0 = 1.0 + K / kShelfQ + K * K;
        shelf.b0 = (Vh + Vb * K / kShelfQ + K * K) / a0;
        shelf.b1 = 2.0 * (K * K - Vh) / a0;
        shelf.b2 = (Vh - Vb * K / kShelfQ + K * K) / a0;
        shelf.a1 = 2.0 * (K * K - 1.0) / a0;
        shelf.a2 = (1.0 - K / kShelfQ + K * K) / a0;
    }
    {
        const double K = std::tan (kPi * kHighPassHz / fs);
        const double a0 = 1.0 + K / kHighPassQ + K * K;
        // The numerator is not divided by a0, so the gain at Nyquist equals a0, about 1.005 at 48
        // kHz.
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (K * K - 1.0) / a0;
        highPass.a2 = (1.0 - K / kHighPassQ + K * K) / a0;
    }
}

void KWeighting::prepare (double fs) noexcept
{
    design (fs, shelf, highPass);
    reset();
}

void KWeighting::reset() noexcept
{
    shelf.reset();
    highPass.reset();
}

} // namespace vorn::dsp
