// The combo box whose face and popup show different texts (the cabinet page's ohms and speaker combos).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** A combo box whose closed face shows its item texts (which the cabinet page rewrites to fit
    the cab it names) while its popup lists separate menu texts: "8 ohms" in the menu, "4x12 8 Ω"
    on the face. The menu's item ids address the combo's items by position. Message thread only. */
class MenuTextCombo : public juce::ComboBox
{
public:
    MenuTextCombo() = default;
    ~MenuTextCombo() override;

    /** Shows `menuTexts` (the standard list of items while it is empty). */
    void showPopup() override;

    /** The popup `showPopup` opens: one item per menu text, the selected one ticked. */
    juce::PopupMenu menu() const;
    /** What a result of that popup does: closes the popup state, then selects item `result`
        (asynchronously notified, so the attachment turns it into a parameter change); 0, a
        dismissed menu, selects nothing. */
    void menuChosen (int result);

    juce::StringArray menuTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuTextCombo)
};

} // namespace vorn::ui
