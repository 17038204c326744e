// Pedal art preparation: cut-outs, baked knobs painted away, the CEPHEID lever, the prepared photographs.
#include "ui/pages/prefx/PedalArt.h"

#include "ui/pages/prefx/BoardGeometry.h"

#include <algorithm>
#include <map>
#include <string>

namespace vorn::ui
{

namespace prefxpage
{
namespace
{
// Turns the embedded pedal photographs into pictures that live controls can be drawn on.
// preparedPhoto drives the work: it loads a picture, cuts it from its ground, cleans the knob
// discs if a geometry is given, removes the lever from one photograph, and keeps the result under
// the picture's name. The steps leave their input's pixels untouched, which matters because loaded
// images are shared through JUCE's cache. Knob cleaning compares pixels by this plain channel
// average from 0 to 255, while the cut-out uses weighted luma.
float brightnessOf (juce::Colour c) { return (float) ((c.getRed() + c.getGreen() + c.getBlue()) / 3); }
} // namespace
} // namespace prefxpage
using namespace prefxpage;

// Floods inward from the borders through dark pixels and makes only those transparent. Dark parts
// of the pedal that brighter pixels close off from the border stay opaque. The shadow is the
// blurred, shifted alpha laid underneath.
juce::Image pedCutout (const juce::Image& photo)
{
    if (! photo.isValid())
        return {};
    const int W = photo.getWidth(), H = photo.getHeight();
    juce::Image out (juce::Image::ARGB, juce::jmax (1, W), juce::jmax (1, H), true);
    if (W < 1 || H < 1)
        return out;

    const size_t n = (size_t) W * (size_t) H;
    std::vector<float> luma (n), alpha (n, 1.0f), blur, tmp (n);
    std::vector<juce::uint8> visited (n, 0);
    std::vector<juce::Colour> colour (n);
    const bool hasAlpha = photo.getFormat() != juce::Image::RGB;
    {
        const juce::Image::BitmapData src (photo, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                const auto c = src.getPixelColour (x, y);
                const size_t i = (size_t) y * (size_t) W + (size_t) x;
                colour[i] = c;
                // Nearly transparent pixels count as black whatever colour they hold, so the flood
                // can pass through them.
                luma[i] = hasAlpha && c.getAlpha() < 8 ? 0.0f
                                                       : 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
            }
    }

    std::vector<int> stack;
    auto seed = [&] (int x, int y) {
        const int i = y * W + x;
        if (! visited[(size_t) i] && luma[(size_t) i] < 26.0f)
        {
            // Marking a pixel when it is pushed, not when it is popped, puts it on the stack at
            // most once.
            visited[(size_t) i] = 1;
            stack.push_back (i);
        }
    };
    for (int x = 0; x < W; ++x)
    {
        seed (x, 0);
        seed (x, H - 1);
    }
    for (int y = 0; y < H; ++y)
    {
        seed (0, y);
        seed (W - 1, y);
    }
    while (! stack.empty())
    {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % W, y = i / W;
        if (x > 0) seed (x - 1, y);
        if (x < W - 1) seed (x + 1, y);
        if (y > 0) seed (x, y - 1);
        if (y < H - 1) seed (x, y + 1);
    }
    // The ramp reaches 1 at luma 26, exactly where the flood stops, so the edge has no step: luma
    // 6 gives 0, 16 gives 0.5.
    for (size_t i = 0; i < n; ++i)
        if (visited[i])
            alpha[i] = juce::jlimit (0.0f, 1.0f, (luma[i] - 6.0f) / 20.0f);

    blur = alpha;
    // The blur scales with the picture: a width of 1000 gives a radius of 22 and a window of 45
    // pixels.
    const int r = juce::jmax (2, (int) lroundf ((float) W * 0.022f));
    const float win = (float) (2 * r + 1);
    // A running sum makes the cost independent of the radius; past the ends the edge pixel
    // repeats. Input and output must be different buffers, because the pixel leaving the window is
    // read after its own output place has been written.
    auto boxPass = [r, win] (const float* in, float* o, int count, int stride) {
        float sum = 0.0f;
        for (int k = -r; k <= r; ++k)
            sum += in[(size_t) juce::jlimit (0, count - 1, k) * (size_t) stride];
        for (int i = 0; i < count; ++i)
        {
            o[(size_t) i * (size_t) stride] = sum / win;
            sum += in[(size_t) juce::jmin (i + r + 1, count - 1) * (size_t) stride];
            sum -= in[(size_t) juce::jmax (i - r, 0) * (size_t) stride];
        }
    };
    // The vertical pass runs the same running sums as boxPass, every column at once, so it walks
    // the buffers row by row instead of striding down each column.
    std::vector<float> sums ((size_t) W);
    auto verticalPass = [&] (const float* in, float* o) {
        std::fill (sums.begin(), sums.end(), 0.0f);
        for (int k = -r; k <= r; ++k)
        {
            const float* row = in + (size_t) juce::jlimit (0, H - 1, k) * (size_t) W;
            for (int x = 0; x < W; ++x)
                sums[(size_t) x] += row[x];
        }
        for (int i = 0; i < H; ++i)
        {
            float* out = o + (size_t) i * (size_t) W;
            const float* add = in + (size_t) juce::jmin (i + r + 1, H - 1) * (size_t) W;
            const float* sub = in + (size_t) juce::jmax (i - r, 0) * (size_t) W;
            for (int x = 0; x < W; ++x)
            {
                out[x] = sums[(size_t) x] / win;
                sums[(size_t) x] += add[x];
                sums[(size_t) x] -= sub[x];
            }
        }
    };
    // Three box blurs in a row come close to a Gaussian. Each pass goes through tmp and ends in
    // blur, so blur is ready for the next pass and for the shadow.
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < H; ++y)
            boxPass (blur.data() + (size_t) y * (size_t) W, tmp.data() + (size_t) y * (size_t) W, W, 1);
        verticalPass (tmp.data(), blur.data());
    }

    // Both offsets come from the width, so the shadow falls the same way at any height: 6 right
    // and 18 down at a width of 1000.
    const int dx = (int) lroundf ((float) W * 0.006f), dy = (int) lroundf ((float) W * 0.018f);
    auto to8 = [] (float v) { return v <= 0.0f ? (juce::uint8) 0 : v >= 1.0f ? (juce::uint8) 255 : (juce::uint8) std::nearbyint (v * 255.0f); };
    juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const size_t i = (size_t) y * (size_t) W + (size_t) x;
            const int sx = x - dx, sy = y - dy;
            const float sh = sx >= 0 && sx < W && sy >= 0 && sy < H ? 0.72f * blur[(size_t) sy * (size_t) W + (size_t) sx] : 0.0f;
            const float a = alpha[i];
            // The pedal lies over a black shadow, so the shadow adds alpha but no colour. With a =
            // 0.5 and sh = 0.4, A is 0.7 and the colour is scaled by 0.5 / 0.7, about 0.71.
            const float A = a + sh * (1.0f - a);
            // Leaving here also keeps the division by A away from zero.
            if (A <= 0.002f)
            {
                dst.setPixelColour (x, y, juce::Colours::transparentBlack);
                continue;
            }
            const auto c = colour[i];
            const float k = a / A;
            dst.setPixelColour (x, y, juce::Colour (to8 (c.getFloatRed() * k), to8 (c.getFloatGreen() * k),
                                                    to8 (c.getFloatBlue() * k), to8 (A)));
        }
    return out;
}

