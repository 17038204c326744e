// The look-and-feel's shell: palette colours, the one font and its face, text fitting by a
// uniform shrink, labels and the value bubble. Painters draw into images; no display needed.

#include "support/RecordingContext.h"
#include "ui/VornLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace vorn_look_and_feel_test
{
using vorn::ui::VornLookAndFeel;

namespace colours = vorn::ui::colours;

namespace
{
/** Installs one look-and-feel as the framework's default for the test, as the editor does. */
struct DefaultLook
{
    // The member is built before this body runs, although it is declared below it, so the
    // framework gets a finished object.
    DefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    // The default is taken back before the member is destroyed, so the framework is not left with
    // a pointer to a dead object.
    ~DefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    VornLookAndFeel lnf;
};

// An empty list counts as a failure. Otherwise a painter that drew no text at all would pass every
// height check.
bool allNear (const std::vector<float>& v, float expected)
{
    for (float x : v)
        if (std::abs (x - expected) > 1.0e-3f)
            return false;
    return ! v.empty();
}
}

TEST (VornLookAndFeel, SetsThePaletteAndNeverSqueezesText)
{
    // This scale factor is global to the process, and an earlier test may already have changed it.
    // Setting 0.7 first makes sure that the 1.0 below comes from this constructor.
    juce::Font::setDefaultMinimumHorizontalScaleFactor (0.7f);
    VornLookAndFeel lnf;
    EXPECT_EQ (juce::Font::getDefaultMinimumHorizontalScaleFactor(), 1.0f);

    // The values are ARGB with the alpha first: 0x40ffae42 is the same amber as 0xffffae42 at a
    // quarter of its opacity.
    const std::pair<int, juce::uint32> table[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff0e0e11 },
        { juce::ComboBox::outlineColourId, 0xff2e2e35 },
        { juce::ComboBox::arrowColourId, 0xff8d8e94 },
        { juce::PopupMenu::backgroundColourId, 0xff17171b },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x40ffae42 },
        { juce::TextButton::buttonColourId, 0xff222228 },
        { juce::TextButton::buttonOnColourId, 0xffffae42 },
        { juce::TextButton::textColourOnId, 0xff000000 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::BubbleComponent::backgroundColourId, 0xee111114 },
        { juce::BubbleComponent::outlineColourId, 0x99ffae42 },
        { juce::TooltipWindow::backgroundColourId, 0xee111114 },
    };
    for (const auto& [id, argb] : table)
        EXPECT_EQ (lnf.findColour (id).getARGB(), argb) << "colour id " << std::hex << id;

    // Colours we do not set keep the framework's scheme.
    EXPECT_EQ (lnf.findColour (juce::ScrollBar::thumbColourId), juce::LookAndFeel_V4().findColour (juce::ScrollBar::thumbColourId));
}

TEST (VornLookAndFeel, UiFontIsDejaVuSansThroughTheDefaultLook)
{
    // The fonts keep only the framework's placeholder name for sans serif. The real face is looked
    // up through the default look-and-feel, so without this line the names checked below would be
    // up to the framework's own choice.
    DefaultLook look;
    const auto plain = VornLookAndFeel::uiFont (12.0f, false);
    const auto bold = VornLookAndFeel::uiFont (12.5f, true);
    EXPECT_EQ (plain.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());   // no face name kept
    EXPECT_FLOAT_EQ (plain.getHeight(), 12.0f);
    EXPECT_TRUE (bold.isBold());
    EXPECT_FALSE (plain.isBold());
    EXPECT_EQ (plain.getTypefacePtr()->getName(), "DejaVu Sans");
    EXPECT_EQ (bold.getTypefacePtr()->getName(), "DejaVu Sans");
    EXPECT_EQ (bold.getTypefacePtr()->getStyle(), "Bold");

    // Every symbol the interface writes has a glyph in the face (no empty boxes).
    const juce::String symbols = juce::CharPointer_UTF8 ("\xc2\xb7 \xce\xa9 \xe2\x80\xa6 \xc3\x97 \xe2\x86\x92 \xc2\xb1 \xe2\x9c\x95 \xc3\x98 \xe2\x80\x94 \xe2\x97\x80 \xe2\x96\xb6 \xc2\xb0 \xe2\x99\xaf \xe2\x99\xad \xe2\x89\xa5 \xe2\x88\x92 \xe2\x86\x95 \xe2\x86\x94 \xe2\x80\xa2 \xc2\xa2");
    for (auto* t : { plain.getTypefacePtr().get(), bold.getTypefacePtr().get() })
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // The spaces only keep the symbols apart in the source. Without them 20 symbols are left,
        // and each has to give one glyph number. Number 0 is the glyph a font shows for a missing
        // character, hence the check for more than 0.
        t->getGlyphPositions (symbols.removeCharacters (" "), glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 20);
        for (int i = 0; i < glyphs.size(); ++i)
            EXPECT_GT (glyphs[i], 0) << "symbol " << i << " missing in " << t->getStyle();
    }
}

