// The embedded art against the geometry data it is drawn from (tools/data/art_geometry.json):
// knobs, LEDs, bodies, ground, speaker cones and microphone aim points sit where the tables put
// the controls and hit tests, and the interface's tables are that data.

#include "VornArt.h"
#include "ui/ArtGeometry.h"
#include "ui/PageConstants.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>
#include <vector>

namespace art_geometry_test
{
namespace
{
// The tree is parsed on the first call and kept in a static, so the references that tests take
// into it stay valid for the whole run. A file that can't be read or parsed leaves a value that
// isn't an object, which UiTablesAreTheGeometryData asserts against.
const juce::var& geometry()
{
    static const juce::var g = juce::JSON::parse (
        juce::File (VORN_SOURCE_DIR).getChildFile ("tools/data/art_geometry.json").loadFileAsString());
    return g;
}

// A JSON number arrives as an integer or a double; var's double conversion takes both, and the
// result is narrowed to the float that the pixel arithmetic works in.
float num (const juce::var& v) { return (float) (double) v; }

// The array holds x, y, width and height, and the scale multiplies all four: [10, 20, 30, 40] at
// scale 2 becomes 20, 40, 60, 80.
juce::Rectangle<float> rectOf (const juce::var& v, float scale = 1.0f)
{
    return { num (v[0]) * scale, num (v[1]) * scale, num (v[2]) * scale, num (v[3]) * scale };
}

/** An embedded image by file name, decoded. */
juce::Image embedded (const juce::String& file)
{
    int size = 0;
    // Resource names carry an underscore for the dot, so "micthumb_0.png" is looked up as
    // "micthumb_0_png". The temporary string lives until the end of this statement, long enough
    // for the lookup. An unknown name ends as an invalid Image, whose width is 0.
    const auto* data = VornArt::getNamedResource (file.replaceCharacter ('.', '_').toRawUTF8(), size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

/** Luma and alpha of every pixel, read once. */
struct Pixels
{
    explicit Pixels (const juce::Image& image) : w (image.getWidth()), h (image.getHeight())
    {
        luma.resize ((size_t) (w * h));
        alpha.resize ((size_t) (w * h));
        // One BitmapData serves the whole copy; Image::getPixelAt would open a new one for each
        // pixel, which is slow for tests that visit an image many times.
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto c = bits.getPixelColour (x, y);
                // The weights sum to 1, so luma runs from 0 for black to 255 for white, the scale
                // of the thresholds in these tests. Alpha isn't mixed in and has to be checked
                // separately.
                luma[(size_t) (y * w + x)] = 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
                alpha[(size_t) (y * w + x)] = c.getAlpha();
            }
    }

    // Rows lie one after another and the index isn't checked: x equal to w would read the first
    // pixel of the next row. Callers clip their loops to the image first.
    float lumaAt (int x, int y) const { return luma[(size_t) (y * w + x)]; }
    int alphaAt (int x, int y) const { return alpha[(size_t) (y * w + x)]; }

    /** Mean luma of the pixels whose centres lie between radii r0 and r1 of (cx, cy) and pass `keep`. */
    float ringMean (float cx, float cy, float r0, float r1, const std::function<bool (int, int)>& keep = {}) const
    {
        double sum = 0;
        int n = 0;
        // The box round the outer radius is widened by one pixel against the truncation of the
        // casts and clipped to the image; the distance test inside decides what counts.
        for (int y = juce::jmax (0, (int) (cy - r1) - 1); y <= juce::jmin (h - 1, (int) (cy + r1) + 1); ++y)
            for (int x = juce::jmax (0, (int) (cx - r1) - 1); x <= juce::jmin (w - 1, (int) (cx + r1) + 1); ++x)
            {
                // Pixel (x, y) covers a unit square, so its centre lies at x + 0.5, y + 0.5. The
                // other measurements here use the same convention, so their coordinates compare
                // directly.
                const auto d = std::hypot (x + 0.5f - cx, y + 0.5f - cy);
                if (d >= r0 && d <= r1 && (! keep || keep (x, y)))
                {
                    sum += lumaAt (x, y);
                    ++n;
                }
            }
        // No mean can be negative, so -1 marks a ring that held no pixel and stays below a
        // positive minimum such as the one in expectKnob.
        return n > 0 ? (float) (sum / n) : -1.0f;
    }

    /** The dark region joined to the border, as the board's cut-out finds it (luma below 26). */
    std::vector<char> borderGround() const
    {
        // A flood fill over the four direct neighbours. Dark pixels enclosed by the body stay
        // unmarked, because the fill can't reach them from the border, and it doesn't step
        // diagonally between two lighter pixels.
        std::vector<char> seen ((size_t) (w * h), 0);
        std::vector<int> stack;
        // A pixel is marked when it is pushed, not when it is popped, so it enters the stack at
        // most once. That bounds the stack by the pixel count and makes it harmless that the
        // border loops visit the corners twice.
        auto push = [&] (int x, int y) {
            const auto i = (size_t) (y * w + x);
            if (! seen[i] && luma[i] < 26.0f)
            {
                seen[i] = 1;
                stack.push_back ((int) i);
            }
        };
        for (int x = 0; x < w; ++x) { push (x, 0); push (x, h - 1); }
        for (int y = 0; y < h; ++y) { push (0, y); push (w - 1, y); }
        while (! stack.empty())
        {
            const int i = stack.back();
            stack.pop_back();
            // Undoes the row-major index: with w = 100, i = 203 is x = 3, y = 2. The edge tests
            // that follow keep a step left from column 0 from landing on the row above.
            const int x = i % w, y = i / w;
            if (x > 0) push (x - 1, y);
            if (x < w - 1) push (x + 1, y);
            if (y > 0) push (x, y - 1);
            if (y < h - 1) push (x, y + 1);
        }
        return seen;
    }

    int w, h;
    std::vector<float> luma;
    std::vector<int> alpha;
};

/** Share of the pixels inside `body` (shrunk by `margin`) that pass `isBody`, and of those outside it
    (grown by `margin`) that pass `isGround`. */
std::pair<float, float> coverage (const Pixels& p, juce::Rectangle<float> body, float margin,
                                  const std::function<bool (int, int)>& isBody,
                                  const std::function<bool (int, int)>& isGround)
{
    // Pixels between the inner and outer rectangles count for neither share, so soft edges and
    // small drawing offsets don't weigh on the result. With a margin of 4 that leaves a band 8
    // pixels wide along each side.
    const auto inner = body.reduced (margin), outer = body.expanded (margin);
    long inN = 0, inOk = 0, outN = 0, outOk = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
        {
            const juce::Point<float> c (x + 0.5f, y + 0.5f);
            if (inner.contains (c))
            {
                ++inN;
                inOk += isBody (x, y) ? 1 : 0;
            }
            else if (! outer.contains (c))
            {
                ++outN;
                outOk += isGround (x, y) ? 1 : 0;
            }
        }
    // An inside without pixels gives 0, which fails a minimum share. An outside without pixels
    // gives 1, since a body that fills the image has no ground to get wrong.
    return { inN > 0 ? (float) inOk / (float) inN : 0.0f, outN > 0 ? (float) outOk / (float) outN : 1.0f };
}

/** A knob centred on (cx, cy): the pixels that stand out from the face round the knob (the
    median just outside its skirt, inside `face`) fill its disc and are centred on the point. A
    knob drawn off the point by half its radius, or not at all, fails. */
void expectKnob (const Pixels& p, float cx, float cy, float r, const juce::String& where,
                 juce::Rectangle<float> face = { 0, 0, 1.0e6f, 1.0e6f })
{
    // Three zones scale with r. For r = 20 the face is sampled between 32 and 37 pixels from the
    // centre, the disc that must be filled reaches 17, and the centroid takes in pixels up to 28.
    std::vector<float> ring;
    for (int y = (int) (cy - 1.85f * r); y <= (int) (cy + 1.85f * r); ++y)
        for (int x = (int) (cx - 1.85f * r); x <= (int) (cx + 1.85f * r); ++x)
        {
            const auto d = std::hypot (x + 0.5f - cx, y + 0.5f - cy);
            // The bounds are tested before lumaAt, which doesn't check them. The face rectangle
            // keeps the ground beyond a pedal's edge out of the sample; the default one is large
            // enough to cover a whole image.
            if (x >= 0 && y >= 0 && x < p.w && y < p.h && d >= 1.6f * r && d <= 1.85f * r && face.contains (x + 0.5f, y + 0.5f))
                ring.push_back (p.lumaAt (x, y));
        }
    // Must precede the median, which would otherwise index an empty vector. An ASSERT in a helper
    // leaves only the helper, so the calling test goes on to its next knob.
    ASSERT_FALSE (ring.empty()) << where;
    // The median holds while fewer than half the samples are lettering or a neighbouring control,
    // where a mean would shift. Only the middle element is needed, so a partial ordering does: of
    // 7 samples it is the one at index 3.
    std::nth_element (ring.begin(), ring.begin() + (long) ring.size() / 2, ring.end());
    const auto faceLuma = ring[ring.size() / 2];

    double sx = 0, sy = 0;
    long n = 0, disc = 0, discKnob = 0;
    for (int y = juce::jmax (0, (int) (cy - 1.4f * r)); y <= juce::jmin (p.h - 1, (int) (cy + 1.4f * r)); ++y)
        for (int x = juce::jmax (0, (int) (cx - 1.4f * r)); x <= juce::jmin (p.w - 1, (int) (cx + 1.4f * r)); ++x)
        {
            const auto d = std::hypot (x + 0.5f - cx, y + 0.5f - cy);
            // The absolute difference lets a dark knob on a light face and a light knob on a dark
            // face both count.
            const bool knob = std::abs (p.lumaAt (x, y) - faceLuma) > 25.0f;
            if (d <= 0.85f * r)
            {
                ++disc;
                discKnob += knob ? 1 : 0;
            }
            if (d <= 1.4f * r && knob)
            {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    const auto what = where + " knob at " + juce::String (cx) + ", " + juce::String (cy);
    // The disc stops at 0.85 r, inside the skirt, and a fifth of it may match the face, which
    // leaves room for a pointer or highlight of the face's brightness. The jmax avoids dividing by
    // zero for a tiny radius.
    EXPECT_GE ((double) discKnob / (double) juce::jmax (1L, disc), 0.8) << what << ": face shows inside the knob";
    ASSERT_GT (n, 0) << what;
    // The mean position of the knob pixels may lie up to a fifth of the radius away, 4 pixels for
    // r = 20, because shadows and lettering pull it a little. The assertion above keeps n from
    // being zero here.
    EXPECT_LT (std::hypot (sx / (double) n - cx, sy / (double) n - cy), 0.2 * r)
        << what << ": the knob is drawn round " << sx / (double) n << ", " << sy / (double) n;
    // A black hole in a light face would stand out from it just as a knob does, so the middle must
    // also be brighter than near-black.
    EXPECT_GT (p.ringMean (cx, cy, 0.0f, 0.5f * r), 6.0f) << what << " is ground";
}

/** Share of each edge band (`band` wide, just inside `body` shrunk by `margin`) that passes `isBody`:
    the body reaches all four sides of its rectangle. */
void expectEdgesCovered (const Pixels& p, juce::Rectangle<float> body, float margin, float band,
                         const std::function<bool (int, int)>& isBody)
{
    // The strips are the left, right, top and bottom bands. withLeft and withTop move one edge and
    // keep the opposite one: for an inner rectangle from x = 10 to 110 and a band of 8, the strips
    // cover 10 to 18 and 102 to 110.
    const auto inner = body.reduced (margin);
    const juce::Rectangle<float> strips[] = { inner.withWidth (band), inner.withLeft (inner.getRight() - band),
                                              inner.withHeight (band), inner.withTop (inner.getBottom() - band) };
    for (const auto& strip : strips)
    {
        long n = 0, ok = 0;
        // Clipping to the image keeps isBody from being called with coordinates outside it. A
        // strip that lies wholly outside has no pixels and counts as 0 below, a failure.
        const auto px = strip.toNearestInt().getIntersection ({ 0, 0, p.w, p.h });
        for (int y = px.getY(); y < px.getBottom(); ++y)
            for (int x = px.getX(); x < px.getRight(); ++x)
            {
                ++n;
                ok += isBody (x, y) ? 1 : 0;
            }
        // Each side is judged alone, because coverage can miss a gap along one of them: 8 columns
        // missing from a body 400 wide are only 2 % of its area and would pass a 95 % share.
        EXPECT_GE (n > 0 ? (double) ok / (double) n : 0.0, 0.9) << "edge band " << strip.toString();
    }
}

// A photograph names its geometry in one of two ways: "geom" set to "kEcGeom" picks that separate
// record, and otherwise "row" is the index into the kPedal rows.
juce::var pedalRecord (const juce::var& photo)
{
    const auto& ped = geometry()["pedals"];
    return photo["geom"].toString() == "kEcGeom" ? ped["kEcGeom"] : ped["kPedal"][(int) photo["row"]];
}
} // namespace

// Compares the compiled tables with the JSON values entry by entry. The tests below mix both
// sources, so a difference here would make them check the images against something other than what
// the interface uses.
TEST (ArtGeometry, UiTablesAreTheGeometryData)
{
    const auto& g = geometry();
    ASSERT_TRUE (g.isObject());
    const auto& rows = g["pedals"]["kPedal"];
    // Equal lengths are asserted, not just expected, because the loop below indexes kPedal by the
    // row count of the data.
    ASSERT_EQ (rows.size(), (int) vorn::ui::pedalgeom::kPedal.size());
    // Shared by the kPedal rows and the separate kEcGeom record. The trace adds the pedal's name
    // to a failure, since the compared numbers alone don't tell which one is off.
    auto samePedal = [] (const vorn::ui::pedalgeom::Pedal& p, const juce::var& r) {
        SCOPED_TRACE (r["name"].toString());
        EXPECT_FLOAT_EQ (p.artW, num (r["artW"]));
        EXPECT_FLOAT_EQ (p.knobY, num (r["knobY"]));
        EXPECT_FLOAT_EQ (p.knobR, num (r["knobR"]));
        for (int i = 0; i < r["knobX"].size(); ++i)
            EXPECT_FLOAT_EQ (p.knobX[i], num (r["knobX"][i]));
        EXPECT_FLOAT_EQ (p.footX, num (r["foot"][0]));
        EXPECT_FLOAT_EQ (p.footR, num (r["foot"][2]));
        EXPECT_FLOAT_EQ (p.ledX, num (r["led"][0]));
        EXPECT_EQ (p.ledOffY, (int) r["ledOff"][1]);
        EXPECT_FLOAT_EQ (p.nameY, num (r["nameY"]));
    };
    for (int i = 0; i < rows.size(); ++i)
        samePedal (vorn::ui::pedalgeom::kPedal[(size_t) i], rows[i]);
    samePedal (vorn::ui::kEcGeom, g["pedals"]["kEcGeom"]);

    const auto& cabs = g["cabs"];
    // The first index is the cabinet type and the second the microphone, each with its own speaker
    // point. The cabinet test below relies on this order when it pairs the types with file names.
    for (int t = 0; t < 3; ++t)
    {
        EXPECT_EQ (vorn::ui::kArtBody[(size_t) t], rectOf (cabs["kArtBody"][t])) << "cab type " << t;
        for (int m = 0; m < 2; ++m)
            EXPECT_EQ (juce::Point<float> (vorn::ui::kSpk[(size_t) t][(size_t) m][0], vorn::ui::kSpk[(size_t) t][(size_t) m][1]),
                       juce::Point<float> (num (cabs["kSpk"][t][m][0]), num (cabs["kSpk"][t][m][1])));
    }
    for (int k = 0; k < 9; ++k)
        for (int m = 0; m < 2; ++m)
            EXPECT_EQ (vorn::ui::micSprAim[(size_t) k][(size_t) m], (int) cabs["micSprAim"][k][m]) << "kind " << k;
    EXPECT_EQ (vorn::ui::kMicSprAimY, (int) cabs["micSprAimY"]);
    const auto& faces = g["faces"];
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_FLOAT_EQ (vorn::ui::kDozoKnobs[(size_t) i][0], num (faces["kDozoKnobs"][i][0]));
        EXPECT_FLOAT_EQ (vorn::ui::kBetelKnobs[(size_t) i][1], num (faces["kBetelKnobs"][i][1]));
    }
}

TEST (ArtGeometry, PedalKnobsLedsBodyAndGroundWhereTheTablesSay)
{
    const auto& ped = geometry()["pedals"];
    // Table values times ps are pixels of the photograph, so positions, radii and the body
    // rectangle are all scaled. If ps were 2, a knob at x = 100 would be looked for at pixel 200.
    const float ps = num (ped["pixelScale"]);
    const auto& photos = ped["photographs"];
    ASSERT_GT (photos.size(), 0);
    for (int i = 0; i < photos.size(); ++i)
    {
        const auto file = photos[i]["file"].toString();
        SCOPED_TRACE (file.toStdString());
        const auto rec = pedalRecord (photos[i]);
        const auto image = embedded (file + ".jpg");
        ASSERT_TRUE (image.isValid());
        // Asserted before any position is sampled: at another width, each scaled coordinate would
        // point at the wrong place.
        ASSERT_EQ (image.getWidth(), (int) (num (rec["artW"]) * ps));
        const Pixels p (image);
        // There are two body rectangles, one for each orientation; a pedal whose art is wider than
        // it is tall uses the landscape one.
        const bool landscape = num (rec["artW"]) > num (rec["artH"]);
        const auto body = rectOf (landscape ? ped["bodyLandscape"] : ped["bodyPortrait"], ps);

        // "knobCount" wins over the length of "knobX" where a record has it, so only that many
        // entries are looked for in the photograph.
        const int knobs = rec.hasProperty ("knobCount") ? (int) rec["knobCount"] : rec["knobX"].size();
        for (int k = 0; k < knobs; ++k)
            expectKnob (p, num (rec["knobX"][k]) * ps, num (rec["knobY"]) * ps, num (rec["knobR"]) * ps, file, body);

        // The ground is black and joined to the border (what the cut-out removes); the body fills
        // its rectangle and none of it is taken for ground.
        const auto ground = p.borderGround();
        // Inside the body the fill must not have arrived. Outside, a pixel must both be reached by
        // the fill and be no brighter than the table's own limit.
        const auto [bodyShare, groundShare] = coverage (p, body, 4.0f,
            [&] (int x, int y) { return ! ground[(size_t) (y * p.w + x)]; },
            [&] (int x, int y) { return ground[(size_t) (y * p.w + x)] && p.lumaAt (x, y) <= num (ped["groundLumaMax"]); });
        EXPECT_GE (bodyShare, 0.95f);
        EXPECT_GE (groundShare, 0.99f);
        // Corners are rounded: the bands run between them.
        expectEdgesCovered (p, body.reduced (0.0f, 40.0f), 4.0f, 8.0f, [&] (int x, int y) { return ! ground[(size_t) (y * p.w + x)]; });
        // The call above shortens the body at top and bottom, so its left and right strips lie on
        // the real edges; this one shortens the sides to do the same for the top and bottom
        // strips. The other two strips of each call lie 44 pixels inside the body.
        expectEdgesCovered (p, body.reduced (40.0f, 0.0f), 4.0f, 8.0f, [&] (int x, int y) { return ! ground[(size_t) (y * p.w + x)]; });

        // The LED is lit in the photograph; its patch shows it dark, cut from the same square.
        const auto ledOffName = (file == "ped_cepheid_v162" ? juce::String ("ped_cepheid") : file) + "_ledoff.png";
        // The patch keeps the name "ped_cepheid" while its photograph carries a suffix, hence the
        // exception in the name above.
        const auto patch = embedded (ledOffName);
        ASSERT_TRUE (patch.isValid()) << ledOffName;
        EXPECT_EQ (patch.getWidth(), 32);
        // The photograph is sampled at table position times ps, but the patch is in unscaled table
        // units with "ledOff" as its top left corner. An LED at x = 60 with a patch starting at 44
        // is read from patch column 16.
        const auto lit = image.getPixelAt ((int) (num (rec["led"][0]) * ps), (int) (num (rec["led"][1]) * ps));
        const auto dark = patch.getPixelAt ((int) (num (rec["led"][0]) - num (rec["ledOff"][0])),
                                            (int) (num (rec["led"][1]) - num (rec["ledOff"][1])));
        EXPECT_GT (lit.getRed(), 200) << "LED not lit";
        EXPECT_LT (dark.getRed(), 140) << "patch LED not dark";
        // Brightness alone would accept any dark spot. An unlit red lens is still clearly redder
        // than it is green, while a patch cut from black or grey paint isn't.
        EXPECT_GT (dark.getRed(), dark.getGreen() + 20) << "patch not over the LED";
    }
}

TEST (ArtGeometry, DurevudavevWholeWithKnobCropsCutFromIt)
{
    const auto& dv = geometry()["durevudavev"];
    const auto lit = embedded ("ped_durevudavev_led_on.png"), dark = embedded ("ped_durevudavev_led_off.png");
    ASSERT_TRUE (lit.isValid() && dark.isValid());
    const Pixels p (dark);
    const auto body = rectOf (dv["body"]);
    EXPECT_EQ (body.getCentre(), juce::Point<float> (num (dv["centre"][0]), num (dv["centre"][1])));
    // This art is already cut out, so body and ground are told apart by alpha, fully opaque
    // against fully clear, and not by luma and a fill from the border.
    const auto [bodyShare, groundShare] = coverage (p, body, 4.0f, [&] (int x, int y) { return p.alphaAt (x, y) == 255; },
                                                    [&] (int x, int y) { return p.alphaAt (x, y) == 0; });
    EXPECT_GE (bodyShare, 0.95f);
    EXPECT_GE (groundShare, 0.99f);

    const auto& knobs = dv["kSingKnob"];
    ASSERT_EQ (knobs.size(), (int) vorn::ui::kSingKnobArt.size());
    for (int i = 0; i < knobs.size(); ++i)
    {
        const auto name = knobs[i]["name"].toString();
        SCOPED_TRACE (name.toStdString());
        const auto& box = knobs[i]["box"];
        const auto crop = embedded ("kn_durevudavev_" + name + ".png");
        ASSERT_TRUE (crop.isValid());
        const float cx = num (knobs[i]["centre"][0]), cy = num (knobs[i]["centre"][1]);
        // The box holds left, top, right and bottom. Its width includes some room round the knob,
        // so the radius is taken as 0.45 of it and not half: a box 100 wide gives 45.
        expectKnob (p, cx, cy, 0.45f * (num (box[2]) - num (box[0])), name);
        // The sprite is the photograph's knob, cut at its box corner: opaque where the knob is,
        // clear in its corners so that its shadow follows the knob.
        const int x0 = (int) box[0], y0 = (int) box[1];
        for (auto [dx, dy] : { std::pair { 0, 0 }, { 12, -20 }, { -20, 10 } })
        {
            // Converts the photograph's centre to sprite coordinates; adding the box corner again
            // leads back. With the corner at 200, a centre of 250.5 and dx = 12, the sprite is
            // read at 62 and the photograph at 262.
            const int sx = (int) cx - x0 + dx, sy = (int) cy - y0 + dy;
            EXPECT_EQ (crop.getPixelAt (sx, sy).getAlpha(), 255);
            // Exact equality can be asked because both images are PNG, which is lossless. A crop
            // taken one pixel off, or from another rendering, would differ.
            EXPECT_EQ (crop.getPixelAt (sx, sy), dark.getPixelAt (sx + x0, sy + y0));
        }
        EXPECT_EQ (crop.getPixelAt (0, 0).getAlpha(), 0);
    }
    // Lit and dark differ at the LED alone.
    const auto& led = dv["led"];
    EXPECT_GT (lit.getPixelAt ((int) led[0], (int) led[1]).getRed(), 200);
    EXPECT_LT (dark.getPixelAt ((int) led[0], (int) led[1]).getRed(), 140);
    // The foot point stands for the rest of the pedal: it must be identical in both images, so
    // that switching between them changes nothing there.
    const int fx = (int) num (dv["foot"][0]), fy = (int) num (dv["foot"][1]);
    EXPECT_EQ (lit.getPixelAt (fx, fy), dark.getPixelAt (fx, fy));
}

TEST (ArtGeometry, AmpFacesShowTheirControlsWhereTheTablesSay)
{
    const auto& faces = geometry()["faces"];
    for (int i = 0; i < faces["faces"].size(); ++i)
    {
        const auto& face = faces["faces"][i];
        const auto base = face["file"].toString();
        const auto ext = (base == "amp_vaduda" || base == "amp_dozo") ? ".png" : ".jpg";
        for (const float scale : { 1.0f, 2.0f })
        {
            // The "_2x" twin shows the same face at twice the size, so one table serves both once
            // positions and radii are multiplied by the scale. The expected width goes from 1280
            // to 2560.
            const auto file = base + (scale > 1.0f ? "_2x" : "") + ext;
            SCOPED_TRACE (file.toStdString());
            const auto image = embedded (file);
            ASSERT_TRUE (image.isValid());
            ASSERT_EQ (image.getWidth(), (int) (1280 * scale));
            const Pixels p (image);
            const auto table = face["knobs"].toString();
            // A face names its knob table by key. "qbxKnob" isn't a key of its own and leads to
            // the kKnob list inside the "qbx" record.
            const auto& knobs = table == "qbxKnob" ? faces["qbx"]["kKnob"] : faces[table.toRawUTF8()];
            ASSERT_GT (knobs.size(), 0);
            for (int k = 0; k < knobs.size(); ++k)
                expectKnob (p, num (knobs[k][0]) * scale, num (knobs[k][1]) * scale, num (face["knobR"]) * scale, file);

            if (face.hasProperty ("blank"))
            {
                // The page writes the capture's name here: nothing of the face shows through.
                const auto r = rectOf (face["blank"], scale);
                // The area's own centre is the reference, so the test asks for an even surface and
                // not for a particular colour.
                const auto c = p.lumaAt ((int) r.getCentreX(), (int) r.getCentreY());
                int off = 0;
                // The border is left out by 10 pixels per scale step, and every third pixel is
                // enough to meet lettering. The tolerance of 6 luma steps allows for shading and
                // JPEG noise.
                const auto inner = r.reduced (10.0f * scale).toNearestInt();
                for (int y = inner.getY(); y < inner.getBottom(); y += 3)
                    for (int x = inner.getX(); x < inner.getRight(); x += 3)
                        off += std::abs (p.lumaAt (x, y) - c) > 6.0f ? 1 : 0;
                EXPECT_EQ (off, 0) << "the nameplate area is not blank";
            }
        }
    }

    // RIZUVIRUR prints its labels inside the rectangles its unavailable-bank patches cover, and the
    // point each patch takes its colour from is bare plate.
    const auto rz = embedded ("amp_rizuvirur_mock.jpg");
    ASSERT_TRUE (rz.isValid());
    const Pixels p (rz);
    const auto& labels = faces["rizuvirur"]["labels"];
    // Labels can lie closer together than the 3 pixel rim searched round each one, so ink that
    // belongs to a neighbour's rectangle must not count as spill.
    auto inAnyLabel = [&] (int x, int y) {
        for (int i = 0; i < labels.size(); ++i)
            if (rectOf (labels[i]["rect"]).contains (x + 0.5f, y + 0.5f))
                return true;
        return false;
    };
    for (int i = 0; i < labels.size(); ++i)
    {
        const auto& label = labels[i];
        const auto r = rectOf (label["rect"]);
        // The luma of bare plate next to this label is the reference for its ink, so uneven
        // lighting across the plate doesn't matter.
        const auto plate = p.lumaAt ((int) label["sample"][0] - 1, (int) label["sample"][1] - 1);
        int ink = 0, spill = 0;
        // The search goes 3 pixels beyond the rectangle on each side to catch print that sticks
        // out. It isn't clipped, so label rectangles have to keep that distance from the image
        // border.
        for (int y = (int) r.getY() - 3; y < (int) r.getBottom() + 3; ++y)
            for (int x = (int) r.getX() - 3; x < (int) r.getRight() + 3; ++x)
            {
                // Ink is at least 60 luma steps darker than the plate. The next statement picks
                // the counter by position: inside this rectangle it raises ink, and outside it
                // raises spill unless another label covers the pixel.
                const bool dark = p.lumaAt (x, y) < plate - 60.0f;
                (r.contains (x + 0.5f, y + 0.5f) ? ink : spill) += (dark && (r.contains (x + 0.5f, y + 0.5f) || ! inAnyLabel (x, y))) ? 1 : 0;
            }
        EXPECT_GT (ink, 8) << label["text"].toString() << ": no label printed";
        EXPECT_EQ (spill, 0) << label["text"].toString() << ": label outside its patch";
    }
}

TEST (ArtGeometry, JewelLensesSitOnTheirOpticalCentres)
{
    const auto& jewels = geometry()["faces"]["jewels"];
    for (int i = 0; i < jewels.size(); ++i)
        for (const auto* state : { "on", "off" })
            for (const auto* twin : { "1x", "2x" })
            {
                const auto file = jewels[i]["file"].toString() + "_jewel_" + state + "_" + twin + ".png";
                SCOPED_TRACE (file.toStdString());
                const auto image = embedded (file);
                ASSERT_TRUE (image.isValid());
                // The keys are put together from the twin's name, "size1x" or "size2x", and so is
                // "optical" below. Each twin has its own measured centre instead of a doubled one.
                EXPECT_EQ (image.getWidth(), (int) jewels[i][juce::Identifier (juce::String ("size") + twin)]);
                const Pixels p (image);
                double sx = 0, sy = 0, sa = 0;
                for (int y = 0; y < p.h; ++y)
                    for (int x = 0; x < p.w; ++x)
                    {
                        // Alpha is the weight, so soft edge pixels count in part. Two opaque
                        // pixels at x = 0 and 1 give a centre of (0.5 + 1.5) / 2 = 1.0, the line
                        // between them.
                        const auto a = p.alphaAt (x, y);
                        sx += a * (x + 0.5);
                        sy += a * (y + 0.5);
                        sa += a;
                    }
                const auto& optical = jewels[i][juce::Identifier (juce::String ("optical") + twin)];
                // A fully transparent image has no centre and would divide by zero below.
                ASSERT_GT (sa, 0.0);
                EXPECT_NEAR (sx / sa, num (optical[0]), 0.35);
                EXPECT_NEAR (sy / sa, num (optical[1]), 0.35);
            }
}

TEST (ArtGeometry, CabinetBodiesFillTheirRectanglesWithConesOnTheSpeakerPoints)
{
    const auto& cabs = geometry()["cabs"];
    for (int i = 0; i < cabs["photographs"].size(); ++i)
    {
        const auto& cab = cabs["photographs"][i];
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto file = cab["file"].toString() + (scale > 1.0f ? "_2x" : "") + ".jpg";
            int size = 0;
            if (VornArt::getNamedResource (file.replaceCharacter ('.', '_').toRawUTF8(), size) == nullptr)
                continue;   // the guitar cabs have no twin
            SCOPED_TRACE (file.toStdString());
            const auto image = embedded (file);
            ASSERT_EQ (image.getWidth(), (int) (800 * scale));
            const Pixels p (image);
            const auto body = rectOf (cab["body"], scale);
            const float groundMax = num (cabs["groundLumaMax"]);
            // Ground is told by luma alone here, without a fill from the border, so dark pixels
            // inside the cabinet count against the body's share and must stay under 5 %. Margins
            // and bands grow with the scale to cover the same part of both twins.
            const auto [bodyShare, groundShare] = coverage (p, body, 4.0f * scale,
                [&] (int x, int y) { return p.lumaAt (x, y) > groundMax; },
                [&] (int x, int y) { return p.lumaAt (x, y) <= groundMax; });
            EXPECT_GE (bodyShare, 0.95f);
            EXPECT_GE (groundShare, 0.99f);
            expectEdgesCovered (p, body, 4.0f * scale, 8.0f * scale, [&] (int x, int y) { return p.lumaAt (x, y) > groundMax; });
            const float r = num (cab["coneR"]) * scale;
            for (int c = 0; c < cab["cones"].size(); ++c)
            {
                const float cx = num (cab["cones"][c][0]) * scale, cy = num (cab["cones"][c][1]) * scale;
                // A cone is recognised by a middle darker than the surface round it. An inner mean
                // of 40 needs the ring from 0.5 r to 0.7 r to be above 55, so a point between two
                // speakers is unlikely to pass.
                EXPECT_LT (p.ringMean (cx, cy, 0.0f, 0.12f * r) + 15.0f, p.ringMean (cx, cy, 0.5f * r, 0.7f * r))
                    << "cone " << c << " at " << cx << ", " << cy;
            }
        }
    }
    // The microphones stand on cones: every speaker point of the tables is a cone centre.
    auto isCone = [&] (const juce::String& file, float x, float y) {
        // Works on the unscaled table values. The small tolerance absorbs float rounding; it
        // doesn't accept a neighbouring cone.
        for (int i = 0; i < cabs["photographs"].size(); ++i)
            if (cabs["photographs"][i]["file"].toString() == file)
                for (int c = 0; c < cabs["photographs"][i]["cones"].size(); ++c)
                    if (std::hypot (num (cabs["photographs"][i]["cones"][c][0]) - x, num (cabs["photographs"][i]["cones"][c][1]) - y) < 0.01f)
                        return true;
        return false;
    };
    // The order matters: index t here is the cabinet type that kSpk is indexed by.
    const char* guitarCabs[] = { "cab_4x12", "cab_2x12", "cab_1x12" };
    for (int t = 0; t < 3; ++t)
        for (int m = 0; m < 2; ++m)
            EXPECT_TRUE (isCone (guitarCabs[t], vorn::ui::kSpk[(size_t) t][(size_t) m][0], vorn::ui::kSpk[(size_t) t][(size_t) m][1]))
                << guitarCabs[t] << " mic " << m;
    for (int m = 0; m < 2; ++m)
    {
        EXPECT_TRUE (isCone ("cab_b410", vorn::ui::kBass4x10Spk[(size_t) m][0], vorn::ui::kBass4x10Spk[(size_t) m][1]));
        EXPECT_TRUE (isCone ("cab_vodove810", vorn::ui::kBass8x10Spk[(size_t) m][0], vorn::ui::kBass8x10Spk[(size_t) m][1]));
    }
}

TEST (ArtGeometry, MicrophoneSpritesAreOpaqueAroundTheirAimPoints)
{
    // The page's hit probe reads the sprite at the aim point and 4 pixels around it.
    for (int kind = 0; kind < 9; ++kind)
        for (int mic = 0; mic < 2; ++mic)
        {
            const auto file = "micspr_" + juce::String (kind) + "_" + juce::String (mic) + ".png";
            SCOPED_TRACE (file.toStdString());
            const auto image = embedded (file);
            ASSERT_TRUE (image.isValid());
            const int ax = vorn::ui::micSprAim[(size_t) kind][(size_t) mic], ay = vorn::ui::kMicSprAimY;
            // getPixelAt returns transparent black outside the image, so an aim point too near the
            // right or bottom edge would show up below as a hole in the sprite. Asserting the size
            // first names the real cause.
            ASSERT_LT (ax + 4, image.getWidth());
            ASSERT_LT (ay + 4, image.getHeight());
            for (int dy = -4; dy <= 4; dy += 4)
                for (int dx = -4; dx <= 4; dx += 4)
                    EXPECT_GE (image.getPixelAt (ax + dx, ay + dy).getAlpha(), 201) << "at " << dx << ", " << dy;
            // These are the last column and row, not the width and height, so that the four corner
            // reads stay inside the image.
            const int w = image.getWidth() - 1, h = image.getHeight() - 1;
            for (auto [x, y] : { std::pair { 0, 0 }, { w, 0 }, { 0, h }, { w, h } })
                EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "corner " << x << ", " << y;
        }
}

namespace
{
/** A microphone capsule as an image shows it, measured round its light grille: its centre and
    half-size, whether its corners are filled (a square ribbon grille) or open (a round one), the
    grille's size against the dark centre button every capsule has (a condenser's grille sits
    inside a ring, so it is smaller against the button), and the colour just outside the grille. */
struct Capsule
{
    juce::Point<float> centre;
    // Stays 0 when no grille was found, which is how the callers tell a failed measurement from a
    // real one.
    float halfSize = 0.0f;
    bool square = false;
    // The grille's half-size over the button's radius; 0 when no button was found, a value that
    // ringed() would take for a ring.
    float grilleToButton = 0.0f;
    juce::Colour outside;

