// The combo box whose face and popup show different texts (the cabinet page's ohms and speaker combos).

#include "ui/pages/cab/MenuTextCombo.h"

namespace vorn::ui
{

MenuTextCombo::~MenuTextCombo() = default;

juce::PopupMenu MenuTextCombo::menu() const
{
    juce::PopupMenu m;
    for (int i = 1; i <= menuTexts.size(); ++i)
        m.addItem (i, menuTexts[i - 1], true, i == getSelectedId());
    return m;
}

void MenuTextCombo::menuChosen (int result)
{
    hidePopup();
    if (result > 0)
        setSelectedId (result, juce::sendNotificationAsync);
}

void MenuTextCombo::showPopup()
{
    if (menuTexts.isEmpty())
    {
        juce::ComboBox::showPopup();
        return;
    }
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withMinimumWidth (getWidth())
                             .withStandardItemHeight (22);
    // The combo may be gone when the menu reports (the page closed under an open menu).
    menu().showMenuAsync (options, [safe = juce::Component::SafePointer<MenuTextCombo> (this)] (int result) {
        if (safe != nullptr)
            safe->menuChosen (result);
    });
}

} // namespace vorn::ui
