#pragma once

#include <juce_core/juce_core.h>

namespace vorn
{

/** Developer tuning values and switches from the environment (all named VORN_...).
    Never read on the audio thread except where a caller caches the value on first use. */
struct EnvTuning
{
    /** The variable's text, or defaultText when it is not set. */
    static juce::String text (const char* name, const char* defaultText);

    /** The leading decimal number of a text ("12", "-3.5", " 8000Hz"); 0 when there is none. */
    static double leadingNumber (const juce::String& text);

    /** leadingNumber of the variable's text (or of defaultText when it is not set). */
    static double number (const char* name, const char* defaultText);
};

} // namespace vorn
