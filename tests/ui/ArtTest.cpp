// The art helpers: images by name, the nine-slice cache (its keys, one render per physical
// size, the emptying past its limit, the source it holds), the band's source rows and the
// microphone sprite lookups.

#include "ui/Art.h"

#include <gtest/gtest.h>

namespace art_test
{
namespace art = vorn::ui::art;

namespace
{
juce::Image solid (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), c);
    return image;
}

/** Draws `image` nine-sliced into `area` on a canvas scaled by `scale`. */
void drawAt (float scale, const juce::Image& image, juce::Rectangle<float> area, int corner, float cornerSize)
{
    juce::Image canvas (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (canvas);
    g.addTransform (juce::AffineTransform::scale (scale));
    art::drawNine (g, image, area, corner, cornerSize);
}

juce::String identity (const juce::Image& image)
{
    return juce::String::toHexString ((juce::pointer_sized_int) image.getPixelData());
}

int rendersOf (const juce::Image& image)
{
    int n = 0;
    for (const auto& key : art::nineRenderKeys())
        n += key.startsWith (identity (image) + "/") ? 1 : 0;
    return n;
}
} // namespace

TEST (Art, ImagesByNameAndMissingArt)
{
    EXPECT_FALSE (art::img ("plate").isNull());
    EXPECT_EQ (&art::img ("plate"), &art::img ("plate"));   // decoded once, one cached image
    EXPECT_TRUE (art::img ("no_such_art").isNull());
    EXPECT_TRUE (art::img ("no_such_art").isNull());

    // A missing image draws nothing and makes no render.
    const auto before = art::nineRenderKeys().size();
    drawAt (1.0f, art::img ("no_such_art"), { 0, 0, 40, 40 }, 4, 4);
    drawAt (1.0f, art::img ("plate"), { 0, 0, 0, 40 }, 4, 4);
    EXPECT_EQ (art::nineRenderKeys().size(), before);
}

TEST (Art, NineSliceKeysOneRenderPerPhysicalSize)
{
    const auto plate = solid (96, 64, juce::Colours::orange);
    drawAt (1.0f, plate, { 10, 10, 200, 80 }, 24, 22);
    drawAt (2.0f, plate, { 10, 10, 200, 80 }, 24, 22);
    drawAt (1.0f, plate, { 50, 30, 200, 80 }, 24, 22);   // moved, same size: no new render
    EXPECT_EQ (rendersOf (plate), 2);

    const auto keys = art::nineRenderKeys();
    EXPECT_TRUE (keys.contains (identity (plate) + "/200x80/24/88"));
    EXPECT_TRUE (keys.contains (identity (plate) + "/400x160/24/176"));

    // A target corner above half the area is held to half the smaller side (10 -> Q 40); a
    // one-pixel area still renders.
    drawAt (1.0f, plate, { 0, 0, 40, 20 }, 24, 50);
    EXPECT_TRUE (art::nineRenderKeys().contains (identity (plate) + "/40x20/24/40"));
    drawAt (1.0f, plate, { 0, 0, 1, 1 }, 24, 22);
    EXPECT_TRUE (art::nineRenderKeys().contains (identity (plate) + "/1x1/24/2"));
}

TEST (Art, NineSliceRenderKeepsItsSourceAlive)
{
    // The key names the source's pixel data by address: the cache holds that data, so a freed
    // image cannot hand the same address to another image while its render is cached.
    auto plate = solid (32, 32, juce::Colours::teal);
    const int before = plate.getPixelData()->getReferenceCount();
    drawAt (1.0f, plate, { 0, 0, 77, 33 }, 8, 8);
    EXPECT_GT (plate.getPixelData()->getReferenceCount(), before);
}

TEST (Art, NineSliceCacheEmptiesWhenMoreThanItsLimitIsHeld)
{
    const auto tiny = solid (8, 8, juce::Colours::red);
    int width = 1;
    auto addRender = [&] { drawAt (1.0f, tiny, { 0, 0, (float) width++, 3 }, 2, 1); };

    while (art::nineRenderKeys().size() < art::kNineCacheLimit)
        addRender();
    addRender();   // holding exactly the limit, the next render is still added
    EXPECT_EQ (art::nineRenderKeys().size(), art::kNineCacheLimit + 1);

    addRender();   // holding more than the limit, the cache is emptied first
    const auto keys = art::nineRenderKeys();
    ASSERT_EQ (keys.size(), 1);
    EXPECT_EQ (keys[0], identity (tiny) + "/" + juce::String (width - 1) + "x3/2/4");
}

TEST (Art, NineSliceKeepsCornersAndStretchesTheMiddle)
{
    // A 3 x 3 source of distinct colours: corners stay, the centre colour fills the middle.
    juce::Image source (juce::Image::ARGB, 3, 3, true);
    const juce::uint32 colours[3][3] = { { 0xffff0000, 0xff00ff00, 0xff0000ff },
                                         { 0xffffff00, 0xffffffff, 0xff00ffff },
                                         { 0xffff00ff, 0xff808080, 0xff000000 } };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            source.setPixelAt (x, y, juce::Colour (colours[y][x]));

    juce::Image canvas (juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g (canvas);
        art::drawNine (g, source, { 0, 0, 40, 30 }, 1, 8);
    }
    EXPECT_EQ (canvas.getPixelAt (3, 3).getARGB(), 0xffff0000u);
    EXPECT_EQ (canvas.getPixelAt (36, 26).getARGB(), 0xff000000u);
    EXPECT_EQ (canvas.getPixelAt (20, 15).getARGB(), 0xffffffffu);
}

TEST (Art, BandSourceRows)
{
    const struct { float w, h; juce::Rectangle<int> rows; } cases[] = {
        { 1280, 104, { 0, 12, 1280, 104 } },   // rows 12..115, unscaled
        { 640, 104, { 0, 0, 1280, 128 } },     // a 208-row band held to the image's 128 rows
        { 1280, 0.2f, { 0, 63, 1280, 1 } },    // at least one row
    };
    for (const auto& c : cases)
        EXPECT_EQ (art::stripSource ({ 0, 0, c.w, c.h }, 1280, 128), c.rows) << c.w << " x " << c.h;
    EXPECT_EQ (art::img ("strip").getBounds(), juce::Rectangle<int> (0, 0, 1280, 128));
}

TEST (Art, MicrophoneSpritesAndThumbnails)
{
    const struct { int kind, variant; const char* name; } sprites[] = {
        { 9, 1, "micspr_8_1" }, { -2, 0, "micspr_0_0" }, { 3, 7, "micspr_3_1" }, { 5, -1, "micspr_5_0" },
    };
    for (const auto& c : sprites)
    {
        EXPECT_EQ (&art::micSpr (c.kind, c.variant), &art::img (c.name)) << c.name;
        EXPECT_FALSE (art::micSpr (c.kind, c.variant).isNull()) << c.name;
    }

    auto thumb = [] (int kind) {
        juce::Image canvas (juce::Image::ARGB, 60, 40, true);
        juce::Graphics g (canvas);
        art::micThumb (g, { 0, 0, 60, 40 }, kind);
        return canvas;
    };
    auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    const auto eighth = thumb (8);
    EXPECT_TRUE (same (thumb (-1), eighth));
    EXPECT_TRUE (same (thumb (12), eighth));
    EXPECT_FALSE (same (thumb (3), eighth));
}
} // namespace art_test