// Works in two stages: it fills each knob's disc from the face around it, then searches the filled
// picture for a bright streak that is still there and repaints it. Positions and radii come in art
// units and are scaled by image width over artW, so 330 units on a 660 pixel picture double.
juce::Image hideBakedKnobSlashes (juce::Image image, const float* knobX, int knobCount, float knobY, float knobR, float artW,
                                  float ringScale, bool fillAlongRow)
{
    if (knobR <= 1.0f || artW <= 1.0f || ! image.isValid())
        return image;
    const int W = image.getWidth(), H = image.getHeight();
    const float s = (float) W / artW;
    auto img = image.createCopy();
    const float r = knobR * s, R1 = ringScale * r, cy = knobY * s;
    const int y0 = juce::jmax (0, (int) std::floor (cy - R1 - 1.0f));
    const int y1 = juce::jmin ((int) std::ceil (cy + R1 + 1.0f), H - 1);
    // Knobs under 8 pixels in radius are left alone, and the copy goes back unchanged.
    if (r < 8.0f)
        return img;

    if (y0 <= y1)
    {
        juce::Image::BitmapData bd (img, juce::Image::BitmapData::readWrite);
        for (int i = 0; i < knobCount; ++i)
        {
            const float cx = knobX[i] * s;
            const int x0 = juce::jmax (0, (int) std::floor (cx - R1 - 1.0f));
            const int x1 = juce::jmin ((int) std::ceil (cx + R1 + 1.0f), W - 1);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                {
                    const float d = std::hypot ((float) x - cx, (float) y - cy);
                    if (d > R1)
                        continue;
                    int sxp = 0, syp = y;
                    if (fillAlongRow)
                    {
                        const float dy = (float) y - cy;
                        // Half the disc's chord on this row plus a small margin, so the source
                        // lies just outside the disc on the pixel's own side. With ringScale 1.68,
                        // the middle row reads 1.8 radii out.
                        const float reach = std::sqrt (juce::jmax (0.0f, R1 * R1 - dy * dy)) + 0.12f * r;
                        sxp = juce::jlimit (0, W - 1, (int) lroundf ((float) x >= cx ? cx + reach : cx - reach));
                    }
                    else
                    {
                        const float th = std::atan2 ((float) y - cy, (float) x - cx);
                        // The source sits 1.46 radii out on the same ray. ringScale has to stay
                        // below that in this mode, or the fill would read from inside the disc it
                        // is replacing.
                        sxp = juce::jlimit (0, W - 1, (int) lroundf (cx + 1.46f * r * std::cos (th)));
                        syp = juce::jlimit (0, H - 1, (int) lroundf (cy + 1.46f * r * std::sin (th)));
                    }
                    // Fades in from the rim: nothing at R1, full replacement 0.08 radii further
                    // in, which is 4 pixels for a 50 pixel knob.
                    const float t = juce::jlimit (0.0f, 1.0f, (R1 - d) / (0.08f * r));
                    const auto src = bd.getPixelColour (sxp, syp);
                    bd.setPixelColour (x, y, t >= 0.99f ? src : bd.getPixelColour (x, y).interpolatedWith (src, t));
                }
        }
    }

    struct Mark
    {
        float angle;
        int mx, my;
        float radius;
    };
    std::vector<Mark> marks;
    {
        const juce::Image::BitmapData bd (img, juce::Image::BitmapData::readOnly);
        for (int i = 0; i < knobCount; ++i)
        {
            const float cx = knobX[i] * s;
            // The brightest sample in each of 72 directions, 5 degrees apart, taken between 0.62
            // and 1.06 radii. Samples off the picture are skipped.
            std::array<int, 72> m {};
            for (int k = 0; k < 72; ++k)
            {
                const float th = (float) k * juce::MathConstants<float>::twoPi / 72.0f;
                int best = 0;
                for (float u = 0.62f; u <= 1.06f; u += 0.04f)
                {
                    const int px = (int) lroundf (cx + u * r * std::cos (th)), py = (int) lroundf (cy + u * r * std::sin (th));
                    if (px >= 0 && px < W && py >= 0 && py < H)
                        best = juce::jmax (best, (int) brightnessOf (bd.getPixelColour (px, py)));
                }
                m[(size_t) k] = best;
            }
            // The median is taken on a copy, because the run search below needs the values in
            // angular order.
            auto sorted = m;
            std::nth_element (sorted.begin(), sorted.begin() + 36, sorted.end());
            const int med = sorted[36];
            const int T = med + 100;
            int bestPeak = -1, bestAngle = -1;
            for (int k = 0; k < 72; ++k)
            {
                // Starts a run only at a direction above the threshold whose predecessor is not
                // brighter; adding 71 modulo 72 steps back one and wraps at zero.
                if (m[(size_t) k] < T || m[(size_t) ((k + 71) % 72)] > m[(size_t) k])
                    continue;
                int L = 0, peak = -1, peakAt = k;
                for (int j = 0; j < 72; ++j)
                {
                    const int v = m[(size_t) ((k + j) % 72)];
                    if (v < T)
                        break;
                    ++L;
                    if (v > peak)
                    {
                        peak = v;
                        peakAt = (k + j) % 72;
                    }
                }
                // A run of 9 directions, 45 degrees or more, is too broad for a pointer. Of the
                // narrower ones the brightest wins, so a knob yields at most one mark.
                if (L < 9 && peak > bestPeak)
                {
                    bestPeak = peak;
                    bestAngle = peakAt;
                }
            }
            // The peak must be bright in itself and against its surroundings: with a median of 60
            // the limit is 220, with 120 it is 230.
            if (bestAngle >= 0 && bestPeak >= 220 && bestPeak >= med + 110)
                marks.push_back ({ (float) bestAngle * juce::MathConstants<float>::twoPi / 72.0f, (int) lroundf (cx),
                                   (int) lroundf (cy), r });
        }
    }
    if (marks.empty())
        return img;

    // Samples keep coming from img while repairs go into result, so no repaired pixel feeds
    // another repair.
    auto result = img.createCopy();
    std::vector<juce::uint8> mask ((size_t) W * (size_t) H, 0);
    const juce::Image::BitmapData src (img, juce::Image::BitmapData::readOnly);
    const float deg = juce::MathConstants<float>::pi / 180.0f;
    for (auto& mk : marks)
        for (int j = -4; j <= 4; ++j)
        {
            // Nine rays 1.5 degrees apart cover 6 degrees on either side of the streak.
            const float phi = mk.angle + (float) j * 1.5f * deg;
            for (float u = 0.55f; u <= 1.08f; u += 0.03f)
            {
                const float rho = u * mk.radius;
                const int px = (int) lroundf ((float) mk.mx + rho * std::cos (phi)), py = (int) lroundf ((float) mk.my + rho * std::sin (phi));
                // Keeping one pixel off the border lets the 3 x 3 block below go without bounds
                // checks.
                if (! (px > 0 && px < W - 1 && py > 0 && py < H - 1))
                    continue;
                std::vector<float> side;
                for (float off : { -16.0f, 16.0f, -24.0f, 24.0f, -32.0f, 32.0f })
                {
                    const int qx = (int) lroundf ((float) mk.mx + rho * std::cos (phi + off * deg));
                    const int qy = (int) lroundf ((float) mk.my + rho * std::sin (phi + off * deg));
                    if (qx >= 0 && qx < W && qy >= 0 && qy < H)
                        side.push_back (brightnessOf (src.getPixelColour (qx, qy)));
                }
                if (side.size() < 4)
                    continue;
                std::sort (side.begin(), side.end());
                // The median of samples at the same radius on both sides stands for the bare face
                // there; fewer than four samples are not enough to judge by.
                const float ref = side[side.size() / 2];
                // The centre must stand out by more than 18, but its neighbours only by more than
                // 8, so the streak's soft edges are masked too.
                if (brightnessOf (src.getPixelColour (px, py)) <= ref + 18.0f)
                    continue;
                for (int by = py - 1; by <= py + 1; ++by)
                    for (int bx = px - 1; bx <= px + 1; ++bx)
                        if (brightnessOf (src.getPixelColour (bx, by)) > ref + 8.0f)
                            mask[(size_t) by * (size_t) W + (size_t) bx] = 1;
            }
        }

    juce::Image::BitmapData dst (result, juce::Image::BitmapData::writeOnly);
    for (auto& mk : marks)
    {
        const int bx0 = juce::jmax (0, (int) std::floor ((float) mk.mx - mk.radius - 6.0f));
        const int bx1 = juce::jmin ((int) std::ceil ((float) mk.mx + mk.radius + 6.0f), W - 1);
        const int by0 = juce::jmax (0, (int) std::floor ((float) mk.my - mk.radius - 6.0f));
        const int by1 = juce::jmin ((int) std::ceil ((float) mk.my + mk.radius + 6.0f), H - 1);
        for (int y = by0; y <= by1; ++y)
            for (int x = bx0; x <= bx1; ++x)
            {
                if (! mask[(size_t) y * (size_t) W + (size_t) x])
                    continue;
                const float rho = std::hypot ((float) (x - mk.mx), (float) (y - mk.my));
                const float al = std::atan2 ((float) (y - mk.my), (float) (x - mk.mx));
                std::vector<juce::Colour> cands;
                for (float d : { 12.0f, 16.0f, 22.0f, 30.0f })
                    for (float sign : { -1.0f, 1.0f })
                    {
                        const int qx = (int) lroundf ((float) mk.mx + rho * std::cos (al + sign * d * deg));
                        const int qy = (int) lroundf ((float) mk.my + rho * std::sin (al + sign * d * deg));
                        if (qx >= 0 && qx < W && qy >= 0 && qy < H && ! mask[(size_t) qy * (size_t) W + (size_t) qx])
                            cands.push_back (src.getPixelColour (qx, qy));
                    }
                // With no unmasked neighbour on the picture, the pixel keeps its colour.
                if (cands.empty())
                    continue;
                std::sort (cands.begin(), cands.end(),
                           [] (juce::Colour a, juce::Colour b) { return brightnessOf (a) < brightnessOf (b); });
                // Picks a real pixel of middle brightness instead of an average, which keeps the
                // face's grain.
                dst.setPixelColour (x, y, cands[cands.size() / 2]);
            }
    }
    return result;
}

