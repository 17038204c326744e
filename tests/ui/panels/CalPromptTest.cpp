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

TEST (CalPrompt, AMutedInputIsToldBeforeTheInvitation)
{
    CalPrompt prompt;
    prompt.captureDbu = 18.3f;
    EXPECT_EQ (prompt.bodyText(), "It was captured at 18.3 dBu. Pick your interface once and it will feel like the real amp.");
    // The warning is drawn in the accent colour: count the body's warm pixels.
    const auto warmPixels = [&prompt]
    {
        const auto image = testui::paintOf (prompt);
        int n = 0;
        for (int y = 26; y < 56; ++y)
            for (int x = 14; x < 366; ++x)
                n += image.getPixelAt (x, y).getRed() > image.getPixelAt (x, y).getBlue() + 60 ? 1 : 0;
        return n;
    };
    EXPECT_EQ (warmPixels(), 0);
    prompt.inputMuted = true;
    EXPECT_EQ (prompt.bodyText(), "Captured at 18.3 dBu. Your input is muted: unmute it in Options > Audio/MIDI Settings first.");
    EXPECT_GT (warmPixels(), 100);
    // With no device as well, the device is what to fix first.
    prompt.noAudio = true;
    EXPECT_EQ (prompt.bodyText(),
               "Captured at 18.3 dBu. No audio is running: pick a device in Options > Audio/MIDI Settings first.");
    EXPECT_GT (warmPixels(), 100);
}

} // namespace cal_prompt_test
