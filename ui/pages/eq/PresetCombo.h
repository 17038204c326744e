// The graphic EQ view's preset combo, which applies the preset on show again when it is chosen again.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** The graphic view's preset combo: choosing the item it already shows applies that preset
    again (a plain combo only reports changes). */
class PresetCombo : public juce::ComboBox
{
public:
    void showPopup() override;
    /** The menu's answer: item `itemId` (1..6) chosen; 0 dismissed. */
    void chosen (int itemId);
};

} // namespace vorn::ui
