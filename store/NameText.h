#pragma once

#include <juce_core/juce_core.h>

namespace vorn
{

/** How the names of captures and other content files read and sort for a player, whatever
    their script: upper case by Unicode (juce::String's own follows the C locale, which changes
    only ASCII letters) and one order for every list of names. Any thread but the audio thread. */
class NameText
{
public:
    NameText() = delete;

    /** The name in capitals by Unicode: "é" becomes "É", "ж" "Ж"; letters without a single
        capital ("ß") and scripts without case stay as they are. */
    static juce::String upperCase (const juce::String& name);

    /** A player's order of two names: case-insensitive, digit runs by their value ("G2" before
        "G10"), accented Latin letters beside their base letter ("Émile" among the E's), other
        scripts after the Latin letters, punctuation and spaces before letters. Names that read the
        same in that order are put in a fixed order by their exact text. Negative, zero (only for
        identical names) or positive, as compare() does. */
    static int compare (const juce::String& a, const juce::String& b);

    /** compare (a, b) < 0, for sorting. */
    static bool less (const juce::String& a, const juce::String& b) { return compare (a, b) < 0; }
};

} // namespace vorn
