/*
 * Hides the carets of unfocused text fields in a recursive sweep on request and, as a desktop
 * focus listener, takes the caret from the field left and gives it to an editable one entered.
 */
#include "FocusCarets.h"

namespace vorn::ui
{
namespace
{
void hideUnder (juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && ! field->hasKeyboardFocus (false))
            field->setCaretVisible (false);
        hideUnder (*child);
    }
}
} // namespace

FocusCarets::FocusCarets (juce::Component& windowToWatch) : window (windowToWatch)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusCarets::~FocusCarets()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void FocusCarets::hideUnfocused()
{
    hideUnder (window);
}

void FocusCarets::globalFocusChanged (juce::Component* focused)
{
    auto* field = dynamic_cast<juce::TextEditor*> (focused);
    if (field != nullptr && ! window.isParentOf (field))
        field = nullptr;
    // The safe pointer reads null once its field is deleted, so a dialog destroyed in the meantime
    // is skipped here.
    if (withCaret != nullptr && withCaret.getComponent() != field)
        withCaret->setCaretVisible (false);
    withCaret = field;
    if (field != nullptr && ! field->isReadOnly())
        field->setCaretVisible (true);
}

} // namespace vorn::ui
