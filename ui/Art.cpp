/*
 * Draws interface art from images embedded in the program. img() looks a picture up by name and
 * keeps it, and the mic and strip functions build on it. drawNine() stretches a bordered image to
 * any size with its corners kept in proportion, rendering it once at physical pixel size and
 * reusing that render on later paints. The image and render caches are function-local statics
 * without a lock, so calls must not overlap between threads.
 */
#include "Art.h"

#include "VornArt.h"

#include <cmath>
#include <map>

namespace vorn::ui::art
{

namespace
{
/** A nine-slice render and the source it was made from. Holding the source keeps its pixel
    data alive, so the address in the key cannot be handed to another image while the render
    is cached (ImageCache purges decoded images it alone holds). */
struct NineRender
{
    juce::Image source;
    juce::Image render;
};

std::map<juce::String, NineRender>& nineCache()
{
    static std::map<juce::String, NineRender> cache;
    return cache;
}

// Never below 1, so a shrunken view still gets renders at full logical size.
float physicalScale (juce::Graphics& g)
{
    return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

/** Copies a source region (not a view into the source) and stretches it into the target. */
void piece (juce::Graphics& g, const juce::Image& source, juce::Rectangle<int> from, juce::Rectangle<int> to)
{
    // A band or column can collapse to nothing, as the middle band does when the source is exactly
    // 2 * M high.
    if (from.isEmpty() || to.isEmpty())
        return;
    const auto copy = source.getClippedImage (from).createCopy();
    g.drawImage (copy, to.getX(), to.getY(), to.getWidth(), to.getHeight(), 0, 0, copy.getWidth(), copy.getHeight());
}

// W, H and the target corner N are in physical pixels, M is the corner in source pixels. With sh =
// 64, M = 16, H = 100 and N = 20, source rows 0, 16, 48, 64 land on 0, 20, 80, 100, and the
// widened middle band covers 19 to 81.
juce::Image renderNine (const juce::Image& source, int W, int H, int M, int N)
{
    juce::Image render (juce::Image::ARGB, juce::jmax (W, 1), juce::jmax (H, 1), true);
    juce::Graphics g (render);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const int sw = source.getWidth(), sh = source.getHeight();
    const int srcRows[] = { 0, M, sh - M, sh };
    const int dstRows[] = { 0, N, H - N, H };

    // Middle band first, then top and bottom; the centre column and the middle band reach one
    // pixel into their neighbours so that no seam shows between pieces.
    for (int band : { 1, 0, 2 })
    {
        const int sy = srcRows[band], sBandH = srcRows[band + 1] - srcRows[band];
        int ty = dstRows[band], tBandH = dstRows[band + 1] - dstRows[band];
        if (band == 1)
        {
            ty = N - 1;
            tBandH = H - 2 * N + 2;
        }
        // The target width needs its own test: at W = 2 * N the widened centre would still be 2
        // pixels wide, so piece() would not skip it.
        if (sw - M > M && sBandH > 0 && tBandH > 0 && W - N > N)
            piece (g, source, { M, sy, sw - 2 * M, sBandH }, { N - 1, ty, W - 2 * N + 2, tBandH });
        piece (g, source, { 0, sy, M, sBandH }, { 0, ty, N, tBandH });
        piece (g, source, { sw - M, sy, M, sBandH }, { W - N, ty, N, tBandH });
    }
    return render;
}
} // namespace

// The reference stays good because entries are never removed from the map. An unknown name yields
// a null image, which callers must check, and is looked up again on the next call.
juce::Image& img (const char* name)
{
    static std::map<juce::String, juce::Image> cache;
    auto& entry = cache[juce::String (name)];
    if (entry.isNull())
    {
        int size = 0;
        const auto resource = juce::String (name) + "_png";
        if (const char* data = VornArt::getNamedResource (resource.toRawUTF8(), size))
            entry = juce::ImageCache::getFromMemory (data, size);
    }
    return entry;
}

void drawNine (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, int corner, float cornerSize)
{
    // Written as a negated comparison so that NaN sizes are turned away too.
    if (image.isNull() || ! (area.getWidth() > 0.0f) || ! (area.getHeight() > 0.0f))
        return;

    const float P = physicalScale (g);
    const int W = juce::roundToInt (area.getWidth() * P);
    const int H = juce::roundToInt (area.getHeight() * P);
    const float c = juce::jmin (cornerSize, area.getWidth() / 2.0f, area.getHeight() / 2.0f);
    // Corners never take more than half the shorter side. A 100 x 40 area at scale 2 with
    // cornerSize 12 gives W = 200, H = 80 and N = 24.
    const int N = juce::jlimit (1, juce::jmax (1, juce::jmin (W, H) / 2), juce::roundToInt (c * P));

    const auto identity = juce::String::toHexString ((juce::pointer_sized_int) image.getPixelData());
    const auto key = identity + "/" + juce::String (W) + "x" + juce::String (H) + "/" + juce::String (corner) + "/"
                   + juce::String (juce::roundToInt (4.0f * c * P));

    auto& cache = nineCache();
    auto found = cache.find (key);
    if (found == cache.end())
    {
        // Past the limit the whole cache is dropped, and each render is made again when next
        // drawn.
        if ((int) cache.size() > kNineCacheLimit)
            cache.clear();
        found = cache.emplace (key, NineRender { image, renderNine (image, W, H, corner, N) }).first;
    }

    const auto& render = found->second.render;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Scaling by the render's real size undoes the physical scale: 200 pixels into 100 units is
    // 0.5, and it absorbs the rounding of W and H.
    g.drawImageTransformed (render, juce::AffineTransform::scale (area.getWidth() / (float) render.getWidth(),
                                                                  area.getHeight() / (float) render.getHeight())
                                        .translated (area.getX(), area.getY()));
}

// Picks a full-width band from the vertical middle with the area's proportions. A 400 x 20 area on
// an 800 x 100 image takes 40 rows from y = 30. The area's width must be above zero.
juce::Rectangle<int> stripSource (juce::Rectangle<float> area, int iw, int ih)
{
    const int b = juce::jlimit (1, juce::jmax (1, ih), (int) std::lround (area.getHeight() / (area.getWidth() / (float) iw)));
    return { 0, (ih - b) / 2, iw, b };
}

void strip (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto& band = img ("strip");
    if (band.isNull() || ! (area.getWidth() > 0.0f) || ! (area.getHeight() > 0.0f))
        return;

    const auto from = stripSource (area, band.getWidth(), band.getHeight());
    g.drawImage (band, (int) area.getX(), (int) area.getY(), (int) area.getWidth(), (int) area.getHeight(),
                 from.getX(), from.getY(), from.getWidth(), from.getHeight());

    // A light tint of about 13 % at the top fades out at 45 % of the height, then darkens to about
    // 26 % black at the bottom.
    juce::ColourGradient shade (juce::Colours::white.withAlpha ((juce::uint8) 0x21), 0.0f, area.getY(),
                                juce::Colours::black.withAlpha ((juce::uint8) 0x42), 0.0f, area.getBottom(), false);
    shade.addColour (0.45, juce::Colours::transparentBlack);
    g.setGradientFill (shade);
    g.fillRect (area);
}

// Out-of-range kinds go to the nearest end, so -1 gives 0, whereas micThumb() sends it to 8.
juce::Image& micSpr (int kind, int variant)
{
    const int k = juce::jlimit (0, 8, kind);
    const int v = variant > 0 ? 1 : 0;
    return img (("micspr_" + juce::String (k) + "_" + juce::String (v)).toRawUTF8());
}

void micThumb (juce::Graphics& g, juce::Rectangle<float> area, int kind)
{
    const int k = kind >= 0 && kind <= 7 ? kind : 8;
    const auto& thumb = img (("micthumb_" + juce::String (k)).toRawUTF8());
    if (thumb.isNull())
        return;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const float iw = (float) thumb.getWidth(), ih = (float) thumb.getHeight();
    // The smaller ratio keeps the whole thumb inside the area: 200 x 100 into 50 x 50 gives 0.25,
    // drawn 50 x 25 and centred 12.5 down.
    const float s = juce::jmin (area.getHeight() / ih, area.getWidth() / iw);
    g.drawImageTransformed (thumb, juce::AffineTransform::scale (s).translated (area.getX() + (area.getWidth() - iw * s) / 2.0f,
                                                                                area.getY() + (area.getHeight() - ih * s) / 2.0f));
}

// A snapshot in the map's sorted order. Keys start with a memory address, so they are not stable
// between runs.
juce::StringArray nineRenderKeys()
{
    juce::StringArray keys;
    for (const auto& [key, render] : nineCache())
        keys.add (key);
    return keys;
}

} // namespace vorn::ui::art
