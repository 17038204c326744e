#pragma once

#include <juce_graphics/juce_graphics.h>

/** The two places where the interface's text code meets JUCE 7 rather than a newer JUCE:
    making a font from a size and style, and measuring one line of text. Kept together so
    that moving to another JUCE version touches one file. */
namespace vorn::ui::juce7
{
/** A font of the default sans-serif face, `size` logical pixels high, with juce::Font style
    flags (plain or bold); no typeface name, so every machine resolves the same face. */
juce::Font font (float size, int styleFlags);

/** Width in logical pixels of `text` laid out on one line in `font`. */
float lineWidth (const juce::Font& font, const juce::String& text);
}
