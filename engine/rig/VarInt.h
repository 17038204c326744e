#pragma once

#include "engine/rig/VarNumber.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

namespace vorn
{
/** A stored value (rig or session) as an int, cut toward zero; void, non-finite or outside the
    int range reads as `fallback`, since a cast of such a number would be undefined. */
inline int intOr (const juce::var& v, int fallback)
{
    if (v.isVoid())
        return fallback;
    if (v.isInt() || v.isInt64() || v.isBool())
        return (int) v;
    const double d = doubleOr (v, std::numeric_limits<double>::quiet_NaN());
    if (! std::isfinite (d) || d < (double) std::numeric_limits<int>::min() || d > (double) std::numeric_limits<int>::max())
        return fallback;
    return (int) d;
}
} // namespace vorn
