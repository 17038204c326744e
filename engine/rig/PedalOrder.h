#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The pre-effect pedal order: 13 unit ids, each 0..12 once, first unit first. Ids 0..6 are the
    board pedals (HORIZON, NEUTRON, PULSAR, VODOVE, CRESCENT, ORBIT, CEPHEID), 7..10 the capture
    pedals, 11 ZAZOZUVE and 12 DUREVUDAVEV, which the factory order puts in front. */
namespace vorn::pedalorder
{

using Order = std::array<int, 13>;

/** The unit's short key ("hz", "nc", ... "fz"); empty for an id outside 0..12. */
juce::String key (int unit);
/** The unit's display name ("HORIZON", ... "CAPTURE 4", ...); empty for an id outside 0..12. */
juce::String displayName (int unit);

/** The order as text: the keys joined by "," (no spaces), an empty key for an id outside 0..12,
    so the text always has 12 commas. */
juce::String toString (const Order& order);
/** The order a text names. Pieces between commas are trimmed and matched to the keys exactly; a
    piece naming no unit or one already listed is ignored. The result: ZAZOZUVE and DUREVUDAVEV
    when unlisted, then the listed units, then the unlisted units 0..10 in id order. Any text,
    garbage or empty included, gives each unit exactly once (the factory order for garbage). */
Order parse (const juce::String& text);

/** The order with `unit` moved: just after the n-th board pedal (counted from the front among the
    others), or at the end when there are fewer; with n == 0 in front of the board, which for
    ZAZOZUVE and DUREVUDAVEV is the very front and for the others just after the front units. */
Order withUnitAfterBoard (const Order& order, int unit, int n);

} // namespace vorn::pedalorder
