// Renaming a combo box's items in place and picking the text that fits it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

namespace vorn::ui
{

/** Renames the box's items 1..n to `texts` and keeps the selection showing its new text; does
    nothing for an empty list or when the items already read so (a missing item reads as empty).
    Notifies no one. Message thread. */
void setComboTexts (juce::ComboBox& box, const juce::StringArray& texts);

/** The first of `texts` whose width in the box's own font leaves room for the arrow (at most the
    box width less 36); the last one when none does. `texts` is never empty. */
juce::String fitText (juce::ComboBox& box, std::initializer_list<juce::String> texts);

} // namespace vorn::ui
