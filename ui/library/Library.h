#pragma once

#include "store/ContentFolders.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace juce
{
class Component;
}

namespace vorn::ui
{

/** The content library as the interface offers it: the content menu over the folders that
    ContentFolders finds, and the recommended downloads on the capture-sharing site and the makers'
    pages. Message thread. */
class Library
{
public:
    Library() = delete;

    /** The content kinds, as the folder lookups (ContentFolders) name them. */
    using Kind = ContentFolders::Kind;
    static constexpr Kind captures = ContentFolders::captures;
    static constexpr Kind irs = ContentFolders::irs;

    /** One recommended download on the capture-sharing site or a maker's page. */
    struct Link
    {
        juce::String title, creator, url, note;
    };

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
};

} // namespace vorn::ui
