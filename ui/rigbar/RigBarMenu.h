#pragma once

#include "ui/MenuItem.h"

#include <vector>

namespace vorn::ui
{

/** One of the rig bar's own popup menus as plain data: its items, their ids, texts and states,
    and how wide and tall the popup draws them. The rig bar builds one, shows it through
    toPopupMenu() and decides what a chosen id means; tests read the model instead of a popup.

    Ids follow the bar's blocks: 1000 + i load user rig i, 2000 + i load factory rig i,
    3000 + i rename and 4000 + i delete user rig i. */
class RigBarMenu
{
public:
    using Item = MenuItem;

    std::vector<Item> items;
    int minimumWidth = 0;            ///< 0: the popup's own
    int standardItemHeight = 0;      ///< 0: the look-and-feel's

    /** SAVE AS...: save as a new rig, make the rig the start-up default, or forget the default. */
    static RigBarMenu saveAs (bool defaultSet);
    /** The three-dot menu. `defaultName` is the start-up default rig's name, empty when none. */
    static RigBarMenu more (bool userRig, const juce::String& defaultName);
    /** Rename or delete any saved rig: one sub-menu per name. */
    static RigBarMenu manage (const juce::StringArray& userRigs);
    /** Every rig in one list, for when the rig browser cannot open; the rig on show is ticked.
        `width` is the bar's width. */
    static RigBarMenu rigList (const juce::StringArray& userRigs, int kind, const juce::String& name, int factoryIndex,
                               int width);

    /** The item with this id, searched through the sub-menus; null when there is none. */
    const Item* find (int id) const;
    juce::PopupMenu toPopupMenu() const;

    /** Name `index` of a copy the menu was built from; empty beyond it (a stale or foreign id). */
    static juce::String nameAt (const juce::StringArray& names, int index);

    static constexpr const char* kNoRigsYet = "No saved rigs yet: use SAVE AS";
};

} // namespace vorn::ui
