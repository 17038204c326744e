// Every knob, fader and switch a page binds to a parameter shows its name next to it: either a
// text the page draws (read from the glyphs that reach the screen: its words, its box beside
// the control, not clipped, its ink really on screen and no other text drawn across it) or a
// name the art prints (its place from the geometry data the art is drawn from, carried onto the
// page by the art's own transform; the art's ink found centred on that place, and the rendered
// page showing the art there). One pass over every page's control list in every state that
// shows other controls (either chain, the instrument plates, drawers, views and modes, and the
// controls a page paints itself), one over both halves of the window's dual view, and the same
// check shown failing on planted faults.

#include "support/RecordingContext.h"
#include "support/SharedProcessorSuite.h"
#include "support/StubServices.h"
#include "ui/VornLookAndFeel.h"
#include "ui/editor/HeaderPainter.h"
#include "ui/editor/VornEditor.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/pages/cab/CabPage.h"
#include "ui/pages/eq/EqPage.h"
#include "ui/pages/post/PostPage.h"
#include "ui/pages/PracticePage.h"
#include "ui/pages/prefx/PreFxPage.h"
#include "VornArt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace control_names_test
{
namespace
{
using vorn::ui::PageBase;

const juce::var& geometry()
{
    static const juce::var g = juce::JSON::parse (
        juce::File (VORN_SOURCE_DIR).getChildFile ("tools/data/art_geometry.json").loadFileAsString());
    return g;
}

float num (const juce::var& v) { return (float) (double) v; }

/** A name as the screen shows it: where, in which ink, and whether it reached the screen whole. */
struct ShownName
{
    juce::String text;
    juce::Rectangle<float> box;   // page units
    juce::Colour ink;
    bool clipped = false;
    bool art = false;             // printed on the art, not drawn by the page
    size_t order = 0;             // a page text's place in the drawing order
    juce::Image artImage;         // a printed name's art, and its pixels to page units
    juce::AffineTransform artToPage;
};

/** The character of a glyph number in its typeface, for the characters the interface writes. */
juce::juce_wchar charOf (const juce::Typeface::Ptr& typeface, int glyph)
{
    // Keyed by the typeface, which the entry keeps alive.
    static std::map<juce::Typeface*, std::pair<juce::Typeface::Ptr, std::map<int, juce::juce_wchar>>> maps;
    auto& entry = maps[typeface.get()];
    entry.first = typeface;
    auto& m = entry.second;
    if (m.empty())
    {
        juce::String all;
        for (juce::juce_wchar c = 33; c < 127; ++c)
            all += juce::String::charToString (c);
        all += juce::String::fromUTF8 ("\xc2\xb7\xce\xa9\xe2\x80\xa6\xc3\x97\xe2\x86\x92\xc2\xb1\xc3\x98\xc2\xb0");
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (all, glyphs, offsets);
        for (int i = 0; i < glyphs.size() && i < all.length(); ++i)
            m.emplace (glyphs[i], all[i]);
    }
    const auto found = m.find (glyph);
    return found != m.end() ? found->second : (juce::juce_wchar) '?';
}

/** The page's texts: glyphs of one typeface and colour on one line, each starting after the
    last, joined into runs (a gap of a space or more joins with a space). */
std::vector<ShownName> pageTexts (const std::vector<testui::DrawnGlyph>& glyphs)
{
    std::vector<ShownName> runs;
    const testui::DrawnGlyph* last = nullptr;
    for (const auto& g : glyphs)
    {
        const auto em = last != nullptr ? juce::jmax (g.ink.getHeight(), last->ink.getHeight()) : 0.0f;
        const bool joins = last != nullptr && last->colour == g.colour && last->typeface == g.typeface
                           && std::abs (last->ink.getBottom() - g.ink.getBottom()) < 0.6f * em
                           && g.ink.getX() > last->ink.getX() && g.ink.getX() - last->ink.getRight() < 0.9f * em;
        if (! joins)
        {
            runs.push_back ({ {}, g.ink, g.colour });
            runs.back().order = (size_t) (&g - glyphs.data());
        }
        else
        {
            if (g.ink.getX() - last->ink.getRight() > 0.3f * em)
                runs.back().text << " ";
            runs.back().box = runs.back().box.getUnion (g.ink);
        }
        runs.back().text << juce::String::charToString (charOf (g.typeface, g.glyph));
        runs.back().clipped = runs.back().clipped || ! g.clip.toFloat().contains (g.ink.reduced (0.5f));
        last = &g;
    }
    return runs;
}

juce::Image embedded (const juce::String& file)
{
    int size = 0;
    const auto* data = VornArt::getNamedResource (file.replaceCharacter ('.', '_').toRawUTF8(), size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

/** A name the art prints: text, centre and size in the image's pixels, and its ink. */
struct PrintedName
{
    juce::String text;
    juce::Point<float> centre;
    float size;
    juce::Colour ink;
};

juce::Colour colourOf (const juce::var& rgb)
{
    return juce::Colour ((juce::uint8) (int) rgb[0], (juce::uint8) (int) rgb[1], (juce::uint8) (int) rgb[2]);
}

/** The names an art file prints, from the geometry data its generator draws them from: the
    printed-name tables, and the amp faces' knob names under their knob centres. */
std::vector<PrintedName> printedNamesOf (const juce::String& file)
{
    std::vector<PrintedName> names;
    const auto& tables = geometry()["printedNames"];
    if (tables.hasProperty (juce::Identifier (file)))
    {
        const auto& table = tables[juce::Identifier (file)];
        for (int i = 0; i < table["names"].size(); ++i)
        {
            const auto& n = table["names"][i];
            names.push_back ({ n[0].toString(), { num (n[1]), num (n[2]) }, num (n[3]),
                               colourOf (n.size() > 4 ? n[4] : table["ink"]) });
        }
    }
    const auto& faces = geometry()["faces"];
    for (int f = 0; f < faces["faces"].size(); ++f)
    {
        const auto& face = faces["faces"][f];
        if (face["file"].toString() != file)
            continue;
        const auto& knobs = faces[face["knobs"].toString().toRawUTF8()];
        const auto& words = face.hasProperty ("names") ? face["names"] : faces["knobNames"];
        const float r = num (face["knobR"]);
        if ((bool) face["printNames"])
            for (int k = 0; k < knobs.size(); ++k)
                names.push_back ({ words[k].toString(), { num (knobs[k][0]), num (knobs[k][1]) + r + 22.0f }, 12.0f,
                                   colourOf (face["nameInk"]) });
        if (face.hasProperty ("powerName"))
            names.push_back ({ face["powerName"].toString(), { num (face["power"][0]), num (face["power"][1]) + r + 22.0f },
                               12.0f, colourOf (face["nameInk"]) });
    }
    return names;
}

/** Share of the pixels of `box` (pixels of `image`) whose colour is within 56 of `ink` on every channel. */
float inkShare (const juce::Image& image, juce::Rectangle<float> box, juce::Colour ink)
{
    const auto area = box.getSmallestIntegerContainer().getIntersection (image.getBounds());
    int n = 0, near = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            ++n;
            near += (std::abs (c.getRed() - ink.getRed()) <= 56 && std::abs (c.getGreen() - ink.getGreen()) <= 56
                     && std::abs (c.getBlue() - ink.getBlue()) <= 56) ? 1 : 0;
        }
    return n > 0 ? (float) near / (float) n : 0.0f;
}

/** The colour a glyph of `ink` takes on `image` inside `box`: a translucent ink (a name drawn
    dimmed) over the colour round the box, the frame two pixels outside it. */
juce::Colour inkOnScreen (const juce::Image& image, juce::Rectangle<float> box, juce::Colour ink)
{
    if (ink.isOpaque())
        return ink;
    const auto inner = box.getSmallestIntegerContainer();
    const auto outer = inner.expanded (2).getIntersection (image.getBounds());
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = outer.getY(); y < outer.getBottom(); ++y)
        for (int x = outer.getX(); x < outer.getRight(); ++x)
            if (! inner.contains (x, y))
            {
                const auto c = image.getPixelAt (x, y);
                r += c.getRed();
                g += c.getGreen();
                b += c.getBlue();
                ++n;
            }
    if (n == 0)
        return ink.withAlpha (1.0f);
    const auto round = juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
    return round.interpolatedWith (ink.withAlpha (1.0f), ink.getFloatAlpha());
}

float lumaOf (juce::Colour c) { return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue(); }

/** The centre of the pixels of `ink` round `box` (pixels of `image`): the box grown by a third
    of its width and its height, so a print off its place pulls the centre away. */
juce::Point<float> inkCentre (const juce::Image& image, juce::Rectangle<float> box, juce::Colour ink)
{
    const auto area = box.expanded (box.getWidth() / 3.0f, box.getHeight()).getSmallestIntegerContainer().getIntersection (image.getBounds());
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - ink.getRed()) <= 56 && std::abs (c.getGreen() - ink.getGreen()) <= 56
                && std::abs (c.getBlue() - ink.getBlue()) <= 56)
            {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    return n > 0 ? juce::Point<float> ((float) (sx / n), (float) (sy / n)) : juce::Point<float> (-1.0e6f, -1.0e6f);
}

/** How far the page shows the art inside `box` (page units): the correlation of the page's luma
    with the art's under it. A page that dims the art keeps it; one that covers it does not. */
float artShown (const juce::Image& shot, juce::Rectangle<float> box, const juce::Image& art, const juce::AffineTransform& artToPage)
{
    const auto toArt = artToPage.inverted();
    const auto area = box.getSmallestIntegerContainer().getIntersection (shot.getBounds());
    std::vector<std::pair<double, double>> pairs;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // The art's pixels under this one, averaged: drawn small, the art is seen resampled.
            const auto under = juce::Rectangle<float> ((float) x, (float) y, 1.0f, 1.0f).transformedBy (toArt);
            const auto p = under.getCentre();
            const auto footprint = under.getWidth() > 1.0f ? under.getSmallestIntegerContainer().getIntersection (art.getBounds())
                                                           : juce::Rectangle<int> ((int) p.x, (int) p.y, 1, 1);
            if (p.x < 0.0f || p.y < 0.0f || footprint.isEmpty() || ! art.getBounds().contains (footprint.getPosition()))
                continue;
            double luma = 0;
            for (int ay = footprint.getY(); ay < footprint.getBottom(); ++ay)
                for (int ax = footprint.getX(); ax < footprint.getRight(); ++ax)
                    luma += lumaOf (art.getPixelAt (ax, ay));
            pairs.emplace_back (lumaOf (shot.getPixelAt (x, y)), luma / (footprint.getWidth() * footprint.getHeight()));
        }
    if (pairs.size() < 4)
        return 0.0f;
    double ma = 0, mb = 0;
    for (auto [a, b] : pairs)
    {
        ma += a;
        mb += b;
    }
    ma /= (double) pairs.size();
    mb /= (double) pairs.size();
    double sab = 0, saa = 0, sbb = 0;
    for (auto [a, b] : pairs)
    {
        sab += (a - ma) * (b - mb);
        saa += (a - ma) * (a - ma);
        sbb += (b - mb) * (b - mb);
    }
    return saa > 0 && sbb > 0 ? (float) (sab / std::sqrt (saa * sbb)) : 0.0f;
}

