// Drawing pieces of the TEN view that its preset bar shares: caption keys, frequency texts, the font.
#pragma once

#include "ui/PageConstants.h"

#include <juce_graphics/juce_graphics.h>

/** Drawing pieces of the TEN equaliser view that its preset bar shares. Message thread only. */
namespace vorn::ui::tenui
{

/** One hardware-like caption key in `area`: shadow, gradient face (pressed in 1.2 units when
    `lit`), an LED when `led` >= 0 (lit when above 0) and either two lines (`label` over
    `value`) or, with an empty label, `value` alone (11 high when `compact`, else 12). The value
    reads bright when the LED is lit, or, without an LED, while the key is lit. */
void cap (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label, const juce::String& value,
          bool lit, int led, bool compact);

/** Short frequency text: "80", "250", "1.6k", "10k" (halves round to even). */
juce::String hzText (float hz);

/** The bold interface font at `size` with extra kerning `kerning`. */
juce::Font font (float size, float kerning);

} // namespace vorn::ui::tenui
