#include "BuiltinGainTaper.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{
// RIVAVOVORA's taper is a measured curve rather than a power law: a piecewise cubic Hermite
// through these knots (knob position, dB) with these slopes (dB per knob step).
constexpr double kRivaX[6] = { 0.0, 1.0, 2.0, 3.0, 4.0, 4.5 };
constexpr double kRivaY[6] = { 37.5, 33.5, 29.5, 23.0, 7.0, 0.0 };
constexpr double kRivaSlope[6] = { -4.0, -4.0, -4.952381, -9.244444, -14.933333, 0.0 };

double rivavovoraCut (double gain) noexcept
{
    gain = std::clamp (gain, 0.0, 4.5);
    const int i = std::min ((int) gain, 4);
    const double h = kRivaX[i + 1] - kRivaX[i];
    const double t = (gain - kRivaX[i]) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * kRivaY[i]
         + h * (t3 - 2.0 * t2 + t) * kRivaSlope[i]
         + (-2.0 * t3 + 3.0 * t2) * kRivaY[i + 1]
         + h * (t3 - t2) * kRivaSlope[i + 1];
}
} // namespace

float BuiltinGainTaper::cutDb (int model, float gain) noexcept
{
    if (model < 0 || model > 2 || ! std::isfinite (gain))
        return 0.0f;

    const float knee = gainKnee[model];
    if (gain >= knee)
        return 0.0f;

    if (model == 2)
        return (float) rivavovoraCut (gain);

    return (float) (gainCutDb[model] * std::pow ((knee - gain) / (double) knee, (double) gainTaperPow[model]));
}

} // namespace vorn::dsp
