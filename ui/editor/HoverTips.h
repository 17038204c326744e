#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vorn::ui
{

/** The window's hover help. While it is on, a tooltip window follows the pointer, but only while
    the pointer is over the window and has moved lately: the framework's tooltip window polls the
    mouse about eighteen times a second (its own timer and the desktop's), which a window left
    alone should not pay. With no tip showing, the tooltip window goes once the pointer has rested
    for `kRestMs`; a tip that shows goes after `kTipRestMs` of rest, as desktop tips do; the next
    movement brings the window back. Listens to every component under `area`. Message thread. */
class HoverTips : public juce::MouseListener
{
public:
    /** `owner` parents the tooltip window; `area` is the component whose pointer traffic counts. */
    HoverTips (juce::Component& owner, juce::Component& area);
    ~HoverTips() override;

    /** Switches hover help on or off (the "showTips" setting). */
    void setOn (bool on);
    bool isOn() const noexcept { return on; }

    /** The tooltip window while it exists: hover help on, the pointer over the window and lately
        moved. */
    juce::TooltipWindow* window() const noexcept { return tips.get(); }

    /** From the window's tick: lets the tooltip window go after `kRestMs` without movement while
        no tip shows, after `kTipRestMs` while one does. `nowMs` on the clock of
        `juce::Time::getMillisecondCounterHiRes`. */
    void tick (double nowMs);

    static constexpr double kRestMs = 3000.0, kTipRestMs = 10000.0;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void follow (bool pointerInside);
    /** The pointer is at `screenPos`: only a real movement counts (the framework sends moves at
        the same place when a component appears or goes under a resting pointer, a tip included). */
    void moved (juce::Point<float> screenPos);

    juce::Component& owner;
    juce::Component& area;
    std::unique_ptr<juce::TooltipWindow> tips;
    bool on = false, inside = false;
    double lastMoveMs = 0.0;
    juce::Point<float> lastPos { -1.0e9f, -1.0e9f };
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

} // namespace vorn::ui
