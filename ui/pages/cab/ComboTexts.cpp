// Renaming a combo box's items in place and picking the text that fits it.

#include "ui/pages/cab/ComboTexts.h"

#include "ui/Juce7Font.h"

namespace vorn::ui
{

// Renames a combo box's items by id, text i going to id i + 1, without telling listeners, and
// picks a wording that fits its width. Items beyond the list are left alone.
void setComboTexts (juce::ComboBox& box, const juce::StringArray& texts)
{
    if (texts.isEmpty())
        return;
    bool same = true;
    for (int i = 0; i < texts.size() && same; ++i)
        same = (i < box.getNumItems() ? box.getItemText (i) : juce::String()) == texts[i];
    if (same)
        return;

    const int selected = box.getSelectedId();
    for (int i = 0; i < texts.size(); ++i)
    {
        if (box.indexOfItemId (i + 1) >= 0)
            box.changeItemText (i + 1, texts[i]);
        else
            box.addItem (texts[i], i + 1);
    }
    // Selecting the same id again refreshes the shown text, which changeItemText leaves as it was.
    if (selected > 0)
        box.setSelectedId (selected, juce::dontSendNotification);
}

// Pass the preferred wording first; the last is returned even if too wide.
juce::String fitText (juce::ComboBox& box, std::initializer_list<juce::String> texts)
{
    jassert (texts.size() > 0);
    const auto font = box.getLookAndFeel().getComboBoxFont (box);
    const float room = (float) (box.getWidth() - 36);
    for (const auto& text : texts)
        if (juce7::lineWidth (font, text) <= room)
            return text;
    return *(texts.end() - 1);
}

} // namespace vorn::ui
