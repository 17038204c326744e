/*
 * Makes and drops a JUCE tooltip window as the pointer comes, moves, rests and leaves. Mouse
 * events go to `moved`, which stamps real movement and asks `follow` for a window; `tick` takes
 * the window away after a rest and must be given the same clock that `moved` reads.
 */
#include "HoverTips.h"

namespace vorn::ui
{
namespace
{
constexpr int kTipDelayMs = 1000;
}

HoverTips::HoverTips (juce::Component& ownerComponent, juce::Component& areaComponent)
    : owner (ownerComponent), area (areaComponent)
{
    area.addMouseListener (this, true);
}

HoverTips::~HoverTips()
{
    *alive = false;
    // The flag is already false here, so an exit callback still queued does nothing.
    area.removeMouseListener (this);
    tips.reset();
}

void HoverTips::setOn (bool shouldBeOn)
{
    on = shouldBeOn;
    // Asking the area as well covers a pointer already resting over it, for which no enter event
    // has set `inside`.
    follow (inside || area.isMouseOver (true));
}

void HoverTips::mouseEnter (const juce::MouseEvent& e)
{
    moved (e.getScreenPosition().toFloat());
}

void HoverTips::mouseMove (const juce::MouseEvent& e)
{
    moved (e.getScreenPosition().toFloat());
}

void HoverTips::mouseDrag (const juce::MouseEvent& e)
{
    moved (e.getScreenPosition().toFloat());
}

void HoverTips::moved (juce::Point<float> screenPos)
{
    // Testing `inside` too lets a pointer that returns to the exact spot it left count as
    // movement.
    if (screenPos == lastPos && inside)
        return;
    lastPos = screenPos;
    lastMoveMs = juce::Time::getMillisecondCounterHiRes();
    if (! inside || tips == nullptr)
        follow (true);
}

void HoverTips::tick (double nowMs)
{
    // `inside` stays true after this, so the next real movement finds `tips` null and has `follow`
    // build a new window.
    if (tips != nullptr && nowMs - lastMoveMs >= (tips->isVisible() ? kTipRestMs : kRestMs))
        tips.reset();
}

void HoverTips::mouseExit (const juce::MouseEvent&)
{
    // Moving from one control to the next leaves one and enters the other: whether the pointer
    // left the window is known once both are delivered.
    juce::MessageManager::callAsync ([this, flag = std::weak_ptr<bool> (alive)]
    {
        if (auto live = flag.lock(); live != nullptr && *live)
            follow (area.isMouseOver (true));
    });
}

void HoverTips::follow (bool pointerInside)
{
    inside = pointerInside;
    const bool wanted = on && inside;
    if (wanted && tips == nullptr)
        tips = std::make_unique<juce::TooltipWindow> (&owner, kTipDelayMs);
    else if (! wanted)
        tips.reset();
}

} // namespace vorn::ui
