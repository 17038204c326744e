#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** The header's undo or redo arrow: a button face with a curved arrow over it, dimmed while there
    is nothing to undo or redo. */
class UndoArrow : public juce::Button
{
public:
    UndoArrow (const juce::String& name, bool isRedo) : juce::Button (name), redo (isRedo) {}

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    const bool redo;   // false for the undo arrow

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoArrow)
};

} // namespace vorn::ui
