#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace vorn
{
namespace detail
{
/** Reads the number at the start of `text` the way JUCE's own reader does (leading blanks, a
    sign, "nan", "inf", at most 18 significant digits, the rest of the exponent counted), but
    with the stated exponent held once it is far past any double's, so a file's "1e999999999999"
    reads as infinity instead of overflowing the int JUCE gathers it in. Text that is not a
    number reads as 0, as JUCE reads it. */
inline double readNumberText (const juce::String& s)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr int maxDigits = 18;
    constexpr long long exponentHeld = 100000;
    auto text = s.getCharPointer().findEndOfWhitespace();

    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = (text.getAndAdvance() == '-');

    const auto c = juce::CharacterFunctions::toLowerCase (*text);
    if (c == 'n' || c == 'i')
    {
        const auto c1 = juce::CharacterFunctions::toLowerCase (text[1]);
        const auto c2 = juce::CharacterFunctions::toLowerCase (text[2]);
        if (c == 'n' && c1 == 'a' && c2 == 'n')
            return std::numeric_limits<double>::quiet_NaN();
        if (c == 'i' && c1 == 'n' && c2 == 'f')
            return negative ? -inf : inf;
        return 0.0;
    }

    // A sign, 18 digits, a point, an exponent of at most "e-100000" and the terminator.
    char buffer[maxDigits + 12] = {};
    char* out = buffer;
    if (negative)
        *out++ = '-';
    int digits = 0;
    long long extraExponent = 0;
    bool point = false, leadingZeros = false;
    for (;; ++text)
    {
        if (text.isDigit())
        {
            const auto digit = (char) (*text - '0');
            if (digits >= maxDigits)
            {
                if (! point)
                    ++extraExponent;
                continue;
            }
            if (! point && digits == 0 && digit == 0)
            {
                leadingZeros = true;
                continue;
            }
            *out++ = (char) ('0' + digit);
            ++digits;
        }
        else if (! point && *text == '.')
        {
            *out++ = '.';
            point = true;
        }
        else
        {
            break;
        }
    }
    if (! leadingZeros && digits == 0)
        return 0.0;

    long long exponent = extraExponent;
    if (*text == 'e' || *text == 'E')
    {
        auto e = text + 1;
        bool negativeExponent = false;
        if (*e == '-' || *e == '+')
            negativeExponent = (e.getAndAdvance() == '-');
        long long stated = 0;
        for (; e.isDigit(); ++e)
            stated = std::min (exponentHeld, stated * 10 + (*e - '0'));
        exponent += negativeExponent ? -stated : stated;
    }
    // Held far past any double's exponent, whatever the digits add to it: strtod reads an
    // exponent that large as zero or infinity, and the digits still count for one that is not.
    exponent = std::clamp (exponent, -exponentHeld, exponentHeld);
    if (exponent != 0)
        std::snprintf (out, (size_t) (buffer + sizeof (buffer) - out), "e%d", (int) exponent);

    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
    return strtod_l (buffer, nullptr, cLocale);
}
} // namespace detail

/** A stored number (rig, session, preset or share code) as a double; void or non-finite (a NaN,
    an infinity, or text whose exponent no double holds) reads as `fallback`, text that is not a
    number as 0. Text is read without JUCE's own reader, whose exponent overflows an int on long
    exponents. */
inline double doubleOr (const juce::String& text, double fallback)
{
    const double d = detail::readNumberText (text);
    return std::isfinite (d) ? d : fallback;
}

inline double doubleOr (const juce::var& v, double fallback)
{
    if (v.isVoid())
        return fallback;
    if (v.isString())
        return doubleOr (v.toString(), fallback);
    const double d = v;
    return std::isfinite (d) ? d : fallback;
}
} // namespace vorn
