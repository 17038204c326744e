#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vorn::ui
{

/** One entry of a popup menu kept as plain data, so that a menu can be built, searched and
    tested without a popup: a choosable item (or a disabled info line), a section header, a
    separator or a sub-menu with its own entries. Message thread. */
struct MenuItem
{
    enum class Type
    {
        item,
        header,
        separator,
        subMenu
    };

    Type type = Type::item;
    int id = 0;
    juce::String text;
    bool enabled = true;
    bool ticked = false;
    bool amber = false;              ///< drawn in the accent colour
    std::vector<MenuItem> children;  ///< the entries of a sub-menu

    static MenuItem entry (int id, const juce::String& text, bool enabled = true, bool ticked = false);
    static MenuItem header (const juce::String& text);
    static MenuItem separator();
    static MenuItem subMenu (const juce::String& text, std::vector<MenuItem> children);

    /** The popup that shows these entries, in order. */
    static juce::PopupMenu toPopupMenu (const std::vector<MenuItem>& items);
};

} // namespace vorn::ui
