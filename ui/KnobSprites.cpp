/*
 * Draws rotary knobs from embedded images in three ways: one frame picked from a film strip, a
 * shadow and body with a separately turned pointer, or those same layers resampled first to the
 * device size. Resampling takes its weights from tapsFor, filters columns and then rows in
 * resample, and remembers the results in a SizedCache. Decoded images and caches are function
 * statics without locks, which is why everything here must stay on one thread. The draw functions
 * do not restore the opacity and resampling quality they set on the caller's graphics context.
 */
#include "KnobSprites.h"

#include "VornArt.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

namespace vorn::ui
{

namespace
{
//==============================================================================
// Two-lobe Lanczos resampling

float lanczos2 (float x)
{
    // The kernel is sinc(x) times sinc(x / 2), multiplied out so that one division is enough. At 0
    // that would be 0 / 0, so the limit 1 is returned; from 2 outwards the kernel is zero. Between
    // 1 and 2 it is negative, which is why later steps have to clamp.
    constexpr float pi = 3.1415927f;
    constexpr float piSquared = 9.869605f;
    const float ax = std::abs (x);
    if (ax < 1.0e-6f)
        return 1.0f;
    if (ax >= 2.0f)
        return 0.0f;
    return 2.0f * std::sin (pi * x) * std::sin (pi * x * 0.5f) / (piSquared * x * x);
}

/** Weights of one output position of a separable pass, with their source indices (positions
    outside the image repeat the nearest edge sample). */
struct Taps
{
    std::vector<int> index;
    std::vector<float> weights;
};

/** The taps of every output position when `from` source samples become `to` (ratio q = from / to,
    not limited, so enlargement narrows the kernel as well). */
std::vector<Taps> tapsFor (int from, int to)
{
    std::vector<Taps> taps ((size_t) to);
    const float q = (float) from / (float) to;
    for (int j = 0; j < to; ++j)
    {
        // Pixel centres sit at half positions, so output j maps to source position u. Going from 4
        // samples to 2, q is 2 and j = 0 gives u = 0.5, with candidates from -4 to 5 that are
        // clamped to 0..3.
        const float u = q * ((float) j + 0.5f) - 0.5f;
        const int lo = (int) std::floor (u - 2.0f * q);
        const int hi = (int) std::ceil (u + 2.0f * q);
        auto& t = taps[(size_t) j];
        for (int i = lo; i <= hi; ++i)
        {
            t.index.push_back (juce::jlimit (0, from - 1, i));
            // The weights are not normalised here; resample divides by their sum.
            t.weights.push_back (lanczos2 ((u - (float) i) / q));
        }
    }
    return taps;
}

// Filters each row to the new width, then each column to the new height, which takes far fewer
// samples per pixel than one two-dimensional pass. Needs a valid source, which SizedCache::get
// checks first, and a width and height above zero.
juce::Image resample (const juce::Image& source, int w, int h)
{
    const int sw = source.getWidth(), sh = source.getHeight();

    // The source as premultiplied floats (r a, g a, b a, a), read through its un-premultiplied
    // colours. Most sprite pixels are fully transparent or opaque: those need no division.
    static const auto unit = [] {
        std::array<float, 256> t {};
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = (float) i / 255.0f;
        return t;
    }();
    std::vector<float> src ((size_t) sw * (size_t) sh * 4);
    {
        const juce::Image::BitmapData data (source, juce::Image::BitmapData::readOnly);
        const bool argb = source.getFormat() == juce::Image::ARGB;
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
            {
                juce::PixelARGB px;
                if (argb)
                {
                    px = *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
                    // `src` starts zeroed, so a skipped pixel already reads as transparent black.
                    if (px.getAlpha() == 0)
                        continue;
                    px.unpremultiply();
                }
                else
                {
                    // An image without alpha comes back from getPixelColour with alpha 255, so its
                    // colours pass through unchanged.
                    const auto c = data.getPixelColour (x, y);
                    px.setARGB (c.getAlpha(), c.getRed(), c.getGreen(), c.getBlue());
                }
                const float a = unit[px.getAlpha()];
                float* p = &src[((size_t) y * (size_t) sw + (size_t) x) * 4];
                p[0] = unit[px.getRed()] * a;
                p[1] = unit[px.getGreen()] * a;
                p[2] = unit[px.getBlue()] * a;
                p[3] = a;
            }
    }

    // Horizontal pass: sh rows of w columns.
    std::vector<float> mid ((size_t) sh * (size_t) w * 4, 0.0f);
    // The taps depend only on the column, so one set serves every row.
    const auto columns = tapsFor (sw, w);
    for (int y = 0; y < sh; ++y)
    {
        const float* row = &src[(size_t) y * (size_t) sw * 4];
        for (int j = 0; j < w; ++j)
        {
            const auto& t = columns[(size_t) j];
            float acc[4] = {}, sum = 0.0f;
            for (size_t n = 0; n < t.weights.size(); ++n)
            {
                const float wt = t.weights[n];
                const float* p = row + (size_t) t.index[n] * 4;
                for (int c = 0; c < 4; ++c)
                    acc[c] += wt * p[c];
                sum += wt;
            }
            // Dividing by the sum keeps a flat area at its own level whatever the weights add up
            // to. When the sum is zero the output keeps the zeros `mid` was filled with.
            if (sum != 0.0f)
            {
                float* out = &mid[((size_t) y * (size_t) w + (size_t) j) * 4];
                for (int c = 0; c < 4; ++c)
                    out[c] = acc[c] / sum;
            }
        }
    }
    src = {};

    // Vertical pass into the result. Colour is divided by the gathered alpha, never by the
    // weight sum, so fully transparent surroundings add no dark fringe.
    juce::Image result (juce::Image::ARGB, w, h, true);
    const auto rows = tapsFor (sh, h);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    // The kernel's negative lobes can push values below 0 or above 1 beside hard edges; without
    // the clamp the cast to 8 bits would wrap.
    const auto to8 = [] (float v) { return (int) std::lround (juce::jlimit (0.0f, 1.0f, v) * 255.0f); };
    for (int k = 0; k < h; ++k)
    {
        const auto& t = rows[(size_t) k];
        for (int x = 0; x < w; ++x)
        {
            float acc[4] = {}, sum = 0.0f;
            for (size_t n = 0; n < t.weights.size(); ++n)
            {
                const float wt = t.weights[n];
                const float* p = &mid[((size_t) t.index[n] * (size_t) w + (size_t) x) * 4];
                for (int c = 0; c < 4; ++c)
                    acc[c] += wt * p[c];
                sum += wt;
            }
            // Negative weights can also bring the gathered alpha to zero or below. Such a pixel
            // stays transparent, as the image was created cleared, and the divisions by acc[3]
            // never see zero.
            if (sum == 0.0f || acc[3] <= 0.0f)
                continue;
            auto* px = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, k));
            // With equal weights over one opaque white and one transparent pixel, alpha becomes
            // 0.5 and is stored as 128, while each colour is 0.5 / 0.5 = 1 and stays 255:
            // half-covered white, not grey.
            px->setARGB ((juce::uint8) to8 (acc[3] / sum), (juce::uint8) to8 (acc[0] / acc[3]),
                         (juce::uint8) to8 (acc[1] / acc[3]), (juce::uint8) to8 (acc[2] / acc[3]));
            px->premultiply();   // the graphics library's own rounding
        }
    }
    return result;
}

