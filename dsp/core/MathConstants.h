#pragma once

namespace vorn
{
/** π and 2π for filter designs, oscillators and windows, in both precisions the units compute in,
    and the natural logarithm of 2 for octaves and halving times. */
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 6.283185307179586476925;
inline constexpr float kPiF = 3.14159265358979323846f;
inline constexpr float kTwoPiF = 6.28318530717958647692f;
inline constexpr double kLn2 = 0.69314718055994530942;
} // namespace vorn
