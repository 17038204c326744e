// Hover help exists while it is on and the pointer moves over the window; it rests with the
// pointer unless a tip shows.
#include "ui/editor/HoverTips.h"

#include <gtest/gtest.h>

namespace hover_tips_test
{
using vorn::ui::HoverTips;

juce::MouseEvent moveOver (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at { 10.0f, 10.0f };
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
    tips.mouseMove (moveOver (area));
    ASSERT_NE (tips.window(), nullptr);

    // A tip that shows stays while the pointer rests on it.
    tips.window()->displayTip ({ 20, 20 }, "tip");
    tips.tick (juce::Time::getMillisecondCounterHiRes() + 10.0 * HoverTips::kRestMs);
    EXPECT_NE (tips.window(), nullptr);

    tips.setOn (false);
    EXPECT_EQ (tips.window(), nullptr);
}

} // namespace hover_tips_test
