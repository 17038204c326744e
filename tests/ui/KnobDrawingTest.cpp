// Knob faces, film strips, sprite knobs and the Lanczos resampling caches: what is drawn where,
// which frame or view, in which colour, and that cached sprites belong to the right source.

#include "support/RecordingContext.h"
#include "ui/KnobSprites.h"
#include "ui/VornLookAndFeel.h"

#include "VornArt.h"

#include <gtest/gtest.h>

namespace knob_drawing_test
{
using vorn::ui::VornLookAndFeel;

namespace
{
// Minus and plus three quarters of pi, in radians. The range is symmetric about zero, so a linear
// map puts position 0.5 at angle 0.
constexpr float kStart = -2.35619f, kEnd = 2.35619f;   // the pages' usual 270-degree travel

// The image starts cleared, and the temporary Graphics ends with its own statement, so the fill
// has reached the pixels before the image is returned.
juce::Image solid (int w, int h, juce::Colour c)
{
    juce::Image im (juce::Image::ARGB, w, h, true);
    juce::Graphics (im).fillAll (c);
    return im;
}

// Gives an invalid image when the name is unknown. ImageCache keys on the address of the data, so
// repeated calls for one name share one pixel object while it stays cached; the view test further
// down relies on that when it compares pixel pointers.
juce::Image embedded (const char* name)
{
    int size = 0;
    const char* data = VornArt::getNamedResource (name, size);
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}

// Sizes must agree first, because the loops take their limits from one image. Then every third
// pixel in both directions is compared: an 86 by 86 frame is judged by 29 x 29 = 841 of its 7396
// pixels. Two images without pixels count as the same.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); y += 3)
        for (int x = 0; x < a.getWidth(); x += 3)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** The device transform of a recorded image on a canvas of the given scale. */
juce::AffineTransform onDevice (const testui::DrawnImage& d, float scale)
{
    // The recorded transform applies first and the canvas scale second. A sprite drawn at 0.5 on a
    // 2x canvas comes out at 1.0, one image pixel per device pixel.
    return d.transform.followedBy (juce::AffineTransform::scale (scale));
}

// The slider carries the properties and the enabled flag that choose a face. It gets no window and
// no value; the position comes in through paint, so a test sets properties first and paints
// afterwards.
struct Knob
{
    Knob() { slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag); }
    juce::NamedValueSet& props() { return slider.getProperties(); }
    void paint (testui::Canvas& canvas, float pos, int x = 0, int y = 0, int w = 100, int h = 100)
    {
        // The drawing method is called directly, so pos is passed on as given instead of being
        // worked out from the slider's value and range.
        lnf.drawRotarySlider (canvas.g, x, y, w, h, pos, kStart, kEnd, slider);
    }
    VornLookAndFeel lnf;
    juce::Slider slider;
};
}

TEST (KnobSprites, ResamplingOwnSizeIsTheSameImageAndOtherSizesAreMadeOnce)
{
    const auto source = solid (64, 32, juce::Colours::orange);
    const auto same = vorn::ui::vuduriSized (source, 64, 32);
    // Comparing pixel objects, not colours, shows that the source itself came back and no copy was
    // made.
    EXPECT_EQ (same.getPixelData(), source.getPixelData());

    // The cache outlives a test, so its size here depends on what ran before. Only the growth can
    // be checked: two requests for 16 x 8 must add one entry.
    const int before = vorn::ui::vuduriCacheSize();
    const auto small = vorn::ui::vuduriSized (source, 16, 8);
    const auto again = vorn::ui::vuduriSized (source, 16, 8);
    EXPECT_EQ (small.getWidth(), 16);
    EXPECT_EQ (small.getHeight(), 8);
    EXPECT_EQ (again.getPixelData(), small.getPixelData());
    EXPECT_EQ (vorn::ui::vuduriCacheSize(), before + 1);
    EXPECT_FALSE (vorn::ui::vuduriSized (juce::Image(), 8, 8).isValid());
}

