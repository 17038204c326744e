/*
 * Turns a 13-unit pedal order into text and back, and moves one unit within it. A constant table
 * links ids to keys and names, and nothing else is shared between calls. Since toString and parse
 * use the same keys, an order holding each unit once survives the round trip unchanged, while
 * parse fills gaps and drops repeats.
 */
#include "PedalOrder.h"

namespace vorn::pedalorder
{
namespace
{
struct Unit
{
    const char* key;
    const char* name;
};

// The row index is the unit id, so rows must stay in id order: the id tests below and parse's
// loops use the same numbers.
const std::array<Unit, 13>& units()
{
    static const std::array<Unit, 13> table { { { "hz", "HORIZON" },  { "nc", "NEUTRON" },   { "pu", "PULSAR" },
                                                { "qu", "VODOVE" },   { "ec", "CRESCENT" },  { "or", "ORBIT" },
                                                { "cp", "CEPHEID" },  { "pc0", "CAPTURE 1" }, { "pc1", "CAPTURE 2" },
                                                { "pc2", "CAPTURE 3" }, { "pc3", "CAPTURE 4" }, { "rs", "ZAZOZUVE" },
                                                { "fz", "DUREVUDAVEV" } } };
    return table;
}

bool isBoardPedal (int unit) noexcept { return unit >= 0 && unit <= 6; }
bool isFrontUnit (int unit) noexcept { return unit == 11 || unit == 12; }
} // namespace

juce::String key (int unit)
{
    return unit >= 0 && unit < 13 ? juce::String (units()[(size_t) unit].key) : juce::String();
}

juce::String displayName (int unit)
{
    return unit >= 0 && unit < 13 ? juce::String (units()[(size_t) unit].name) : juce::String();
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
    std::array<bool, 13> listed {};
    Order named {};
    int count = 0;
    for (const auto& piece : juce::StringArray::fromTokens (text, ",", {}))
    {
        const auto trimmed = piece.trim();
        for (int unit = 0; unit < 13; ++unit)
            if (! listed[(size_t) unit] && trimmed == units()[(size_t) unit].key)
            {
                listed[(size_t) unit] = true;
                named[(size_t) count++] = unit;
                break;
            }
    }

    // "pu,fz" names 2 and 12, so the result starts 11, 2, 12, 0, 1, 3. As listed admits a unit
    // once, the three passes write exactly 13 entries.
    Order result {};
    int w = 0;
    for (int unit : { 11, 12 })
        if (! listed[(size_t) unit])
            result[(size_t) w++] = unit;
    for (int i = 0; i < count; ++i)
        result[(size_t) w++] = named[(size_t) i];
    for (int unit = 0; unit <= 10; ++unit)
        if (! listed[(size_t) unit])
            result[(size_t) w++] = unit;
    return result;
}

Order withUnitAfterBoard (const Order& order, int unit, int n)
{
    // An order lacking the unit leaves 13 entries here instead of 12; the w checks below then drop
    // the last rather than write past the array.
    Order rest {};
    int size = 0;
    for (int id : order)
        if (id != unit)
            rest[(size_t) size++] = id;

    // An index into rest, where the unit goes in front. Moving unit 7 with n = 2 in the factory
    // order gives p = 4, just after unit 1.
    int p = size;
    if (n != 0)
    {
        int counted = 0;
        for (int i = 0; i < size; ++i)
            if (isBoardPedal (rest[(size_t) i]) && ++counted == n)
            {
                p = i + 1;
                break;
            }
    }
    else if (isFrontUnit (unit))
    {
        p = 0;
    }
    else
    {
        p = 0;
        while (p < size && isFrontUnit (rest[(size_t) p]))
            ++p;
    }

    Order result {};
    int w = 0;
    for (int i = 0; i < size && w < 13; ++i)
    {
        if (i == p)
            result[(size_t) w++] = unit;
        if (w < 13)
            result[(size_t) w++] = rest[(size_t) i];
    }
    // The loop inserts only in front of an existing entry, so the end position needs its own step.
    if (p == size && w < 13)
        result[(size_t) w++] = unit;
    return result;
}

} // namespace vorn::pedalorder
