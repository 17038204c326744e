/*
 * Checks where a panel's caption rectangle falls for a given box, and that adding a title changes
 * no pixels outside the caption area.
 */
#include "ui/PanelBox.h"

#include <gtest/gtest.h>

namespace panel_box_test
{

TEST (PanelBox, CaptionSitsInsideTheFrameAndCollapsesOnSmallBoxes)
{
    // In these cases the caption starts 9 plus the offset below the box's top (8 + 9 + 11 = 28);
    // its height is the box's less 18, so 30 leaves 12, while 80 stops at 14.
    struct Case { juce::Rectangle<float> box; float offset; juce::Rectangle<float> caption; };
    const Case cases[] = {
        { { 818.0f, 8.0f, 454.0f, 80.0f }, 11.0f, { 848.0f, 28.0f, 394.0f, 14.0f } },
        { { 10.0f, 8.0f, 50.0f, 30.0f }, 0.0f, { 40.0f, 17.0f, 0.0f, 12.0f } },     // too narrow: no width
        { { 0.0f, 0.0f, 200.0f, 17.0f }, 0.0f, { 30.0f, 9.0f, 140.0f, 0.0f } },     // under 18 high: no height
    };
    for (const auto& c : cases)
        EXPECT_EQ (vorn::ui::panelCaption (c.box, c.offset), c.caption) << c.box.toString();
}

TEST (PanelBox, AnEmptyTitleDrawsOnlyThePlate)
{
    juce::Image withTitle (juce::Image::ARGB, 200, 80, true), without (juce::Image::ARGB, 200, 80, true);
    {
        juce::Graphics g (withTitle);
        vorn::ui::panelBox (g, { 0.0f, 0.0f, 200.0f, 80.0f }, "MIC 1", 0.0f);
    }
    {
        juce::Graphics g (without);
        vorn::ui::panelBox (g, { 0.0f, 0.0f, 200.0f, 80.0f }, {}, 0.0f);
    }
    int differing = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x)
            if (withTitle.getPixelAt (x, y) != without.getPixelAt (x, y))
            {
                ++differing;
                // The 14-high caption covers rows 9 to 22; row 23 is allowed as well.
                EXPECT_TRUE (x >= 30 && x < 170 && y >= 9 && y < 24) << x << "," << y;   // only in the caption
            }
    // Without a minimum, a title that drew nothing would pass the loop above.
    EXPECT_GT (differing, 20);
}

} // namespace panel_box_test
