// Hover help exists while it is on and the pointer moves over the window; it rests with the
// pointer, later when a tip shows.
#include "ui/editor/HoverTips.h"

#include <gtest/gtest.h>

namespace hover_tips_test
{
using vorn::ui::HoverTips;

juce::MouseEvent moveOver (juce::Component& c, juce::Point<float> at = { 10.0f, 10.0f })
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, 0, false);
}

TEST (HoverTips, FollowsTheSwitchThePointerAndItsRest)
{
    juce::Component owner, area;
    owner.addAndMakeVisible (area);
    HoverTips tips (owner, area);
    EXPECT_EQ (tips.window(), nullptr);

    // Off: moving brings nothing.
    tips.mouseMove (moveOver (area));
    EXPECT_EQ (tips.window(), nullptr);

    tips.setOn (true);
    EXPECT_TRUE (tips.isOn());
    ASSERT_NE (tips.window(), nullptr) << "the pointer is over the window";
    EXPECT_EQ (tips.window()->getParentComponent(), &owner);

    // At rest with no tip showing it goes; the next movement brings it back.
    const double now = juce::Time::getMillisecondCounterHiRes();
    tips.tick (now + HoverTips::kRestMs * 0.5);
    EXPECT_NE (tips.window(), nullptr);
    tips.tick (now + HoverTips::kRestMs + 10.0);
    EXPECT_EQ (tips.window(), nullptr);
    // A move where the pointer rests (sent when something appears under it) is no movement.
    tips.mouseMove (moveOver (area));
    EXPECT_EQ (tips.window(), nullptr);
    tips.mouseMove (moveOver (area, { 12.0f, 10.0f }));
    ASSERT_NE (tips.window(), nullptr);

    // A tip that shows stays while the pointer rests on it, for a while.
    tips.window()->displayTip ({ 20, 20 }, "tip");
    const double shown = juce::Time::getMillisecondCounterHiRes();
    tips.tick (shown + HoverTips::kRestMs + 10.0);
    EXPECT_NE (tips.window(), nullptr);
    tips.tick (shown + HoverTips::kTipRestMs + 10.0);
    EXPECT_EQ (tips.window(), nullptr);
    tips.mouseMove (moveOver (area, { 14.0f, 10.0f }));
    ASSERT_NE (tips.window(), nullptr);

    tips.setOn (false);
    EXPECT_EQ (tips.window(), nullptr);
}

} // namespace hover_tips_test
