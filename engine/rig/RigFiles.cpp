/*
 * Answers small questions about rig files and factory targets without changing a rig. The file
 * half sorts lists and judges cabinets by file name alone, never by content. The other half
 * derives the pedal compensation values either from a rig's target map or, when that pointer is
 * null, from live parameter values.
 */
#include "RigFiles.h"
#include "dsp/cab/CabSim.h"
#include "store/NameText.h"

#include <algorithm>

namespace vorn
{
namespace
{
// A path without a slash comes back whole, so bare names and full paths compare alike.
juce::String fileNamePart (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false);
}
} // namespace

bool RigFiles::captureFolderLess (const juce::File& a, const juce::File& b, const juce::File& folder)
{
    return NameText::less (a.getRelativePathFrom (folder), b.getRelativePathFrom (folder));
}

bool RigFiles::siblingLess (const juce::File& a, const juce::File& b)
{
    return NameText::less (a.getFileName(), b.getFileName());
}

void RigFiles::sortCaptureFolderList (juce::Array<juce::File>& files, const juce::File& folder)
{
    std::sort (files.begin(), files.end(),
               [&folder] (const juce::File& a, const juce::File& b) { return captureFolderLess (a, b, folder); });
}

void RigFiles::sortSiblings (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(), siblingLess);
}

bool RigFiles::cabArtIs4x10 (const dsp::CabSim& cab)
{
    bool fourByTen = false;
    for (int mic = 0; mic < 2; ++mic)
    {
        // A mic without a user IR has no say in the artwork.
        if (! cab.hasUserIr[mic].load())
            continue;
        const auto name = fileNamePart (cab.copyIrInfo (mic).path);   // copied under the info lock
        // Returning at once lets "8x10" win whichever mic names it, even after the other mic named
        // "4x10".
        if (name.containsIgnoreCase ("8x10"))
            return false;
        fourByTen = fourByTen || name.containsIgnoreCase ("4x10");
    }
    return fourByTen;
}

bool RigFiles::isBassCabIr (const juce::File& file)
{
    const auto name = file.getFileName();
    return name.containsIgnoreCase ("8x10") || name.containsIgnoreCase ("4x10") || name.containsIgnoreCase ("bass");
}

bool RigFiles::matchesFactoryFile (const juce::String& stored, const char* factoryName)
{
    // Without this check a null name would reach the string constructor below.
    if (factoryName == nullptr)
        return stored.isEmpty();
    return fileNamePart (stored) == fileNamePart (juce::String (juce::CharPointer_UTF8 (factoryName)));
}

float RigFiles::targetValue (const Targets& targets, const char* id)
{
    const auto it = targets.find (juce::String (id));
    return it != targets.end() ? it->second : 0.0f;
}

bool RigFiles::unitOff (const Targets* targets, const LiveValue& live, const char* id)
{
    // The live function is called only without targets. With them, a missing entry counts as off
    // and the player's current setting is not consulted.
    if (targets == nullptr)
        return live (id) < 0.5f;
    const auto it = targets->find (juce::String (id));
    return it == targets->end() || it->second < 0.5f;
}

bool RigFiles::pulsarCompensated (const Targets* targets, const LiveValue& live)
{
    // A drive of exactly 0 counts as not driven, so PULSAR switched on at zero drive still gives
    // true.
    const bool onAndDriven = targets != nullptr
                                 ? targetValue (*targets, "puOn") > 0.5f && targetValue (*targets, "puDrive") > 0.0f
                                 : live ("puOn") > 0.5f && live ("puDrive") > 0.0f;
    return ! onAndDriven;
}

// The bits mark units that are off: with only NEUTRON and ORBIT on, the result is 4 + 16 = 20, and
// with all four on it is 0.
int RigFiles::pedalTrimBits (const Targets* targets, const LiveValue& live)
{
    // Bit 2 (CEPHEID) is never set by a factory rig.
    return (unitOff (targets, live, "ncOn") ? 1 : 0) + (unitOff (targets, live, "quOn") ? 4 : 0)
         + (unitOff (targets, live, "orOn") ? 8 : 0) + (unitOff (targets, live, "ecOn") ? 16 : 0);
}

} // namespace vorn