    // The limit lies midway between the two measured groups: (4.7 + 5.4) / 2 = 5.05. New art has
    // to keep clear of it on either side.
    bool ringed() const { return grilleToButton < 5.05f; }   // measured: rings 4.4 .. 4.7, the others 5.4 .. 5.9
    // The square test comes first, so a square grille is named square whatever its ratio is.
    juce::String kind() const { return square ? "square" : ringed() ? "ring" : "round"; }
};

// Boxes the grille-coloured pixels within the window, takes centre and size from that box, then
// probes its corners, its middle and a circle round it. No later step works without the box, so a
// window without grille pixels returns an empty Capsule.
Capsule measureCapsule (const juce::Image& image, juce::Rectangle<int> window)
{
    // Accepts opaque pixels within 14 steps of a light, slightly bluish grey on each channel. Slot
    // lines, button and ring have to fall outside this range for the box to fit the grille alone.
    const auto grille = [] (juce::Colour c) {
        return c.getAlpha() > 200 && std::abs (c.getRed() - 196) <= 14 && std::abs (c.getGreen() - 196) <= 14
               && std::abs (c.getBlue() - 202) <= 14;
    };
    const auto luma = [] (juce::Colour c) { return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue(); };
    window = window.getIntersection (image.getBounds());
    // The box starts inside out, with the minimum at the far end and the maximum at the near end,
    // so the first hit sets all four sides and a search without hits is seen as x1 <= x0.
    int x0 = window.getRight(), y0 = window.getBottom(), x1 = window.getX(), y1 = window.getY();
    for (int y = window.getY(); y < window.getBottom(); ++y)
        for (int x = window.getX(); x < window.getRight(); ++x)
            if (grille (image.getPixelAt (x, y)))
            {
                x0 = juce::jmin (x0, x);
                y0 = juce::jmin (y0, y);
                // The far sides are exclusive. Hits in columns 10 to 49 give x0 = 10 and x1 = 50,
                // so the centre is 30; with as many rows the half-size is 0.25 * (40 + 40) = 20.
                x1 = juce::jmax (x1, x + 1);
                y1 = juce::jmax (y1, y + 1);
            }
    Capsule c;
    if (x1 <= x0 || y1 <= y0)
        return c;
    c.centre = { 0.5f * (float) (x0 + x1), 0.5f * (float) (y0 + y1) };
    c.halfSize = 0.25f * (float) (x1 - x0 + y1 - y0);
    // Offsets are from the centre in pixel-edge coordinates. Half a pixel is taken off before
    // rounding, because pixel i has its centre at i + 0.5.
    const auto at = [&] (float dx, float dy) {
        return image.getPixelAt (juce::roundToInt (c.centre.x + dx - 0.5f), juce::roundToInt (c.centre.y + dy - 0.5f));
    };
    // A square grille fills its corners; a round one leaves them (its slot lines may cross them).
    int filled = 0;
    // A point at 0.85 of the half-size on both axes is 0.85 * 1.414 = 1.2 half-sizes from the
    // centre: outside a round grille, but inside a square one.
    for (const auto [sx, sy] : { std::pair { 1, 1 }, { 1, -1 }, { -1, 1 }, { -1, -1 } })
    {
        int n = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                n += grille (at (0.85f * (float) sx * c.halfSize + (float) dx, 0.85f * (float) sy * c.halfSize + (float) dy)) ? 1 : 0;
        // Ten of the 25 pixels round the corner point are enough, since slots may cut through a
        // filled corner.
        filled += n >= 10 ? 1 : 0;
    }
    // One corner may be lost to a highlight or shadow and the grille still counts as square.
    c.square = filled >= 3;
    // The centre button: the dark pixels near the centre (the slot lines are lighter).
    int button = 0;
    for (int y = (int) (c.centre.y - 0.35f * c.halfSize); y <= (int) (c.centre.y + 0.35f * c.halfSize); ++y)
        for (int x = (int) (c.centre.x - 0.35f * c.halfSize); x <= (int) (c.centre.x + 0.35f * c.halfSize); ++x)
            if (std::hypot ((float) x + 0.5f - c.centre.x, (float) y + 0.5f - c.centre.y) < 0.35f * c.halfSize
                && luma (image.getPixelAt (x, y)) < 100.0f)
                ++button;
    // The count is an area, so the button's radius is that of a circle of equal area: 314 dark
    // pixels give about 10, and a half-size of 50 then gives a ratio of 5. A ratio compares
    // thumbnails and sprites of different sizes directly.
    c.grilleToButton = button > 0 ? c.halfSize / std::sqrt ((float) button / juce::MathConstants<float>::pi) : 0.0f;
    // The colour just outside the grille: the ring's, when there is one.
    std::vector<int> r, g, b;
    // Takes 36 samples, one every 10 degrees, on a circle at 1.2 half-sizes.
    for (int i = 0; i < 36; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / 36.0f;
        const auto p = at (1.2f * c.halfSize * std::cos (a), 1.2f * c.halfSize * std::sin (a));
        r.push_back (p.getRed());
        g.push_back (p.getGreen());
        b.push_back (p.getBlue());
    }
    // The median of each channel ignores a minority of samples that hit a highlight or the
    // microphone's stem, where a mean would mix them in. Index 18 is the upper middle of 36.
    for (auto* v : { &r, &g, &b })
        std::nth_element (v->begin(), v->begin() + 18, v->end());
    c.outside = juce::Colour ((juce::uint8) r[18], (juce::uint8) g[18], (juce::uint8) b[18]);
    return c;
}

Capsule thumbnailCapsule (int kind)
{
    const auto image = embedded ("micthumb_" + juce::String (kind) + ".png");
    return measureCapsule (image, image.getBounds());
}

Capsule spriteCapsule (int kind, int mic)
{
    const auto image = embedded ("micspr_" + juce::String (kind) + "_" + juce::String (mic) + ".png");
    const int ax = vorn::ui::micSprAim[(size_t) kind][(size_t) mic], ay = vorn::ui::kMicSprAimY;
    // A window of 140 pixels centred on the aim point keeps grey parts elsewhere on the sprite
    // from stretching the grille's box. measureCapsule clips it to the image.
    return measureCapsule (image, { ax - 70, ay - 70, 140, 140 });
}
} // namespace

TEST (ArtGeometry, MicrophoneThumbnailsShowTheCapsuleTheirSpritesShow)
{
    // Measured on the images: the thumbnail of each microphone kind shows the capsule its
    // sprites show (round, square or ringed, and a ring of the same colour), and a thumbnail
    // showing another family's capsule would not pass.
    std::vector<Capsule> sprites;
    for (int kind = 0; kind < 9; ++kind)
    {
        SCOPED_TRACE ("kind " + juce::String (kind).toStdString());
        const auto sprite = spriteCapsule (kind, 0), other = spriteCapsule (kind, 1), thumb = thumbnailCapsule (kind);
        // A failed measurement has half-size 0 and would still report the kind "ring", so both
        // sizes are asserted before the kinds are compared.
        ASSERT_GT (sprite.halfSize, 20.0f);
        ASSERT_GT (thumb.halfSize, 10.0f);
        EXPECT_EQ (other.kind(), sprite.kind()) << "the kind's two sprites differ";
        EXPECT_EQ (thumb.kind(), sprite.kind()) << "grille to button: thumbnail " << thumb.grilleToButton << ", sprite "
                                                << sprite.grilleToButton;
        if (sprite.ringed())
        {
            const auto a = thumb.outside, b = sprite.outside;
            // The largest difference on a single channel decides, so a ring of another hue fails
            // even when its overall brightness agrees.
            EXPECT_LE (juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                   std::abs (a.getBlue() - b.getBlue())), 24)
                << "ring " << a.toDisplayString (false) << " against the sprite's " << b.toDisplayString (false);
        }
        // Pushed in order, so the index is the kind. The assertions above leave the test on
        // failure, so the loops below find all nine entries.
        sprites.push_back (sprite);
    }
    // The three families measure apart, so any thumbnail drawn with another family's capsule fails.
    for (int kind = 0; kind < 9; ++kind)
        for (int other = 0; other < 9; ++other)
            if (sprites[(size_t) kind].kind() != sprites[(size_t) other].kind())
                EXPECT_NE (thumbnailCapsule (kind).kind(), sprites[(size_t) other].kind()) << kind << " against " << other;
    // Guards the comparison above: if all sprites measured as one family, its condition would hold
    // for no pair and it would pass without checking anything.
    juce::StringArray kinds;
    for (const auto& s : sprites)
        kinds.addIfNotAlreadyThere (s.kind());
    EXPECT_EQ (kinds.size(), 3) << kinds.joinIntoString (", ");
}
} // namespace art_geometry_test
