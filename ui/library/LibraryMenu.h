#pragma once

#include "Library.h"
#include "ui/MenuItem.h"

#include <vector>

namespace vorn::ui
{

/** The content menu as plain data: what it lists, under which identifiers and sub-menus, and what
    a chosen identifier means. LibraryPopup turns it into a juce::PopupMenu and carries out the
    choice. It works on its own copies of files and links, so a choice made long after the menu
    opened needs nothing else. Message thread. */
class LibraryMenu
{
public:
    /** Identifiers of the fixed items; listed files are 1 .. number of files. */
    enum Id : int
    {
        infoLine = -1,
        browseId = 9001,
        siteId = 9002,
        chooseFolderId = 9003,
        showFolderId = 9004,
        firstLinkId = 10000
    };

    /** An entry: a listed file or a fixed action (choosable), a disabled info line, a section
        header, a separator or a sub-menu. */
    using Item = MenuItem;

    /** What the chosen identifier asks for. */
    struct Action
    {
        enum class Type
        {
            none,
            pick,          // file
            browse,
            openAddress,   // url, in the web browser
            chooseFolder,
            revealFolder   // file: the user IR folder
        };
        Type type = Type::none;
        juce::File file;
        juce::String url;
    };

    /** Scans the factory folder (and for IRs the user IR folder) and lays out the menu. */
    static LibraryMenu build (Library::Kind kind, const juce::String& preferredGroup, const juce::File& current);

    /** The meaning of a menu result; a listed file wins over the fixed identifiers, and 0 (the menu
        dismissed) or anything out of range is none. */
    Action decode (int result) const;

    /** The item under this chain of shown texts (sub-menu names, then the item), or null. */
    const Item* find (const juce::StringArray& path) const;

    /** The name a factory group is shown under: a few cabinet groups read better reworded. */
    static juce::String groupDisplayName (const juce::String& group);

    Library::Kind kind = Library::captures;
    std::vector<Item> items;
    juce::Array<juce::File> files;     // file i is item i + 1
    std::vector<Library::Link> links;  // link i is item firstLinkId + i
};

} // namespace vorn::ui