/** The art's names where the page shows them: the art is found among the images the page drew
    (the largest of its shape whose middle lies in `within`, the page's place on the canvas),
    and each name's box (its size high, 0.72 of its size per letter wide, about what the bold
    face takes) goes through that drawing's transform. */
std::vector<ShownName> artNames (const juce::String& file, const std::vector<testui::DrawnImage>& drawn,
                                 juce::Rectangle<float> within)
{
    std::vector<ShownName> shown;
    const auto art = embedded (file + (file.startsWith ("amp_vaduda") || file.startsWith ("amp_dozo") ? ".png" : ".jpg"));
    if (! art.isValid())
        return shown;
    const testui::DrawnImage* best = nullptr;
    float bestArea = 0.0f;
    const float aspect = (float) art.getWidth() / (float) art.getHeight();
    for (const auto& d : drawn)
    {
        const float w = (float) d.image.getWidth(), h = (float) d.image.getHeight();
        const auto onPage = juce::Rectangle<float> (w, h).transformedBy (d.device);
        if (std::abs (w / h - aspect) < 0.01f * aspect && within.contains (onPage.getCentre())
            && onPage.getWidth() * onPage.getHeight() > bestArea)
        {
            best = &d;
            bestArea = onPage.getWidth() * onPage.getHeight();
        }
    }
    if (best == nullptr)
        return shown;
    const auto toPage = juce::AffineTransform::scale ((float) best->image.getWidth() / (float) art.getWidth(),
                                                      (float) best->image.getHeight() / (float) art.getHeight())
                            .followedBy (best->device);
    for (const auto& n : printedNamesOf (file))
    {
        const float w = 0.72f * n.size * (float) n.text.length(), h = n.size * 0.75f;
        const auto box = juce::Rectangle<float> (w, h).withCentre (n.centre).transformedBy (toPage);
        shown.push_back ({ n.text, box, n.ink, false, true, 0, art, toPage });
    }
    return shown;
}

