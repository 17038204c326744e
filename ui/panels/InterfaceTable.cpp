/*
 * Maps a device name, a stored name or a search text onto one constant table of audio interfaces
 * and their input levels. Both free-text paths, detect and matchesSearch, first pass text through
 * normalise, so punctuation and case don't count; findByName instead wants the exact string that
 * displayName builds. That string is an entry's identity outside the table, so rewording a brand
 * or model breaks the link to names kept earlier. The open device's name comes from a replaceable
 * source, with the standalone application's device manager as the fallback.
 */
#include "InterfaceTable.h"

#include "ui/editor/DeviceAccess.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vorn::inputsetup
{
namespace
{
    // Each level is the analogue level (dBu) at which the interface's instrument input reaches
    // 0 dBFS at its lowest gain. Order matters: detection ties and name lookups go to the earlier entry.
    constexpr Interface kInterfaces[] = {
        { "", "Modeler as interface (Fractal, Helix, Quad Cortex, Kemper, etc.)", 14.0f,
          "axe fx|axefx|=fm3|fractal fm3|=fm9|fractal fm9|fractal|helix|hx stomp|pod go|line 6 pod|"
          "quad cortex|neural dsp|kemper|profiler|headrush|boss gx|ampero|valeton|nux mg" },
        { "Focusrite", "Scarlett Solo (4th Gen)", 12.0f, "scarlett solo 4th gen" },
        { "Focusrite", "Scarlett 2i2 (4th Gen)", 12.0f, "scarlett 2i2 4th gen" },
        { "Focusrite", "Scarlett 4i4 (4th Gen)", 12.0f, "scarlett 4i4 4th gen" },
        { "Focusrite", "Scarlett Solo (3rd Gen)", 12.5f, "scarlett solo usb|scarlett solo" },
        { "Focusrite", "Scarlett 2i2 (3rd Gen)", 12.5f, "scarlett 2i2 usb|scarlett 2i2" },
        { "Focusrite", "Scarlett 4i4 (3rd Gen)", 12.5f, "scarlett 4i4 usb|scarlett 4i4" },
        { "Focusrite", "Clarett+ 2Pre", 12.5f, "clarett 2pre" },
        { "Universal Audio", "Volt 1", 12.5f, "volt 1" },
        { "Universal Audio", "Volt 2", 12.5f, "volt 2" },
        { "Universal Audio", "Volt 2 (Gen 2)", 13.0f, "volt 2 gen 2" },
        { "Universal Audio", "Volt 176", 12.5f, "volt 176" },
        { "Universal Audio", "Volt 276", 12.5f, "volt 276" },
        { "Universal Audio", "Volt 4", 12.5f, "volt 4" },
        { "Universal Audio", "Apollo Twin X", 12.2f, "apollo twin x|universal audio thunderbolt" },
        { "Universal Audio", "Apollo Twin MkII", 12.2f, "apollo twin" },
        { "Universal Audio", "Apollo Solo", 12.2f, "apollo solo" },
        { "Apogee", "Duet 3", 18.0f, "duet 3" },
        { "Apogee", "BOOM", 18.0f, "boom" },
        { "Apogee", "Symphony Desktop", 18.0f, "symphony desktop" },
        { "MOTU", "M2", 16.0f, "=m2|motu m2" },
        { "MOTU", "M4", 16.0f, "=m4|motu m4" },
        { "MOTU", "M6", 16.0f, "=m6|motu m6" },
        { "MOTU", "UltraLite-mk5", 16.0f, "ultralite mk5" },
        { "Audient", "iD4 (MkII)", 12.0f, "id4" },
        { "Audient", "iD14 (MkII)", 12.0f, "id14" },
        { "Audient", "iD44 (MkII)", 12.0f, "id44" },
        { "Audient", "EVO 4", 10.0f, "evo4|evo 4" },
        { "Audient", "EVO 8", 10.0f, "evo8|evo 8" },
        { "PreSonus", "Studio 24c", 19.0f, "studio 24c" },
        { "PreSonus", "Studio 26c", 19.0f, "studio 26c" },
        { "PreSonus", "AudioBox USB 96", 10.0f, "audiobox usb 96|audiobox usb" },
        { "PreSonus", "Quantum ES 2", 19.0f, "quantum es 2|quantum es2" },
        { "Steinberg", "UR22C", 11.2f, "ur22c" },
        { "Steinberg", "UR22mkII", 11.2f, "ur22mkii|ur22" },
        { "Steinberg", "IXO22", 11.2f, "ixo22" },
        { "Native Instruments", "Komplete Audio 1", 10.0f, "komplete audio 1" },
        { "Native Instruments", "Komplete Audio 2", 10.0f, "komplete audio 2" },
        { "Native Instruments", "Komplete Audio 6 MK2", 10.0f, "komplete audio 6" },
        { "Arturia", "MiniFuse 1", 11.5f, "minifuse 1" },
        { "Arturia", "MiniFuse 2", 11.5f, "minifuse 2" },
        { "Arturia", "MiniFuse 4", 11.5f, "minifuse 4" },
        { "SSL", "SSL 2 (MKII)", 15.0f, "ssl 2 mkii" },
        { "SSL", "SSL 2+ (MKII)", 15.0f, "ssl 2 mkii" },
        { "SSL", "SSL 2 / 2+ (MKI)", 15.0f, "=ssl 2|ssl 2" },
        { "Behringer", "UMC202HD", -3.0f, "umc202hd" },
        { "Behringer", "UMC204HD", -3.0f, "umc204hd" },
        { "Behringer", "UMC404HD", -3.0f, "umc404hd" },
        { "Behringer", "UMC22", 2.0f, "umc22" },
        { "RME", "Babyface Pro FS", 13.0f, "babyface pro fs|babyface pro|babyface" },
        { "RME", "Fireface UCX II", 13.0f, "fireface ucx ii|fireface ucx" },
        { "Antelope", "Zen Go Synergy Core", 20.0f, "zen go" },
        { "Antelope", "Zen Q Synergy Core", 20.0f, "zen q" },
        { "", "Other / not listed", -999.0f, "" },
    };

    // Must stay identical, character for character, to the model text of the modeler's table
    // entry: isModeler recognises the entry by this string, so editing one alone makes it return
    // false for every entry.
    constexpr const char* kModelerModel = "Modeler as interface (Fractal, Helix, Quad Cortex, Kemper, etc.)";

    // The real levels go down to -3 dBu, so a threshold of -100 separates them clearly from the
    // -999 marker.
    bool isNotListed (const Interface& i) { return i.maxInputDbu < -100.0f; }

    /** By default the standalone holder's device manager, shared with the editor at start-up. */
    juce::String holderDeviceName()
    {
        // Either step can yield null, with no manager shared or no device open, and both cases end
        // in the empty name.
        if (auto* manager = ui::DeviceAccess::deviceManager())
            if (auto* device = manager->getCurrentAudioDevice())
                return device->getName();
        return {};
    }

    std::function<juce::String()>& deviceNameSource()
    {
        // A function-local static is built on first use, so it doesn't depend on the order in
        // which globals are initialised. It starts out empty, which openDeviceName takes as "use
        // the default".
        static std::function<juce::String()> source;
        return source;
    }
} // namespace

const std::vector<Interface>& interfaces()
{
    // Copied once from the array and never changed, so references to entries and their indices
    // stay valid until the program shuts down. The copied pointers refer to string literals, which
    // live as long.
    static const std::vector<Interface> table (std::begin (kInterfaces), std::end (kInterfaces));
    return table;
}

bool isModeler (const Interface& i)
{
    return juce::String::fromUTF8 (i.model) == kModelerModel;
}

juce::String displayName (const Interface& i)
{
    const auto model = juce::String::fromUTF8 (i.model);
    // The brand is dereferenced to test for an empty string, so an entry without a brand needs ""
    // there, not a null pointer.
    if (isNotListed (i) || *i.brand == 0)
        return model;
    return juce::String::fromUTF8 (i.brand) + " " + model;
}

int findByName (const juce::String& name)
{
    const auto& table = interfaces();
    // A linear search that builds each display name anew. The comparison is case-sensitive and
    // doesn't normalise, so a name that differs by one space gives -1.
    for (size_t e = 0; e < table.size(); ++e)
        if (displayName (table[e]) == name)
            return (int) e;
    return -1;
}

juce::String normalise (const juce::String& s)
{
    // Only the C locale's letters and digits count, whatever locale a host process has set, so a
    // device name matches the same entry on every machine.
    const auto lower = s.toLowerCase();
    juce::String out;
    out.preallocateBytes (lower.getNumBytesAsUTF8() + 1);
    // Starting as if a space had just been written means a separator is emitted only after a kept
    // character. "(ABC-12)  USB" becomes "abc 12 usb": the opening bracket adds nothing, and the
    // closing bracket with its two spaces adds one space.
    bool lastWasSpace = true;   // also drops leading separators
    for (auto p = lower.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // A plus sign counts as a separator like other punctuation, so two names that differ only
        // by a trailing "+" normalise to the same text.
        const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (keep)
        {
            out += (juce::juce_wchar) c;
            lastWasSpace = false;
        }
        else if (! lastWasSpace)
        {
            out += ' ';
            lastWasSpace = true;
        }
    }
    // The loop can leave at most one space at the end, after trailing punctuation.
    return out.trimEnd();
}

int detect (const juce::String& deviceName)
{
    const auto device = normalise (deviceName);
    if (device.isEmpty())
        return -1;

    // The spaces around both texts turn a substring search into a whole-word search: alias "abc 1"
    // isn't found in device "abc 12 usb", but "abc 12" is.
    const auto padded = " " + device + " ";
    const auto& table = interfaces();
    int best = -1, bestLength = 0;
    for (size_t e = 0; e < table.size(); ++e)
    {
        for (auto token : juce::StringArray::fromTokens (juce::String::fromUTF8 (table[e].aliases), "|", {}))
        {
            // The "=" has to be read before normalise, which would drop it. It suits short names
            // that could also turn up as a word in an unrelated device's name.
            const bool exact = token.startsWithChar ('=');
            const auto alias = normalise (exact ? token.substring (1) : token);
            if (alias.isEmpty())
                continue;
            const bool matches = exact ? device == alias : padded.contains (" " + alias + " ");
            // The strict comparison keeps the earlier entry on equal lengths. For device "abc 12
            // usb", alias "abc 12 usb" with 10 characters beats "abc 12" with 6, wherever the two
            // stand in the table.
            if (matches && alias.length() > bestLength)
            {
                best = (int) e;
                bestLength = alias.length();
            }
        }
    }
    return best;
}

bool matchesSearch (const Interface& i, const juce::String& searchText)
{
    if (isNotListed (i))
        return true;

    // Only the front of each search word is anchored, by the space before it, so a half-typed word
    // already matches: "ab" finds "abc 12", while "bc" doesn't. The words may come in any order,
    // and an empty search rejects nothing.
    const auto haystack = " " + normalise (displayName (i)) + " " + normalise (juce::String::fromUTF8 (i.aliases)) + " ";
    for (const auto& word : juce::StringArray::fromTokens (normalise (searchText), " ", {}))
        if (word.isNotEmpty() && ! haystack.contains (" " + word))
            return false;
    return true;
}

juce::StringArray filterNames (const juce::String& searchText)
{
    // The result carries names, not table indices, so a row in a filtered list has to be turned
    // back into an entry through findByName.
    juce::StringArray names;
    for (const auto& entry : interfaces())
        if (matchesSearch (entry, searchText))
            names.add (displayName (entry));
    return names;
}

juce::String openDeviceName (const juce::AudioProcessor& processor)
{
    // As a plug-in the host owns the audio device, so there is no name to report.
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return {};
    const auto& source = deviceNameSource();
    return source ? source() : holderDeviceName();
}

void setDeviceNameSource (std::function<juce::String()> source)
{
    // The source is shared by all processors in the process, and whatever it captures has to stay
    // alive while it is installed.
    deviceNameSource() = std::move (source);
}

} // namespace vorn::inputsetup
