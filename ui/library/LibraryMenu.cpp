/*
 * Lays out the content menu as data and turns a chosen identifier back into an action. `build`
 * fills the factory section by catalogue or by file name, adds the player's IR folder for IRs,
 * then the fixed actions and the links. Each file is appended to `files` just before its item is
 * made, so the item's identifier is the list's new size; `decode` relies on that pairing. The
 * items are nested in groups, yet the numbering runs on through the whole menu.
 */
#include "LibraryMenu.h"

#include "engine/CaptureCatalog.h"
#include "store/ContentFolders.h"
#include "store/NameText.h"

#include <map>

namespace vorn::ui
{

namespace
{
using Item = LibraryMenu::Item;

/** Group menus keyed by name; std::map orders juce::String by character code. */
using Groups = std::map<juce::String, std::vector<Item>>;

/** The folder part of a path below `root` with "/" separators: "" for a file directly in it. */
juce::String folderBelow (const juce::File& file, const juce::File& root)
{
    // For "A/B/x.wav" below the root the result is "A/B": the whole chain becomes the name of one
    // sub-menu, not a nest of menus.
    const auto relative = file.getRelativePathFrom (root).replaceCharacter ('\\', '/');
    return relative.containsChar ('/') ? relative.upToLastOccurrenceOf ("/", false, false) : juce::String();
}

/** The captures grouped by a "catalog.json": one sub-menu per listed category (then "Other"),
    loose files first and a sub-menu per first sub-folder after them. */
void addCatalogued (LibraryMenu& menu, const juce::File& factory, const juce::File& catalogFile,
                    const juce::File& current, juce::Array<juce::File>& factoryList)
{
    // The catalogue's list gives both the order and the choice of the sub-menus. Without one, only
    // "Other", added further down, is left.
    juce::StringArray categories;
    if (const auto* listed = loadCatalog (catalogFile)["categories"].getArray())
        for (const auto& c : *listed)
            categories.add (c.toString());

    // Replaces the list the caller passed in; `build` tests it afterwards to decide on the "not
    // installed" line.
    factoryList = ContentFolders::scan (factory, Library::captures, true);
    // Sorting has to come before the numbering below, because the identifiers and the order inside
    // each group both follow it.
    std::sort (factoryList.begin(), factoryList.end(), [] (const juce::File& a, const juce::File& b)
               { return NameText::less (a.getFullPathName(), b.getFullPathName()); });

    Groups groups;
    std::map<juce::String, std::map<juce::String, std::vector<Item>>> subFolders;
    for (const auto& file : factoryList)
    {
        CatalogEntry entry;
        const bool found = lookupCatalog (file, entry);
        // A file the catalogue does not know, or knows without a category, goes to "Other".
        const auto category = found && entry.category.isNotEmpty() ? entry.category : juce::String ("Other");
        const auto relative = file.getRelativePathFrom (factory).replaceCharacter ('\\', '/');
        // Only the first folder counts here: "A/B/x.nam" goes into the sub-menu "A", whereas the
        // player's IR folders keep the whole chain.
        const auto subFolder = relative.containsChar ('/') ? relative.upToFirstOccurrenceOf ("/", false, false)
                                                           : juce::String();
        // The file goes in before its item is built. With 4 files listed, this one becomes the
        // fifth, gets identifier 5, and `decode` finds it again at index 4.
        menu.files.add (file);
        auto label = publicText (found && entry.title.isNotEmpty() ? entry.title : file.getFileNameWithoutExtension());
        if (found && entry.gear.isNotEmpty())
            label << "   " << juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) << "  " << entry.gear;
        auto item = Item::entry (menu.files.size(), label, true,
                                 file.getFullPathName().equalsIgnoreCase (current.getFullPathName()));
        if (subFolder.isEmpty())
            groups[category].push_back (std::move (item));
        else
            subFolders[category][subFolder].push_back (std::move (item));
    }
    // Folders are appended once all loose files are in their groups, which keeps the loose ones on
    // top. The access also creates the group of a category that has nothing but folders.
    for (auto& [category, folders] : subFolders)
        for (auto& [folder, children] : folders)
            groups[category].push_back (Item::subMenu (publicText (folder), std::move (children)));