/** One resampling cache. Each entry keeps its source image alive beside the result: a bare
    pixel-data address could otherwise be reused by another image once ImageCache lets the
    source go, and the lookup would hand back the wrong picture. */
class SizedCache
{
public:
    // The key is the address of the pixel data plus the size, so copies of an image that share
    // their pixels share an entry. The pixels themselves are not compared: a source changed in
    // place would still get its earlier result.
    juce::Image get (const juce::Image& source, int w, int h)
    {
        const Key key { source.getPixelData(), w, h };
        if (const auto it = entries.find (key); it != entries.end())
            return it->second.result;

        juce::Image result;
        // An invalid source gives a null result, which is stored like any other. A source already
        // at the wanted size is returned as it is, so the result shares its pixels and must not be
        // drawn into.
        if (source.isValid())
            result = (source.getWidth() == w && source.getHeight() == h) ? source : resample (source, w, h);

        // The test comes before the insert, so the cache can reach kMaxSizedImages + 1 entries;
        // the next miss then empties it and leaves one. Images handed out earlier stay valid,
        // because juce::Image counts its references.
        if ((int) entries.size() > kMaxSizedImages)
            entries.clear();
        entries.emplace (key, Entry { source, result });
        return result;
    }

    int size() const { return (int) entries.size(); }

private:
    using Key = std::tuple<const void*, int, int>;
    struct Entry
    {
        juce::Image source, result;
    };
    std::map<Key, Entry> entries;
};

