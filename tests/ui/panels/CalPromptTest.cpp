// The calibration prompt on its own: its size and button places, and SET UP / NOT NOW reaching
// the editor's hooks through mouse clicks (and doing nothing without them).

#include "support/UiEvents.h"
#include "ui/panels/CalPrompt.h"

#include <gtest/gtest.h>

namespace cal_prompt_test
{
using vorn::ui::CalPrompt;

void click (juce::Component& c)
{
    const auto e = testui::mouseUpAt (c, (float) c.getWidth() / 2.0f, (float) c.getHeight() / 2.0f, false);
    c.mouseDown (e);
    c.mouseUp (e);
}

TEST (CalPrompt, ButtonsSitBottomRightAndCallTheirHooks)
{
    CalPrompt prompt;
    EXPECT_EQ (prompt.getBounds(), juce::Rectangle<int> (0, 0, 380, 92));
    EXPECT_EQ (prompt.setUpButton.getBounds(), juce::Rectangle<int> (194, 60, 80, 24));
    EXPECT_EQ (prompt.notNowButton.getBounds(), juce::Rectangle<int> (282, 60, 84, 24));
    EXPECT_EQ (prompt.setUpButton.getButtonText(), "SET UP");
    EXPECT_EQ (prompt.notNowButton.getButtonText(), "NOT NOW");
    EXPECT_EQ (prompt.captureDbu, 0.0f);

    // Unset hooks: the clicks do nothing.
    click (prompt.setUpButton);
    click (prompt.notNowButton);

    int setUps = 0, notNows = 0;
    prompt.onSetUp = [&] { ++setUps; };
    prompt.onNotNow = [&] { ++notNows; };
    click (prompt.setUpButton);
    EXPECT_EQ (setUps, 1);
    EXPECT_EQ (notNows, 0);
    click (prompt.notNowButton);
    EXPECT_EQ (setUps, 1);
    EXPECT_EQ (notNows, 1);
}

} // namespace cal_prompt_test
