#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace juce
{
class Component;
}

namespace vorn::ui
{

/** The content library: where the factory captures and IRs lie, the player's own IR folder, and
    the content menu that offers them. The folder lookups serve the engine as well, so this class
    is built into the core library; the menu itself (showMenu) belongs to the interface. Message
    thread, except the lookups, which any thread but the audio thread may call. */
class Library
{
public:
    Library() = delete;

    enum Kind : int
    {
        captures = 0,
        irs = 1
    };

    /** One recommended download on the capture-sharing site or a maker's page. */
    struct Link
    {
        juce::String title, creator, url, note;
    };

    /** A user IR folder lists at most this many files (after sorting). */
    static constexpr int maxUserIrs = 2000;
    /** A folder scan reads at most this many directory entries: a folder of some thousand captures
        reads in well under a second, a whole disk picked by mistake would hold up the menu. */
    static constexpr int maxScanEntries = 100000;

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
    /** The content files of the kind directly inside factoryDir(kind), sorted by full path with
        letters compared ignoring case. */
    static juce::Array<juce::File> factoryFiles (Kind kind);
    /** The shared content folder the system installs factory content into: /usr/local/share/VORN. */
    static juce::File sharedContentRoot();

    /** The player's IR folder from the setting "userIrFolder" when it begins with "~" or "/" and
        names an existing folder; otherwise an invalid File. Read afresh on every call. */
    static juce::File userIrDir();
    /** Every IR file under `folder`, sub-folders included, in natural order of their paths
        relative to `folder`, at most maxUserIrs; empty when `folder` is not an existing folder. */
    static juce::Array<juce::File> userIrs (const juce::File& folder);

    /** The files of a kind in `folder` (and its sub-folders when `recursive`). A sub-folder reached
        again through a link is read once, so a link back up the tree ends instead of looping, and
        the walk stops after `maxEntries` directory entries. Unsorted. */
    static juce::Array<juce::File> scan (const juce::File& folder, Kind kind, bool recursive,
                                         int maxEntries = maxScanEntries);

    /** The recommended captures (6) and IRs (3), their addresses on the hosts below. */
    static std::vector<Link> recommendedCaptures();
    static std::vector<Link> recommendedIrs();

    /** Host of the capture-sharing site: VORN_TONE_HOST when set, else "tone3000.com". */
    static juce::String toneSiteHost();
    /** Host of the IR author's own site: VORN_IR_AUTHOR_HOST when set, else "harrowick.com". */
    static juce::String irAuthorHost();
    /** Host of the IR firm's product pages: VORN_IR_FIRM_HOST when set, else "origineffects.com". */
    static juce::String irFirmHost();
    /** The site's most-downloaded listing of the kind (IRs filtered to IRs). */
    static juce::String siteListingAddress (Kind kind);

    /** Builds the content menu and shows it asynchronously next to `target`; returns at once.
        `onPick` gets the picked file (or the first IR of a newly chosen IR folder); `onBrowse`, which
        may be empty, runs for the browse item; `preferredGroup` names a factory group to list first;
        files whose full path equals `current` (ignoring case) are ticked. Defined with the menu's
        adapter in the interface library. Message thread. */
    static void showMenu (juce::Component& target, Kind kind, std::function<void (const juce::File&)> onPick,
                          std::function<void()> onBrowse, const juce::String& preferredGroup,
                          const juce::File& current);

    /** Where the library looks when a test points it somewhere; invalid in the program. */
    static inline juce::File fallbackForTests;
};

} // namespace vorn::ui
