/*
 * Turns lists of plain menu entries into a JUCE popup menu. Each factory function starts from a
 * default MenuItem and fills in just the fields its kind uses. toPopupMenu then walks a finished
 * list in order and adds the matching popup element for each entry, calling itself for a sub-menu.
 * No state is kept between calls, so the same list can be converted again.
 */
#include "MenuItem.h"

#include "ui/Colours.h"

namespace vorn::ui
{

MenuItem MenuItem::entry (int id, const juce::String& text, bool enabled, bool ticked)
{
    MenuItem item;
    item.id = id;
    item.text = text;
    item.enabled = enabled;
    item.ticked = ticked;
    return item;
}

MenuItem MenuItem::header (const juce::String& text)
{
    MenuItem item;
    item.type = Type::header;
    item.text = text;
    return item;
}

MenuItem MenuItem::separator()
{
    MenuItem item;
    item.type = Type::separator;
    return item;
}

MenuItem MenuItem::subMenu (const juce::String& text, std::vector<MenuItem> children)
{
    MenuItem item;
    item.type = Type::subMenu;
    item.text = text;
    item.children = std::move (children);
    return item;
}

juce::PopupMenu MenuItem::toPopupMenu (const std::vector<MenuItem>& items)
{
    juce::PopupMenu menu;
    for (const auto& item : items)
    {
        switch (item.type)
        {
            case Type::separator: menu.addSeparator(); break;
            case Type::header:    menu.addSectionHeader (item.text); break;
            case Type::subMenu:
                // The children become a complete popup of their own first, so nesting may go to
                // any depth. The sub-menu entry's own `id` is not handed on.
                menu.addSubMenu (item.text, toPopupMenu (item.children), item.enabled, nullptr, item.ticked);
                break;
            case Type::item:
            {
                juce::PopupMenu::Item popupItem (item.text);
                popupItem.itemID = item.id;
                popupItem.isEnabled = item.enabled;
                popupItem.isTicked = item.ticked;
                if (item.amber)
                    popupItem.colour = colours::amber;
                menu.addItem (std::move (popupItem));
                break;
            }
        }
    }
    return menu;
}

} // namespace vorn::ui