// Masks the lever inside a fixed box, grows the mask, then covers it with the face 78 pixels to
// the left. The coordinates are pixels of this one photograph, so a picture of another size would
// need new numbers.
juce::Image eraseCepheidLever (const juce::Image& prepared)
{
    if (! prepared.isValid())
        return {};
    auto img = prepared.createCopy();
    const int W = img.getWidth(), H = img.getHeight();
    constexpr int X0 = 272, Y0 = 486, X1 = 380, Y1 = 630, MW = X1 - X0 + 1, MH = Y1 - Y0 + 1;
    std::vector<juce::uint8> mask ((size_t) (MW * MH), 0);
    juce::Image::BitmapData bd (img, juce::Image::BitmapData::readWrite);
    auto inside = [W, H] (int x, int y) { return x >= 0 && x < W && y >= 0 && y < H; };
    auto colourAt = [&] (int x, int y) { return inside (x, y) ? bd.getPixelColour (x, y) : juce::Colours::black; };
    auto sumOf = [] (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); };
    auto brightGrey = [&] (juce::Colour c) {
        const int span = juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) - juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
        // Chrome is bright with little colour: (150, 145, 140) passes with a sum of 435 and a span
        // of 10, while (200, 120, 60) fails on its span of 140.
        return sumOf (c) >= 327 && span < 58;
    };
    auto at = [&] (int x, int y) -> juce::uint8& { return mask[(size_t) ((y - Y0) * MW + (x - X0))]; };

    for (int y = 500; y <= Y1; ++y)
        for (int x = X0; x <= X1; ++x)
        {
            const float d = std::hypot ((float) (x - 328), (float) (y - 582));
            if (d > 80.0f || ! inside (x, y))
                continue;
            const auto c = bd.getPixelColour (x, y);
            // Bright grey counts anywhere in the circle. Up and to the left of the pivot, a pixel
            // also counts if it is over 12 levels darker than the one 78 to its left, such as 60
            // against 80.
            if (brightGrey (c))
                at (x, y) = 1;
            else if (y <= 575 && x <= 333 && d > 16.0f && sumOf (c) / 3 + 12 < sumOf (colourAt (x - 78, y)) / 3)
                at (x, y) = 1;
        }
    // Grows the mask into touching pixels that are chrome or dark. It grows in place, so one pass
    // can carry a mark several pixels right or down; the loops stay one inside the box so the
    // neighbour lookups fit.
    for (int pass = 0; pass < 2; ++pass)
        for (int y = Y0 + 1; y <= Y1 - 1; ++y)
            for (int x = X0 + 1; x <= X1 - 1; ++x)
            {
                if (at (x, y) || ! inside (x, y))
                    continue;
                if (! (at (x - 1, y) || at (x + 1, y) || at (x, y - 1) || at (x, y + 1)))
                    continue;
                const auto c = bd.getPixelColour (x, y);
                const float R = c.getFloatRed(), G = c.getFloatGreen(), B = c.getFloatBlue();
                if (brightGrey (c) || std::sqrt (0.241f * R * R + 0.691f * G * G + 0.068f * B * B) < 0.28f)
                    at (x, y) = 1;
            }
    // Left to right matters: from x = 350 the source lies inside the box, and by then it has
    // itself been repainted. Pixel 360 reads 282, which took its colour from 204 if it was masked.
    for (int y = Y0; y <= Y1; ++y)
        for (int x = X0; x <= X1; ++x)
            if (at (x, y) && inside (x, y) && inside (x - 78, y))
                bd.setPixelColour (x, y, bd.getPixelColour (x - 78, y));
    return img;
}

