// The constants and the time-constant helper that SpaceLab's parts share.
#pragma once

#include <cmath>

namespace vorn::dsp::spacelab
{
/** The algorithm number of IR, the convolution engine, beside the four network algorithms. */
inline constexpr int kIr = 4;

/** The one-pole coefficient that settles over `seconds` at rate `sr`. */
inline float coefFor (float seconds, float sr) noexcept { return std::exp (-1.0f / (seconds * sr)); }

/** CLASSIC FB: the gain its shimmer loop returns at into the wet. */
inline constexpr float kCfbReturnGain = 1.835f;
} // namespace vorn::dsp::spacelab