    // Added at the end only if the catalogue has not placed "Other" somewhere itself.
    if (! categories.contains ("Other"))
        categories.add ("Other");
    // A category the catalogue does not list stays hidden: the list is the curated order.
    for (const auto& name : categories)
        if (auto it = groups.find (name); it != groups.end())
            menu.items.push_back (Item::subMenu (name, std::move (it->second)));
}

/** The factory files grouped by their names: "AMP - Lead" is "Lead" in the group "AMP"; a name
    without " - " goes to "Cabs". */
void addByFileName (LibraryMenu& menu, const juce::Array<juce::File>& factoryList, const juce::File& current,
                    const juce::String& preferredGroup)
{
    Groups groups;
    for (const auto& file : factoryList)
    {
        const auto name = file.getFileNameWithoutExtension();
        // The first " - " splits the name: "AMP - Lead - Bright" gives the group "AMP" and the
        // label "Lead - Bright".
        const bool split = name.contains (" - ");
        const auto group = split ? name.upToFirstOccurrenceOf (" - ", false, false) : juce::String ("Cabs");
        const auto rest = split ? name.fromFirstOccurrenceOf (" - ", false, false) : juce::String();
        menu.files.add (file);
        // A name with nothing after the separator is shown whole, so no item ends up without a
        // text.
        groups[group].push_back (Item::entry (menu.files.size(), publicText (rest.isNotEmpty() ? rest : name), true,
                                              file.getFullPathName().equalsIgnoreCase (current.getFullPathName())));
    }
    // The preferred group is matched by the name in the files, before any rewording, and erased
    // once used so that the loop below does not list it again.
    if (preferredGroup.isNotEmpty())
        if (auto it = groups.find (preferredGroup); it != groups.end())
        {
            menu.items.push_back (Item::subMenu (LibraryMenu::groupDisplayName (it->first), std::move (it->second)));
            groups.erase (it);
        }
    for (auto& [group, children] : groups)
        menu.items.push_back (Item::subMenu (LibraryMenu::groupDisplayName (group), std::move (children)));
}

/** The player's own IRs: loose ones first, then a sub-menu per folder below the IR folder. */
void addUserIrs (LibraryMenu& menu, const juce::File& current)
{
    menu.items.push_back (Item::separator());
    menu.items.push_back (Item::header ("USER IRs"));
    const auto folder = ContentFolders::userIrDir();
    // With no folder chosen yet, the section holds the choosing item and nothing else.
    if (folder == juce::File())
    {
        menu.items.push_back (Item::entry (LibraryMenu::chooseFolderId, "Choose your IR folder..."));
        return;
    }

    std::vector<Item> userMenu;
    Groups subFolders;
    for (const auto& file : ContentFolders::userIrs (folder))
    {
        // The numbering goes on from the factory files: after 20 of those, the first IR here is
        // 21.
        menu.files.add (file);
        auto item = Item::entry (menu.files.size(), file.getFileNameWithoutExtension(), true,
                                 file.getFullPathName().equalsIgnoreCase (current.getFullPathName()));
        const auto below = folderBelow (file, folder);
        if (below.isEmpty())
            userMenu.push_back (std::move (item));
        else
            subFolders[below].push_back (std::move (item));
    }
    for (auto& [below, children] : subFolders)
        userMenu.push_back (Item::subMenu (below, std::move (children)));
    // Reached with an empty list only if there were neither loose files nor folders; the line is
    // disabled, so it cannot be chosen.
    if (userMenu.empty())
        userMenu.push_back (Item::entry (LibraryMenu::infoLine, "(no IRs in this folder yet)", false));

    menu.items.push_back (Item::subMenu (folder.getFileName(), std::move (userMenu)));
    menu.items.push_back (Item::entry (LibraryMenu::chooseFolderId, "Change IR folder..."));
    menu.items.push_back (Item::entry (LibraryMenu::showFolderId, "Show IR folder"));
}
} // namespace