// Kept apart from vuduriCache so that filling one cache never empties the other.
SizedCache& render46Cache()
{
    static SizedCache cache;
    return cache;
}

SizedCache& vuduriCache()
{
    static SizedCache cache;
    return cache;
}

//==============================================================================
juce::Image decode (const char* data, int size)
{
    // ImageCache returns the same decoded image for the same data while something still holds it,
    // so drawBlackKnobSprite and drawPhoto46, which use the same artwork, share its pixels.
    return juce::ImageCache::getFromMemory (data, size);
}

float physicalScale (juce::Graphics& g)
{
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

/** A film-strip knob: 64 square frames stacked top to bottom, the 2x strip above scale 1.01. */
struct Strip
{
    // These are references, so the images must outlive the Strip; the callers pass function
    // statics.
    const juce::Image& x1;
    const juce::Image& x2;
    int frame1, frame2;             // frame size in pixels of each strip
    float drawSize;                 // square size in logical pixels
    juce::Point<float> offset1, offset2;   // top-left corner relative to the centre
};

void drawStrip (juce::Graphics& g, const Strip& s, juce::Point<float> centre, float value)
{
    // Images are drawn with the context's current opacity, so a translucent colour set by earlier
    // painting would otherwise fade the knob.
    g.setOpacity (1.0f);
    // If the 2x strip did not decode, the 1x strip is used at every scale.
    const bool use2x = physicalScale (g) > 1.01f && s.x2.isValid();
    const auto& image = use2x ? s.x2 : s.x1;
    if (! image.isValid())
        return;

    // 64 frames have 63 steps between them: 0 picks frame 0, 0.5 gives 31.5 and rounds to 32, and
    // 1 picks 63. Clamping keeps the cell inside the strip.
    const int frame = juce::jlimit (0, 63, (int) std::lround (juce::jlimit (0.0f, 1.0f, value) * 63.0f));
    const int f = use2x ? s.frame2 : s.frame1;
    const auto offset = use2x ? s.offset2 : s.offset1;
    const auto cell = image.getClippedImage ({ 0, frame * f, f, f });

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Dividing by the frame size makes both strips cover the same square: 86 / 172 halves a 2x
    // frame, 86 / 86 leaves a 1x frame alone.
    g.drawImageTransformed (cell, juce::AffineTransform::scale (s.drawSize / (float) f)
                                      .translated (centre.x + offset.x, centre.y + offset.y));
}

/** The pointer transform of the black knob: the 512-pixel frame turned about its centre,
    squashed vertically to 0.793 around a pivot 84 image pixels above the centre (a knob seen
    from above at an angle), then scaled by k and placed on the centre. */
juce::AffineTransform blackPointerTransform (juce::Point<float> c, float k, float angle)
{
    // The turn must come before the squash, or the pointer would keep its length at every angle
    // instead of shortening towards the vertical. The pivot (256, 256) moves to (256, 0), is
    // unchanged by the squash, then goes to (256, 172) and ends 84k above c.
    return juce::AffineTransform::rotation (angle, 256.0f, 256.0f)
        .translated (0.0f, -256.0f)
        .scaled (1.0f, 0.793f)
        .translated (0.0f, 172.0f)
        .scaled (k)
        .translated (c.x - 256.0f * k, c.y - 256.0f * k);
}

juce::Point<float> roundedToDevice (juce::Point<float> p, float scale)
{
    // At scale 1.5, x = 10.2 is device position 15.3, which rounds to 15 and comes back as 10. The
    // scale must not be zero.
    return { (float) std::round (p.x * scale) / scale, (float) std::round (p.y * scale) / scale };
}
}

//==============================================================================
juce::Image render46Sized (const juce::Image& image, int width, int height)
{
    return render46Cache().get (image, width, height);
}

juce::Image vuduriSized (const juce::Image& image, int width, int height)
{
    return vuduriCache().get (image, width, height);
}