TEST (VornLookAndFeel, TextButtonFontGrowsWithTheButtonUpTo12_5)
{
    VornLookAndFeel lnf;
    juce::TextButton b;
    // A height of 20 gives 11, which is 0.55 of it. The same share of 23 would be 12.65, so that
    // size is already held at 12.5, as is 40.
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (b, 20).getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (b, 23).getHeight(), 12.5f);
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (b, 40).getHeight(), 12.5f);
    EXPECT_TRUE (lnf.getTextButtonFont (b, 20).isBold());
    juce::ComboBox box;
    juce::Slider s;
    EXPECT_FLOAT_EQ (lnf.getComboBoxFont (box).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (lnf.getSliderPopupFont (s).getHeight(), 13.0f);
}

TEST (DrawFitted, ShrinksOneLineUniformlyByAvailOverWidthDownTo0_6)
{
    DefaultLook look;
    const auto font = VornLookAndFeel::uiFont (20.0f, true);
    const juce::String word = "AMPLIFIER";
    // The areas below are all derived from this measured width, so the cases do not depend on the
    // exact metrics of the face.
    const float w = font.getStringWidthFloat (word);

    struct Case
    {
        const char* what;
        int areaWidth, maxLines;
        float expectedHeight;
    };
    // Fitting keeps 2 units of the width free. With a word 130.4 wide this gives 133, of which 131
    // can be used, just enough. The tight width is then 104, the factor (104 - 2) / 130.4 = 0.782
    // and the expected height about 15.6. Half the width would need a factor of 0.48, so the floor
    // of 0.6 applies and 20 becomes 12.
    const int fitsWidth = (int) std::ceil (w) + 2;
    const int tightWidth = (int) std::floor (w * 0.8f);
    const Case cases[] = {
        { "fits in width - 2", fitsWidth, 1, 20.0f },
        { "80 % wide", tightWidth, 1, 20.0f * ((float) tightWidth - 2.0f) / w },
        { "twice too wide stops at 0.6", (int) (w / 2.0f), 1, 12.0f },
        { "maxLines 0 shrinks too", tightWidth, 0, 20.0f * ((float) tightWidth - 2.0f) / w },
        { "two lines never shrink", tightWidth, 2, 20.0f },
    };
    for (const auto& c : cases)
    {
        // A new canvas for each case keeps the recorded glyphs of one drawing apart from those of
        // the next.
        testui::Canvas canvas (400, 40);
        canvas.g.setFont (font);
        canvas.g.setColour (juce::Colours::white);
        // The expected heights come from the bare word, so the spaces around it have to be trimmed
        // before the text is measured.
        VornLookAndFeel::drawFitted (canvas.g, "  " + word + " ", { 0, 0, c.areaWidth, 40 }, juce::Justification::centred, c.maxLines);
        EXPECT_TRUE (allNear (canvas.context.glyphHeights, c.expectedHeight)) << c.what;
        EXPECT_EQ (canvas.g.getCurrentFont(), font) << c.what;   // font restored, also after a shrink
    }
}

TEST (DrawFitted, EmptyTextOrEmptyAreaDrawsNothing)
{
    const auto font = VornLookAndFeel::uiFont (14.0f, false);
    // Either an empty text or one side of zero or less is enough to stop the drawing; the negative
    // width stands for a layout that ran out of room.
    const std::pair<juce::String, juce::Rectangle<int>> cases[] = {
        { "", { 0, 0, 100, 20 } }, { "GAIN", { 0, 0, 0, 20 } }, { "GAIN", { 0, 0, 100, 0 } }, { "GAIN", { 0, 0, -5, 20 } },
    };
    for (const auto& [text, area] : cases)
    {
        testui::Canvas canvas (100, 20);
        canvas.g.setFont (font);
        VornLookAndFeel::drawFitted (canvas.g, text, area, juce::Justification::centred, 1);
        // No glyph may be recorded, and the font set above has to be current still, so leaving
        // early must not change the graphics state either.
        EXPECT_TRUE (canvas.context.glyphHeights.empty());
        EXPECT_EQ (canvas.g.getCurrentFont(), font);
    }
}