// Changes the shown text only. Grouping and the preferred group work with the name from the files,
// while `find` needs the shown one.
juce::String LibraryMenu::groupDisplayName (const juce::String& group)
{
    if (group == "Ostrel 4x12 Silver Wolf")
        return "Ostrel Silver Wolf 4x12";
    if (group == "Ostrel B4x10 BP102")
        return "Ostrel B4x10 Bass";
    return group;
}

LibraryMenu LibraryMenu::build (Library::Kind kind, const juce::String& preferredGroup, const juce::File& current)
{
    LibraryMenu menu;
    menu.kind = kind;
    menu.links = kind == Library::captures ? Library::recommendedCaptures() : Library::recommendedIrs();

    auto factoryList = ContentFolders::factoryFiles (kind);
    const auto factory = ContentFolders::factoryDir (kind);
    menu.items.push_back (Item::header ("FACTORY"));

    // Without a factory folder there is no catalogue path either, and the existence test below
    // then sends the build to the grouping by file name.
    const auto catalogFile = factory == juce::File() ? juce::File() : factory.getChildFile ("catalog.json");
    // A catalogue counts for captures alone; IRs are grouped by name even if one lies beside them.
    // The preferred group has no effect on the catalogued layout.
    if (kind == Library::captures && catalogFile.existsAsFile())
        addCatalogued (menu, factory, catalogFile, current, factoryList);
    else
        addByFileName (menu, factoryList, current, preferredGroup);

    if (factoryList.isEmpty())   // then no group was added either: the line stands under FACTORY
        menu.items.push_back (Item::entry (infoLine, "(factory content not installed)", false));

    if (kind == Library::irs)
        addUserIrs (menu, current);

    menu.items.push_back (Item::separator());
    menu.items.push_back (
        Item::entry (browseId, kind == Library::captures ? "Browse for a .nam file..." : "Browse for an IR (.wav)..."));
    menu.items.push_back (Item::entry (siteId, kind == Library::captures ? "GET CAPTURES  (opens TONE3000 in your browser)"
                                                                         : "GET IRs  (opens TONE3000 in your browser)"));

    std::vector<Item> recommended;
    for (size_t i = 0; i < menu.links.size(); ++i)
    {
        const auto& link = menu.links[i];
        // Link i gets 10000 + i, so the third is 10002, and `decode` takes the base off again.
        recommended.push_back (
            Item::entry (firstLinkId + (int) i, link.title + "  -  " + link.creator + "  (" + link.note + ")"));
    }
    menu.items.push_back (Item::subMenu ("RECOMMENDED ON TONE3000 (download, then drop the file on VORN)",
                                       std::move (recommended)));
    return menu;
}

LibraryMenu::Action LibraryMenu::decode (int result) const
{
    Action action;
    if (result >= 1 && result <= files.size())
    {
        action.type = Action::Type::pick;
        action.file = files[result - 1];
    }
    else if (result == browseId)
        action.type = Action::Type::browse;
    else if (result == siteId)
    {
        action.type = Action::Type::openAddress;
        action.url = Library::siteListingAddress (kind);
    }
    else if (result == chooseFolderId)
        action.type = Action::Type::chooseFolder;
    else if (result == showFolderId)
    {
        action.type = Action::Type::revealFolder;
        // Asked for again now, so a folder changed since the menu was built is the one revealed.
        action.file = ContentFolders::userIrDir();
    }
    else if (result >= firstLinkId && result - firstLinkId < (int) links.size())
    {
        action.type = Action::Type::openAddress;
        action.url = links[(size_t) (result - firstLinkId)].url;
    }
    return action;
}

const LibraryMenu::Item* LibraryMenu::find (const juce::StringArray& path) const
{
    // Each text narrows the search to the children of the item found before it. Separators are
    // passed over, the first match on a level wins, and an empty path gives null.
    const std::vector<Item>* level = &items;
    const Item* found = nullptr;
    for (const auto& text : path)
    {
        found = nullptr;
        for (const auto& item : *level)
            if (item.type != Item::Type::separator && item.text == text)
            {
                found = &item;
                break;
            }
        if (found == nullptr)
            return nullptr;
        level = &found->children;
    }
    return found;
}

} // namespace vorn::ui