/** Letters and digits of a text, upper case: what a name and a parameter's name are compared by. */
juce::String squeezed (const juce::String& text)
{
    juce::String out;
    for (auto c : text.toUpperCase())
        if (juce::CharacterFunctions::isLetterOrDigit (c))
            out += juce::String::charToString (c);
    return out;
}

/** The page's own words for parameters whose names say it otherwise. */
const std::map<juce::String, juce::StringArray>& aliases()
{
    static const std::map<juce::String, juce::StringArray> table {
        { "ampOn", { "POWER" } },
        { "tlOn", { "BYPASS" } }, { "slOn", { "BYPASS" } }, { "vlOn", { "BYPASS" } },
        { "tlHiCut", { "HI-CUT" } }, { "tlLoCut", { "LO-CUT" } },
        { "v1Step", { "STEP" } }, { "v2Step", { "STEP" } }, { "v3Step", { "STEP" } }, { "v4Step", { "STEP" } },
        { "v1On", { "V1" } }, { "v2On", { "V2" } }, { "v3On", { "V3" } }, { "v4On", { "V4" } },
        { "v1Pan", { "V1" } }, { "v2Pan", { "V2" } }, { "v3Pan", { "V3" } }, { "v4Pan", { "V4" } },
        { "ampMid", { "MIDDLE" } },                // the bass head's legend
        { "bxXover", { "XOVER" } },
        { "qbChannel", { "CLEAN", "DRIVE" } },     // a lever named by its two positions
        { "auTune", { "GTR TUNE" } },
        { "sgBal", { "BAL" } }, { "miStereo", { "ST" } }, { "sdAA", { "AA" } },
        { "tlNote", { "TIME" } },                  // the synced TIME knob: a note length in place of TIME
        { "teqOn", { "POWER" } }, { "teqMode", { "GRAPHIC", "PARAMETRIC" } },
        // CAB B's polarity, in the drawer and as the header's state button
        { "cabBInv", { "B PHASE", "IN PHASE", "OUT OF PHASE" } },
    };
    return table;
}

/** Words of a text, upper case, split at everything but letters and digits; a letter-spaced
    title ("S H I M M E R") is one word. */
juce::StringArray wordsOf (const juce::String& text)
{
    juce::StringArray words;
    juce::String word;
    for (auto c : text.toUpperCase() + " ")
    {
        if (juce::CharacterFunctions::isLetterOrDigit (c))
            word += juce::String::charToString (c);
        else if (word.isNotEmpty())
        {
            words.add (word);
            word.clear();
        }
    }
    int single = 0;
    for (const auto& w : words)
        single += w.length() == 1 ? 1 : 0;
    const bool spaced = words.size() > 2 && 2 * single >= words.size();
    return spaced ? juce::StringArray (words.joinIntoString ({})) : words;
}

/** A shown text names the control when its leading words (the rest may be a value, as in
    "PAN L100") are words of the parameter's name, or run inside it for four letters or more
    (a letter-spaced title), or are one of the page's words for that parameter. */
bool names (const juce::String& text, const juce::String& pid, const juce::String& parameterName)
{
    const auto words = wordsOf (text);
    const auto nameWords = wordsOf (parameterName);
    const auto squeezedName = squeezed (parameterName);
    juce::StringArray aliasesOfPid;
    if (const auto found = aliases().find (pid); found != aliases().end())
        aliasesOfPid = found->second;
    // A word the glyph gaps split ("M IX") still names it.
    if (nameWords.contains (squeezed (text)))
        return true;
    for (int k = words.size(); k >= 1; --k)
    {
        juce::StringArray lead;
        for (int i = 0; i < k; ++i)
            lead.add (words[i]);
        const auto joined = lead.joinIntoString ({});
        if (joined.length() < 2)
            continue;
        bool allWords = true;
        for (const auto& w : lead)
            allWords = allWords && nameWords.contains (w);
        if (allWords || (joined.length() >= 4 && squeezedName.contains (joined)))
            return true;
        for (const auto& alias : aliasesOfPid)
            if (squeezed (alias) == joined)
                return true;
    }
    return false;
}

/** A name sits in the control's label box: beside it, at most this far from its bounds (a lever's
    two position names sit left and right of it). A unit's own on switch is named by the unit's
    title, which may stand further off, over the unit's face. */
constexpr float kReachX = 64.0f, kReachY = 34.0f;
constexpr float kUnitReachX = 112.0f, kUnitReachY = 150.0f;
/** A pad that steps a value shows that value in a read-out just above it; the read-out's name
    stands over the read-out. */
constexpr float kStepperReachUp = 64.0f;

/** The control switches a whole unit on: its id is the unit's lower-case prefix and "On". */
bool isUnitSwitch (const juce::String& pid)
{
    return pid.length() > 2 && pid.endsWith ("On") && pid.dropLastCharacters (2).containsOnly ("abcdefghijklmnopqrstuvwxyz");
}

struct Control
{
    juce::String pid;
    juce::Rectangle<float> bounds;   // canvas units
    bool stepper = false;            // a press pad stepping a value of more than two
    float scale = 1.0f;              // canvas units per page unit: the reaches above shrink with the page
};

/** The page's controls bound to a parameter that show on the page: knobs, faders and switches,
    in the units of `canvas` (the page itself, or the window's canvas the page is drawn on). */
std::vector<Control> boundControls (PageBase& page, juce::Component* canvas = nullptr)
{
    if (canvas == nullptr)
        canvas = &page;
    const float scale = canvas->getLocalArea (&page, juce::Rectangle<float> (1000.0f, 1000.0f)).getWidth() / 1000.0f;
    std::vector<Control> found;
    for (auto* c : page.controls)
    {
        const auto pid = c->getProperties()["pid"].toString();
        if (pid.isEmpty() || (dynamic_cast<juce::Slider*> (c) == nullptr && dynamic_cast<juce::Button*> (c) == nullptr))
            continue;
        bool showing = true;
        for (auto* p = c; p != nullptr && p != &page; p = p->getParentComponent())
            showing = showing && p->isVisible();
        const auto b = page.getLocalArea (c->getParentComponent(), c->getBounds()).toFloat();
        const auto onCanvas = canvas->getLocalArea (c->getParentComponent(), c->getBounds().toFloat());
        auto* parameter = page.processor.apvts.getParameter (pid);
        const bool stepper = dynamic_cast<vorn::ui::PressButton*> (c) != nullptr && parameter != nullptr
                             && parameter->getNumSteps() > 2 && parameter->getNumSteps() < 1000;
        if (showing && page.getLocalBounds().toFloat().contains (b))
            found.push_back ({ pid, onCanvas, stepper, scale });
    }
    return found;
}

