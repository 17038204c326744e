#pragma once

#include "Biquad.h"

#include <cmath>

namespace vorn::dsp
{

/** Below this magnitude (about -600 dB) a decaying filter state or envelope is set to zero at
    the end of a block. The audio thread runs with flush-to-zero, but the amp units keep their
    own silence cheap even where they are driven without it (a render or test harness): left
    alone, a state decaying after the last note reaches subnormal numbers within seconds and
    every multiply on it becomes slow. */
constexpr double kTinyState = 1e-30;

/** Zeroes the two state words of a section when both have decayed below kTinyState. */
inline void flushTinyState (Biquad& s) noexcept
{
    if (std::abs (s.z1) < kTinyState && std::abs (s.z2) < kTinyState)
        s.z1 = s.z2 = 0.0;
}

/** Zeroes a float envelope that has decayed below kTinyState. */
inline void flushTinyState (float& v) noexcept
{
    if (std::abs (v) < (float) kTinyState)
        v = 0.0f;
}

} // namespace vorn::dsp
