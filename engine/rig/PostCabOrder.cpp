/*
 * Converts the order of the four post-cabinet units to text and back through two constant tables
 * indexed by unit id. parse accepts what toString writes and completes anything partial, so its
 * result holds each unit once.
 */
#include "PostCabOrder.h"

namespace vorn::postcaborder
{
namespace
{
constexpr const char* kKeys[4] = { "mg", "mi", "sg", "sd" };
constexpr const char* kNames[4] = { "MAGNETAR", "MIRA", "SPINAR", "STARDUST" };
} // namespace

juce::String key (int unit)
{
    return unit >= 0 && unit < 4 ? juce::String (kKeys[unit]) : juce::String();
}

juce::String displayName (int unit)
{
    return unit >= 0 && unit < 4 ? juce::String (kNames[unit]) : juce::String();
}

juce::String toString (const Order& order)
{
    juce::StringArray keys;
    for (int unit : order)
        keys.add (key (unit));
    return keys.joinIntoString (",");
}

Order parse (const juce::String& text)
{
    std::array<bool, 4> listed {};
    // "sd,mi,sd" gives 3, 1, 0, 2: the second "sd" finds its unit already listed and is skipped,
    // which also keeps w within the four entries.
    Order result {};
    int w = 0;
    for (const auto& piece : juce::StringArray::fromTokens (text, ",", {}))
    {
        const auto trimmed = piece.trim();
        for (int unit = 0; unit < 4; ++unit)
            if (! listed[(size_t) unit] && trimmed == kKeys[unit])
            {
                listed[(size_t) unit] = true;
                result[(size_t) w++] = unit;
                break;
            }
    }
    for (int unit = 0; unit < 4; ++unit)
        if (! listed[(size_t) unit])
            result[(size_t) w++] = unit;
    return result;
}

} // namespace vorn::postcaborder
