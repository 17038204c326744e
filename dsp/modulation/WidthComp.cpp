#include "WidthComp.h"

#include <cmath>

namespace vorn::dsp
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

// ITU-R BS.1770 K-weighting, re-derived for any rate from its analog parameters.
constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kShelfGainDb = 3.999843853973347;
constexpr double kShelfBandExponent = 0.4996667741545416;
constexpr double kHighPassHz = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;

// Loudness is followed over 0.8 s (about a played phrase); the stereo switch fades in 30 ms.
constexpr double kPowerSeconds = 0.8;
constexpr double kFlagSeconds = 0.03;

constexpr float kTinyState = 1e-20f;
constexpr double kTinyPower = 1e-30;
} // namespace

void WidthComp::Section::flushTiny() noexcept
{
    if (std::abs (s1) < kTinyState)
        s1 = 0.0f;
    if (std::abs (s2) < kTinyState)
        s2 = 0.0f;
}

void WidthComp::designKWeighting (double fs, Section& shelf, Section& hp) noexcept
{
    {
        const double K = std::tan (kPi * kShelfHz / fs);
        const double Vh = std::pow (10.0, kShelfGainDb / 20.0);
        const double Vb = std::pow (Vh, kShelfBandExponent);
        const double a0 = 1.0 + K / kShelfQ + K * K;
        shelf.b0 = (float) ((Vh + Vb * K / kShelfQ + K * K) / a0);
        shelf.b1 = (float) (2.0 * (K * K - Vh) / a0);
        shelf.b2 = (float) ((Vh - Vb * K / kShelfQ + K * K) / a0);
        shelf.a1 = (float) (2.0 * (K * K - 1.0) / a0);
        shelf.a2 = (float) ((1.0 - K / kShelfQ + K * K) / a0);
    }
    {
        const double K = std::tan (kPi * kHighPassHz / fs);
        const double a0 = 1.0 + K / kHighPassQ + K * K;
        hp.b0 = (float) (1.0 / a0);
        hp.b1 = (float) (-2.0 / a0);
        hp.b2 = (float) (1.0 / a0);
        hp.a1 = (float) (2.0 * (K * K - 1.0) / a0);
        hp.a2 = (float) ((1.0 - K / kHighPassQ + K * K) / a0);
    }
}

void WidthComp::prepare (double fs) noexcept
{
    designKWeighting (fs, midShelf, midHighPass);
    designKWeighting (fs, sideShelf, sideHighPass);
    powerCoeff = (float) (1.0 - std::exp (-1.0 / (kPowerSeconds * fs)));
    flagCoeff = (float) (1.0 - std::exp (-1.0 / (kFlagSeconds * fs)));
    reset();
}

void WidthComp::reset() noexcept
{
    midShelf.clear();
    midHighPass.clear();
    sideShelf.clear();
    sideHighPass.clear();
    midPower = sidePower = 0.0;
    monoFade = 0.0f;
    gainNow = 1.0f;
    lastWidth = 1.0f;
}

float WidthComp::gain (bool mono, float mid, float side, float width, float reference) noexcept
{
    const float km = midHighPass.process (midShelf.process (mid));
    const float ks = sideHighPass.process (sideShelf.process (side));
    midPower += powerCoeff * ((double) km * km - midPower);
    sidePower += powerCoeff * ((double) ks * ks - sidePower);

    const float flag = mono ? 1.0f : 0.0f;
    monoFade += flagCoeff * (flag - monoFade);
    if (std::abs (monoFade - flag) < 0.00001f)
        monoFade = flag;

    const float w = width * (1.0f - monoFade);
    lastWidth = w;

    if (monoFade == 0.0f && std::abs (w - reference) < 0.0001f)
    {
        gainNow = 1.0f;
        return gainNow;
    }

    const double den = midPower + sidePower * (double) w * w;
    if (den > 1e-12)
    {
        double g = std::sqrt ((midPower + sidePower * (double) reference * reference) / den);
        if (g < 0.5)
            g = 0.5;
        if (g > 2.0)
            g = 2.0;
        gainNow = (float) g;
    }
    return gainNow;
}

void WidthComp::flushTiny() noexcept
{
    midShelf.flushTiny();
    midHighPass.flushTiny();
    sideShelf.flushTiny();
    sideHighPass.flushTiny();
    if (std::abs (midPower) < kTinyPower)
        midPower = 0.0;
    if (std::abs (sidePower) < kTinyPower)
        sidePower = 0.0;
}

} // namespace vorn::dsp