/** The page's text buttons that show (their pid, empty for a button bound to none): a text on
    such a button's face is its caption, and names no other control. */
std::vector<Control> buttonFaces (PageBase& page, juce::Component* canvas = nullptr)
{
    if (canvas == nullptr)
        canvas = &page;
    std::vector<Control> faces;
    for (auto* c : page.controls)
    {
        if (dynamic_cast<juce::TextButton*> (c) == nullptr)
            continue;
        bool showing = true;
        for (auto* p = c; p != nullptr && p != &page; p = p->getParentComponent())
            showing = showing && p->isVisible();
        if (showing)
            faces.push_back ({ c->getProperties()["pid"].toString(), canvas->getLocalArea (c->getParentComponent(), c->getBounds().toFloat()) });
    }
    return faces;
}

/** What the check finds wrong with one control's name; empty when it shows one. */
juce::String nameFault (const Control& control, const juce::String& parameterName, const std::vector<ShownName>& shown,
                        const juce::Image& shot, const std::vector<Control>& faces = {})
{
    const bool unit = isUnitSwitch (control.pid);
    const float k = control.scale;
    auto labelBox = control.bounds.expanded (k * (unit ? kUnitReachX : kReachX), k * (unit ? kUnitReachY : kReachY));
    if (control.stepper)
        labelBox = labelBox.withTop (control.bounds.getY() - k * kStepperReachUp);
    juce::StringArray problems;
    for (const auto& s : shown)
    {
        if (! names (s.text, control.pid, parameterName) || ! labelBox.expanded (60.0f * k).intersects (s.box))
            continue;
        if (std::any_of (faces.begin(), faces.end(), [&] (const Control& face) {
                return face.pid != control.pid && face.bounds != control.bounds && face.bounds.contains (s.box.getCentre());
            }))
            continue;   // another button's caption
        const auto what = "'" + s.text + "' at " + s.box.toNearestInt().toString();
        if (! labelBox.contains (s.box))
        {
            problems.add (what + " is outside the label box");
            continue;
        }
        if (s.clipped)
        {
            problems.add (what + " is clipped");
            continue;
        }
        if (! s.art)
        {
            // The glyphs' ink is on screen: nothing drawn later covers them, and no other text
            // drawn later lies across them (whose ink may pass for theirs).
            if (const float share = inkShare (shot, s.box, inkOnScreen (shot, s.box, s.ink)); share < 0.12f)
            {
                problems.add (what + " shows " + juce::String (share, 3) + " of its ink");
                continue;
            }
            juce::String over;
            for (const auto& t : shown)
                if (! t.art && t.order > s.order && squeezed (t.text) != squeezed (s.text))
                {
                    const auto common = t.box.getIntersection (s.box);
                    if (common.getWidth() * common.getHeight() > 0.2f * s.box.getWidth() * s.box.getHeight())
                        over = t.text;
                }
            if (over.isNotEmpty())
            {
                problems.add (what + " lies under '" + over + "', drawn later");
                continue;
            }
        }
        else
        {
            // The art prints its ink where the geometry says, and the page shows that art there.
            const auto inArt = s.box.transformedBy (s.artToPage.inverted());
            if (const float share = inkShare (s.artImage, inArt, s.ink); share < 0.08f)
            {
                problems.add (what + ": the art has " + juce::String (share, 3) + " of its ink at " + inArt.toNearestInt().toString());
                continue;
            }
            if (const auto c = inkCentre (s.artImage, inArt, s.ink);
                std::abs (c.x - inArt.getCentreX()) > 0.2f * inArt.getWidth() || std::abs (c.y - inArt.getCentreY()) > 0.4f * inArt.getHeight())
            {
                problems.add (what + ": the art's print is centred on " + c.toInt().toString() + ", not on the geometry's "
                              + inArt.getCentre().toInt().toString());
                continue;
            }
            if (const float r = artShown (shot, s.box, s.artImage, s.artToPage); r < 0.6f)
            {
                problems.add (what + ": the page shows the art's print there at a correlation of " + juce::String (r, 2));
                continue;
            }
        }
        return {};
    }
    juce::String near;
    if (problems.isEmpty())
        for (const auto& s : shown)
            if (labelBox.intersects (s.box))
                near << (near.isEmpty() ? "; near it: " : ", ") << "'" << s.text << "' " << s.box.toNearestInt().toString();
    return "no name in the label box " + labelBox.toNearestInt().toString()
           + (problems.isEmpty() ? near : "; " + problems.joinIntoString ("; "));
}

/** A page drawn once at scale 1: its picture, the texts it drew and the names its art prints. */
struct Drawn
{
    juce::Image shot;
    std::vector<ShownName> shown;
};

Drawn draw (PageBase& page, const juce::StringArray& artFiles, bool withoutPixelScale)
{
    page.setBounds (0, 0, 1280, 720);
    page.tick();
    testui::Canvas canvas (1280, 720);
    canvas.context.withoutPixelScale = withoutPixelScale;
    page.paintEntireComponent (canvas.g, true);
    Drawn d { canvas.image, pageTexts (canvas.context.glyphs) };
    for (const auto& file : artFiles)
        for (auto& n : artNames (file, canvas.context.images, page.getLocalBounds().toFloat()))
            d.shown.push_back (n);
    return d;
}

using Setup = std::function<void (vorn::VornProcessor&, PageBase&)>;

struct PageCase
{
    const char* name;
    std::function<std::unique_ptr<PageBase> (vorn::VornProcessor&, testui::StubServices&)> make;
    std::map<juce::String, float> parameters;   // of the page's chain, set before the page is made
    juce::StringArray art;                      // art files whose printed names count
    bool withoutPixelScale = false;             // the page caches its fixed art at the pixel scale
    bool chainB = false;                        // the page edits chain B
    Setup setup = {};                           // puts the made page in a view of its own
    std::vector<Control> painted = {};          // controls the page paints and hit-tests itself
};

template <typename PageType>
std::function<std::unique_ptr<PageBase> (vorn::VornProcessor&, testui::StubServices&)> maker()
{
    return [] (vorn::VornProcessor& p, testui::StubServices& s) { return std::make_unique<PageType> (p, s); };
}

juce::File captureFile (const char* name)
{
    return juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models").getChildFile (name);
}

/** Row 1 of the pedal board scrolled to its far end. */
void scrollRowOneToItsEnd (vorn::ui::PreFxPage& page)
{
    page.row1Scroll = 1.0e6f;
    page.clampRow1Scroll();
    page.layoutRow1();
}

const Setup fourCapturePedals = [] (vorn::VornProcessor& p, PageBase& page) {
    for (int k = 0; k < 4; ++k)
        ASSERT_EQ (p.loadPedalCapture (k, captureFile ("wavenet.nam")), juce::String());
    page.refresh();
};

