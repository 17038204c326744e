// The graphic EQ view's preset combo, which applies the preset on show again when it is chosen again.
#include "PresetCombo.h"

namespace vorn::ui
{

void PresetCombo::showPopup()
{
    // The combo's own menu, answered here so that the item on show can be chosen again.
    juce::PopupMenu menu;
    for (int i = 0; i < getNumItems(); ++i)
        menu.addItem (getItemId (i), getItemText (i), true, getItemId (i) == getSelectedId());
    juce::Label* label = nullptr;
    for (auto* child : getChildren())
        if ((label = dynamic_cast<juce::Label*> (child)) != nullptr)
            break;
    auto& lf = getLookAndFeel();
    menu.setLookAndFeel (&lf);
    auto options = label != nullptr ? lf.getOptionsForComboBoxPopupMenu (*this, *label)
                                    : juce::PopupMenu::Options().withTargetComponent (this);
    juce::Component::SafePointer<PresetCombo> safe (this);
    menu.showMenuAsync (options, [safe] (int result) {
        if (safe != nullptr)
            safe->chosen (result);
    });
}

void PresetCombo::chosen (int itemId)
{
    hidePopup();
    if (itemId <= 0)
        return;
    if (itemId == getSelectedId())
    {
        if (onChange != nullptr)
            onChange();
        return;
    }
    setSelectedId (itemId, juce::sendNotificationSync);
}
} // namespace vorn::ui
