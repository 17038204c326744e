// The dual view's frame: the amp colours (with values off the table's ends), the lightened
// label colour and label text, and a render that shows the frame only side by side on the
// three doubled pages.

#include "ui/editor/DualFramePainter.h"

#include <gtest/gtest.h>

#include <limits>

namespace dual_frame_painter_test
{
using vorn::ui::DualFramePainter;

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

juce::Image render (bool dualActive, int page, int viewMode, float modelA, float modelB)
{
    juce::Image image (juce::Image::ARGB, 1280, 840, true);
    juce::Graphics g (image);
    DualFramePainter::paint (g, dualActive, page, viewMode, modelA, modelB);
    return image;
}

bool blank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); y += 1)
        for (int x = 0; x < image.getWidth(); x += 1)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

/** The most opaque pixel of a few columns at one row: an antialiased one-unit line covers two. */
juce::Colour strongestAt (const juce::Image& image, int fromX, int toX, int y)
{
    juce::Colour best (0x00000000);
    for (int x = fromX; x <= toX; ++x)
        if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
            best = image.getPixelAt (x, y);
    return best;
}

TEST (DualFramePainter, AmpColoursClampToTheTable)
{
    const std::pair<float, juce::uint32> cases[] = {
        { 0.0f, 0xffb48cff }, { 1.0f, 0xff8cc8ff }, { 2.0f, 0xffff7a45 }, { 3.0f, 0xffc8c8c8 },
        { 4.0f, 0xffff9a3c }, { 2.9f, 0xffff7a45 }, { -1.0f, 0xffb48cff }, { -0.5f, 0xffb48cff },
        { 9.0f, 0xffff9a3c }, { std::numeric_limits<float>::infinity(), 0xffff9a3c },
        { std::numeric_limits<float>::quiet_NaN(), 0xffb48cff },
    };
    for (const auto& [model, argb] : cases)
        EXPECT_EQ (DualFramePainter::ampColour (model).getARGB(), argb) << model;
}

TEST (DualFramePainter, LabelColourLiftsTowardWhiteKeepingAlpha)
{
    // 255 - 0.8 x (255 - c), truncated: 0x45 = 69 -> 106.2 -> 106; 0x7a = 122 -> 148.6 -> 148.
    EXPECT_EQ (DualFramePainter::labelColour (juce::Colour (0xffff7a45)).getARGB(), 0xffff946aU);
    EXPECT_EQ (DualFramePainter::labelColour (juce::Colour (0x80000000)).getARGB(), 0x80333333U);
    EXPECT_EQ (DualFramePainter::labelColour (juce::Colour (0x00ffffff)).getARGB(), 0x00ffffffU);
}

TEST (DualFramePainter, LabelNamesChainAndModel)
{
    const std::tuple<bool, float, const char*> cases[] = {
        { false, 2.0f, "AMP A  \xc2\xb7  RIVAVOVORA" }, { true, 4.0f, "AMP B  \xc2\xb7  DIVEZI DO" },
        { false, 3.0f, "AMP A  \xc2\xb7  CAPTURE" },    { true, 0.0f, "AMP B  \xc2\xb7  VADUDA" },
        { false, 12.0f, "AMP A  \xc2\xb7  DIVEZI DO" }, { true, -3.0f, "AMP B  \xc2\xb7  VADUDA" },
    };
    for (const auto& [isB, model, text] : cases)
        EXPECT_EQ (DualFramePainter::labelText (isB, model), utf8 (text)) << model;
}

TEST (DualFramePainter, DrawsNothingOutsideTheSideBySideView)
{
    struct Case
    {
        bool dual;
        int page, view;
    };
    const Case cases[] = { { true, 0, 0 }, { true, 1, 2 }, { true, 3, 1 }, { true, 5, 1 },
                           { false, 0, 1 }, { true, -1, 1 } };
    for (const auto& c : cases)
        EXPECT_TRUE (blank (render (c.dual, c.page, c.view, 2.0f, 4.0f)))
            << "dual " << c.dual << ", page " << c.page << ", view " << c.view;
}

TEST (DualFramePainter, FramesEachHalfInItsAmpColour)
{
    for (int page : { 0, 1, 2 })
    {
        const auto image = render (true, page, 1, 2.0f, 4.0f);

        // The left edges of A's box (x 6) and B's box (x 646), half-way down.
        const auto a = strongestAt (image, 5, 6, 300);
        const auto b = strongestAt (image, 645, 646, 300);
        for (const auto& [seen, want] : { std::pair { a, juce::Colour (0xffff7a45) },
                                          std::pair { b, juce::Colour (0xffff9a3c) } })
        {
            EXPECT_GT (seen.getAlpha(), 0x10) << "page " << page;
            EXPECT_LE (seen.getAlpha(), 0x47) << "page " << page;
            EXPECT_NEAR (seen.getRed(), want.getRed(), 12) << "page " << page;
            EXPECT_NEAR (seen.getGreen(), want.getGreen(), 12) << "page " << page;
            EXPECT_NEAR (seen.getBlue(), want.getBlue(), 12) << "page " << page;
        }

        // The dot is nearly opaque; inside the boxes, away from the labels, nothing is drawn.
        EXPECT_GT (image.getPixelAt (21, 117).getAlpha(), 0xc0);
        EXPECT_EQ (image.getPixelAt (300, 300).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (900, 300).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (300, 600).getAlpha(), 0) << "below the boxes";
    }
}

TEST (DualFramePainter, DividerGlowsWithABrightCoreThatFadesAtTheEnds)
{
    const auto image = render (true, 0, 1, 0.0f, 1.0f);
    // The one-unit core at x 640 straddles the pixels 639 and 640.
    const auto core = strongestAt (image, 639, 640, 300);
    const auto glow = image.getPixelAt (642, 300);
    EXPECT_GT (core.getAlpha(), 0x70);
    EXPECT_GT (glow.getAlpha(), 0);
    EXPECT_LT (glow.getAlpha(), core.getAlpha() / 2);
    EXPECT_LT (image.getPixelAt (640, 114).getAlpha(), core.getAlpha() / 4) << "fades toward the top";
    EXPECT_EQ (image.getPixelAt (640, 490).getAlpha(), 0) << "ends at y 478";
    EXPECT_EQ (image.getPixelAt (644, 300).getAlpha(), 0) << "six units wide at most";
}

TEST (DualFramePainter, LabelStaysInsideItsBox)
{
    const auto image = render (true, 0, 1, 2.0f, 4.0f);
    bool inked = false;
    for (int y = 109; y < 125; ++y)
        for (int x = 32; x < 412; ++x)
            inked = inked || image.getPixelAt (x, y).getAlpha() > 0x80;
    EXPECT_TRUE (inked) << "A's label is drawn";
    // Right of the label's 386-unit box (x 32 to 418), below the frame's top edge.
    for (int y = 108; y < 130; ++y)
        for (int x = 419; x < 620; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

} // namespace dual_frame_painter_test