/** The amp capture loaded from the project's test data. */
Setup ampCapture (const char* file)
{
    return [file] (vorn::VornProcessor& p, PageBase& page) {
        ASSERT_EQ (p.loadAmpCapture (juce::File (VORN_TESTDATA_DIR).getChildFile (file), false), juce::String());
        page.refresh();
    };
}

const Setup tenView = [] (vorn::VornProcessor&, PageBase& page) { dynamic_cast<vorn::ui::EqPage&> (page).setTenView (true); };

Setup cabView (int view, int editCab = 0)
{
    return [view, editCab] (vorn::VornProcessor&, PageBase& page) {
        auto& cab = dynamic_cast<vorn::ui::CabPage&> (page);
        cab.editCab = editCab;
        cab.setView (view);
        cab.refresh();
    };
}

/** The TEN view's keys and band controls, which the EQ page paints and hit-tests itself: the
    caption keys, and per band the fader slot (GRAPHIC) or the band's cell (PARAMETRIC). */
std::vector<Control> tenControls (bool parametric)
{
    using namespace vorn::ui::tenui;
    std::vector<Control> found { { "teqOn", kPower }, { "teqMode", kModeG }, { "teqMode", kModeP },
                                 { "teqHpf", kHpf }, { "teqLpf", kLpf }, { "teqOut", kOut } };
    for (int b = 0; b < 10; ++b)
    {
        const auto band = juce::String (b + 1);
        if (parametric)
            found.push_back ({ "teqF" + band, { 100.4f + 108.8f * (float) b, 476.0f, 100.0f, 60.0f } });
        else
            found.push_back ({ "teqG" + band, { 146.4f + 108.8f * (float) b, 344.0f, 8.0f, 144.0f } });
    }
    return found;
}

/** Every page in every state that shows other controls: each amp face in either chain, the
    bass and keys plates, the cab's drawers and its second cab, the TEN view, the BINARY's
    other engine and TIME LAB's synced time, and the board's second row scrolled and filled.
    The private test skins of the CAPTURE amp are left out: they have no face art and print no
    names. */
const std::vector<PageCase>& pageCases()
{
    using namespace vorn::ui;
    static const std::vector<PageCase> cases {
        { "amp VADUDA", maker<AmpPage>(), { { "ampModel", 0.0f } }, { "amp_vaduda" } },
        { "amp DOZO", maker<AmpPage>(), { { "ampModel", 1.0f } }, { "amp_dozo" } },
        { "amp RIVAVOVORA", maker<AmpPage>(), { { "ampModel", 2.0f } }, { "amp_rivavovora" } },
        { "amp CAPTURE", maker<AmpPage>(), { { "ampModel", 3.0f } }, { "amp_capture" } },
        { "amp DIVEZI DO", maker<AmpPage>(), { { "ampModel", 4.0f } }, { "amp_vodove" } },
        { "amp RIZUVIRUR", maker<AmpPage>(), { { "anOn", 1.0f } }, { "amp_rizuvirur_mock" } },
        { "amp CAPTURE with a capture loaded", maker<AmpPage>(), { { "ampModel", 3.0f } }, { "amp_capture" }, false, false,
          ampCapture ("nam/models/wavenet.nam") },
        { "amp bass plate on DIVEZI DO", maker<AmpPage>(), { { "ampModel", 4.0f }, { "bassOn", 1.0f } }, { "amp_vodove" } },
        { "amp bass plate on VADUDA", maker<AmpPage>(), { { "ampModel", 0.0f }, { "bassOn", 1.0f } }, { "amp_vaduda" } },
        { "amp keys plate on RIVAVOVORA", maker<AmpPage>(), { { "ampModel", 2.0f }, { "keysOn", 1.0f } }, { "amp_rivavovora" } },
        { "amp keys plate on CAPTURE", maker<AmpPage>(), { { "ampModel", 3.0f }, { "keysOn", 1.0f } }, { "amp_capture" } },
        { "amp B VADUDA", maker<AmpPage>(), { { "ampModel", 0.0f } }, { "amp_vaduda" }, false, true },
        { "amp B DOZO", maker<AmpPage>(), { { "ampModel", 1.0f } }, { "amp_dozo" }, false, true },
        { "amp B RIVAVOVORA", maker<AmpPage>(), { { "ampModel", 2.0f } }, { "amp_rivavovora" }, false, true },
        { "amp B CAPTURE", maker<AmpPage>(), { { "ampModel", 3.0f } }, { "amp_capture" }, false, true },
        { "amp B DIVEZI DO", maker<AmpPage>(), { { "ampModel", 4.0f } }, { "amp_vodove" }, false, true },
        { "amp B bass plate", maker<AmpPage>(), { { "ampModel", 4.0f }, { "bassOn", 1.0f } }, { "amp_vodove" }, false, true },
        { "cab", maker<CabPage>(), {}, {} },
        { "cab EQ drawer", maker<CabPage>(), {}, {}, false, false, cabView (1) },
        { "cab CAB B drawer", maker<CabPage>(), {}, {}, false, false, cabView (2) },
        { "cab with CAB B on, editing A", maker<CabPage>(), { { "cabBOn", 1.0f } }, {}, false, false, cabView (0, 0) },
        { "cab with CAB B on, editing B", maker<CabPage>(), { { "cabBOn", 1.0f } }, {}, false, false, cabView (0, 1) },
        { "cab with CAB B on, B's EQ drawer", maker<CabPage>(), { { "cabBOn", 1.0f } }, {}, false, false, cabView (1, 1) },
        { "cab with CAB B on, CAB B drawer", maker<CabPage>(), { { "cabBOn", 1.0f } }, {}, false, false, cabView (2) },
        { "cab bass cabinet", maker<CabPage>(), { { "bassOn", 1.0f } }, {} },
        { "cab B", maker<CabPage>(), {}, {}, false, true },
        { "cab B EQ drawer", maker<CabPage>(), {}, {}, false, true, cabView (1) },
        { "eq", maker<EqPage>(), {}, { "eqf_art" } },
        { "eq TEN GRAPHIC", maker<EqPage>(), {}, {}, false, false, tenView, tenControls (false) },
        { "eq TEN PARAMETRIC", maker<EqPage>(), { { "teqMode", 1.0f } }, {}, false, false, tenView, tenControls (true) },
        { "post", maker<PostPage>(), {}, { "post_rack_noknobs" } },
        { "post BINARY CLASSIC, TIME LAB synced", maker<PostPage>(), { { "tlSync", 1.0f } }, { "post_rack_noknobs" }, false, false,
          [] (vorn::VornProcessor& p, PageBase& page) {
              p.binaryVersion.engine.store (1);
              page.refresh();
          } },
        { "practice", maker<PracticePage>(), {}, {}, true },
        { "pre-fx", maker<PreFxPage>(), {}, {} },
        { "pre-fx row 1 scrolled to its end", maker<PreFxPage>(), {}, {}, false, false,
          [] (vorn::VornProcessor&, PageBase& page) { scrollRowOneToItsEnd (static_cast<vorn::ui::PreFxPage&> (page)); } },
        { "pre-fx four capture pedals", maker<PreFxPage>(), {}, {}, false, false, fourCapturePedals },
        { "pre-fx four capture pedals, scrolled", maker<PreFxPage>(), {}, {}, false, false,
          [] (vorn::VornProcessor& p, PageBase& page) {
              fourCapturePedals (p, page);
              scrollRowOneToItsEnd (static_cast<vorn::ui::PreFxPage&> (page));
          } },
        { "pre-fx B", maker<PreFxPage>(), {}, {}, false, true },
    };
    return cases;
}