int render46CacheSize() { return render46Cache().size(); }
int vuduriCacheSize() { return vuduriCache().size(); }

int voduruCandidateOf (const char* value)
{
    const auto v = juce::String (value != nullptr ? value : "").toLowerCase();
    return v == "a" ? 1 : v == "b" ? 2 : v == "c" ? 3 : 0;
}

int voduruCandidate()
{
    // Held in a static, so a change to the environment after the first call has no effect in this
    // run.
    static const int candidate = voduruCandidateOf (std::getenv ("VORN_VODURU"));
    return candidate;
}

int vuduriVariantOf (const char* value)
{
    // Unlike voduruCandidateOf this compares case as well, so "Gloss" gives 0. A null pointer,
    // meaning the variable is not set, is read as an empty string.
    const juce::String v (value != nullptr ? value : "");
    return v == "gloss" ? 1 : v == "knurl" ? 2 : 0;
}

int vuduriVariant()
{
    static const int variant = vuduriVariantOf (std::getenv ("VORN_VUDURI"));
    return variant;
}

namespace vuduri
{
// The columns follow the field order of View. The centre and frame size are the same in all rows;
// only the cap and skirt radii grow from one row to the next.
const View kView[5] = {
    { 282.0f, 282.77f, 159.82f, 204.81f, 564.0f, 564.0f },   // m16
    { 282.0f, 282.77f, 161.47f, 207.64f, 564.0f, 564.0f },   // m8
    { 282.0f, 282.77f, 162.72f, 210.37f, 564.0f, 564.0f },   // 0
    { 282.0f, 282.77f, 163.54f, 212.59f, 564.0f, 564.0f },   // p8
    { 282.0f, 282.77f, 163.92f, 214.52f, 564.0f, 564.0f },   // p16
};

float scaleFor (const juce::Slider& slider, const View& view)
{
    const auto& props = slider.getProperties();
    // The mere presence of "capR" decides: a slider with "capR" at 0 gets scale 0 even if it also
    // has a "skirt". For the middle view, a "capR" of 40.68 gives 40.68 / 162.72 = 0.25.
    const bool byCap = props.contains ("capR");
    const float radius = byCap ? (float) props["capR"] : (float) props.getWithDefault ("skirt", 0.0);
    if (view.capR <= 0.0f || radius <= 0.0f)
        return 0.0f;
    return byCap ? radius / view.capR : radius / view.skirtR;
}
}

//==============================================================================
void drawVadudaKnobStrip (juce::Graphics& g, juce::Point<float> centre, float value)
{
    static const juce::Image x1 = decode (VornArt::knob_white_strip64_1x_png, VornArt::knob_white_strip64_1x_pngSize);
    static const juce::Image x2 = decode (VornArt::knob_white_strip64_2x_png, VornArt::knob_white_strip64_2x_pngSize);
    // The 2x offset is the 2x artwork's own (-86, -90.1) at half size.
    drawStrip (g, { x1, x2, 86, 172, 86.0f, { -43.0f, -45.0f }, { -43.0f, -45.05f } }, centre, value);
}

void drawDozoKnobStrip (juce::Graphics& g, juce::Point<float> centre, float value)
{
    static const juce::Image x1 = decode (VornArt::knob_dozo_strip64_1x_png, VornArt::knob_dozo_strip64_1x_pngSize);
    static const juce::Image x2 = decode (VornArt::knob_dozo_strip64_2x_png, VornArt::knob_dozo_strip64_2x_pngSize);
    // An offset of -56.7 instead of half the frame, -57, puts the frame 0.3 units right of the
    // centre.
    drawStrip (g, { x1, x2, 114, 228, 114.0f, { -56.7f, -57.0f }, { -56.7f, -57.0f } }, centre, value);
}

