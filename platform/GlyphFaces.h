#pragma once

#include <juce_core/juce_core.h>

namespace vorn::platform
{

/** Which installed font faces can draw a text, asked of the system's font configuration
    (fontconfig). The interface draws in one face that lacks the Chinese and Japanese glyphs some
    capture names have; such a name is drawn in a face found here instead. Message thread. */
class GlyphFaces
{
public:
    GlyphFaces() = delete;

    /** True when the installed face that the family name `family` resolves to has a glyph for
        every character of `text`. The face's character set is read once per family. */
    static bool covers (const juce::String& family, const juce::String& text);

    /** The font file of the installed sans-serif face the system ranks first for Chinese and
        Japanese text (Han, kana and Hangul all drawn), chosen once; none when no installed face has
        them. */
    static juce::File eastAsianFace();
};

} // namespace vorn::platform