struct ControlNames : SharedProcessorSuite
{
    testui::StubServices services;
    juce::SharedResourcePointer<vorn::ui::VornLookAndFeel> look;

    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&*look); }
    void TearDown() override
    {
        for (auto* chain : { shared.get(), shared->chainB.get() })
            restore (*chain);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** Puts back everything a case changes: the parameters the cases set, the BINARY engine and
        the capture pedals. */
    static void restore (vorn::VornProcessor& chain)
    {
        for (const auto& c : pageCases())
            for (const auto& [id, value] : c.parameters)
                setToDefault (chain, id);
        for (const char* id : { "dualOn", "ampModel", "bassOn", "keysOn", "anOn" })
            setToDefault (chain, id);
        chain.binaryVersion.engine.store (2);
        for (int k = 0; k < 5; ++k)   // the amp capture and the capture pedals
            chain.frontSlots[(size_t) (vorn::VornProcessor::captureAmpSlot + k)].clear();
    }

    static void setToDefault (vorn::VornProcessor& chain, const juce::String& id)
    {
        if (auto* parameter = chain.apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }

    static void set (vorn::VornProcessor& chain, const juce::String& id, float value)
    {
        auto* parameter = chain.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::String parameterName (const juce::String& id) const
    {
        auto* parameter = shared->apvts.getParameter (id);
        return parameter != nullptr ? parameter->getName (100) : juce::String();
    }

    /** Every control of `controls` names itself among `shown` on `shot`. */
    void expectNamed (const char* what, const std::vector<Control>& controls, const std::vector<ShownName>& shown,
                      const juce::Image& shot, const std::vector<Control>& faces)
    {
        EXPECT_FALSE (controls.empty()) << what;
        for (const auto& control : controls)
        {
            const auto fault = nameFault (control, parameterName (control.pid), shown, shot, faces);
            EXPECT_TRUE (fault.isEmpty()) << what << ": " << control.pid << " (" << parameterName (control.pid) << ") at "
                                          << control.bounds.toNearestInt().toString() << ": " << fault;
        }
    }
};
} // namespace

TEST_F (ControlNames, EveryBoundKnobFaderAndSwitchShowsItsNameInItsLabelBox)
{
    for (const auto& c : pageCases())
    {
        SCOPED_TRACE (c.name);
        auto& chain = c.chainB ? *shared->chainB : *shared;
        for (const auto& [id, value] : c.parameters)
            set (chain, id, value);
        auto page = c.make (chain, services);
        if (c.setup)
            c.setup (chain, *page);
        const auto drawn = draw (*page, c.art, c.withoutPixelScale);
        auto controls = boundControls (*page);
        controls.insert (controls.end(), c.painted.begin(), c.painted.end());
        expectNamed (c.name, controls, drawn.shown, drawn.shot, buttonFaces (*page));
        page.reset();
        restore (chain);
    }
}

/** The side-by-side view of the two chains: each half is its page at half size under the
    window's frame, which names each half's amp; amp names in `artA` and `artB`. */
struct DualCase
{
    const char* name;
    int page;   // AMP, PRE FX or CAB
    std::map<juce::String, float> a, b;
    juce::StringArray artA, artB;
};

TEST_F (ControlNames, EveryBoundControlIsNamedInBothHalvesOfTheDualView)
{
    const DualCase cases[] {
        { "AMP: VADUDA | DOZO", 0, { { "ampModel", 0.0f } }, { { "ampModel", 1.0f } }, { "amp_vaduda" }, { "amp_dozo" } },
        { "AMP: RIVAVOVORA | CAPTURE", 0, { { "ampModel", 2.0f } }, { { "ampModel", 3.0f } }, { "amp_rivavovora" }, { "amp_capture" } },
        { "AMP: CAPTURE | CAPTURE", 0, { { "ampModel", 3.0f } }, { { "ampModel", 3.0f } }, { "amp_capture" }, { "amp_capture" } },
        { "AMP: DIVEZI DO in bass mode | VADUDA", 0, { { "ampModel", 4.0f }, { "bassOn", 1.0f } }, { { "ampModel", 0.0f } },
          { "amp_vodove" }, { "amp_vaduda" } },
        { "AMP: keys mode | DIVEZI DO", 0, { { "keysOn", 1.0f } }, { { "ampModel", 4.0f } }, { "amp_rivavovora" }, { "amp_vodove" } },
        { "PRE FX", 1, {}, {}, {}, {} },
        { "CAB", 2, {}, {}, {}, {} },
        { "CAB: CAB B on | bass mode", 2, { { "cabBOn", 1.0f } }, { { "bassOn", 1.0f } }, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set (*shared, "dualOn", 1.0f);
        for (const auto& [id, value] : c.a)
            set (*shared, id, value);
        for (const auto& [id, value] : c.b)
            set (*shared->chainB, id, value);
        {
            vorn::VornEditor editor (*shared);
            editor.viewMode = 1;
            editor.showPage (c.page);
            auto& root = *editor.root;
            testui::Canvas canvas (root.getWidth(), root.getHeight());
            for (auto* page : { editor.pages[c.page], editor.pagesB[c.page] })
                page->tick();
            root.paintEntireComponent (canvas.g, true);
            const auto texts = pageTexts (canvas.context.glyphs);
            const bool halves[] { false, true };
            for (bool isB : halves)
            {
                auto& page = *(isB ? editor.pagesB : editor.pages)[c.page];
                ASSERT_TRUE (page.isVisible());
                auto shown = texts;
                const auto place = root.getLocalArea (&page, page.getLocalBounds().toFloat());
                for (const auto& file : isB ? c.artB : c.artA)
                    for (auto& n : artNames (file, canvas.context.images, place))
                        shown.push_back (n);
                expectNamed (isB ? "B" : "A", boundControls (page, &root), shown, canvas.image, buttonFaces (page, &root));
            }
        }
        restore (*shared);
        restore (*shared->chainB);
    }
}
/** The glyph runs of `texts` drawn inside or across `box`: each must lie inside it, whole. */
juce::String textsPastTheirBox (const std::vector<ShownName>& texts, juce::Rectangle<float> box, size_t fromOrder)
{
    juce::StringArray faults;
    for (const auto& t : texts)
        if (t.order >= fromOrder && t.box.intersects (box) && (t.clipped || ! box.contains (t.box)))
            faults.add ("'" + t.text + "' at " + t.box.toNearestInt().toString() + (t.clipped ? " is clipped" : " runs past its box"));
    return faults.joinIntoString ("; ");
}

/** The showing controls of `page` (knobs, faders, switches, buttons, menus, text fields) that
    `box` covers, in the canvas units of `root`. */
juce::StringArray controlsUnder (PageBase& page, juce::Component& root, juce::Rectangle<float> box)
{
    juce::StringArray covered;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;
            const bool control = dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::Button*> (child) != nullptr
                                 || dynamic_cast<juce::ComboBox*> (child) != nullptr
                                 || dynamic_cast<juce::TextEditor*> (child) != nullptr;
            if (! control)
            {
                walk (*child);
                continue;
            }
            const auto at = root.getLocalArea (child, child->getLocalBounds().toFloat());
            if (at.intersects (box))
                covered.add (child->getProperties()["pid"].toString() + " '" + child->getName() + "' at " + at.toNearestInt().toString());
        }
    };
    walk (page);
    return covered;
}