void drawBlackKnobSprite (juce::Graphics& g, juce::Point<float> c, float radius, float angle)
{
    static const juce::Image shadow = decode (VornArt::knob_black_shadow_png, VornArt::knob_black_shadow_pngSize);
    static const juce::Image base = decode (VornArt::knob_black_base_png, VornArt::knob_black_base_pngSize);
    static const juce::Image pointer = decode (VornArt::knob_black_ptr_png, VornArt::knob_black_ptr_pngSize);

    g.setOpacity (1.0f);
    if (radius <= 0.0f)
        return;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const float k = radius / 240.0f;   // the knob is 240 image pixels in radius
    const float s = 512.0f * k;
    // Maps the middle of the 512-pixel frame to c. Radius 60 gives k = 0.25 and a 128-unit square
    // starting 64 units left of and above c.
    const auto layer = juce::AffineTransform::scale (k).translated (c.x - 0.5f * s, c.y - 0.5f * s);
    if (shadow.isValid())
        g.drawImageTransformed (shadow, layer);
    if (base.isValid())
        g.drawImageTransformed (base, layer);
    if (pointer.isValid())
        g.drawImageTransformed (pointer, blackPointerTransform (c, k, angle));
}

void drawCycKnobSprite (juce::Graphics& g, juce::Point<float> c, float radius, float angle)
{
    static const juce::Image shadow = decode (VornArt::knob_cyc_shadow_png, VornArt::knob_cyc_shadow_pngSize);
    static const juce::Image base = decode (VornArt::knob_cyc_base_png, VornArt::knob_cyc_base_pngSize);
    static const juce::Image pointer = decode (VornArt::knob_cyc_ptr_png, VornArt::knob_cyc_ptr_pngSize);

    g.setOpacity (1.0f);
    if (radius <= 0.0f)
        return;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const float k = radius / 240.0f;
    // The frame is 640 pixels wide but the knob radius in it is still 240, so k is found as for
    // the black knob and only the margin is larger.
    const float s = 640.0f * k;
    const auto layer = juce::AffineTransform::scale (k).translated (c.x - 0.5f * s, c.y - 0.5f * s);
    if (shadow.isValid())
        g.drawImageTransformed (shadow, layer);
    if (base.isValid())
        g.drawImageTransformed (base, layer);
    // The pointer's shaft turns about (320, 371) of its frame: 51 image pixels below the centre.
    if (pointer.isValid())
        g.drawImageTransformed (pointer, juce::AffineTransform::rotation (angle, 320.0f, 371.0f)
                                             .scaled (k)
                                             .translated (c.x - 320.0f * k, c.y - 320.0f * k));
}

void drawPhoto46 (juce::Graphics& g, juce::Point<float> c, float angle)
{
    static const juce::Image shadow = decode (VornArt::knob_black_shadow_png, VornArt::knob_black_shadow_pngSize);
    static const juce::Image base = decode (VornArt::knob_black_base_png, VornArt::knob_black_base_pngSize);
    static const juce::Image pointer = decode (VornArt::knob_black_ptr_png, VornArt::knob_black_ptr_pngSize);

    g.setOpacity (1.0f);
    // Unlike the other sprite knobs, this one draws nothing unless all three layers decoded.
    if (! shadow.isValid() || ! base.isValid() || ! pointer.isValid())
        return;

    // The 512-pixel frame at radius 23: 512 x 23 / 240 logical pixels, in whole device pixels.
    const float s = juce::jmax (1.0f, physicalScale (g));
    // Scale 1 gives 49.07 and so 49 pixels, scale 2 gives 98.13 and so 98. Each new scale adds its
    // own renders to the cache.
    int n = (int) std::lround (s * 11776.0f / 240.0f);
    if (n < 2)
        n = 1;
    const auto shadowN = render46Sized (shadow, n, n);
    const auto baseN = render46Sized (base, n, n);
    const auto pointerN = render46Sized (pointer, n, n);

    // The image now has as many pixels as the device area it fills, so plain copying keeps it
    // sharp where smoothing could only blur it.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // The size is worked back from the rounded n, not from the radius, so that l times s is a
    // whole number of pixels.
    const float l = (float) n / s;
    const auto corner = roundedToDevice (c - juce::Point<float> (0.5f * l, 0.5f * l), s);
    const juce::Rectangle<float> area (corner.x, corner.y, l, l);
    g.drawImage (shadowN, area);
    g.drawImage (baseN, area);

    // A turned pointer cannot line up with the pixel grid, so it needs smooth resampling.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (pointerN.isValid())
        g.drawImageTransformed (pointerN, juce::AffineTransform::scale (512.0f / (float) n)
                                              .followedBy (blackPointerTransform (c, 23.0f / 240.0f, angle)));
}

}
