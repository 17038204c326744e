/*
 * Picks a fixed list of release lines by version threshold, so a version between two thresholds
 * gets the list of the lower one.
 */
#include "BuiltInNotes.h"

#include "ui/UpdateCheck.h"

namespace vorn::whatsnew
{

namespace
{
    const char* const kSince176[] = {
        "RIZUVIRUR: new 5-channel amp, clean to high gain",
        "DUREVUDAVEV fuzz pedal with six circuits",
        "VORN TEN 10-band graphic / parametric EQ",
        "TRANSPOSE your guitar up or down 12 semitones",
        "Three shimmer styles: AIR, CLASSIC, VIOLIN",
        "ZAZOZUVE MOMENTARY and LATCH modes",
        "AUDITION your own captures with the arrow keys",
        "Switch amps and keep your pedals and effects",
        "New IIC+ RHYTHM and IIC+ LEAD presets",
        "Lower CPU and many more fixes",
    };

    const char* const kSince156[] = {
        "DIROD OVED OZI is back in the factory rigs",
        "New Voduru SPACE VOICE",
        "Ohms labels on the cab page",
        "VORN now tells you when an update is ready",
        "Bug fixes and polish",
    };

    // The array's length is deduced from the reference, so a line added to a table needs no count
    // changed.
    template <size_t n>
    juce::StringArray linesOf (const char* const (&table)[n])
    {
        return juce::StringArray (table, (int) n);
    }
} // namespace

juce::StringArray builtInNotesFor (const juce::String& version)
{
    // The highest threshold must be tested first: 1.80 also passes the 1.56 test and would get the
    // older list if the order were turned round. 1.60 fails here and gets the 1.56 lines.
    if (update::compareVersions (version, "1.76") >= 0)
        return linesOf (kSince176);
    if (update::compareVersions (version, "1.56") >= 0)
        return linesOf (kSince156);
    return {};
}

} // namespace vorn::whatsnew