/** What the window draws over its pages, a passing message and the input prompt, covers no
    control of the page on show (AMP, PRE FX, CAB, EQ, POST, PRACTICE and the A+B view) and
    leaves every control's name in view and every tab's caption and the logo readable; their
    own texts stay inside their boxes. The dual view's strips name each half inside its frame. */
TEST_F (ControlNames, NoMessagePromptOrStripIsDrawnOverANameOrPastItsBox)
{
    const auto longToast = juce::String (juce::CharPointer_UTF8 ("RIG: TWIN CLEAN  \xc2\xb7  "))
                           + juce::String::repeatedString ("a clean amp with a wide stereo spread, ", 3).trim();
    const juce::String rigToast (juce::CharPointer_UTF8 ("RIG: BLUES CRUNCH  \xc2\xb7  a warm crunch with a clean low end"));
    struct Case
    {
        const char* name;
        int page;
        std::map<juce::String, float> a, b;
        juce::StringArray art;
        juce::String toast;
        bool prompt = false, capture = false, dual = false;
    };
    const Case cases[] {
        { "toast over VADUDA", 0, { { "ampModel", 0.0f } }, {}, { "amp_vaduda" }, "RIG: TWIN CLEAN" },
        { "two-line toast over DOZO", 0, { { "ampModel", 1.0f } }, {}, { "amp_dozo" }, longToast },
        { "toast over DIVEZI DO in bass mode", 0, { { "ampModel", 4.0f }, { "bassOn", 1.0f } }, {}, { "amp_vodove" }, longToast },
        { "input prompt over a loaded capture", 0, { { "ampModel", 3.0f } }, {}, { "amp_capture" }, {}, true, true },
        { "A+B: a capture | DIVEZI DO", 0, { { "ampModel", 3.0f } }, { { "ampModel", 4.0f } }, { "amp_capture" }, {}, false, true, true },
        { "toast and prompt on A+B's amps", 0, { { "ampModel", 3.0f } }, { { "ampModel", 4.0f } }, { "amp_capture" }, rigToast, true, true,
          true },
        { "toast and prompt over PRE FX", 1, {}, {}, {}, rigToast, true },
        { "two-line toast over PRE FX", 1, {}, {}, {}, longToast },
        { "toast and prompt over PRE FX in bass mode", 1, { { "bassOn", 1.0f } }, {}, {}, rigToast, true },
        { "toast and prompt on A+B's PRE FX", 1, {}, {}, {}, rigToast, true, false, true },
        { "toast and prompt over CAB", 2, {}, {}, {}, longToast, true },
        { "toast and prompt over CAB with CAB B on", 2, { { "cabBOn", 1.0f } }, {}, {}, rigToast, true },
        { "toast and prompt on A+B's CAB", 2, {}, {}, {}, rigToast, true, false, true },
        { "toast and prompt over EQ", 3, {}, {}, { "eqf_art" }, longToast, true },
        { "toast and prompt over POST FX", 4, {}, {}, { "post_rack_noknobs" }, longToast, true },
        { "toast and prompt over PRACTICE", 5, {}, {}, {}, longToast, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.dual)
            set (*shared, "dualOn", 1.0f);
        for (const auto& [id, value] : c.a)
            set (*shared, id, value);
        for (const auto& [id, value] : c.b)
            set (*shared->chainB, id, value);
        if (c.capture)
            ASSERT_EQ (shared->loadAmpCapture (juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/wavenet.nam"), false),
                       juce::String());
        {
            vorn::VornEditor editor (*shared);
            editor.viewMode = c.dual ? 1 : 0;
            editor.showPage (c.page);
            auto& root = *editor.root;
            juce::Array<PageBase*> shownPages { editor.pages[c.page] };
            if (c.dual)
                shownPages.add (editor.pagesB[c.page]);
            for (auto* page : shownPages)
            {
                ASSERT_TRUE (page->isVisible());
                page->refresh();
                page->tick();
            }
            if (c.toast.isNotEmpty())
                editor.toast (c.toast);
            if (c.prompt)
            {
                editor.calPrompt->setVisible (true);
                editor.calPrompt->toFront (false);
            }
            testui::Canvas canvas (root.getWidth(), root.getHeight());
            canvas.context.withoutPixelScale = c.page == 5;   // the practice page caches its art at the pixel scale
            root.paintEntireComponent (canvas.g, true);
            const auto texts = pageTexts (canvas.context.glyphs);
            for (auto* page : shownPages)
            {
                auto shown = texts;
                if (page == editor.pages[c.page])
                    for (const auto& file : c.art)
                        for (auto& n : artNames (file, canvas.context.images, root.getLocalArea (page, page->getLocalBounds().toFloat())))
                            shown.push_back (n);
                expectNamed (c.name, boundControls (*page, &root), shown, canvas.image, buttonFaces (*page, &root));
            }

            // The tabs' captions and the logo are still there to read.
            for (const auto& t : texts)
                if (t.box.getBottom() <= 104.0f && t.box.getY() >= 64.0f && t.text.isNotEmpty())
                    EXPECT_GE (inkShare (canvas.image, t.box, inkOnScreen (canvas.image, t.box, t.ink)), 0.12f)
                        << "'" << t.text << "' at " << t.box.toNearestInt().toString() << " is covered";

            juce::Array<juce::Rectangle<float>> cards;
            if (c.toast.isNotEmpty())
            {
                auto v = editor.headerValues();
                ASSERT_TRUE (vorn::ui::HeaderPainter::toastShowing (v));
                const auto box = vorn::ui::HeaderPainter::toastArea (v).toFloat();
                juce::String drawn;
                size_t first = canvas.context.glyphs.size();
                for (size_t i = 0; i < texts.size(); ++i)
                    if (box.contains (texts[i].box))
                    {
                        drawn << texts[i].text << " ";
                        first = std::min (first, texts[i].order);
                    }
                EXPECT_EQ (squeezed (drawn), squeezed (c.toast)) << "the whole message, in its box";
                EXPECT_EQ (textsPastTheirBox (texts, box, first), juce::String());
                cards.add (box);
            }
            if (c.prompt)
            {
                const auto box = root.getLocalArea (editor.calPrompt.get(), editor.calPrompt->getLocalBounds().toFloat());
                size_t first = canvas.context.glyphs.size();
                for (const auto& t : texts)
                    if (box.contains (t.box))
                        first = std::min (first, t.order);
                ASSERT_LT (first, canvas.context.glyphs.size()) << "the prompt says nothing";
                EXPECT_EQ (textsPastTheirBox (texts, box, first), juce::String());
                EXPECT_GE (box.getY(), 104.0f) << "the prompt lies over the tabs";
                cards.add (box);
            }
            for (const auto& box : cards)
                for (auto* page : shownPages)
                    EXPECT_EQ (controlsUnder (*page, root, box).joinIntoString ("; "), juce::String())
                        << "the card at " << box.toNearestInt().toString() << " covers controls";
            if (cards.size() == 2)
                EXPECT_FALSE (cards[0].intersects (cards[1])) << "the toast lies over the prompt";

            if (c.dual && c.page == 0)
                for (auto* half : { editor.pages[0], editor.pagesB[0] })
                {
                    // Each half's texts, its frame's strip among them, stay inside the half.
                    const auto place = root.getLocalArea (half, half->getLocalBounds().toFloat()).withTop (104.0f);
                    for (const auto& t : texts)
                        if (t.box.intersects (place) && t.box.getY() < place.getBottom() - 1.0f
                            && std::none_of (cards.begin(), cards.end(), [&] (auto b) { return b.contains (t.box); }))
                            EXPECT_TRUE (place.expanded (2.0f).contains (t.box) && ! t.clipped)
                                << "'" << t.text << "' at " << t.box.toNearestInt().toString() << " runs out of its half "
                                << place.toNearestInt().toString();
                }
        }
        restore (*shared);
        restore (*shared->chainB);
    }
}

TEST_F (ControlNames, TheCheckFailsOnANameRemovedMovedOrCoveredOnThePageOrOnTheArt)
{
    // The post page names KEY itself and has FEEDBACK printed on its art.
    auto page = std::make_unique<vorn::ui::PostPage> (*shared, services);
    const auto drawn = draw (*page, { "post_rack_noknobs" }, false);
    const auto controls = boundControls (*page);
    const auto controlOf = [&] (const juce::String& pid) {
        for (const auto& c : controls)
            if (c.pid == pid)
                return c;
        ADD_FAILURE() << pid;
        return Control {};
    };
    const auto indexOf = [] (const Drawn& d, const juce::String& text) {
        for (size_t i = 0; i < d.shown.size(); ++i)
            if (d.shown[i].text == text)
                return i;
        ADD_FAILURE() << text;
        return (size_t) 0;
    };
    /** Paints `box` (page units, or pixels of `image`) over in the colour just above it. */
    const auto paintOver = [] (juce::Image& image, juce::Rectangle<float> box) {
        const auto area = box.getSmallestIntegerContainer().expanded (1);
        juce::Graphics g (image);
        g.setColour (image.getPixelAt (area.getCentreX(), juce::jmax (0, area.getY() - 2)));
        g.fillRect (area);
    };

    struct Plant
    {
        const char* what;
        const char* pid;
        const char* text;
        std::function<void (Drawn&, size_t)> plant;
        const char* expected;   // a phrase of the fault the check reports
    };
    const Plant plants[] {
        { "the page draws no KEY", "vlKey", "KEY", [] (Drawn& d, size_t i) { d.shown.erase (d.shown.begin() + (long) i); },
          "no name in the label box" },
        { "the page draws KEY 40 units higher", "vlKey", "KEY", [] (Drawn& d, size_t i) { d.shown[i].box.translate (0.0f, -40.0f); },
          "outside the label box" },
        { "something drawn later covers KEY", "vlKey", "KEY", [&] (Drawn& d, size_t i) { paintOver (d.shot, d.shown[i].box); },
          "of its ink" },
        { "another text drawn later lies across KEY", "vlKey", "KEY",
          [] (Drawn& d, size_t i) {
              auto across = d.shown[i];
              across.text = "SCALE";
              across.order = d.shown[i].order + 1;
              d.shown.push_back (across);
          },
          "lies under 'SCALE'" },
        { "the art prints no FEEDBACK", "tlFb", "FEEDBACK",
          [&] (Drawn& d, size_t i) {
              auto& s = d.shown[i];
              s.artImage = s.artImage.createCopy();
              paintOver (s.artImage, s.box.transformedBy (s.artToPage.inverted()));
          },
          "the art has" },
        { "the art prints FEEDBACK 20 units off the geometry's place", "tlFb", "FEEDBACK",
          [] (Drawn& d, size_t i) { d.shown[i].box.translate (20.0f, 0.0f); }, "the art's print is centred" },
        { "the page covers the art's FEEDBACK", "tlFb", "FEEDBACK", [&] (Drawn& d, size_t i) { paintOver (d.shot, d.shown[i].box); },
          "the page shows the art's print" },
    };
    for (const auto& p : plants)
    {
        SCOPED_TRACE (p.what);
        const auto control = controlOf (p.pid);
        ASSERT_TRUE (nameFault (control, parameterName (p.pid), drawn.shown, drawn.shot).isEmpty());
        Drawn planted { drawn.shot.createCopy(), drawn.shown };
        p.plant (planted, indexOf (planted, p.text));
        const auto fault = nameFault (control, parameterName (p.pid), planted.shown, planted.shot);
        EXPECT_TRUE (fault.contains (p.expected)) << "the check reports \"" << fault << "\"";
    }
}
} // namespace control_names_test
