// The editor's undo and redo and its keys: the steps, the arrows, where the focus goes, the shortcuts and the touch that marks an edit.
#include "VornEditor.h"

#include "ui/UndoHistory.h"

namespace vorn
{

//==============================================================================
bool VornEditor::undoEdit()
{
    return stepHistory (false);
}

bool VornEditor::redoEdit()
{
    return stepHistory (true);
}

bool VornEditor::stepHistory (bool redo)
{
    auto* history = vornProcessor.undoHistory.get();
    if (history == nullptr)
        return false;
    history->commitNow();
    const bool done = redo ? history->manager.redo() : history->manager.undo();
    refreshUndoArrows();
    if (done)
        root->repaint();
    return done;
}

void VornEditor::refreshUndoArrows()
{
    auto* history = vornProcessor.undoHistory.get();
    if (undoButton == nullptr || history == nullptr)
        return;
    undoButton->setEnabled (history->manager.canUndo());
    redoButton->setEnabled (history->manager.canRedo());
}

void VornEditor::focusGained (FocusChangeType)
{
    for (auto* overlay : { static_cast<juce::Component*> (nameDialog.get()), static_cast<juce::Component*> (sharePanel.get()),
                           static_cast<juce::Component*> (presetMenu.get()),
                           updateNotice != nullptr ? static_cast<juce::Component*> (&updateNotice->card) : nullptr })
        if (overlay != nullptr && overlay->isShowing() && overlay->getWantsKeyboardFocus())
        {
            overlay->grabKeyboardFocus();
            return;
        }
}

bool VornEditor::keyPressed (const juce::KeyPress& key)
{
    // A dialog over the window owns the keyboard: what it leaves unused must neither undo nor
    // redo behind it, nor count as a touch of the rig.
    if (isCurrentlyBlockedByAnotherModalComponent())
        return true;
    // Escape closes the quality popover as a click beside it does.
    if (key == juce::KeyPress::escapeKey && qualityPopover != nullptr && qualityPopover->isVisible())
    {
        qualityPopover->setVisible (false);
        if (qualityButton != nullptr)
            qualityButton->setToggleState (false, juce::dontSendNotification);
        return true;
    }
    using Action = ui::UndoHistory::KeyAction;
    const auto action = ui::UndoHistory::keyAction (key);
    if (action == Action::undo)
        return undoEdit();
    if (action == Action::redo)
        return redoEdit();
    if (auto* history = vornProcessor.undoHistory.get())
        history->touch (false);
    return false;
}

void VornEditor::UndoTouch::mouseDown (const juce::MouseEvent&)
{
    if (auto* history = editor.vornProcessor.undoHistory.get())
        history->touch (true);

    // Controls take no keyboard focus on a click, so a press would leave the keys with no one
    // when nothing in the window held them (the window was never activated, as under a bare X
    // server): the window takes them, and its shortcuts hear the next key.
    if (! editor.hasKeyboardFocus (true) && ! editor.isCurrentlyBlockedByAnotherModalComponent())
        editor.grabKeyboardFocus();
}

void VornEditor::UndoTouch::mouseUp (const juce::MouseEvent&)
{
    if (auto* history = editor.vornProcessor.undoHistory.get())
        history->release();
}

void VornEditor::UndoTouch::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    if (auto* history = editor.vornProcessor.undoHistory.get())
        history->touch (false);
}

} // namespace vorn
