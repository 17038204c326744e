// Pedal art preparation on synthetic pictures: the cut-out, the baked knobs painted away and the
// CEPHEID lever erased.

#include "ui/pages/prefx/PedalArt.h"

#include <gtest/gtest.h>

namespace pedal_art_test
{

juce::Image filled (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::RGB, w, h, false);
    image.clear (image.getBounds(), c);
    return image;
}

TEST (PedalArt, CutoutKeepsThePedalAndDropsTheDarkGround)
{
    // A bright border: no ground, the picture stays as it was.
    auto bright = filled (60, 40, juce::Colour (0xff808080));
    const auto same = vorn::ui::pedCutout (bright);
    EXPECT_EQ (same.getPixelAt (30, 20).getARGB(), 0xff808080u);
    EXPECT_EQ (same.getPixelAt (0, 0).getARGB(), 0xff808080u);

    // Dark ground around a bright body with a dark hole: the hole stays opaque, the ground goes.
    auto photo = filled (120, 80, juce::Colour (0xff030303));
    {
        juce::Graphics g (photo);
        g.setColour (juce::Colour (0xffc0c0c0));
        g.fillRect (30, 20, 60, 40);
        g.setColour (juce::Colour (0xff050505));
        g.fillRect (55, 35, 10, 10);
        g.setColour (juce::Colour (26, 26, 26));
        g.fillRect (0, 0, 6, 6);
    }
    const auto cut = vorn::ui::pedCutout (photo);
    EXPECT_EQ (cut.getPixelAt (60, 40).getAlpha(), 255);     // the enclosed dark hole
    EXPECT_EQ (cut.getPixelAt (40, 30).getARGB(), 0xffc0c0c0u);
    EXPECT_EQ (cut.getPixelAt (2, 2).getAlpha(), 255);       // luma 26 is no ground
    EXPECT_LT (cut.getPixelAt (119, 0).getAlpha(), 8);       // ground: at most a faint shadow
    EXPECT_GT (cut.getPixelAt (95, 65).getAlpha(), cut.getPixelAt (25, 15).getAlpha());   // shadow falls right and down
    EXPECT_FALSE (vorn::ui::pedCutout ({}).isValid());
}

TEST (PedalArt, KnobHidingLeavesSmallKnobsAndBadGeometryAlone)
{
    auto photo = filled (100, 100, juce::Colour (0xff404040));
    const float x[] = { 50.0f };
    const auto small = vorn::ui::hideBakedKnobSlashes (photo, x, 1, 50.0f, 7.0f, 100.0f);
    EXPECT_EQ (small.getPixelAt (50, 50), photo.getPixelAt (50, 50));
    const auto same = vorn::ui::hideBakedKnobSlashes (photo, x, 1, 50.0f, 1.0f, 100.0f);
    EXPECT_EQ (same.getPixelData(), photo.getPixelData());

    // A knob disc on a plain surface is painted over with the surface found beyond it.
    {
        juce::Graphics g (photo);
        g.setColour (juce::Colours::white);
        g.fillEllipse (40.0f, 40.0f, 20.0f, 20.0f);
    }
    const auto hidden = vorn::ui::hideBakedKnobSlashes (photo, x, 1, 50.0f, 10.0f, 100.0f);
    EXPECT_EQ (hidden.getPixelAt (50, 50).getARGB(), 0xff404040u);
    EXPECT_EQ (photo.getPixelAt (50, 50).getARGB(), 0xffffffffu);   // the input stays
}

TEST (PedalArt, KnobHidingAlongRowsTakesAPointerPastTheRimAway)
{
    // A face brushed in rows, a knob of radius 20 and a printed pointer reaching 1.55 radii up.
    auto photo = filled (200, 100, juce::Colour (0xff404040));
    {
        juce::Graphics g (photo);
        for (int y = 0; y < 100; y += 2)
        {
            g.setColour (juce::Colour (0xff4a4a4a));
            g.fillRect (0, y, 200, 1);
        }
        g.setColour (juce::Colours::black);
        g.fillEllipse (80.0f, 40.0f, 40.0f, 40.0f);
        g.setColour (juce::Colours::white);
        g.fillRect (98, 29, 4, 31);
    }
    const float x[] = { 100.0f };
    const auto rays = vorn::ui::hideBakedKnobSlashes (photo, x, 1, 60.0f, 20.0f, 200.0f);
    EXPECT_EQ (rays.getPixelAt (100, 31).getARGB(), 0xffffffffu);   // the default disc leaves the tip
    const auto rows = vorn::ui::hideBakedKnobSlashes (photo, x, 1, 60.0f, 20.0f, 200.0f, 1.68f, true);
    for (int y : { 30, 31, 34, 38, 41, 45 })
        EXPECT_EQ (rows.getPixelAt (100, y).getARGB(), photo.getPixelAt (20, y).getARGB()) << "row " << y;
}

TEST (PedalArt, LeverEraserTouchesOnlyMarkedPixelsInItsBox)
{
    auto photo = filled (660, 942, juce::Colour (0xff202020));
    {
        juce::Graphics g (photo);
        g.setColour (juce::Colour (0xff2a2a30));
        g.fillRect (150, 480, 130, 160);   // the board to the left, copied over the lever
        g.setColour (juce::Colour (0xffc8c8c8));
        g.fillEllipse (310.0f, 560.0f, 36.0f, 44.0f);   // the chrome lever
        g.fillRect (100, 100, 20, 20);                  // bright grey far outside the box
    }
    const auto erased = vorn::ui::eraseCepheidLever (photo);
    for (int y = 0; y < 942; y += 7)
        for (int x = 0; x < 660; x += 5)
        {
            const auto was = photo.getPixelAt (x, y), now = erased.getPixelAt (x, y);
            const bool inBox = x >= 272 && x <= 380 && y >= 486 && y <= 630;
            if (! inBox)
                EXPECT_EQ (was, now) << x << "," << y;
            else if (was != now)
                EXPECT_EQ (now, erased.getPixelAt (x - 78, y)) << x << "," << y;
        }
    EXPECT_EQ (erased.getPixelAt (328, 582).getARGB(), photo.getPixelAt (250, 582).getARGB());
    EXPECT_EQ (photo.getPixelAt (328, 582).getARGB(), 0xffc8c8c8u);
    EXPECT_FALSE (vorn::ui::eraseCepheidLever ({}).isValid());
}

} // namespace pedal_art_test
