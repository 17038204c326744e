#pragma once

// A software renderer that also writes down what was drawn: the fill of every filled path or
// rectangle, every image with its transform, and the font of every glyph. Tests of painters
// read the record instead of guessing from pixels; the pixels are still rendered.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace testui
{
struct DrawnImage
{
    juce::Image image;
    juce::AffineTransform transform;   // in the painter's coordinates
    juce::AffineTransform device;      // image pixels to device pixels
    float opacity;
    juce::Graphics::ResamplingQuality quality;
};

/** One glyph as it reached the screen: its number in its typeface, colour, the box of its outline
    in device pixels and the device clip's bounds when it was drawn. */
struct DrawnGlyph
{
    int glyph;
    juce::Typeface::Ptr typeface;
    juce::Colour colour;               // transparent black under a gradient
    juce::Rectangle<float> ink;        // device pixels
    juce::Rectangle<int> clip;         // device pixels
};

struct Fill
{
    juce::Colour colour;               // a gradient's first colour
    bool gradient;
    juce::Rectangle<float> bounds;     // in the painter's coordinates
};

class RecordingContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit RecordingContext (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

    std::vector<DrawnImage> images;
    std::vector<Fill> fills;
    std::vector<float> glyphHeights;
    std::vector<juce::Colour> glyphColours;   // transparent black under a gradient
    std::vector<float> glyphXs;               // glyph origins, painter's coordinates
    std::vector<DrawnGlyph> glyphs;

    /** Reports no pixel scale, as some contexts do: painters that cache what they draw at the
        screen's scale draw straight through instead, so that the record sees all of it. */
    bool withoutPixelScale = false;

    float getPhysicalPixelScaleFactor() override
    {
        return withoutPixelScale ? 0.0f : juce::LowLevelGraphicsSoftwareRenderer::getPhysicalPixelScaleFactor();
    }

    void setFill (const juce::FillType& f) override
    {
        fill = f;
        juce::LowLevelGraphicsSoftwareRenderer::setFill (f);
    }
    void setOpacity (float o) override
    {
        opacity = o;
        juce::LowLevelGraphicsSoftwareRenderer::setOpacity (o);
    }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override
    {
        quality = q;
        juce::LowLevelGraphicsSoftwareRenderer::setInterpolationQuality (q);
    }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        note (r.toFloat());
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }
    void fillRect (const juce::Rectangle<float>& r) override
    {
        note (r);
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        note (p.getBoundsTransformed (t));
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (p, t);
    }
    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        images.push_back ({ image, t, stack->transform.getTransformWith (t), opacity, quality });
        juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, t);
    }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        glyphHeights.push_back (getFont().getHeight());
        glyphColours.push_back (fill.isColour() ? fill.colour : juce::Colour());
        glyphXs.push_back (t.getTranslationX());
        const auto& font = getFont();
        if (auto typeface = font.getTypefacePtr())
        {
            juce::Path outline;
            typeface->getOutlineForGlyph (glyph, outline);
            const auto toDevice = juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight())
                                      .followedBy (stack->transform.getTransformWith (t));
            glyphs.push_back ({ glyph, typeface, stack->fillType.isColour() ? stack->fillType.colour : juce::Colour(),
                                outline.getBoundsTransformed (toDevice), stack->clip != nullptr ? stack->clip->getClipBounds()
                                                                                              : juce::Rectangle<int>() });
        }
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }

    /** Fills whose colour is exactly c. */
    int fillsIn (juce::Colour c) const
    {
        int n = 0;
        for (const auto& f : fills)
            n += (! f.gradient && f.colour == c) ? 1 : 0;
        return n;
    }

private:
    void note (juce::Rectangle<float> bounds)
    {
        fills.push_back ({ fill.isGradient() ? fill.gradient->getColour (0) : fill.colour, fill.isGradient(), bounds });
    }

    juce::FillType fill;
    float opacity = 1.0f;
    juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality;
};

/** An image of w x h logical pixels at the given scale, and a recording Graphics on it. */
struct Canvas
{
    Canvas (int w, int h, float scale = 1.0f)
        : image (juce::Image::ARGB, juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale), true),
          context (image), g (context)
    {
        if (scale != 1.0f)
            g.addTransform (juce::AffineTransform::scale (scale));
    }

    juce::Image image;
    RecordingContext context;
    juce::Graphics g;
};
}
