/*
 * Passes font creation and line measuring straight on to juce::Font.
 */
#include "Juce7Font.h"

namespace vorn::ui::juce7
{
juce::Font font (float size, int styleFlags)
{
    return juce::Font (size, styleFlags);
}

float lineWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}
}
