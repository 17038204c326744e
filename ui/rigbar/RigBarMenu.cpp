/*
 * Builds the rig bar's popups as MenuItem lists whose ids carry the choice: small fixed numbers
 * for commands, a block base plus a list index for rigs. Whoever shows a menu takes the base off
 * the chosen id and can ask nameAt for the name, so it needs the names in the order the menu was
 * built from. The small ids repeat between menus (1 saves in one and renames in another), so an id
 * has a meaning only together with its menu.
 */
#include "RigBarMenu.h"

#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"

namespace vorn::ui
{
namespace
{
/** Per saved rig a sub-menu titled with its name: "Rename..." 3000 + i, "Delete..." 4000 + i. */
std::vector<MenuItem> renameDeleteMenus (const juce::StringArray& userRigs)
{
    // Rig 2 gets ids 3002 and 4002. An index of 1000 would carry a rename id into the delete
    // block.
    std::vector<MenuItem> items;
    for (int i = 0; i < userRigs.size(); ++i)
        items.push_back (MenuItem::subMenu (userRigs[i], { MenuItem::entry (3000 + i, "Rename..."),
                                                           MenuItem::entry (4000 + i, "Delete...") }));
    return items;
}

// Searches depth first and the first match wins. The result points into the given vectors, so it
// is valid only until they change.
const MenuItem* findIn (const std::vector<MenuItem>& items, int id)
{
    for (const auto& item : items)
    {
        if (item.type == MenuItem::Type::item && item.id == id)
            return &item;
        if (const auto* found = findIn (item.children, id))
            return found;
    }
    return nullptr;
}
} // namespace

RigBarMenu RigBarMenu::saveAs (bool defaultSet)
{
    RigBarMenu menu;
    menu.items.push_back (MenuItem::entry (1, "Save As New Rig..."));
    auto asDefault = MenuItem::entry (2, "Save as Default");
    asDefault.amber = true;
    menu.items.push_back (asDefault);
    menu.items.push_back (MenuItem::entry (99, "VORN opens on this rig", false));
    menu.items.push_back (MenuItem::separator());
    // Can be chosen only while a default is saved.
    menu.items.push_back (MenuItem::entry (3, "Reset Default to BLUES CRUNCH", defaultSet));
    return menu;
}

RigBarMenu RigBarMenu::more (bool userRig, const juce::String& defaultName)
{
    RigBarMenu menu;
    menu.items.push_back (MenuItem::entry (1, "Rename...", userRig));
    menu.items.push_back (MenuItem::entry (2, "Import rig file..."));
    menu.items.push_back (MenuItem::entry (3, "Export rig file..."));
    menu.items.push_back (MenuItem::entry (4, "Show rigs folder"));
    menu.items.push_back (MenuItem::entry (6, "Share as link or code..."));
    menu.items.push_back (MenuItem::separator());
    // Without a saved default the default is the rig the program starts on, the one SAVE AS
    // offers to go back to.
    const auto startName = juce::String (juce::CharPointer_UTF8 (rigPresets()[(size_t) startRigIndex()].name));
    menu.items.push_back (MenuItem::entry (
        5, "Load default rig: " + (defaultName.isNotEmpty() ? defaultName.toUpperCase() : startName)));
    return menu;
}

RigBarMenu RigBarMenu::manage (const juce::StringArray& userRigs)
{
    RigBarMenu menu;
    menu.items = renameDeleteMenus (userRigs);
    if (userRigs.isEmpty())
        menu.items.push_back (MenuItem::entry (-1, kNoRigsYet, false));   // outside every block: never acted on
    return menu;
}

RigBarMenu RigBarMenu::rigList (const juce::StringArray& userRigs, int kind, const juce::String& name, int factoryIndex,
                                int width)
{
    RigBarMenu menu;
    // A bar 300 wide asks for 284; one of 16 or less gives 0, the popup's own width.
    menu.minimumWidth = juce::jmax (0, width - 16);
    menu.standardItemHeight = 24;

    menu.items.push_back (MenuItem::header ("USER RIGS"));
    if (userRigs.isEmpty())
        menu.items.push_back (MenuItem::entry (-1, kNoRigsYet, false));
    // User rigs are matched by name, factory rigs by index. Checking kind keeps a user rig
    // unticked while a factory rig of the same name is on show.
    for (int i = 0; i < userRigs.size(); ++i)
        menu.items.push_back (MenuItem::entry (1000 + i, userRigs[i], true, kind == 2 && userRigs[i] == name));
    if (! userRigs.isEmpty())
        menu.items.push_back (MenuItem::subMenu ("Rename / delete", renameDeleteMenus (userRigs)));

    menu.items.push_back (MenuItem::header ("FACTORY RIGS"));
    const auto& rigs = rigPresets();
    for (size_t i = 0; i < rigs.size(); ++i)
        menu.items.push_back (MenuItem::entry (2000 + (int) i, juce::String (juce::CharPointer_UTF8 (rigs[i].name)), true,
                                               kind == 1 && factoryIndex == (int) i));

    menu.items.push_back (MenuItem::separator());
    menu.items.push_back (MenuItem::entry (5000, "Save current rig as..."));
    menu.items.push_back (MenuItem::entry (5001, "Show rigs folder"));
    return menu;
}

const RigBarMenu::Item* RigBarMenu::find (int id) const
{
    return findIn (items, id);
}

juce::PopupMenu RigBarMenu::toPopupMenu() const
{
    return MenuItem::toPopupMenu (items);
}

juce::String RigBarMenu::nameAt (const juce::StringArray& names, int index)
{
    // With 2 names, id 3002 less its base is 2, which gives an empty string, and so does a
    // negative index.
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String();
}

} // namespace vorn::ui
