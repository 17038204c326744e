// Faders, buttons, toggles, combo boxes and menu items: geometry, looks chosen by properties,
// dimming, and the text colours that say on, off and disabled.

#include "support/RecordingContext.h"
#include "ui/VornLookAndFeel.h"

#include <gtest/gtest.h>

namespace control_painting_test
{
using vorn::ui::VornLookAndFeel;

namespace colours = vorn::ui::colours;

namespace
{
// The image's pixel rectangle taken through its recorded transform, which gives the place the
// picture covers on the canvas.
juce::Rectangle<float> boundsOf (const testui::DrawnImage& d)
{
    return d.image.getBounds().toFloat().transformedBy (d.transform);
}

void expectRect (juce::Rectangle<float> r, float x, float y, float w, float h, const char* what)
{
    EXPECT_NEAR (r.getX(), x, 1.0e-3f) << what;
    EXPECT_NEAR (r.getY(), y, 1.0e-3f) << what;
    EXPECT_NEAR (r.getWidth(), w, 1.0e-3f) << what;
    EXPECT_NEAR (r.getHeight(), h, 1.0e-3f) << what;
}

// Matches solid fills only, by exact colour including alpha, and returns the earliest in drawing
// order or nullptr. The pointer goes into the context's own list, so it must not outlive the
// canvas or be kept across further drawing.
const testui::Fill* firstFillIn (const testui::RecordingContext& c, juce::Colour colour)
{
    for (const auto& f : c.fills)
        if (! f.gradient && f.colour == colour)
            return &f;
    return nullptr;
}
}

// The slot is 16 high and the cap 26 where there is room, and both shrink to the control's height
// when it is only 10.
TEST (Faders, HorizontalSlotAndCapFollowTheHeight)
{
    struct Case
    {
        int height;
        float slotH, capH;
    };
    for (const auto& c : { Case { 40, 16.0f, 26.0f }, Case { 10, 10.0f, 10.0f } })
    {
        VornLookAndFeel lnf;
        juce::Slider s (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        testui::Canvas canvas (300, 60);
        lnf.drawLinearSlider (canvas.g, 20, 10, 200, c.height, 120.0f, 20.0f, 220.0f, juce::Slider::LinearHorizontal, s);
        ASSERT_EQ (canvas.context.images.size(), 4u);   // three slot pieces, the cap
        auto slot = boundsOf (canvas.context.images[0]);
        // The slot is drawn in three pieces, so its size is the union of the first three images.
        // This relies on the cap being drawn last.
        for (int i = 1; i < 3; ++i)
            slot = slot.getUnion (boundsOf (canvas.context.images[(size_t) i]));
        // The area starts at y = 10, so the middle is at 30 for height 40 and at 15 for height 10.
        const float cy = 10.0f + 0.5f * (float) c.height;
        // The track runs from 20 to 220, and 8 more at each end gives 12 to 228, 216 wide.
        expectRect (slot, 12.0f, cy - 0.5f * c.slotH, 216.0f, c.slotH, "slot 8 wider on each side");
        const auto cap = boundsOf (canvas.context.images[3]);
        EXPECT_NEAR (cap.getHeight(), c.capH, 1.0e-3f);
        EXPECT_NEAR (cap.getCentreX(), 120.0f, 1.0e-3f);
        EXPECT_NEAR (cap.getCentreY(), cy, 1.0e-3f);
    }
}

TEST (Faders, FillIsTheAccentOrGreyWhenUnlitOrDisabled)
{
    const bool legacy = VornLookAndFeel::legacyGlow();
    // The fill is the accent at alpha 0xcc, and the grey has the same alpha. With the legacy glow
    // on, the unlit and disabled faders keep the accent, so the expected colour depends on that
    // switch.
    const juce::Colour tealFill (0xcc3ee0c0), greyFill (0xcc3a3a3a);
    for (int dim = 0; dim < 3; ++dim)   // lit, unlit, disabled
    {
        VornLookAndFeel lnf;
        juce::Slider s (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        s.getProperties().set ("accent", "ff3ee0c0");
        if (dim == 1)
            s.getProperties().set ("unlit", true);
        if (dim == 2)
            s.setEnabled (false);
        testui::Canvas canvas (300, 40);
        lnf.drawLinearSlider (canvas.g, 20, 0, 200, 40, 120.0f, 20.0f, 220.0f, juce::Slider::LinearHorizontal, s);
        const auto* fill = firstFillIn (canvas.context, (dim == 0 || legacy) ? tealFill : greyFill);
        ASSERT_NE (fill, nullptr) << "case " << dim;
        // From the track's start at 20 to the thumb at 120 is 100 wide; the bar is 2 high around
        // the middle at 20, so its top is 19.
        expectRect (fill->bounds, 20.0f, 19.0f, 100.0f, 2.0f, "fill from the start to the thumb");
    }
}

// The middle of the 20 to 220 track is 120. A thumb at 70 must give a fill from 70 to 120, so the
// left edge is the thumb and not the track's start.
TEST (Faders, BipolarFillGrowsFromTheMiddleWithACentreMark)
{
    const juce::Colour amberFill = colours::amber.withAlpha ((juce::uint8) 0xcc);
    const juce::Colour mark = colours::dim.withAlpha ((juce::uint8) 0xb2);
    for (const auto& [thumb, left, width] : { std::tuple<float, float, float> { 120.0f, 120.0f, 0.0f }, { 70.0f, 70.0f, 50.0f } })
    {
        VornLookAndFeel lnf;
        juce::Slider s (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        s.getProperties().set ("bipolar", true);
        testui::Canvas canvas (300, 40);
        lnf.drawLinearSlider (canvas.g, 20, 0, 200, 40, thumb, 20.0f, 220.0f, juce::Slider::LinearHorizontal, s);
        const auto* markFill = firstFillIn (canvas.context, mark);
        ASSERT_NE (markFill, nullptr);
        // The mark is one unit wide around x = 120. It ends at y = 11, one unit above the 16-high
        // slot, whose top is at 12.
        expectRect (markFill->bounds, 119.5f, 8.0f, 1.0f, 3.0f, "centre mark");
        // With the thumb on the middle the fill has no width, so that case checks the mark alone.
        if (width > 0.0f)
        {
            const auto* fill = firstFillIn (canvas.context, amberFill);
            ASSERT_NE (fill, nullptr);
            expectRect (fill->bounds, left, 19.0f, width, 2.0f, "thumb to middle");
        }
    }
}

TEST (Faders, BassFaderCapScalesWithShadowAndVeilWhenUnlit)
{
    for (bool unlit : { false, true })
    {
        VornLookAndFeel lnf;
        juce::Slider s (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        s.getProperties().set ("style", "bxfader");
        s.getProperties().set ("capScale", 1.2);
        // Set in both passes, to false as well, so the veil has to follow the property's value and
        // not its presence.
        s.getProperties().set ("unlit", unlit);
        testui::Canvas canvas (80, 300);
        lnf.drawLinearSlider (canvas.g, 0, 0, 80, 300, 150.0f, 0.0f, 300.0f, juce::Slider::LinearVertical, s);
        ASSERT_EQ (canvas.context.images.size(), 1u);
        // The unscaled cap is 26 x 48.5; times 1.2 it is 31.2 x 58.2. It is centred on x = 40,
        // half the width, and on the thumb position 150, hence the half sizes 15.6 and 29.1.
        expectRect (boundsOf (canvas.context.images[0]), 40.0f - 15.6f, 150.0f - 29.1f, 31.2f, 58.2f, "cap");
        // The shadow is three faint black fills, lit or not. The veil is a single stronger black
        // fill, told apart by its alpha, and the legacy glow leaves it out.
        EXPECT_EQ (canvas.context.fillsIn (juce::Colours::black.withAlpha ((juce::uint8) 0x1a)), 3);
        const bool veiled = unlit && ! VornLookAndFeel::legacyGlow();
        EXPECT_EQ (canvas.context.fillsIn (juce::Colours::black.withAlpha ((juce::uint8) 0x66)), veiled ? 1 : 0);
    }

    // A vertical fader without "bxfader" is the framework's: no cap picture.
    VornLookAndFeel lnf;
    juce::Slider plain (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    testui::Canvas canvas (80, 300);
    lnf.drawLinearSlider (canvas.g, 0, 0, 80, 300, 150.0f, 0.0f, 300.0f, juce::Slider::LinearVertical, plain);
    EXPECT_TRUE (canvas.context.images.empty());
}

// Without the property the radius is half the height, or half the width for a vertical slider, and
// at most 12: height 30 gives 12 and not 15, height 16 gives 8, width 10 gives 5. The property is
// taken as it is, so 20 passes both limits.
TEST (Faders, ThumbRadiusIsThePropertyOrTheFrameworkRule)
{
    VornLookAndFeel lnf;
    juce::Slider s (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    s.setSize (200, 30);
    EXPECT_EQ (lnf.getSliderThumbRadius (s), 12);
    s.setSize (200, 16);
    EXPECT_EQ (lnf.getSliderThumbRadius (s), 8);
    s.getProperties().set ("thumbR", 20);
    EXPECT_EQ (lnf.getSliderThumbRadius (s), 20);
    juce::Slider v (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    v.setSize (10, 200);
    EXPECT_EQ (lnf.getSliderThumbRadius (v), 5);
}

TEST (Buttons, InvisibleButtonsOnlyTintWhenHovered)
{
    VornLookAndFeel lnf;
    juce::TextButton b ("HIDDEN");
    b.setSize (80, 24);
    b.getProperties().set ("invisible", true);
    for (bool over : { false, true })
    {
        testui::Canvas canvas (80, 24);
        lnf.drawButtonBackground (canvas.g, b, juce::Colours::red, over, false);
        lnf.drawButtonText (canvas.g, b, over, false);
        EXPECT_TRUE (canvas.context.glyphHeights.empty());
        EXPECT_TRUE (canvas.context.images.empty());
        // The single fill under the mouse is the tint; without hover the button leaves no trace at
        // all.
        EXPECT_EQ (canvas.context.fills.size(), over ? 1u : 0u);
    }
}

// The order of precedence is on, then disabled, then the tint, then the plain text colour. The
// third case has a tint and is still dim, and the last is both on and disabled yet shows the
// accent.
TEST (Buttons, TextColourSaysOnDisabledTintOrPlain)
{
    struct Case
    {
        const char* what;
        bool on, enabled;
        const char* tint;
        juce::Colour expected;
    };
    const Case cases[] = {
        { "plain", false, true, "", colours::text },
        { "tinted", false, true, "ff3ee0c0", juce::Colour (0xff3ee0c0) },
        { "disabled", false, false, "ff3ee0c0", colours::dim },
        { "on wins over disabled", true, false, "", juce::Colour (0xff112233) },
    };
    for (const auto& c : cases)
    {
        VornLookAndFeel lnf;
        juce::TextButton b ("MIX");
        b.setSize (80, 24);
        // Every case has this accent, so a button that is off would be caught if it used the
        // accent for its text.
        b.getProperties().set ("accent", "ff112233");
        b.getProperties().set ("tint", c.tint);
        b.setToggleState (c.on, juce::dontSendNotification);
        b.setEnabled (c.enabled);
        testui::Canvas canvas (80, 24);
        lnf.drawButtonText (canvas.g, b, false, false);
        ASSERT_FALSE (canvas.context.glyphColours.empty()) << c.what;
        EXPECT_EQ (canvas.context.glyphColours.front(), c.expected) << c.what;
    }
}

TEST (Buttons, GlowButtonLedAndTextRoom)
{
    VornLookAndFeel lnf;
    juce::TextButton b ("LOOP");
    b.setSize (90, 24);
    b.getProperties().set ("glow", true);
    b.setToggleState (true, juce::dontSendNotification);
    testui::Canvas canvas (90, 24);
    lnf.drawButtonBackground (canvas.g, b, {}, false, false);
    // The lit LED: its picture centred at (14.5, 12), then the two bright discs on it.
    bool ledFound = false;
    for (const auto& d : canvas.context.images)
    {
        const auto r = boundsOf (d);
        // Other pictures may be recorded too, so the LED is known by its width. 384/31 is 6 *
        // 128/62, about 12.39: the scale the toggles' LED picture has, for a lit disc 6 across.
        if (std::abs (r.getWidth() - 384.0f / 31.0f) < 1.0e-3f)
        {
            ledFound = true;
            EXPECT_NEAR (r.getCentreX(), 14.5f, 1.0e-3f);
            EXPECT_NEAR (r.getCentreY(), 12.0f, 1.0e-3f);
        }
    }
    // Without this flag a missing LED would pass, since the checks in the loop would simply not
    // run.
    EXPECT_TRUE (ledFound);
    const auto* disc = firstFillIn (canvas.context, juce::Colour (0xffffc46a));
    ASSERT_NE (disc, nullptr);
    EXPECT_NEAR (disc->bounds.getCentreX(), 14.5f, 0.05f);

    // The text area loses 16 units at its left: centred text moves 8 units right.
    b.setButtonText ("A");
    // The same letter on a plain button of the same size is the reference, so the font's own
    // measures cancel out and only the LED's room is left. One letter gives one glyph position to
    // compare.
    juce::TextButton plain ("A");
    plain.setSize (90, 24);
    testui::Canvas withLed (90, 24), without (90, 24);
    lnf.drawButtonText (withLed.g, b, false, false);
    lnf.drawButtonText (without.g, plain, false, false);
    ASSERT_EQ (withLed.context.glyphXs.size(), 1u);
    EXPECT_NEAR (withLed.context.glyphXs[0] - without.context.glyphXs[0], 8.0f, 0.01f);
}

// The sign of "tri" gives the direction, and both directions must have the same size. A press
// moves the triangle down by one unit and makes it fully opaque.
TEST (Buttons, TriangleReplacesTheTextAndDropsWhenPressed)
{
    for (const auto& [tri, down] : { std::pair<int, bool> { 1, false }, { -1, false }, { 1, true } })
    {
        VornLookAndFeel lnf;
        juce::TextButton b ("NEXT");
        b.setSize (40, 40);
        b.getProperties().set ("tri", tri);
        // The press is set on the button itself while the draw call below is told false for both
        // flags, so the drawing has to read the button's own state.
        if (down)
            b.setState (juce::Button::buttonDown);
        testui::Canvas canvas (40, 40);
        lnf.drawButtonText (canvas.g, b, false, false);
        EXPECT_TRUE (canvas.context.glyphHeights.empty());
        ASSERT_EQ (canvas.context.fills.size(), 1u);
        // The width is twice k, 8.4. The middle is 20 in a 40-high button and 21 when pressed.
        const auto r = canvas.context.fills[0].bounds;   // s = 8, half-width k = 4.2
        EXPECT_NEAR (r.getWidth(), 8.4f, 0.01f);
        EXPECT_NEAR (r.getCentreY(), down ? 21.0f : 20.0f, 0.01f);
        EXPECT_EQ (canvas.context.fills[0].colour.getAlpha(), down ? 0xff : 0xe0);
    }
}

TEST (Buttons, AmpSelectorKeySitsLowerWhenOnWithALitBar)
{
    for (bool on : { false, true })
    {
        VornLookAndFeel lnf;
        juce::TextButton b ("VADUDA");
        b.setSize (100, 40);
        b.getProperties().set ("ampsel", true);
        b.getProperties().set ("accent", "ff3ee0c0");
        b.setToggleState (on, juce::dontSendNotification);
        testui::Canvas canvas (100, 40);
        lnf.drawButtonBackground (canvas.g, b, {}, false, false);
        const testui::Fill* key = nullptr;
        // The key's body is taken to be the first gradient fill; later gradients are passed over,
        // so the drawing order matters here.
        for (const auto& f : canvas.context.fills)
            if (f.gradient && key == nullptr)
                key = &f;
        ASSERT_NE (key, nullptr);
        // The key's top edge is at 2.5 when off and one unit lower when on.
        EXPECT_NEAR (key->bounds.getY(), on ? 3.5f : 2.5f, 1.0e-3f);
        EXPECT_EQ (canvas.context.fillsIn (juce::Colour (0xff3ee0c0)), on ? 1 : 0);   // the lit bar
        // The lit bar comes with a second fill in a brighter, slightly transparent accent. Both
        // must be missing when the key is off.
        EXPECT_EQ (canvas.context.fillsIn (juce::Colour (0xff3ee0c0).brighter (0.6f).withAlpha ((juce::uint8) 0xe6)), on ? 1 : 0);
    }
}

// In both cases the LED is 4 smaller than the button's height: 16 gives 12 and 10 gives 6.
TEST (Toggles, LedSizeAndTextPlace)
{
    for (const auto& [height, led] : { std::pair<int, float> { 16, 12.0f }, { 10, 6.0f } })
    {
        VornLookAndFeel lnf;
        juce::ToggleButton t ("STEREO");
        t.setSize (120, height);
        testui::Canvas canvas (120, height);
        lnf.drawToggleButton (canvas.g, t, false, false);
        ASSERT_EQ (canvas.context.images.size(), 1u);
        const auto r = boundsOf (canvas.context.images[0]);
        // The LED starts 2 from the left edge, so its centre is at x = 8 for size 12 and at x = 5
        // for size 6.
        EXPECT_NEAR (r.getCentreX(), 0.5f * led + 2.0f, 1.0e-3f);
        EXPECT_NEAR (r.getCentreY(), 0.5f * (float) height, 1.0e-3f);
        // The picture is wider than the disc in it: 128/62 scales the disc to the whole picture.
        // Size 12 gives a disc of 7 and a picture about 14.45 wide; size 6 gives 4 and about 8.26.
        EXPECT_NEAR (r.getWidth(), (0.5f * led + 1.0f) * 128.0f / 62.0f, 1.0e-3f);   // lit disc led/2 + 1 across
        ASSERT_FALSE (canvas.context.glyphColours.empty());
        EXPECT_EQ (canvas.context.glyphColours.front(), colours::dim);
    }
}

TEST (Combos, WellChevronAndMicThumbRoom)
{
    VornLookAndFeel lnf;
    juce::ComboBox box;
    box.setSize (140, 24);
    testui::Canvas canvas (140, 24);
    lnf.drawComboBox (canvas.g, 140, 24, false, 0, 0, 140, 24, box);
    const auto* chevron = firstFillIn (canvas.context, colours::text.withAlpha ((juce::uint8) 0xd9));
    ASSERT_NE (chevron, nullptr);
    // The chevron's centre is 12 in from the right edge of the 140-wide box, and at half its
    // height.
    EXPECT_NEAR (chevron->bounds.getCentreX(), 128.0f, 0.01f);
    EXPECT_NEAR (chevron->bounds.getCentreY(), 12.0f, 0.1f);

    // With "micThumbs" and nothing selected: no picture, but the text still makes room for one.
    box.addItemList ({ "DYNAMIC 57", "RIBBON 160" }, 1);
    juce::ComboBox plain;
    plain.setSize (140, 24);
    box.getProperties().set ("micThumbs", false);   // presence counts, not the value
    juce::Label a, b;
    lnf.positionComboBoxText (box, a);
    lnf.positionComboBoxText (plain, b);
    EXPECT_EQ (a.getX(), b.getX() + 24);
    // The label starts 24 further right and is 24 narrower, so its right edge stays where it was.
    EXPECT_EQ (a.getWidth(), b.getWidth() - 24);
    testui::Canvas none (140, 24);
    lnf.drawComboBox (none.g, 140, 24, false, 0, 0, 140, 24, box);
    EXPECT_EQ (none.context.fillsIn (juce::Colour (0xff0b0b0d)), 0);
    box.setSelectedItemIndex (1, juce::dontSendNotification);
    testui::Canvas some (140, 24);
    lnf.drawComboBox (some.g, 140, 24, false, 0, 0, 140, 24, box);
    // The one fill in this dark colour stands for the microphone picture: it is absent before the
    // selection and there once an item is chosen.
    EXPECT_EQ (some.context.fillsIn (juce::Colour (0xff0b0b0d)), 1);
}

// A name must match in full: a trailing space or lower case gives -1, as does a name that is no
// microphone.
TEST (Menus, MicrophoneItemsAreRecognisedExactlyAndDrawnTall)
{
    const std::pair<const char*, int> names[] = {
        { "DYNAMIC 57", 0 }, { "DYN", 2 }, { "DYNAMIC 30", 8 }, { "DYN ", -1 }, { "dynamic 57", -1 }, { "HALL", -1 },
    };
    for (const auto& [text, index] : names)
        EXPECT_EQ (VornLookAndFeel::micIndexOf (text), index) << text;

    VornLookAndFeel lnf;
    // The framework's own size is the reference, so the added width of 52 holds whatever font is
    // in use. One trailing space makes the name an ordinary item, which falls back to the
    // framework's height.
    juce::LookAndFeel_V4 framework;
    int w = 0, h = 0, fw = 0, fh = 0;
    lnf.getIdealPopupMenuItemSize ("CONDENSER", false, 20, w, h);
    framework.getIdealPopupMenuItemSize ("CONDENSER", false, 20, fw, fh);
    EXPECT_EQ (h, 44);
    EXPECT_EQ (w, fw + 52);
    lnf.getIdealPopupMenuItemSize ("CONDENSER ", false, 20, w, h);
    framework.getIdealPopupMenuItemSize ("CONDENSER ", false, 20, fw, fh);
    EXPECT_EQ (h, fh);

    // A disabled microphone item: half-alpha text and no highlight under the mouse; ticked: amber dot.
    testui::Canvas canvas (200, 44);
    // The flags after the area are separator, active, highlighted, ticked and submenu, so this
    // item is inactive, under the mouse and ticked at once.
    lnf.drawPopupMenuItem (canvas.g, { 0, 0, 200, 44 }, false, false, true, true, false, "RIBBON 121", {}, nullptr, nullptr);
    EXPECT_EQ (canvas.context.fillsIn (lnf.findColour (juce::PopupMenu::highlightedBackgroundColourId)), 0);
    ASSERT_FALSE (canvas.context.glyphColours.empty());
    EXPECT_EQ (canvas.context.glyphColours.front().getAlpha(), 0x80);
    const auto* dot = firstFillIn (canvas.context, colours::amber);
    ASSERT_NE (dot, nullptr);
    // The row is inset by 2 on each side, which leaves 196 of 200, and the dot's centre is 10 in
    // from its right end, at x = 188.
    EXPECT_NEAR (dot->bounds.getCentreX(), 2.0f + 196.0f - 10.0f, 0.01f);
}
} // namespace control_painting_test