TEST (KnobSprites, TransparentSurroundingsGetNoDarkFringe)
{
    // A red square on transparency, shrunk and enlarged: every pixel that has any alpha is pure
    // red (colour divided by the gathered alpha), the far corners stay fully transparent.
    juce::Image source (juce::Image::ARGB, 48, 48, true);
    {
        // The inner block ends the Graphics before the source is read, so its drawing is complete
        // by then.
        juce::Graphics g (source);
        g.setColour (juce::Colours::red);
        g.fillRect (16, 16, 16, 16);
    }
    // One size shrinks the 48-pixel source and the other doubles it. The square fills the middle
    // third, so the centre pixel lands inside it at both sizes: 8 of 17 and 48 of 96 both map to
    // about source pixel 24.
    for (int size : { 17, 96 })
    {
        const auto out = vorn::ui::render46Sized (source, size, size);
        EXPECT_EQ (out.getPixelAt (0, 0).getAlpha(), 0) << size;
        EXPECT_EQ (out.getPixelAt (size - 1, size - 1).getAlpha(), 0) << size;
        EXPECT_EQ (out.getPixelAt (size / 2, size / 2).getARGB(), 0xffff0000u) << size;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto c = out.getPixelAt (x, y);
                // ARGB pixels are stored premultiplied, so colour gets coarse as alpha falls. At
                // alpha 32 one stored step is 255 / 32, about 8 levels, which is why green and
                // blue may reach 8 and red may drop to 0xf0. Fainter pixels would fail from
                // rounding alone.
                if (c.getAlpha() >= 32)
                {
                    ASSERT_TRUE (c.getRed() >= 0xf0 && c.getGreen() <= 8 && c.getBlue() <= 8)
                        << size << " at " << x << "," << y << " " << c.toDisplayString (true);
                }
            }
    }
}

TEST (KnobSprites, CacheHoldsItsSourceSoAFreedImageCannotLendItsAddress)
{
    // Sources made and dropped one after another would often reuse one address; each must get
    // its own result, never the picture cached for an earlier image.
    for (int i = 0; i < 24; ++i)
    {
        // Neighbouring sources differ by 10 in red and blue, so a result left from an earlier one
        // shows at once. The largest product is 230 and still fits a byte.
        const auto colour = juce::Colour ((juce::uint8) (i * 10), (juce::uint8) 200, (juce::uint8) (255 - i * 10));
        // The source is a temporary that dies with this statement unless the cache keeps a
        // reference. A flat colour survives resampling unchanged, so the centre can be compared
        // exactly.
        const auto out = vorn::ui::vuduriSized (solid (30, 30, colour), 10, 10);
        ASSERT_EQ (out.getPixelAt (5, 5), colour) << "source " << i;
    }
}

TEST (KnobSprites, ResamplingCacheStartsAgainPastItsLimit)
{
    const auto source = solid (4, 4, juce::Colours::white);
    // Earlier tests may have left entries behind, so the loop counts up from the present size. It
    // adds nothing if the cache already stands one above the limit.
    const int start = vorn::ui::render46CacheSize();
    int made = start;
    for (int i = 1; made <= vorn::ui::kMaxSizedImages; ++i)   // fill to kMaxSizedImages + 1 entries
    {
        // Widths run 6, 7, 8 and so on at height 3, so no request repeats a key or asks for the
        // source's own 4 x 4 size. Either would leave the cache size unchanged and put the count
        // in made wrong.
        vorn::ui::render46Sized (source, 5 + i, 3);
        ++made;
    }
    EXPECT_EQ (vorn::ui::render46CacheSize(), vorn::ui::kMaxSizedImages + 1);
    // A size not asked for before, so it has to be inserted. The insertion finds the cache above
    // its limit, drops what is there and stores this image alone, hence the count of 1.
    vorn::ui::render46Sized (source, 3, 3);
    EXPECT_EQ (vorn::ui::render46CacheSize(), 1);
}

