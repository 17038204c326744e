// A stored value read as an int: whole numbers, booleans, numbers cut toward zero, and every value
// a cast would make undefined (void, NaN, infinities, beyond the int range) read as the fallback.

#include "engine/rig/VarInt.h"

#include <gtest/gtest.h>

#include <limits>

namespace var_int_test
{
TEST (VarInt, NumbersCutTowardZeroAndUndefinedCastsFallBack)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct { const char* what; juce::var value; int expected; } cases[] = {
        { "void", juce::var(), -7 },
        { "int", 42, 42 },
        { "int64", (juce::int64) -3, -3 },
        { "bool", true, 1 },
        { "fraction", 2.9, 2 },
        { "negative fraction", -2.9, -2 },
        { "number text", "12", 12 },
        { "largest int", (double) std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
        { "smallest int", (double) std::numeric_limits<int>::min(), std::numeric_limits<int>::min() },
        { "beyond the range", 3.0e9, -7 },
        { "beyond the range below", -3.0e9, -7 },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), -7 },
        { "infinity", inf, -7 },
        { "minus infinity", -inf, -7 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vorn::intOr (c.value, -7), c.expected) << c.what;
}
} // namespace var_int_test
