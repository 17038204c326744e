// A stored number read as a double: ordinary numbers and number texts read exactly as JUCE reads
// them, and texts whose exponent runs past any double's, or that state a NaN or an infinity, read
// as the fallback without JUCE's reader (whose exponent overflows an int on long exponents).

#include "engine/rig/VarNumber.h"

#include <gtest/gtest.h>

#include <limits>

namespace var_number_test
{
TEST (VarNumber, OrdinaryNumbersReadAsJuceReadsThem)
{
    const char* texts[] = { "0", "1", "-1", "+2", "0.5", "-0.25", ".5", "5.", "  12.75", "3.14159265358979323846",
                            "1e3", "1E3", "2.5e-3", "-4e+2", "1e308", "1e-307", "0.000123", "007", "1.5abc",
                            "12345678901234567890123", "0.1234567890123456789012", "1e", "1e+", "abc", "", "-",
                            ".", "1.2.3", "9e-5", "123456e-2" };
    for (const auto* text : texts)
    {
        const juce::String s (text);
        EXPECT_EQ (vorn::doubleOr (s, -7.0), s.getDoubleValue()) << text;
        EXPECT_EQ (vorn::doubleOr (juce::var (s), -7.0), s.getDoubleValue()) << text;
    }
    EXPECT_EQ (vorn::doubleOr (juce::var ("0.25"), -7.0), 0.25);
    EXPECT_EQ (vorn::doubleOr (juce::var ("-1.5e2"), -7.0), -150.0);
}

TEST (VarNumber, ValuesNoDoubleHoldsFallBack)
{
    const double inf = std::numeric_limits<double>::infinity();
    const auto longExponent = "1e" + juce::String::repeatedString ("7", 5000);
    const struct { const char* what; juce::var value; double expected; } cases[] = {
        { "void", juce::var(), -7.0 },
        { "int", 42, 42.0 },
        { "int64", (juce::int64) -3, -3.0 },
        { "bool", true, 1.0 },
        { "double", 0.125, 0.125 },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), -7.0 },
        { "infinity", inf, -7.0 },
        { "long exponent", "1e999999999999", -7.0 },
        { "negative long exponent", "-1e999999999999", -7.0 },
        { "5,000-digit exponent", longExponent, -7.0 },
        { "5,000-digit negative exponent", "2e-" + longExponent.substring (2), 0.0 },
        { "tiny with a long exponent", "-1e-99999999999", 0.0 },
        { "NaN text", "nan", -7.0 },
        { "infinity text", "inf", -7.0 },
        { "minus infinity text", "-Infinity", -7.0 },
        { "400 digits", juce::String::repeatedString ("9", 400), -7.0 },
        { "digits that lift a tiny exponent", "123456789e-310", 1.23456789e-302 },
        { "a point that brings a large exponent back", "0.01e310", 1e308 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vorn::doubleOr (c.value, -7.0), c.expected) << c.what;
    EXPECT_TRUE (std::signbit (vorn::doubleOr (juce::var ("-1e-99999999999"), -7.0)));
    EXPECT_EQ (vorn::intOr (juce::var ("1e999999999999"), -7), -7);
}
} // namespace var_number_test