TEST (KnobSprites, SwitchesAndScaleRule)
{
    // Letters match in either case, as "a" and "B" show, while an unset value and an unknown
    // letter both give 0.
    const std::pair<const char*, int> candidates[] = { { nullptr, 0 }, { "", 0 }, { "a", 1 }, { "B", 2 }, { "c", 3 }, { "d", 0 } };
    for (const auto& [v, expected] : candidates)
        EXPECT_EQ (vorn::ui::voduruCandidateOf (v), expected) << (v ? v : "unset");
    // Unlike the candidates, these names are case-sensitive: "gloss" gives 1 but "Gloss" falls
    // back to 0.
    const std::pair<const char*, int> variants[] = { { nullptr, 0 }, { "gloss", 1 }, { "Gloss", 0 }, { "knurl", 2 }, { "KNURL", 0 } };
    for (const auto& [v, expected] : variants)
        EXPECT_EQ (vorn::ui::vuduriVariantOf (v), expected) << (v ? v : "unset");

    // One slider collects properties step by step. With none the scale is 0; "skirt" 40 gives 40 /
    // 210.37, about 0.19; "capR" 20 then takes over with 20 / 162.72, about 0.123. A "capR" of 0
    // gives 0 although "skirt" is still 40, so the presence of "capR" decides, not its size.
    juce::Slider s;
    EXPECT_EQ (vorn::ui::vuduri::scaleFor (s, vorn::ui::vuduri::kView[2]), 0.0f);
    s.getProperties().set ("skirt", 40.0);
    EXPECT_FLOAT_EQ (vorn::ui::vuduri::scaleFor (s, vorn::ui::vuduri::kView[2]), 40.0f / 210.37f);
    s.getProperties().set ("capR", 20.0);
    EXPECT_FLOAT_EQ (vorn::ui::vuduri::scaleFor (s, vorn::ui::vuduri::kView[2]), 20.0f / 162.72f);
    s.getProperties().set ("capR", 0.0);
    EXPECT_EQ (vorn::ui::vuduri::scaleFor (s, vorn::ui::vuduri::kView[2]), 0.0f);
}

// The value is clamped to 0..1 and scaled to frames 0..63, rounded: 0.5 * 63 = 31.5 gives frame
// 32, and 7.0 gives 63. A scale of exactly 1.01 still takes the 86-pixel strip; 1.02 takes the
// 172-pixel one.
TEST (KnobSprites, FilmStripShowsTheFrameOfTheValueAndThe2xStripAbove1_01)
{
    struct Case
    {
        float scale, value;
        int frame, frameSize;
    };
    const Case cases[] = {
        { 1.0f, 0.0f, 0, 86 }, { 1.0f, 0.5f, 32, 86 }, { 1.0f, 1.0f, 63, 86 }, { 1.0f, -0.3f, 0, 86 },
        { 1.0f, 7.0f, 63, 86 }, { 1.01f, 0.5f, 32, 86 }, { 1.02f, 0.5f, 32, 172 }, { 2.0f, 1.0f, 63, 172 },
    };
    const auto strip1 = embedded ("knob_white_strip64_1x_png");
    const auto strip2 = embedded ("knob_white_strip64_2x_png");
    for (const auto& c : cases)
    {
        testui::Canvas canvas (120, 120, c.scale);
        vorn::ui::drawVadudaKnobStrip (canvas.g, { 60.0f, 60.0f }, c.value);
        ASSERT_EQ (canvas.context.images.size(), 1u);
        const auto& drawn = canvas.context.images[0];
        const auto& strip = c.frameSize == 86 ? strip1 : strip2;
        // Frames are stacked downwards, so frame 32 starts at y = 32 * 86 = 2752 in the small
        // strip and at 32 * 172 = 5504 in the large one.
        EXPECT_TRUE (samePixels (drawn.image, strip.getClippedImage ({ 0, c.frame * c.frameSize, c.frameSize, c.frameSize })))
            << "scale " << c.scale << " value " << c.value;
        // 86 logical pixels whatever the strip, the corner at the centre plus its offset.
        const auto corner = juce::Point<float> (0.0f, 0.0f).transformedBy (drawn.transform);
        // Half of 86 is 43, so the corner is at 60 - 43 = 17 across. Downwards a further 2 units
        // come off, or 2.05 for the large strip, giving 15 and 14.95.
        EXPECT_NEAR (corner.x, 17.0f, 1.0e-3f);
        EXPECT_NEAR (corner.y, c.frameSize == 86 ? 15.0f : 14.95f, 1.0e-3f);
        EXPECT_NEAR (drawn.transform.mat00 * (float) c.frameSize, 86.0f, 1.0e-3f);
    }
}

