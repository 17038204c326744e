// What several parts of the VODURU engine share: the one-pole coefficient, the fixed resonances, the tuning history's length.
#pragma once

#include <cmath>

namespace vorn::dsp::voduru::engineparts
{

// The fixed body resonances (left Hz, damping k, weight); the right channel sits 1.03 higher.
struct Resonance
{
    float hz, k, weight;
};
inline constexpr Resonance kResonances[6] = { { 260.0f, 0.625f, 0.55f },      { 440.0f, 0.5555556f, 0.75f },
                                       { 720.0f, 0.625f, 0.45f },      { 1150.0f, 0.71428573f, 0.5f },
                                       { 2400.0f, 0.8333333f, 0.6f },  { 3300.0f, 0.6666667f, 0.35f } };
inline constexpr int kTuneHistory = 1250;

/** The coefficient of a one-pole smoother with time constant `timeSeconds` stepped at `rate` Hz. */
inline float onePole (double timeSeconds, double rate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (timeSeconds * rate)));
}

} // namespace vorn::dsp::voduru::engineparts
