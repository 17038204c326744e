// Small pieces that several parts of the amp page share: layout rounding, texts, the selector's tooltips.
#pragma once

#include <juce_core/juce_core.h>

/** What the amp page's construction, refresh and painting share. Message thread only. */
namespace vorn::ui::ampui
{

/** Layout rounding: to the nearest integer, ties to even. */
int roundEven (double v);

/** A colour's 32-bit ARGB value as lower-case hexadecimal digits without leading zeros, as the
    "accent" property holds it ("ffb48cff"). */
juce::String accentText (juce::uint32 argb);

/** A text written in UTF-8. */
juce::String u8 (const char* text);

/** The parameters of the seven amp knobs, in the order of the page's `ampKnobs`. */
extern const char* const kAmpKnobIds[7];

/** The tooltips of the five amp selector buttons, one per amp model (also the face's and the
    capture nameplate's). */
extern const char* const kSelectorTips[5];

} // namespace vorn::ui::ampui
