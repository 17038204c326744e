// Small pieces that several parts of the amp page share: layout rounding, texts, the selector's tooltips.
#include "AmpUi.h"

#include <cmath>

namespace vorn::ui::ampui
{

// nearbyint follows the current rounding mode, whose default sends ties to even: 2.5 gives 2 and
// 3.5 gives 4, where std::round would give 3 and 4.
int roundEven (double v)
{
    return (int) std::nearbyint (v);
}

// Widening from an unsigned value keeps the number positive, so a set top bit adds no extra
// digits.
juce::String accentText (juce::uint32 argb)
{
    return juce::String::toHexString ((juce::int64) argb);
}

// juce::String's plain char constructor expects ASCII, so text with other characters has to come
// through here.
juce::String u8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// selectAmp pairs the first six with the columns of its defaults table, so a change of order must
// be made in both. ampOutput stays last because it is set apart.
const char* const kAmpKnobIds[7] { "ampGain", "ampBass", "ampMid", "ampTreble", "ampMaster", "ampPresence", "ampOutput" };

const char* const kSelectorTips[5] {
    "VADUDA: sparkling American-style clean combo (blackface flavour). Huge headroom, glassy highs and firm lows; for "
    "cleans, funk, worship and as a pedal platform. Pushed hard it gives a soft, warm edge.",
    "DOZO: tweed-style crunch (a jumped 1950s four-input head). Warm, touch-sensitive breakup that cleans up with your "
    "guitar's volume; for blues, classic rock, country and roots rhythm.",
    "RIVAVOVORA: modern high-gain head. Tight lows, thick saturated mids and a fast attack; for metal, djent and "
    "hard-rock rhythm, and singing leads with a boost in front.",
    "CAPTURE: plays any NAM capture (.nam) of a real amp, pedal or full rig, with VORN's tone controls, cab and effects. "
    "Click the face to browse the capture library, or drop a .nam here.",
    "DIVEZI DO: VORN's bass head on its 8x10. Round, warm tube bass that growls when you dig in; 5-way FREQ for the "
    "MIDDLE knob, ULTRA LO / ULTRA HI and a 9-band graphic EQ. For rock, funk, slap, fingerstyle and dub.",
};

} // namespace vorn::ui::ampui