TEST (DrawFitted, LogLineNamesTextWidthsAndFactor)
{
    std::ostringstream out;
    // The factor is built from 118, the area's 120 less the 2 units kept free, while the line
    // itself names the full 120. The text is logged with its spaces, and the stream's default of
    // six significant digits gives 0.897338.
    VornLookAndFeel::writeFitLog (out, " DRIVE ", 131.5f, 120, 118.0f / 131.5f);
    EXPECT_EQ (out.str(), "[textfit] \" DRIVE \" 131.5 px > 120 px -> uniform x0.897338\n");
}

TEST (VornLookAndFeel, LongNamesKeepTheirStartAndEndAndEveryNameFitsItsWidth)
{
    const auto font = VornLookAndFeel::uiFont (10.0f, false);
    // The two names differ in one word close to the end, so plain cutting at the end would make
    // them look the same.
    const juce::String a ("Tudor N MXR M77 Badass Modified Overdrive Gain 7 Tone 3 Level 5 Bright Switch On - Clean Amp");
    const juce::String b ("Tudor N MXR M77 Badass Modified Overdrive Gain 7 Tone 3 Level 5 Bright Switch On - Dirty Amp");
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    for (const float width : { 120.0f, 200.0f, 360.0f })
    {
        const auto cutA = VornLookAndFeel::middleEllipsis (font, a, width);
        const auto cutB = VornLookAndFeel::middleEllipsis (font, b, width);
        EXPECT_NE (cutA, cutB) << width;   // the two stay apart where they differ
        EXPECT_TRUE (cutA.startsWith ("Tudor") && cutA.endsWith ("Clean Amp") && cutA.contains (ellipsis)) << cutA;
        // The cut text is laid out again and measured as glyphs, so the limit is checked on what
        // would be drawn, the ellipsis included.
        juce::GlyphArrangement line;
        line.addLineOfText (font, cutA, 0.0f, 0.0f);
        EXPECT_LE (line.getBoundingBox (0, -1, true).getWidth(), width) << cutA;
    }
    // A name that already fits comes back unchanged, without an ellipsis.
    EXPECT_EQ (VornLookAndFeel::middleEllipsis (font, "Crunch 800", 200.0f), "Crunch 800");
}

TEST (VornLookAndFeel, NamesInChineseAndJapaneseAreDrawnInAFaceWithTheirGlyphs)
{
    DefaultLook look;
    const auto primary = VornLookAndFeel::uiFont (14.0f, false);
    // An accented Latin letter is present in the primary face, so the font must not be switched
    // just because the text goes beyond ASCII.
    EXPECT_EQ (VornLookAndFeel::withGlyphsFor (primary, juce::String::fromUTF8 ("\xc3\x89clat 800")).getTypefaceName(),
               primary.getTypefaceName());

    // Drawn as boxes, every character looks the same; with its glyphs each looks like itself.
    const auto name = juce::String::fromUTF8 ("\xe4\xb8\xad\xe6\x96\x87\xe3\x81\x82\xe3\x82\xa2");   // 中文あア
    const auto font = VornLookAndFeel::withGlyphsFor (primary, name);
    // Only the face may change. Another height would make such names stand out from their
    // neighbours.
    EXPECT_FLOAT_EQ (font.getHeight(), primary.getHeight());
    // Draws one character into an image of one byte per pixel and returns the pixels as a block
    // that can be compared.
    const auto picture = [&font] (juce::juce_wchar c) {
        juce::Image image (juce::Image::SingleChannel, 24, 24, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (juce::String::charToString (c), 0, 0, 24, 24, juce::Justification::centred, false);
        juce::MemoryBlock bits;
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        // The rows are copied one at a time, 24 bytes each, because an image row in memory may be
        // longer than its visible pixels.
        for (int y = 0; y < 24; ++y)
            bits.append (data.getLinePointer (y), 24);
        return bits;
    };
    juce::Array<juce::MemoryBlock> seen;
    // Each step decodes one whole character, so the 12 bytes give four pictures. Each is compared
    // with those before it, and two equal ones mean that the same box was drawn twice.
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto bits = picture (p.getAndAdvance());
        EXPECT_FALSE (seen.contains (bits));
        seen.add (bits);
    }
}

