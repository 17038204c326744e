// The drag handle above a stock pedal: its painting and the presses it hands to the page.
#include "ui/pages/prefx/PreFxPageGrip.h"

#include "engine/rig/PedalOrder.h"
#include "ui/Colours.h"

namespace vorn::ui
{

PreFxPage::Grip::Grip (PreFxPage& owner, int unitIndex) : page (owner), unit (unitIndex)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setTooltip ("Drag " + pedalorder::displayName (unit)
                + " (here or anywhere on the pedal) to move it on the board; signal runs left to right. Double-click: factory order");
}

void PreFxPage::Grip::paint (juce::Graphics& g)
{
    // The second test lights the handle when the pedal is being dragged by its body, with the
    // mouse nowhere near the handle.
    const bool hot = isMouseOverOrDragging() || page.dragUnit == unit;
    g.setColour (hot ? colours::amber : juce::Colour (0xff9a9aa2));
    const float cx = (float) getWidth() / 2.0f, cy = (float) getHeight() / 2.0f;
    for (float dx : { -7.0f, 0.0f, 7.0f })
        g.fillEllipse (cx + dx - 2.0f, cy - 2.0f, 4.0f, 4.0f);
}

// layoutBoard() moves the handle along with its pedal during a drag, so positions in its own
// coordinates would shift under the pointer. The page stands still.
juce::Point<float> PreFxPage::Grip::pagePos (const juce::MouseEvent& e) const
{
    return e.getEventRelativeTo (&page).position;
}

void PreFxPage::Grip::mouseDown (const juce::MouseEvent& e)
{
    const auto p = pagePos (e);
    // Closes a lift that is still held before startLift() resets the slides for the new one.
    if (page.liftState == lifted)
    {
        page.dragUnit = page.dropIndex = -1;
        page.beginSettle (page.displayOrder);
        page.repaint();
    }
    page.startLift (unit, p);
    page.dragUnit = unit;
    page.dragX = p.x;
    page.dropIndex = -1;
    page.updatePreview();
    page.repaint();
}

void PreFxPage::Grip::mouseDrag (const juce::MouseEvent& e)
{
    page.gripDrag (pagePos (e));
}

void PreFxPage::Grip::mouseUp (const juce::MouseEvent&)
{
    // A press without travel ends here too; dropIndex is still -1, so the pedal settles back and
    // no order is written.
    page.gripUp();
}

void PreFxPage::Grip::mouseDoubleClick (const juce::MouseEvent&)
{
    page.restoreFactoryOrder();
}

} // namespace vorn::ui
