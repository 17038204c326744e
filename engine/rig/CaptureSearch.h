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

    /** Bounds of one root's deep search: it runs on the message thread while a rig loads. */
    static constexpr int kMaxEntries = 5000;     // directory entries read per root
    static constexpr juce::uint32 kMaxMs = 250;  // milliseconds per root (the 251st ends it)
    static constexpr int kMaxLevels = 4;         // the root's own entries and three levels below

    /** A regular file of the stored path's name in the factory captures, the shared and the
        user's "Captures", the imported rigs' files and the hint folder (absolute hints only); an
        empty File when none. */
    static juce::File findCaptureByName (const juce::String& storedPath, const juce::String& hint);
    /** A root too broad for a deep search: the file-system root, drive roots, the home folder,
        folders directly below the root, user homes and mounted volume tops (the folders directly
        inside /home, /media, /mnt, /run/media, /Volumes, /Users). */
    static bool isTooBroadRoot (const juce::File& root);
    /** A capture that belongs to tests or examples, never loaded from a rig or session. */
    static bool isTestCapture (const juce::File& file);
    /** The built-in amp closest to a capture by its file name: 0, 1, 2 or 4. */
    static int closestBuiltinAmpFor (const juce::String& name);
    /** With the amp on CAPTURE, switches it to the closest built-in amp and returns the text for
        the player; otherwise changes nothing and returns an empty text. */
    static juce::String fallbackFromMissingCapture (VornProcessor& p, const juce::String& storedPath);
};

} // namespace vorn