TEST (KnobSprites, PhotoKnobIsResampledToWholeDevicePixels)
{
    // The 512-pixel frame is scaled by 23 / 240, which is 49.07 pixels at scale 1 and 98.13 at
    // scale 2, rounded to 49 and 98.
    for (const auto& [scale, n] : { std::pair<float, int> { 1.0f, 49 }, { 2.0f, 98 } })
    {
        testui::Canvas canvas (100, 100, scale);
        // The centre is fractional on purpose: a sprite placed without snapping would start at
        // 50.3 - 24.5 = 25.8 and fail the whole-pixel checks below.
        vorn::ui::drawPhoto46 (canvas.g, { 50.3f, 40.7f }, 0.0f);
        ASSERT_EQ (canvas.context.images.size(), 3u);
        for (int layer = 0; layer < 2; ++layer)   // shadow and body drawn 1:1 on whole device pixels
        {
            const auto& d = canvas.context.images[(size_t) layer];
            EXPECT_EQ (d.image.getWidth(), n);
            EXPECT_EQ (d.image.getHeight(), n);
            const auto t = onDevice (d, scale);
            EXPECT_NEAR (t.mat00, 1.0f, 1.0e-5f);
            EXPECT_NEAR (t.mat11, 1.0f, 1.0e-5f);
            EXPECT_NEAR (t.mat02, std::round (t.mat02), 1.0e-3f);
            EXPECT_NEAR (t.mat12, std::round (t.mat12), 1.0e-3f);
            EXPECT_EQ (d.quality, juce::Graphics::lowResamplingQuality);
        }
        // The pointer at angle 0 stands straight up above the pivot (cx, cy - 84k).
        const auto& ptr = canvas.context.images[2];
        // The pointer image has been resized too, so its pivot is taken at the same share of n:
        // 24.5 for a 49-pixel image. The pointer is not snapped; its pivot must keep the
        // fractional centre, 84 * 23 / 240 = 8.05 units higher.
        const auto pivot = juce::Point<float> (256.0f * (float) n / 512.0f, 256.0f * (float) n / 512.0f).transformedBy (ptr.transform);
        EXPECT_NEAR (pivot.x, 50.3f, 1.0e-3f);
        EXPECT_NEAR (pivot.y, 40.7f - 84.0f * 23.0f / 240.0f, 1.0e-3f);
    }
}

TEST (KnobSprites, SpriteKnobPointersTurnAboutTheirPivots)
{
    // A radius of 240 / 4 makes the scale k = 0.25. Three images per knob put the black one at
    // indices 0 to 2 and the other at 3 to 5; a third knob that drew something would break the
    // count of 6.
    testui::Canvas canvas (200, 200);
    vorn::ui::drawBlackKnobSprite (canvas.g, { 100.0f, 100.0f }, 240.0f / 4.0f, 0.0f);
    vorn::ui::drawCycKnobSprite (canvas.g, { 100.0f, 100.0f }, 240.0f / 4.0f, 1.0f);
    vorn::ui::drawBlackKnobSprite (canvas.g, { 100.0f, 100.0f }, 0.0f, 0.0f);   // radius 0: nothing
    ASSERT_EQ (canvas.context.images.size(), 6u);
    const float k = 0.25f;
    // Half of the 512-pixel frame at a quarter scale is 64, so the corner is at 100 - 64 = 36.
    EXPECT_EQ (juce::Point<float> (0.0f, 0.0f).transformedBy (canvas.context.images[0].transform), juce::Point<float> (36.0f, 36.0f));
    const auto blackPivot = juce::Point<float> (256.0f, 256.0f).transformedBy (canvas.context.images[2].transform);
    EXPECT_NEAR (blackPivot.x, 100.0f, 1.0e-3f);
    EXPECT_NEAR (blackPivot.y, 100.0f - 84.0f * k, 1.0e-3f);
    // This knob is drawn at angle 1.0, yet the pivot must not move, because a rotation leaves its
    // own centre in place. It sits 51 source pixels below the middle, at 100 + 12.75.
    const auto cycPivot = juce::Point<float> (320.0f, 371.0f).transformedBy (canvas.context.images[5].transform);
    EXPECT_NEAR (cycPivot.x, 100.0f, 1.0e-3f);
    EXPECT_NEAR (cycPivot.y, 100.0f + 51.0f * k, 1.0e-3f);
}