/** A photograph prepared for the board. Preparing is a pure function of the embedded picture,
    so it runs once per process and every page (chain A's, chain B's, each editor opened)
    shares the result. Message thread only. */
juce::Image preparedPhoto (const char* photo, const Pedal* geom)
{
    // Keyed by name alone, so the geometry of the call that fills an entry decides its picture; a
    // name should always come with the same geometry.
    static std::map<std::string, juce::Image> prepared;
    auto& image = prepared[photo];
    // A picture that failed to load stays null here, so the next call tries again.
    if (! image.isValid())
    {
        image = pedCutout (loadImage (photo));
        // MAGNETAR's printed pointers run half a radius past the knob rims: its clean disc is wider
        // and takes the brushed face from its own rows, so no pointer tip is copied back in.
        const bool flanger = geom == &kPedal[6];
        if (geom != nullptr)
            image = hideBakedKnobSlashes (image, geom->knobX, geom->knobCount, geom->knobY, geom->knobR, geom->artW,
                                          flanger ? 1.68f : 1.3f, flanger);
        if (std::string (photo) == "ped_cepheid_v162_jpg")
            image = eraseCepheidLever (image);
    }
    // JUCE images share their pixels when copied, so drawing into the returned one would change
    // the stored picture for every page.
    return image;
}

juce::Image boardSlate()
{
    // Loaded on the first call and kept, even if loading gave a null image; unlike the
    // photographs, it is not tried again.
    static const juce::Image slate = loadImage ("board_slate_jpg");
    return slate;
}

} // namespace vorn::ui
