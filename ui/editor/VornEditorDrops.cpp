// The editor's file drops: what it accepts and the host the drop router sees.
#include "VornEditor.h"


namespace vorn
{

//==============================================================================
bool VornEditor::isInterestedInFileDrag (const juce::StringArray& paths)
{
    return ui::FileDropRouter::isInterestedInFileDrag (paths);
}

void VornEditor::filesDropped (const juce::StringArray& paths, int x, int y)
{
    // The drop position arrives in the editor's own pixels, so it is mapped with the current width
    // and height to a canvas point, the space toPagePoint starts from.
    router.filesDropped (paths, ui::FileDropRouter::canvasPoint (x, y, getWidth(), getHeight()));
}

ui::PageBase* VornEditor::DropHost::page (bool chainB, int index)
{
    // No range check here: index must be valid for the chain's array. A null entry is passed on to
    // the caller.
    return chainB ? editor.pagesB[index] : editor.pages[index];
}

juce::Point<int> VornEditor::DropHost::toPagePoint (bool chainB, int index, juce::Point<int> canvasPoint)
{
    // Without a page there is no space to convert to, and the canvas point comes back unchanged.
    if (auto* p = page (chainB, index))
        return p->getLocalPoint (editor.root.get(), canvasPoint);
    return canvasPoint;
}

void VornEditor::DropHost::importRigFile (const juce::File& file)
{
    if (editor.rigBar != nullptr)
        editor.rigBar->importFile (file);
}

void VornEditor::DropHost::importShareFile (const juce::File& file)
{
    editor.importShareFile (file);
}

} // namespace vorn
