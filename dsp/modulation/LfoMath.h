#pragma once

#include "dsp/core/MathConstants.h"

#include <cmath>

namespace vorn::dsp
{
/** The one-pole coefficient that follows a target with the time constant `seconds`. */
inline float follow (double seconds, double sr) { return (float) (1.0 - std::exp (-1.0 / (seconds * sr))); }

/** The one-pole coefficient of a low pass with its corner at `hz`. */
inline float corner (double hz, double sr) { return (float) (1.0 - std::exp (-kTwoPi * hz / sr)); }

/** Rounded triangle: -1 at phase 0, +1 at 0.5. */
inline float triangle (double phase) { return phase < 0.5 ? (float) (4.0 * phase - 1.0) : (float) (3.0 - 4.0 * phase); }

/** 0 at 0, 1 at 1, flat at both ends. */
inline float smoothstep (float x) noexcept { return x * x * (3.0f - 2.0f * x); }
} // namespace vorn::dsp
