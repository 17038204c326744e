// Screenshots of the gallery against the committed references (tests/data/gallery): each page
// at display scales 1 and 2. A pixel differs when a channel is more than 16 apart; a page fails
// beyond 64 differing pixels and leaves its image and a difference image for inspection.
// Regenerate the references with tools/regen-gallery.sh after a deliberate change of the look.

#include "ButtonLamps.h"
#include "GalleryHost.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>

namespace
{
std::unique_ptr<gallery::Host> sharedHost;   // made in main, inside JUCE's lifetime

gallery::Host& host()
{
    return *sharedHost;
}

juce::File referenceFolder()
{
    return juce::File (VORN_SOURCE_DIR).getChildFile ("tests/data/gallery");
}

juce::File failureFolder()
{
    return juce::File (VORN_GALLERY_OUT);
}

void writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

/** The comparison of one page at one scale; on failure writes the image and the difference. */
int differingPixels (juce::Component& page, const juce::String& name, int scale, bool keepFailure)
{
    const auto file = referenceFolder().getChildFile (gallery::referenceName (name, scale));
    const auto reference = juce::ImageFileFormat::loadFrom (file);
    if (reference.isNull())
    {
        ADD_FAILURE() << "no reference " << file.getFullPathName() << " (run tools/regen-gallery.sh)";
        return -1;
    }
    const auto actual = gallery::snapshot (page, (float) scale);
    const auto difference = gallery::compare (reference.convertedToFormat (juce::Image::ARGB), actual);
    if (keepFailure && difference.differing > gallery::kAllowedPixels)
    {
        failureFolder().createDirectory();
        const auto shot = failureFolder().getChildFile (name + "@" + juce::String (scale) + "x-actual.png");
        const auto map = failureFolder().getChildFile (name + "@" + juce::String (scale) + "x-difference.png");
        writePng (actual, shot);
        writePng (difference.map, map);
        std::cout << "gallery page " << name << " at scale " << scale << ": " << difference.differing
                  << " pixels differ\n  image: " << shot.getFullPathName() << "\n  difference: " << map.getFullPathName()
                  << "\n";
    }
    return difference.differing;
}
} // namespace

TEST (Gallery, PagesMatchTheirReferences)
{
    gallery::Scope scope;
    for (const auto& name : gallery::pageNames())
    {
        auto page = gallery::makePage (name, host().context);
        ASSERT_NE (page, nullptr) << name;
        for (int scale : { 1, 2 })
            EXPECT_LE (differingPixels (*page, name, scale, true), gallery::kAllowedPixels) << name << " @" << scale << "x";
    }
}

TEST (Gallery, AFlippedToggleFailsTheComparison)
{
    gallery::Scope scope;
    auto page = gallery::makePage ("switches-art", host().context);
    ASSERT_TRUE (gallery::flipFirstToggle (*page));
    EXPECT_GT (differingPixels (*page, "switches-art", 1, false), gallery::kAllowedPixels);
}

TEST (Gallery, ComparisonRule)
{
    juce::Image a (juce::Image::ARGB, 10, 10, true), b (juce::Image::ARGB, 10, 10, true);
    a.clear (a.getBounds(), juce::Colour (0xff404040));
    b.clear (b.getBounds(), juce::Colour (0xff505040));   // 16 apart: the same
    EXPECT_EQ (gallery::compare (a, b).differing, 0);
    b.setPixelAt (3, 3, juce::Colour (0xff515040));       // 17 apart: differs
    b.setPixelAt (4, 4, juce::Colour (0xff404062));
    EXPECT_EQ (gallery::compare (a, b).differing, 2);
    EXPECT_EQ (gallery::compare (a, juce::Image (juce::Image::ARGB, 10, 11, true)).differing, 110);
}

TEST (Gallery, StoredReferencesKeepAllButTheLowBits)
{
    // Every value of every channel once, and a translucent row: the stored form moves no colour
    // channel by more than 2 levels, keeps the alpha, and uses at most 64 levels.
    juce::Image image (juce::Image::ARGB, 256, 2, true);
    for (int v = 0; v < 256; ++v)
    {
        image.setPixelAt (v, 0, juce::Colour ((juce::uint8) v, (juce::uint8) (255 - v), (juce::uint8) (v / 2), (juce::uint8) 255));
        image.setPixelAt (v, 1, juce::Colour ((juce::uint8) v, (juce::uint8) v, (juce::uint8) v, (juce::uint8) 0x80));
    }
    const auto stored = gallery::storedForm (image);
    const juce::Rectangle<int> opaque (0, 0, 256, 1), translucent (0, 1, 256, 1);
    EXPECT_EQ (gallery::compare (image.getClippedImage (opaque), stored.getClippedImage (opaque), 2).differing, 0);
    EXPECT_GT (gallery::compare (image.getClippedImage (opaque), stored.getClippedImage (opaque), 1).differing, 0)
        << "nothing was rounded";
    // Half-transparent pixels are kept premultiplied, which rounds once more.
    EXPECT_EQ (gallery::compare (image.getClippedImage (translucent), stored.getClippedImage (translucent), 4).differing, 0);
    std::set<int> levels;
    for (int v = 0; v < 256; ++v)
    {
        levels.insert (stored.getPixelAt (v, 0).getRed());
        EXPECT_EQ (stored.getPixelAt (v, 1).getAlpha(), 0x80);
    }
    EXPECT_LE (levels.size(), 64u);
}

// Every look in every state: no lamp or glow of a button's body under its caption. The "glow" look's
// LED sits at the left, clear of the letters moved right for it.
TEST (Gallery, NoLampOfAButtonBodyLiesUnderTheLettersOfItsCaption)
{
    gallery::Scope scope;
    std::set<juce::String> checked;
    for (const auto& name : gallery::pageNames())
    {
        auto page = gallery::makePage (name, host().context);
        ASSERT_NE (page, nullptr) << name;
        button_lamps::expectNoLampUnderCaptions (*page, "gallery page " + name, checked);
    }
    EXPECT_EQ (checked.count ("TUNER"), 1u) << "the gallery's \"glow\" buttons were not checked";
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    sharedHost = std::make_unique<gallery::Host>();
    const int result = RUN_ALL_TESTS();
    sharedHost.reset();
    return result;
}
