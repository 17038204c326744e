#pragma once

#include <juce_core/juce_core.h>

namespace vorn
{
class VornProcessor;

/** Finding a rig's amp capture again when it is no longer at its stored path: a bounded search by
    file name in the places captures live, the test-capture filter, and the fallback to the
    closest built-in amp. Message thread. */
class CaptureSearch
{
public:
    CaptureSearch() = delete;

    /** A file of the stored path's name in the factory captures, the shared and the user's
        "Captures", the imported rigs' files and the hint folder (absolute hints only); an empty
        File when none. */
    static juce::File findCaptureByName (const juce::String& storedPath, const juce::String& hint);
    /** A root too broad for a deep search (file-system, drive and volume tops, the home folder,
        folders directly below the root, homes under the users' folder). */
    static bool isTooBroadRoot (const juce::File& root);
    /** A capture that belongs to tests or examples, never loaded from a rig or session. */
    static bool isTestCapture (const juce::File& file);
    static int closestBuiltinAmpFor (const juce::String& name);
    static juce::String fallbackFromMissingCapture (VornProcessor& p, const juce::String& storedPath);
};

} // namespace vorn
