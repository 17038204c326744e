/*
 * Reads environment settings as text and turns their leading part into a number, giving 0 where
 * there is none.
 */
#include "EnvTuning.h"

#include <cstdlib>

namespace vorn
{

juce::String EnvTuning::text (const char* name, const char* defaultText)
{
    return juce::SystemStats::getEnvironmentVariable (name, defaultText);
}

double EnvTuning::leadingNumber (const juce::String& t)
{
    // Only plain decimal notation: blanks, one sign, digits, one point, digits. No hex, no "inf".
    const char* s = t.toRawUTF8();
    while (*s == ' ' || *s == '\t')
        ++s;
    const char* start = s;
    if (*s == '+' || *s == '-')
        ++s;
    bool digits = false;
    while (*s >= '0' && *s <= '9') { ++s; digits = true; }
    if (*s == '.')
    {
        ++s;
        while (*s >= '0' && *s <= '9') { ++s; digits = true; }
    }
    if (! digits)
        return 0.0;
    // Only the scanned characters go to strtod, which by itself would also read exponents and hex:
    // "1e3" gives 1 and "0x10" gives 0.
    return std::strtod (std::string (start, s).c_str(), nullptr);
}

double EnvTuning::number (const char* name, const char* defaultText)
{
    return leadingNumber (text (name, defaultText));
}

} // namespace vorn
