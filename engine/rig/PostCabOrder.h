#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The order of the four units after the cabinet: 0 MAGNETAR, 1 MIRA, 2 SPINAR, 3 STARDUST,
    first unit first. */
namespace vorn::postcaborder
{

using Order = std::array<int, 4>;

/** The unit's short key ("mg", "mi", "sg", "sd"); empty for an id outside 0..3. */
juce::String key (int unit);
/** The unit's display name ("MAGNETAR", ...); empty for an id outside 0..3. */
juce::String displayName (int unit);

/** The keys joined by "," (no spaces), an empty key for an id outside 0..3: always 3 commas. */
juce::String toString (const Order& order);
/** The order a text names: pieces between commas trimmed and matched exactly; unknown or repeated
    pieces are ignored; the listed units, then the unlisted ones in id order. Never fails. */
Order parse (const juce::String& text);

} // namespace vorn::postcaborder
