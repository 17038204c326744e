#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace juce { class AudioProcessor; }

/** The audio interfaces the input setup knows: for each one the level in dBu at which its
    instrument input reaches digital full scale, and the words by which a device name or a search
    matches it. Message thread only; the table itself is constant. */
namespace vorn::inputsetup
{

/** One interface (or the modeler-as-interface case, or "not listed"). */
struct Interface
{
    const char* brand;       // UTF-8; empty for the modeler and the "not listed" entry
    const char* model;       // UTF-8, as the list shows it
    float maxInputDbu;       // dBu at 0 dBFS on the instrument input; below -100 marks "not listed"
    const char* aliases;     // "|"-separated tokens; a leading "=" asks for the whole device name
};

/** The 54 entries in their fixed order (lookups and detection take the first/earlier match). */
const std::vector<Interface>& interfaces();

/** True for the modeler-as-interface entry only. */
bool isModeler (const Interface& i);

/** The entry's identity as stored and listed: brand + " " + model, or the model alone for the
    entries without a brand and for "not listed". */
juce::String displayName (const Interface& i);

/** Index of the first entry whose display name equals `name` exactly; -1 when none does. */
int findByName (const juce::String& name);

/** Comparison form of a text: lower case, every code point other than an ASCII letter or digit
    becomes a space, runs of spaces fold to one, trimmed. */
juce::String normalise (const juce::String& s);

/** The entry a device name belongs to: the longest matching alias wins, ties go to the earlier
    entry; -1 when nothing matches (or the name is empty). */
int detect (const juce::String& deviceName);

/** True when every word of the search text starts a word of the entry's display name or aliases;
    the "not listed" entry always matches. */
bool matchesSearch (const Interface& i, const juce::String& searchText);

/** Display names of the entries the search text lists, in table order. */
juce::StringArray filterNames (const juce::String& searchText);

/** Name of the audio device the standalone application has open; empty when the processor is not
    the standalone application or no device is open. Read through the installed source. */
juce::String openDeviceName (const juce::AudioProcessor& processor);

/** Replaces where the open device's name comes from (the standalone holder's device manager by
    default); an empty function restores the default. Tests install a fixed name. */
void setDeviceNameSource (std::function<juce::String()> source);

} // namespace vorn::inputsetup