TEST (KnobFaces, LedRingLightsLedIWhenIOver16IsAtMostThePositionPlusATouch)
{
    // The touch is about 0.001. LED 1 needs 1 / 16 = 0.0625: position 0.0614 reaches 0.0624 and
    // leaves it dark, 0.0616 reaches 0.0626 and lights it. LED 0 is lit even at 0, so full travel
    // gives 17.
    const std::pair<float, int> cases[] = { { 0.0f, 1 }, { 0.0614f, 1 }, { 0.0616f, 2 }, { 0.0625f, 2 }, { 0.5f, 9 }, { 1.0f, 17 } };
    for (const auto& [pos, lit] : cases)
    {
        Knob knob;
        knob.props().set ("style", "amp");
        knob.props().set ("accent", "ff3ee0c0");
        testui::Canvas canvas (100, 100);
        knob.paint (canvas, pos);
        int glows = 0;
        // A glow is recognised as a gradient in the accent colour with alpha 0x8c, so a change to
        // that alpha in the face has to be made here too.
        for (const auto& f : canvas.context.fills)
            glows += (f.gradient && f.colour == juce::Colour (0x8c3ee0c0)) ? 1 : 0;
        EXPECT_EQ (glows, lit) << "position " << pos;
    }
}

TEST (KnobFaces, UnlitOrDisabledKnobsTakeTheGreyAccentUnlessLegacyGlow)
{
    // Read at run time, so the expectations hold in either mode.
    const bool legacy = VornLookAndFeel::legacyGlow();
    const juce::Colour grey (VornLookAndFeel::kDimmedAccent), teal (0xff3ee0c0);
    for (int disabledCase = 0; disabledCase < 2; ++disabledCase)
    {
        Knob knob;
        knob.props().set ("style", "arc");
        knob.props().set ("accent", "ff3ee0c0");
        if (disabledCase)
            knob.slider.setEnabled (false);
        else
            knob.props().set ("unlit", true);
        testui::Canvas canvas (100, 100);
        knob.paint (canvas, 0.7f);
        const auto expected = legacy ? teal : grey;
        EXPECT_EQ (canvas.context.fillsIn (expected), 1) << "value arc, case " << disabledCase;
        EXPECT_EQ (canvas.context.fillsIn (expected.withAlpha ((juce::uint8) 0x59)), legacy ? 1 : 0) << "glow";
    }
    // The counterpart: an enabled knob without "unlit" shows the accent and its glow in both
    // modes. Without it, a face that had lost its glow altogether could still pass the loop above.
    Knob lit;
    lit.props().set ("style", "arc");
    lit.props().set ("accent", "ff3ee0c0");
    testui::Canvas canvas (100, 100);
    lit.paint (canvas, 0.7f);
    EXPECT_EQ (canvas.context.fillsIn (teal), 1);
    EXPECT_EQ (canvas.context.fillsIn (teal.withAlpha ((juce::uint8) 0x59)), 1);
}

TEST (KnobFaces, DefaultFaceAndValueArcRules)
{
    struct Case
    {
        const char* what;
        bool bipolar;
        float pos;
        int arcs;   // amber value arcs
    };
    // The value arc starts from the resting point, which is the start of travel for a plain knob
    // and the middle for a bipolar one. It is left out at rest and drawn on either side of it, as
    // the bipolar 0.2 shows; the track stays in every case.
    const Case cases[] = {
        { "start", false, 0.0f, 0 }, { "moved", false, 0.3f, 1 }, { "bipolar middle", true, 0.5f, 0 }, { "bipolar moved", true, 0.2f, 1 },
    };
    for (const auto& c : cases)
    {
        Knob knob;
        knob.props().set ("bipolar", c.bipolar);
        testui::Canvas canvas (100, 100);
        knob.paint (canvas, c.pos);
        EXPECT_EQ (canvas.context.fillsIn (vorn::ui::colours::line), 1) << c.what;
        EXPECT_EQ (canvas.context.fillsIn (vorn::ui::colours::amber), c.arcs) << c.what;
        ASSERT_EQ (canvas.context.images.size(), 3u) << c.what;   // shadow, body, pointer
        // Black sprite at 0.54 of the half-size: a 512-pixel frame scaled by 0.54 * 50 / 240.
        EXPECT_NEAR (canvas.context.images[0].transform.mat00, 0.54f * 50.0f / 240.0f, 1.0e-5f) << c.what;
    }
}

