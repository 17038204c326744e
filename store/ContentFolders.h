#pragma once

#include <juce_core/juce_core.h>

namespace vorn
{

/** Where the content lies on disk: the factory captures and IRs, the player's own IR folder, and
    bounded walks over a content folder. The engine loads the factory files of a rig through these
    lookups, the interface lists them in its content menu. Any thread but the audio thread. */
class ContentFolders
{
public:
    ContentFolders() = delete;

    enum Kind : int
    {
        captures = 0,
        irs = 1
    };

    /** A user IR folder lists at most this many files (after sorting). */
    static constexpr int maxUserIrs = 2000;
    /** A folder scan reads at most this many directory entries: a folder of some thousand captures
        reads in well under a second, a whole disk picked by mistake would hold up the menu. */
    static constexpr int maxScanEntries = 100000;
    /** A folder scan also gives up after this long (ms) and this many folder levels (the folder's
        own entries are the first): content kept a few levels deep reads in well under a second. */
    static constexpr juce::uint32 maxScanMs = 3000;
    static constexpr int maxScanLevels = 64;

    /** The file pattern of a kind: "*.nam", or "*.wav;*.aif;*.aiff;*.flac". */
    static juce::String pattern (Kind kind);

    /** The factory folder of a kind: VORN_CONTENT_DIR + "captures" or "irs" when the variable is
        set (whether that folder exists or not), else /usr/local/share/VORN + "Captures" or "IRs"
        when that folder exists, else an invalid File. Decided per kind. */
    static juce::File factoryDir (Kind kind);
    /** factoryDir(kind) joined with `name` (a file name or relative path); callers check that it
        exists. When that file is missing and fallbackForTests is a folder,
        fallbackForTests/"captures" or "irs"/name. */
    static juce::File factoryFile (Kind kind, const char* name);
    /** The content files of the kind directly inside factoryDir(kind), sorted by full path in a
        player's order of names (NameText::compare). */
    static juce::Array<juce::File> factoryFiles (Kind kind);
    /** The shared content folder the system installs factory content into: /usr/local/share/VORN. */
    static juce::File sharedContentRoot();

    /** The player's IR folder from the setting "userIrFolder" when it begins with "~" or "/" and
        names an existing folder; otherwise an invalid File. Read afresh on every call. */
    static juce::File userIrDir();
    /** Every IR file under `folder`, sub-folders included, in natural order of their paths
        relative to `folder`, at most maxUserIrs; empty when `folder` is not an existing folder. */
    static juce::Array<juce::File> userIrs (const juce::File& folder);

    /** The files of a kind in `folder` (and its sub-folders when `recursive`), walked breadth first
        through FolderWalk. A sub-folder reached again through a link is read once, so a link back
        up the tree ends instead of looping, and the walk stops after `maxEntries` directory
        entries, maxScanMs or maxScanLevels. Unsorted. */
    static juce::Array<juce::File> scan (const juce::File& folder, Kind kind, bool recursive,
                                         int maxEntries = maxScanEntries);

    /** Where the lookups look when a test points them somewhere; invalid in the program. */
    static inline juce::File fallbackForTests;
};

} // namespace vorn
