// The amp faces' art: images at the display's density, the power jewels and the bright LEDs.
#include "AmpFaceArt.h"

#include "VornArt.h"
#include "ui/Art.h"

namespace vorn::ui
{

namespace ampui
{
// Draws the small photographic parts of the amp faces, choosing between 1x and 2x images by how
// many physical pixels one drawing unit covers. Both jewel entry points end in drawJewelOf, which
// takes image name and geometry from the kJewels table and passes them to drawJewelImage;
// drawPartHiDpi makes the same density choice for images its caller supplies. The LED is drawn
// from gradients and ellipses alone. No state is kept between calls: each density decision is made
// afresh from the context being drawn into.
juce::Image decodeResource (const juce::String& name)
{
    int size = 0;
    if (const char* data = VornArt::getNamedResource (name.toRawUTF8(), size))
        return juce::ImageCache::getFromMemory (data, size);
    return {};
}

float physicalScale (juce::Graphics& g)
{
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

/** One bright LED: bezel, glow when lit, lens and specular dot. */
void drawBrightLed (juce::Graphics& g, juce::Point<float> c, bool lit, juce::Colour glow, juce::Colour innerLit,
                    juce::Colour outerLit, juce::Colour innerUnlit, juce::Colour outerUnlit)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff050505), c.x - 4.5f, c.y - 4.5f, juce::Colour (0xff6a6a6e),
                                             c.x + 4.5f, c.y + 4.5f, false));
    g.fillEllipse (c.x - 4.5f, c.y - 4.5f, 9.0f, 9.0f);
    if (lit)
    {
        g.setColour (glow);
        // The glow reaches 5.7 units out, 1.2 past the 4.5-unit bezel. It must come after the
        // bezel and before the lens: it tints the bezel and its rim, while the lens stays on top.
        g.fillEllipse (c.x - 5.7f, c.y - 5.7f, 11.4f, 11.4f);
    }
    // The gradient is radial and starts 1.2 units up and left of the centre, so the lens looks lit
    // from the same side as the specular dot.
    g.setGradientFill (juce::ColourGradient (lit ? innerLit : innerUnlit, c.x - 1.2f, c.y - 1.2f, lit ? outerLit : outerUnlit,
                                             c.x + 2.7f, c.y + 2.7f, true));
    g.fillEllipse (c.x - 2.7f, c.y - 2.7f, 5.4f, 5.4f);
    // The cast selects the 0 to 255 overload of withAlpha, not the 0 to 1 float one: 0xb2 is 178,
    // about 70 % when lit, and 0x40 is 64, about 25 % when dark.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (lit ? 0xb2 : 0x40)));
    g.fillEllipse (c.x - 1.7f, c.y - 1.7f, 1.6f, 1.6f);
}
} // namespace ampui

using namespace ampui;

namespace
{
/** A jewel image drawn so its lens centre (ox, oy pixels of a nominal N-pixel image) lands on
    `centre`, S units across. */
void drawJewelImage (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float N, float S, float ox,
                     float oy)
{
    if (! image.isValid())
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The offset is scaled by the nominal size N, the image by its real size, so S stays the drawn
    // width whatever the file measures. For the 1x vaduda row k is 52.038887 / 58 = 0.8972, the
    // lens offset 29.05 * k = 26.06, and the left edge for a centre at 1022 lands on 995.94.
    const float k = S / N;
    g.drawImageTransformed (image, juce::AffineTransform::scale (S / (float) image.getWidth(), S / (float) image.getHeight())
                                       .translated (centre.x - ox * k, centre.y - oy * k));
}

struct JewelPlace
{
    const char* name;
    // cx and cy give the lens centre on the face. The remaining values come in pairs, suffix 1 for
    // the 1x image and 2 for the 2x one: nominal pixels, drawn width in units, and lens centre in
    // nominal pixels.
    float cx, cy, n1, n2, s1, s2, ox1, oy1, ox2, oy2;
};

// Row order is the face index used by drawFaceJewel, and drawDozoPowerJewel picks row 1 by number,
// so rows must not be reordered.
constexpr JewelPlace kJewels[4] {
    { "vaduda", 1022.0f, 397.0f, 58.0f, 117.0f, 52.038887f, 52.4875f, 29.05f, 29.5f, 58.1f, 59.0f },
    { "dozo", 1027.0f, 421.0f, 55.0f, 110.0f, 52.25f, 52.25f, 27.4f, 27.9f, 54.9f, 55.7f },
    { "rivavovora", 1047.4f, 388.8f, 55.0f, 110.0f, 52.25f, 52.25f, 27.4f, 27.9f, 54.9f, 55.7f },
    { "capture", 1047.3f, 388.9f, 55.0f, 110.0f, 52.25f, 52.25f, 27.4f, 27.9f, 54.9f, 55.7f },
};

void drawJewelOf (juce::Graphics& g, const JewelPlace& j, juce::Point<float> centre, bool on)
{
    const bool hi = physicalScale (g) > 1.01f;
    // The row name is the stem of the art name: row 1, lit, at a scale of 2 gives
    // "dozo_jewel_on_2x".
    const auto name = juce::String (j.name) + (on ? "_jewel_on_" : "_jewel_off_") + (hi ? "2x" : "1x");
    drawJewelImage (g, art::img (name.toRawUTF8()), centre, hi ? j.n2 : j.n1, hi ? j.s2 : j.s1, hi ? j.ox2 : j.ox1,
                    hi ? j.oy2 : j.oy1);
}
} // namespace

void drawPartHiDpi (juce::Graphics& g, const juce::Image& img1x, const juce::Image& img2x, juce::Rectangle<float> dest)
{
    // A scale up to 1.01 still counts as 1x. Without a valid 2x image the 1x one is stretched
    // instead, so nothing is drawn only when the chosen image is itself invalid.
    const auto& img = physicalScale (g) > 1.01f && img2x.isValid() ? img2x : img1x;
    if (! img.isValid())
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (g.getClipBounds().isEmpty())
        return;
    juce::AffineTransform t;
    // Each axis gets its own scale, so the image fills dest even if its proportions differ. The
    // translation follows the scale and is therefore in units of dest, not image pixels.
    if (img.getWidth() > 0 && img.getHeight() > 0)
        t = juce::AffineTransform::scale (dest.getWidth() / (float) img.getWidth(), dest.getHeight() / (float) img.getHeight())
                .translated (dest.getX(), dest.getY());
    g.drawImageTransformed (img, t);
}

void drawDozoPowerJewel (juce::Graphics& g, juce::Point<float> centre, bool on)
{
    drawJewelOf (g, kJewels[1], centre, on);
}

void ampui::drawFaceJewel (juce::Graphics& g, int faceIndex, bool on)
{
    // faceIndex goes straight into the four-row table, so callers must pass 0 to 3.
    const auto& j = kJewels[faceIndex];
    drawJewelOf (g, j, { j.cx, j.cy }, on);
}

} // namespace vorn::ui
