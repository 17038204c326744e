#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

namespace vorn
{
namespace dsp { class CabSim; }

/** Small tests and orders on the files and targets of rigs that the rig, file and capture code
    leans on. Message thread. */
class RigFiles
{
public:
    RigFiles() = delete;

    /** Order of a scanned capture folder's list: paths relative to the folder in a player's order
        of names (NameText::compare: digit runs by value, case and accents ignored). */
    static bool captureFolderLess (const juce::File& a, const juce::File& b, const juce::File& folder);
    /** Order of a capture pedal's siblings: bare file names in the same order. */
    static bool siblingLess (const juce::File& a, const juce::File& b);
    static void sortCaptureFolderList (juce::Array<juce::File>& files, const juce::File& folder);
    static void sortSiblings (juce::Array<juce::File>& files);

    /** Cabinet A shows the 4x10 artwork: a user IR of either mic names "4x10" and none names
        "8x10" (letter case ignored). */
    static bool cabArtIs4x10 (const dsp::CabSim& cab);
    /** A bass cabinet IR by its name: "8x10", "4x10" or "bass", letter case ignored. */
    static bool isBassCabIr (const juce::File& file);

    /** A stored file still is a factory rig's file: same file name (case-sensitive, folders
        ignored); a rig without that file (null) matches only an empty path. */
    static bool matchesFactoryFile (const juce::String& stored, const char* factoryName);

    /** A factory rig's targets: parameter id -> plain value. */
    using Targets = std::map<juce::String, float>;
    /** A parameter's current plain value. */
    using LiveValue = std::function<float (const char* id)>;

    /** The target's value, 0 when the rig has none. */
    static float targetValue (const Targets& targets, const char* id);
    /** A unit counts as off: with targets (a voice base rig exists), when it has no target or one
        below 0.5; without, when its live value is below 0.5. */
    static bool unitOff (const Targets* targets, const LiveValue& live, const char* id);
    /** Rig property "puComp": true unless PULSAR is on and driven. */
    static bool pulsarCompensated (const Targets* targets, const LiveValue& live);
    /** Rig property "pedU": 1 NEUTRON, 4 VODOVE, 8 ORBIT, 16 CRESCENT for each unit that is off. */
    static int pedalTrimBits (const Targets* targets, const LiveValue& live);
};

} // namespace vorn