TEST (KnobFaces, KnobPovPicksTheClampedView)
{
    // The view index is pov + 2, clamped to 0..4: -5 gives view 0, 0 gives view 2 and 7 gives view
    // 4.
    const std::pair<int, const char*> cases[] = { { -5, "vuduri1510_base_m16_png" }, { 0, "vuduri1510_base_0_png" }, { 7, "vuduri1510_base_p16_png" } };
    for (const auto& [pov, name] : cases)
    {
        Knob knob;
        knob.props().set ("style", "arc");
        knob.props().set ("sprite", true);
        knob.props().set ("knurl", true);
        knob.props().set ("knobPov", pov);
        knob.props().set ("skirt", 20.0);
        testui::Canvas canvas (100, 100, 2.0f);
        knob.paint (canvas, 0.5f);
        ASSERT_EQ (canvas.context.images.size(), 2u) << pov;
        const int view = juce::jlimit (0, 4, pov + 2);
        // The size is worked out in device pixels, hence the final 2. With the radius 210.37 of
        // view 2, 20 / 210.37 * 564 * 2 is 107.2, so n = 107.
        const int n = (int) std::lround (20.0f / vorn::ui::vuduri::kView[view].skirtR * 564.0f * 2.0f);
        const auto expected = vorn::ui::vuduriSized (embedded (name), n, n);
        // Equal pixel pointers mean the painter asked the cache for the same source at the same
        // size, which settles view and size in one check.
        EXPECT_EQ (canvas.context.images[0].image.getPixelData(), expected.getPixelData()) << pov;
        const auto t = onDevice (canvas.context.images[0], 2.0f);
        EXPECT_NEAR (t.mat00, 1.0f, 1.0e-5f);
        EXPECT_NEAR (t.mat02, std::round (t.mat02), 1.0e-3f);
    }
}

TEST (KnobFaces, VeilsAndTicksByFace)
{
    // Disabled knobs: film strips, "bxknob" and the sprite hardware faces are veiled; the default,
    // "arc", plain hardware and LED ring faces are not. Ticks: dark only on the "amp" face.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, juce::var>> props;
        juce::uint32 veil;          // veil colour, 0 for none
        juce::uint32 tick;          // colour of the eleven ticks, 0 for none
    };
    // The "bxknob" row keeps the light ticks although "hw" is 2, so the dark ticks depend on the
    // style as well as on "hw".
    const Case cases[] = {
        { "default", {}, 0, 0 },
        { "arc", { { "style", "arc" } }, 0, 0 },
        { "white strip", { { "style", "amp" }, { "whiteStrip", true } }, 0x47000000, 0 },
        { "dozo strip", { { "style", "amp" }, { "dozoStrip", true } }, 0x47000000, 0 },
        { "plain hardware", { { "style", "amp" }, { "hw", 1 } }, 0, 0xbfd8d6d0 },
        { "dark hardware", { { "style", "amp" }, { "hw", 2 } }, 0, 0xff0e0802 },
        { "black sprite", { { "style", "amp" }, { "hw", 1 }, { "blackKnob", true } }, 0x73000000, 0xbfd8d6d0 },
        { "photo knob", { { "style", "amp" }, { "hw", 2 }, { "betel46", true } }, 0x73000000, 0xff0e0802 },
        { "bxknob", { { "style", "bxknob" }, { "hw", 2 }, { "skirt", 20.0 } }, 0x73000000, 0xbfd8d6d0 },
        { "led ring", { { "style", "amp" } }, 0, 0 },
    };
    for (const auto& c : cases)
    {
        // A new knob for each row, so properties of one face cannot leak into the next.
        Knob knob;
        for (const auto& [name, value] : c.props)
            knob.props().set (name, value);
        knob.slider.setEnabled (false);
        testui::Canvas canvas (100, 100);
        knob.paint (canvas, 0.5f);
        // A zero stands for fully transparent black, so those rows also require that the face
        // makes no fill in that exact colour.
        EXPECT_EQ (canvas.context.fillsIn (juce::Colour (c.veil)), c.veil != 0 ? 1 : 0) << c.what;
        EXPECT_EQ (canvas.context.fillsIn (juce::Colour (c.tick)), c.tick != 0 ? 11 : 0) << c.what;
    }
}
} // namespace knob_drawing_test