TEST (VornLookAndFeel, MenuItemsWithJapaneseNamesAreDrawnAndMeasuredInAFaceWithTheirGlyphs)
{
    DefaultLook look;
    auto& lnf = look.lnf;
    const auto menuFont = lnf.getPopupMenuFont();
    const auto faceOf = [] (const juce::Font& f) { return f.getTypefacePtr()->getName(); };
    // Draws an active, ticked item without a submenu and returns the name of each face used, once.
    // A result with a single name therefore means that the whole text was drawn in one face.
    const auto facesDrawn = [&lnf] (const juce::String& text) {
        testui::Canvas canvas (300, 24);
        lnf.drawPopupMenuItem (canvas.g, { 0, 0, 300, 24 }, false, true, false, true, false, text, {}, nullptr,
                               nullptr);
        juce::StringArray faces;
        for (const auto& glyph : canvas.context.glyphs)
            faces.addIfNotAlreadyThere (glyph.typeface->getName());
        return faces;
    };

    EXPECT_EQ (facesDrawn ("Crunch 800"), juce::StringArray (faceOf (menuFont)));

    const auto name = juce::String::fromUTF8 ("\xe3\x82\xa2\xe3\x83\xb3\xe3\x83\x97 800");   // アンプ 800
    const auto fallback = VornLookAndFeel::withGlyphsFor (menuFont, name);
    // If the fallback were the menu's own face, the next comparison would hold without any switch,
    // so the test stops here in that case.
    ASSERT_NE (faceOf (fallback), faceOf (menuFont));
    // The face is chosen for the whole name: the digits of "800" are drawn in the fallback as
    // well, although the menu's face has them.
    EXPECT_EQ (facesDrawn (name), juce::StringArray (faceOf (fallback)));
    // Outside an item the menu's font is its own again.
    EXPECT_EQ (faceOf (lnf.getPopupMenuFont()), faceOf (menuFont));

    // The menu is made wide enough for the name as the fallback face draws it.
    int w = 0, h = 0;
    lnf.getIdealPopupMenuItemSize (name, false, 24, w, h);
    // The width is the text plus one standard item height, 24, on each side.
    EXPECT_EQ (w, fallback.getStringWidth (name) + 2 * 24);
}

TEST (VornLookAndFeel, LabelsFitOneWordAndWrapWordsAndHalveWhenDisabled)
{
    DefaultLook look;
    // The label sits in a parent because the last part disables the parent and not the label. The
    // parent is declared first, so it outlives its child.
    juce::Component parent;
    juce::Label label;
    parent.addAndMakeVisible (label);
    label.setBounds (0, 0, 60, 60);
    label.setFont (VornLookAndFeel::uiFont (16.0f, true));
    label.setColour (juce::Label::textColourId, juce::Colour (0xffe6e6ea));

    // One long word: one line, shrunk. Several words: they wrap, never shrink.
    label.setText ("PRESENCEDRIVE", juce::dontSendNotification);
    {
        testui::Canvas canvas (60, 60);
        look.lnf.drawLabel (canvas.g, label);
        // The first height is read on the next line, which would be undefined for an empty list,
        // so the test has to stop here if nothing was drawn.
        ASSERT_FALSE (canvas.context.glyphHeights.empty());
        EXPECT_LT (canvas.context.glyphHeights.front(), 16.0f);
    }
    label.setText ("LOW MID HIGH", juce::dontSendNotification);
    {
        testui::Canvas canvas (60, 60);
        look.lnf.drawLabel (canvas.g, label);
        // Three lines of 16 take 48 of the 60 units of height, so there is room to wrap and no
        // reason to shrink.
        EXPECT_TRUE (allNear (canvas.context.glyphHeights, 16.0f));
        EXPECT_EQ (canvas.context.glyphColours.front().getAlpha(), 0xff);
    }
    parent.setEnabled (false);   // a disabled parent disables the label
    {
        testui::Canvas canvas (60, 60);
        look.lnf.drawLabel (canvas.g, label);
        // Half of the full 255 is 127.5, which rounds to 128, or 0x80.
        EXPECT_EQ (canvas.context.glyphColours.front().getAlpha(), 0x80);
    }
}

TEST (VornLookAndFeel, BubbleIsDarkWithAnAmberOutlineAndNoArrow)
{
    VornLookAndFeel lnf;
    // The base class leaves these two methods abstract, so they are filled in just to get an
    // object to pass along. The bubble is not shown, and drawBubble is called directly.
    struct Bubble : juce::BubbleComponent
    {
        void getContentSize (int& w, int& h) override { w = h = 10; }
        void paintContent (juce::Graphics&, int, int) override {}
    } bubble;
    testui::Canvas canvas (100, 60);
    // The tip is 10 units above the body, so an arrow would have to reach up to y 0.
    lnf.drawBubble (canvas.g, bubble, { 50.0f, 0.0f }, { 10.0f, 10.0f, 80.0f, 40.0f });
    // Exactly two fills are expected, the body first and the outline over it. An arrow drawn as a
    // shape of its own would add a third.
    ASSERT_EQ (canvas.context.fills.size(), 2u);
    EXPECT_EQ (canvas.context.fills[0].colour.getARGB(), 0xee111114u);
    EXPECT_EQ (canvas.context.fills[1].colour.getARGB(), 0x99ffae42u);
    // The body begins at y 10, and the limit of 9 leaves one unit for the outline's thickness.
    for (const auto& f : canvas.context.fills)   // nothing reaches up to the tip
        EXPECT_GE (f.bounds.getY(), 9.0f);
}

TEST (DrawFitted, LogsOneLinePerShrinkOnlyWhenAsked)
{
    // ctest runs this once as is and once with VORN_TEXTFIT_LOG=1 (the switch is read once per process).
    const char* env = std::getenv ("VORN_TEXTFIT_LOG");
    // A variable that is set but empty counts as not asked, the same as one that is not set.
    const bool asked = env != nullptr && *env != 0;
    DefaultLook look;
    testui::Canvas canvas (200, 20);
    canvas.g.setFont (VornLookAndFeel::uiFont (14.0f, true));
    // Of the three calls only the second may log: the first text fits, and the third may use two
    // lines and is therefore not shrunk.
    testing::internal::CaptureStderr();
    VornLookAndFeel::drawFitted (canvas.g, "FITS", { 0, 0, 200, 20 }, juce::Justification::centred, 1);
    VornLookAndFeel::drawFitted (canvas.g, "MUCH TOO WIDE FOR THIS", { 0, 0, 60, 20 }, juce::Justification::centred, 1);
    VornLookAndFeel::drawFitted (canvas.g, "MUCH TOO WIDE FOR THIS", { 0, 0, 60, 20 }, juce::Justification::centred, 2);
    // The capture has to be ended in both modes, so the text is fetched before the branch.
    const auto out = testing::internal::GetCapturedStderr();
    if (asked)
    {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. The rest of the line holds widths that depend on the face and is not compared.
        EXPECT_EQ (out.rfind ("[textfit] \"MUCH TOO WIDE FOR THIS\" ", 0), 0u) << out;
        EXPECT_EQ (std::count (out.begin(), out.end(), '\n'), 1) << out;
    }
    else
    {
        EXPECT_EQ (out, "");
    }
}
} // namespace vorn_look_and_feel_test

namespace vorn_look_and_feel_test
{
TEST (VornLookAndFeel, MessageBoxIconsAreDrawnWholeInsideTheBox)
{
    // The framework's own box starts its icon above and left of the box, so the box's clip cuts
    // it: every pixel of ours must lie inside the box, clear of its edges, left of the text.
    for (auto type : { juce::MessageBoxIconType::InfoIcon, juce::MessageBoxIconType::QuestionIcon,
                       juce::MessageBoxIconType::WarningIcon })
    {
        for (int height : { 60, 110, 180, 320 })
        {
            const juce::Rectangle<int> box (1, 1, 418, height - 2);   // the box less its outline
            // The image starts fully transparent, so any pixel with some opacity comes from the
            // icon.
            juce::Image image (juce::Image::ARGB, 420, height, true);
            {
                // The graphics object ends with this block, so the drawing is complete before the
                // pixels are read.
                juce::Graphics g (image);
                VornLookAndFeel::drawAlertIcon (g, type, VornLookAndFeel::alertIconArea (box));
            }
            juce::Rectangle<int> icon;
            // The scan covers the whole image and not just the box, so an icon that strays outside
            // is found too. Pixels with an alpha of 8 or less are passed over as faint edge
            // smoothing.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < 420; ++x)
                    if (image.getPixelAt (x, y).getAlpha() > 8)
                        icon = icon.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : icon.getUnion ({ x, y, 1, 1 });
            const auto where = juce::String ((int) type) + " at height " + juce::String (height);
            ASSERT_FALSE (icon.isEmpty()) << where;
            EXPECT_GE (icon.getX(), 8) << where;
            EXPECT_GE (icon.getY(), 8) << where;
            EXPECT_LE (icon.getRight(), 72) << where;   // the text starts at x 81
            EXPECT_LE (icon.getBottom(), height - 8) << where;
            // Keeps the icon from being shrunk to nothing just to fit: at height 60 it has to be
            // at least 30 wide, and from height 70 on at least 40.
            EXPECT_GE (icon.getWidth(), juce::jmin (40, height - 30)) << where;
        }
    }
}
} // namespace vorn_look_and_feel_test
