// Board painting: the slate, the pedals and their lights, row 1, the capture pedals, VODURU, FX LOOP and the captions.
#include "ui/pages/prefx/PreFxPage.h"

#include "dsp/modulation/Mira.h"
#include "dsp/pitch/Whammy.h"
#include "engine/rig/PedalOrder.h"
#include "engine/rig/PostCabOrder.h"
#include "ui/Art.h"
#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"
#include "ui/pages/prefx/BoardGeometry.h"
#include "ui/pages/prefx/PedalArt.h"
#include "ui/pages/prefx/PedalPrinting.h"

#include <algorithm>
#include <cmath>

namespace vorn::ui
{

namespace prefxpage
{
namespace
{
// Gives an empty string when the id names no choice parameter or the index lies outside its list,
// so the caller can draw the result without checking it.
juce::String choiceName (VornProcessor& p, const char* id, int index)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter (id)))
        if (index >= 0 && index < choice->choices.size())
            return choice->choices[index];
    return {};
}
} // namespace
} // namespace prefxpage
using namespace prefxpage;

//==============================================================================
float PreFxPage::neutronLight (float g)
{
    // A negative g means full light. Otherwise the light falls by g / 16 down to a floor of 0.6: g
    // = 4 gives 0.75, and from g = 6.4 on it stays at 0.6. The floor is reached well before the
    // inner cap of 0.75 matters.
    return g < 0.0f ? 1.0f : juce::jmax (0.6f, 1.0f - juce::jmin (0.75f, g / 16.0f));
}

// Measures the lamp against its own recent peak, so that weak and strong sweeps both show clearly,
// and maps the result to 0.6..1. The call changes cepheidPeak, so the peak decays per call and not
// per second; paintBoardPedal() makes one call for each painting of unit 6 while it is on.
float PreFxPage::cepheidLight (float lamp, float intensity)
{
    const float v = juce::jlimit (0.0f, 1.0f, lamp);
    // The peak jumps up to a brighter lamp at once and loses 1.5% on each call after that. It is
    // never below v, so the quotient in the return cannot pass 1.
    cepheidPeak = juce::jmax (0.985f * cepheidPeak, v);
    const float c = juce::jlimit (0.0f, 1.0f, intensity);
    // t is the least reference level for the given intensity, which keeps a faint lamp from being
    // stretched to full light. At intensity 1 it is 0.5, so a lamp and peak of 0.25 give 0.6 + 0.4
    // * 0.5 = 0.8; at intensity 0 it is only about 0.002.
    const float t = 0.5f * std::pow (0.98f * std::pow (c, 1.6f) + 0.02f, 1.4f);
    return 0.6f + 0.4f * juce::jmin (1.0f, v / juce::jmax (0.0001f, juce::jmax (t, cepheidPeak)));
}

// Tells where a capture sits in the chain, for the line above its tile. Slots 0 to 3 are units 7
// to 10 in the order. The result is empty when there is nothing to tell, and paintCaptures() then
// draws no caption.
juce::String PreFxPage::captureChainCaption (const std::array<int, 13>& order, int slot)
{
    const int u = 7 + slot;
    const auto it = std::find (order.begin(), order.end(), u);
    if (it == order.end())
        return {};
    const int p = (int) (it - order.begin());
    // Looks for a unit that is not a capture behind this one. If only captures follow, or nothing
    // does, the caption is left out. The search may start at it + 1 because it was found, so the
    // range is at worst empty.
    const bool boardFollows = std::any_of (it + 1, order.end(), [] (int v) { return v < 7 || v > 10; });
    if (! boardFollows)
        return {};
    // The test for p == 0 also guards the index p - 1. With unit 8 right behind unit 2, slot 1
    // reads "AFTER " and the display name of unit 2.
    return p == 0 ? juce::String ("FIRST IN CHAIN") : "AFTER " + pedalorder::displayName (order[(size_t) (p - 1)]);
}

// Finds the file's place among its siblings by full path, ignoring case, and counts from 1: the
// third of four files reads "3 / 4" before the kind. A path that is not in the list counts as 1,
// and an empty list as a total of 1, so the text never shows a zero.
juce::String PreFxPage::capturePositionText (const juce::Array<juce::File>& siblings, const juce::String& path,
                                             const juce::String& kind)
{
    int n = 1;
    for (int i = 0; i < siblings.size(); ++i)
        if (siblings[i].getFullPathName().equalsIgnoreCase (path))
            n = i + 1;
    const int N = juce::jmax (1, siblings.size());
    return juce::String (n) + " / " + juce::String (N) + juce::String::fromUTF8 (" \xc2\xb7 ") + kind;
}

// Builds the line at the foot of the page from the parameters and the two orders. The pedals are
// sorted into a main chain and a loop list in one walk; the amp and cab, VODURU in its post
// position, the loop and the post-cab units are then appended in that sequence.
juce::String PreFxPage::signalCaption() const
{
    const bool bass = getParam ("bassOn") > 0.5f, auOn = getParam ("auOn") > 0.5f, auPre = getParam ("auPre") > 0.5f;
    const bool loop = getParam ("fxLoop") > 0.5f, keys = getParam ("keysOn") > 0.5f, amp = getParam ("ampOn") > 0.5f;
    const bool pre = auOn && auPre;
    const auto order = orderSource().getPedalOrder();
    // h becomes the last position holding unit 0 or 1, since later hits overwrite earlier ones.
    // VODURU in its pre position is named straight after it. If neither unit is in the order, h
    // stays -1 and VODURU is named ahead of the walk instead.
    int h = -1;
    for (int k = 0; k < 13; ++k)
        if (order[(size_t) k] == 0 || order[(size_t) k] == 1)
            h = k;
    juce::StringArray main, inLoop;
    if (bass)
        main.add ("VODOVE (clean DI)");
    if (h == -1 && pre)
        main.add ("VODURU");
    for (int k = 0; k < 13; ++k)
    {
        const int u = order[(size_t) k];
        if (u >= 7 && u <= 10)
        {
            // An empty capture slot keeps its place in the order but is not named. Unit 7 is slot
            // 0 and is printed as CAPTURE 1, hence the two different subtractions.
            if (slotLoaded (u - 7))
                main.add ("CAPTURE " + juce::String (u - 6));
        }
        else if (! (bass && u == 3))
        {
            // With the loop on, units 3 to 6 move from the main chain to the loop list and keep
            // their relative order there. In bass mode unit 3 reaches neither list, because it
            // already opens the caption as the clean DI.
            if (loop && u >= 3 && u <= 6)
                inLoop.add (pedalorder::displayName (u));
            else
                main.add (pedalorder::displayName (u));
        }
        // Tested after the unit's own name has been added, so that VODURU follows the unit at h
        // and does not precede it.
        if (k == h && pre)
            main.add ("VODURU");
    }
    auto caption = "SIGNAL: " + main.joinIntoString (" > ");
    // The keys setting wins over the amp setting: with keys on, the amp is not looked at. With
    // both off only the cab is named.
    caption += keys ? " (KEYS: no amp / cab)" : amp ? " > AMP > CAB" : " > CAB";
    if (bass)
        caption += " (+ BASS LOWS / DI)";
    if (auOn && ! auPre)
        caption += " > VODURU";
    if (loop)
        caption += " > LOOP: " + inLoop.joinIntoString (" > ");
    juce::StringArray post;
    for (int q : orderSource().getPostOrder())
        post.add (postcaborder::displayName (q));
    return caption + " > " + post.joinIntoString (" > ");
}

//==============================================================================
void PreFxPage::paint (juce::Graphics& g)
{
    const float scale = pixelScaleOf (g);
    {
        // The cached slate is sized in device pixels, so it is rescaled once per size and not on
        // each repaint; a width of 1280 at scale 1.5 gives a W of 1920. The transform below
        // shrinks it back to the page's own units. The lower limit of 1 keeps a page without size
        // from asking for an empty image and from dividing by zero.
        const int W = juce::jmax (1, ni (scale * (float) getWidth())), H = juce::jmax (1, ni (scale * (float) getHeight()));
        if (! slateCache.isValid() || slateCache.getWidth() != W || slateCache.getHeight() != H)
        {
            const auto slate = boardSlate();
            // Without a slate the cache stays invalid, so the next paint asks boardSlate() again.
            slateCache = slate.isValid() ? slate.rescaled (W, H, juce::Graphics::highResamplingQuality) : juce::Image();
        }
        // The slate is opaque and covers the page exactly; black shows only without it.
        if (! slateCache.isValid())
            g.fillAll (juce::Colours::black);
        else
            g.drawImageTransformed (slateCache, juce::AffineTransform::scale ((float) getWidth() / (float) W, (float) getHeight() / (float) H));
    }
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The sequence decides what lies on top: units 1 and 4 are painted last, so their pictures
    // cover a neighbour's wherever the two meet.
    for (int unit : { 0, 2, 3, 5, 6, 1, 4 })
        paintBoardPedal (g, unit, scale);
    paintMagnetar (g);
    paintCaptures (g);
    paintVoduru (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    paintRowUnits (g);

    // This label belongs to unit 1 and takes its x from there, but it is drawn after all the
    // pedals and tiles, so none of their pictures can cover it.
    const float nx = artLeft (1);
    drawLabel (g, "OTA", { ni (nx + 24.8f), 178, 32, 14 }, 8.5f, lit ("ncClassic") ? colours::amber : juce::Colour (0xffeeeeea),
               juce::Justification::centred, true);
    paintFxLoop (g);
    drawLabel (g, signalCaption(), { 0, 700, 1280, 18 }, 10.0f, colours::dim, juce::Justification::centred, true);
}

// Draws one photograph through a cache of copies in device size. Clip and opacity are the caller's
// business: whatever opacity is set on g applies to the photograph, which is why the callers set
// it to 1 first.
void PreFxPage::drawPhoto (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    // Photographs are drawn from copies rescaled once to their device-pixel size and placed on
    // whole device pixels, so a repaint only blends pixels instead of resampling each photograph.
    if (! image.isValid())
        return;
    // The lower limit keeps the divisions by s further down away from zero.
    const float s = juce::jmax (0.01f, pixelScaleOf (g));
    // Each copy is made for one pixel scale. When the scale changes, for instance on moving to
    // another screen, all of them are useless and are dropped together.
    if (s != photoCacheScale)
    {
        photoCache.clear();
        photoCacheScale = s;
    }
    const int W = juce::jmax (1, ni (area.getWidth() * s)), H = juce::jmax (1, ni (area.getHeight() * s));
    // The key is the pixel data and the target size, so two Image handles on the same pixels share
    // one copy, while one picture used at two sizes gets two. A new key starts with an invalid
    // image, which the next step fills.
    auto& scaled = photoCache[{ image.getPixelData(), W, H }];
    if (! scaled.isValid())
        scaled = image.rescaled (W, H, juce::Graphics::highResamplingQuality);
    // Rounds the corner to whole device pixels and converts it back to page units. At s = 1.5 an x
    // of 10.3 becomes 15.45, then 15, then 10.0. The copy is drawn at 1 / s, so its pixels fall
    // exactly on those of the screen.
    const float x = std::round (area.getX() * s) / s, y = std::round (area.getY() * s) / s;
    g.drawImageTransformed (scaled, juce::AffineTransform::scale (1.0f / s).translated (x, y));
}

// Paints one pedal from the bottom up: the face, then the picture of the unlit light laid over it,
// then the lettering and the amber rings. A face shows its light burning, so a dimmer light means
// a more opaque patch. Art, light and print positions all hang on artLeft (unit), so they move
// together.
void PreFxPage::paintBoardPedal (juce::Graphics& g, int unit, float pixelScale)
{
    const juce::Colour ink (0xffeeeeea);
    const auto C = juce::Justification::centred, L = juce::Justification::centredLeft, R = juce::Justification::centredRight;
    const bool crescent = unit == 4;
    // The art is laid out on 330 x 471 units and drawn here at 0.6, which gives 198 x 282.6. The
    // factor 0.6 for the light's position, and its size of 19.2 for 32 units, come from the same
    // scale and must change with it.
    const juce::Rectangle<float> P (artLeft (unit), 12.0f, 198.0f, 282.6f);
    // Maps the unit number to its row in the stock art and geometry tables. Unit 4 has no row, and
    // its -1 must never be used as an index: each lookup below tests crescent first. Units 1 and 5
    // share the geometry of row 3, but unit 1 has its own face and light.
    static const int rowOf[] = { 0, 3, 1, 2, -1, 3, 4 };
    const juce::Image& face = unit == 1 ? neutronFace : crescent ? crescentFace : stockFace[(size_t) rowOf[unit]];
    const juce::Image& ledOff = unit == 1 ? neutronLedOff : crescent ? crescentLedOff : stockLedOff[(size_t) rowOf[unit]];
    const Pedal& geom = crescent ? kEcGeom : kPedal[(size_t) rowOf[unit]];

    if (face.isValid())
    {
        juce::Graphics::ScopedSaveState save (g);
        // The clip is narrower than P, so the margins of the photograph do not paint over the
        // neighbours. It ends with this block, and the light and lettering are not cut by it.
        g.reduceClipRegion (ni (drawnLeft (unit)), 12, crescent ? 136 : 181, 283);
        g.setOpacity (1.0f);   // images take the current colour's alpha
        drawPhoto (g, face, P);
    }

    static const char* const onIds[] = { "hzOn", "ncOn", "puOn", "quOn", "ecOn", "orOn", "cpOn" };
    const bool on = lit (onIds[unit]);
    float patch = 0.0f;
    // The meter is read with relaxed ordering, which is enough for a single number that is only
    // shown. While on, the light stays between 0.6 and 1, so the patch is at most 0.4 opaque; off,
    // it covers the light fully.
    if (unit == 1)
        patch = 1.0f - (on ? neutronLight (processor.neutron[0].meter.load (std::memory_order_relaxed)) : 0.0f);
    else if (unit == 4)
    {
        // The patch follows the position but stays faint while the pedal is on: 1 gives no patch,
        // 0.5 gives 0.15 and 0 gives 0.3. A negative position counts as darkest, at 0.3. Full
        // cover is kept for the pedal being off.
        const float v = processor.crescent.position();
        patch = on ? 0.3f * (v < 0.0f ? 1.0f : 1.0f - juce::jmin (1.0f, v)) : 1.0f;
    }
    else if (unit == 6)
    {
        // While the pedal is off the level stays 0 and the stored peak is cleared, so that
        // switching on again starts from the lamp's present brightness and not from an old
        // maximum.
        float level = 0.0f;
        if (on)
            level = cepheidLight (cepheidLamp(), getParam ("cpIntensity"));
        else
            cepheidPeak = 0.0f;
        patch = 1.0f - level;
    }
    else
        patch = on ? 0.0f : 1.0f;
    if (patch > 0.001f && ledOff.isValid())
    {
        // The opacity stays set on g until it is changed, so it goes back to 1 after the patch;
        // otherwise a picture drawn later could come out faded.
        g.setOpacity (juce::jmin (1.0f, patch));
        g.drawImage (ledOff, { P.getX() + 0.6f * (float) geom.ledOffX, 12.0f + 0.6f * (float) geom.ledOffY, 19.2f, 19.2f });
        g.setOpacity (1.0f);
    }

    // Positions passed to print are in the art's 330 x 471 units, so x = 165 is the middle of the
    // pedal. The lamp helper below takes page units instead, which is why its callers add P.getX()
    // themselves.
    auto print = [&] (const char* text, float x, float y, float size, float tracking, juce::Justification j, juce::Colour c) {
        pedalPrint (g, P, text, x, y, size, tracking, c, j, true);
    };
    // Draws a ring around a small light: a dark edge, a wide faint glow and a solid amber line on
    // the same circle. Centre and radius are rounded to device pixels to keep the line crisp: at
    // scale 1.5 the radius 9.22 becomes 14 pixels, or about 9.33.
    auto lamp = [&] (float cx, float cy) {
        const float s = juce::jmax (1.0f, pixelScale);
        auto snap = [s] (float v) { return std::round (v * s) / s; };
        const float x = snap (cx), y = snap (cy), r = snap (9.22f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
        g.drawEllipse (x - r, y - r, 2 * r, 2 * r, 1.8f);
        g.setColour (colours::amber.withAlpha ((juce::uint8) 0x38));
        g.drawEllipse (x - r, y - r, 2 * r, 2 * r, 2.7f);
        g.setColour (colours::amber);
        g.drawEllipse (x - r, y - r, 2 * r, 2 * r, 1.8f);
    };
    // Each pedal prints the name its MIDI map and tips use, over its kind (as NEUTRON does).
    const auto model = [&] (const char* text, const Pedal& p) {
        print (text, 165.0f, p.nameY + 16.0f - 30.0f, 17.0f, 0.22f, C, juce::Colour (0xfff2efe8));
    };
    switch (unit)
    {
        case 0:
            model ("HORIZON", kPedal[0]);
            pedalPrintStd (g, P, kPedal[0], { "THRESH", "RELEASE", "SUSTAIN" }, juce::String::fromUTF8 ("GATE \xc2\xb7 SUSTAIN"));
            print ("PALM TIGHT", 68.0f, 349.0f + 0.8f * kPedal[0].knobR, 10.0f, 0.04f, C, ink);
            break;
        case 2:
            model ("PULSAR", kPedal[1]);
            pedalPrintStd (g, P, kPedal[1], { "DRIVE", "TONE", "LEVEL" }, juce::String::fromUTF8 ("OVERDRIVE \xc2\xb7 BOOST"));
            print ("TIGHT", 68.0f, 349.0f + 0.8f * kPedal[1].knobR, 11.0f, 0.04f, C, ink);
            break;
        case 3:
            model ("VODOVE", kPedal[2]);
            pedalPrintStd (g, P, kPedal[2], { "OCT -1", "OCT +1", "DIRECT" }, "OCTAVE");
            break;
        case 5:
        {
            model ("ORBIT", kPedal[3]);
            pedalPrintStd (g, P, kPedal[3], { "RATE", "DEPTH", "MIX" }, "CHORUS");
            static const char* const voices[] = { "MODERN", "CLASSIC", "DIMENSION" };
            // The limit keeps the index inside the three names whatever the parameter holds.
            print (voices[juce::jlimit (0, 2, na (getParam ("orVoice")))], 149.0f, 299.0f, 10.5f, 0.02f, R, ink);
            print ("VOICE", 181.0f, 299.0f, 10.0f, 0.04f, L, ink);
            break;
        }
        case 6:
            model ("CEPHEID", kPedal[4]);
            pedalPrintStd (g, P, kPedal[4], { "SPEED", "INTENSITY", "VOLUME" }, "OPTICAL VIBE");
            print ("CHORUS", 133.0f, 275.0f, 10.5f, 0.04f, R, ink);
            print ("VIBRATO", 133.0f, 307.0f, 10.5f, 0.04f, R, ink);
            print ("DEEP", 234.0f, 291.0f, 9.5f, 0.04f, L, ink);
            // The ring needs both the pedal and its switch on, so a switched-off pedal shows no
            // ring even if the option is still set.
            if (on && lit ("cpDeep"))
                lamp (P.getX() + 128.4f, 186.6f);
            break;
        case 1:
            print ("NEUTRON", 165.0f, 239.0f, 17.0f, 0.22f, C, juce::Colour (0xfff2efe8));
            // Unit 1 has no entry of its own in kPedal and prints with row 3, the same row that
            // rowOf gives it. Moving anything in that row therefore moves the lettering of both
            // units 1 and 5.
            pedalPrintStd (g, P, kPedal[3], { "SQUEEZE", "ATTACK", "LEVEL" }, "COMPRESSOR");
            print ("BLEND", 68.0f, 369.24f, 11.0f, 0.04f, C, ink);
            break;
        case 4:
        {
            print ("CRESCENT", 165.0f, 190.0f, 17.0f, 0.22f, C, juce::Colour (0xfff2efe8));
            const float c = P.getX() + 99.0f;
            {
                juce::Graphics::ScopedSaveState save (g);
                juce::Path moon;
                moon.addEllipse (c - 5.4f, 108.6f - 5.4f, 10.8f, 10.8f);
                moon.addEllipse (c + 2.97f - 5.4f, 107.952f - 5.4f, 10.8f, 10.8f);
                // With the even-odd rule the overlap of the two equal circles is left out, so two
                // slivers remain, one on each side. Only the first circle is filled afterwards, so
                // the sliver belonging to the second one stays unpainted and a single crescent is
                // left.
                moon.setUsingNonZeroWinding (false);
                g.reduceClipRegion (moon);
                g.reduceClipRegion (ni (c - 5.4f), 103, 11, 11);
                g.setColour (juce::Colour (0xebf2efe8));
                g.fillEllipse (c - 5.4f, 108.6f - 5.4f, 10.8f, 10.8f);
            }
            print ("PHASER", 165.0f, 217.0f, 11.0f, 0.14f, C, juce::Colour (0xffe4e4de));
            print ("SPEED", 168.0f, 133.075f, 11.5f, 0.03f, C, ink);
            // BLOCK and SCRIPT are the two ends of one switch: while the pedal is on exactly one
            // of them is amber, and while it is off neither is.
            const bool block = lit ("ecBlock");
            print ("BLOCK", 127.0f, 254.0f, 10.0f, 0.04f, R, block && on ? colours::amber : ink);
            print ("SCRIPT", 127.0f, 282.0f, 10.0f, 0.04f, R, ! block && on ? colours::amber : ink);
            print ("SCOOP", 214.0f, 234.0f, 10.0f, 0.04f, C, ink);
            print ("STEREO", 222.0f, 322.0f, 9.5f, 0.04f, C, ink);
            if (on && lit ("ecScoop"))
                lamp (P.getX() + 128.4f, 172.8f);
            break;
        }
        default: break;
    }
}

// Paints the face, the lettering, the dots of the sweep and the SYNC button, in that order, so
// that the moving lights and the button lie over the photograph.
void PreFxPage::paintMagnetar (juce::Graphics& g)
{
    const auto r = tile (-1);
    // The positions below are in the art's own units. Those handed to pedalPrint() go in as they
    // are, together with r; those drawn directly must be multiplied by sx and sy and added to the
    // corner of r.
    const float sx = artScaleX (r), sy = artScaleY (r);
    g.setOpacity (1.0f);
    if (magnetarFace.isValid())
        drawPhoto (g, magnetarFace, r);
    const juce::Colour ink (0xffeeeeea);
    const auto C = juce::Justification::centred;
    static const char* const names[] = { "RATE", "DEPTH", "MANUAL", "REGEN", "MIX", "WIDTH" };
    for (size_t k = 0; k < 6; ++k)
        pedalPrint (g, r, names[k], kPedal[6].knobX[k], 106.525f, 9.0f, 0.02f, ink, C, true);
    pedalPrint (g, r, "MAGNETAR", 330.0f, 136.0f, 14.0f, 0.22f, juce::Colour (0xfff2efe8), C, true);
    pedalPrint (g, r, "DOUBLE FLANGER", 330.0f, 156.0f, 9.5f, 0.14f, juce::Colour (0xffe4e4de), C, true);
    // The row of dots follows the sweep: the lit dot is where the flange sits now.
    pedalPrint (g, r, "SWEEP", 330.0f, pedalgeom::kMagDots[0][1] + 16.0f, 8.0f, 0.1f, juce::Colour (0xffc4d2ff), C, true);
    // Prints a real minus sign, U+2212, for negative regeneration and a plus otherwise.
    pedalPrint (g, r, lit ("mgRegenNeg") ? juce::String::charToString ((juce::juce_wchar) 0x2212) : juce::String ("+"), 75.0f, 233.0f, 11.0f, 0.0f, ink, C, true);
    static const char* const modes[] = { "NORMAL", "MATRIX", "THRU-0" };
    static const char* const shapes[] = { "TRI", "SINE", "RANDOM" };
    pedalPrint (g, r, modes[juce::jlimit (0, 2, na (getParam ("mgMode")))], 142.0f, 233.0f, 8.5f, 0.02f, ink, C, true);
    pedalPrint (g, r, shapes[juce::jlimit (0, 2, na (getParam ("mgShape")))], 290.0f, 233.0f, 8.5f, 0.02f, ink, C, true);
    const std::pair<const char*, float> legends[] = { { "REGEN", 75.0f }, { "MODE", 142.0f }, { "SHAPE", 290.0f }, { "SYNC", 203.0f } };
    for (auto& l : legends)
        pedalPrint (g, r, l.first, l.second, 285.0f, 8.5f, 0.04f, juce::Colour (0xffc4d2ff), C, true);

    const bool on = lit ("mgOn");
    // -1 stands for off. In that case the loop below takes a distance of 9 for each dot, which
    // gives brightness 0, so no dot is drawn. The patch over the light is needed only then, as the
    // face already shows it burning.
    float v = -1.0f;
    if (on)
        v = juce::jlimit (0.0f, 1.0f, processor.magnetar.position());
    else if (magnetarLedOff.isValid())
    {
        g.setOpacity (1.0f);
        g.drawImage (magnetarLedOff, { r.getX() + 489.0f * sx, r.getY() + 248.0f * sy, 32.0f * sx, 32.0f * sy });
    }
    for (size_t i = 0; i < 12; ++i)
    {
        // Spreads the position 0..1 over the twelve dots, numbered 0 to 11, and dims each by its
        // distance from that point. At v = 0.5 the point is 5.5, so dots 5 and 6 both get 1 - 0.6
        // * 0.5 = 0.7 and the rest stay dark. At v = 0 dot 0 is full and dot 1 has 0.4. The sweep
        // thus glides from dot to dot without jumping.
        const float dist = v < 0.0f ? 9.0f : std::abs (11.0f * v - (float) i);
        const float a = juce::jlimit (0.0f, 1.0f, 1.0f - 0.6f * dist);
        if (a <= 0.01f)
            continue;
        const float cx = r.getX() + pedalgeom::kMagDots[i][0] * sx, cy = r.getY() + pedalgeom::kMagDots[i][1] * sy;
        g.setColour (juce::Colour (0xff7fa8ff).withAlpha (0.25f * a));
        // Both diameters use sx, so the dots stay round even where the two scales differ.
        g.fillEllipse (cx - 6.0f * sx, cy - 6.0f * sx, 12.0f * sx, 12.0f * sx);
        g.setColour (juce::Colour (0xffa3c0ff).withAlpha (a));
        g.fillEllipse (cx - 3.4f * sx, cy - 3.4f * sx, 6.8f * sx, 6.8f * sx);
    }
    {
        // SYNC's push button: its press zone is the page's (see the constructor).
        const float cx = r.getX() + 203.0f * sx, cy = r.getY() + 264.0f * sy, rad = 11.0f * sx;
        g.setColour (juce::Colour (0xff141518));
        g.fillEllipse (cx - rad - 2.5f * sx, cy - rad - 2.5f * sx, 2.0f * rad + 5.0f * sx, 2.0f * rad + 5.0f * sx);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc4c8d0), cx, cy - rad, juce::Colour (0xff4e525a), cx, cy + rad, false));
        g.fillEllipse (cx - rad, cy - rad, 2.0f * rad, 2.0f * rad);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
        g.drawEllipse (cx - rad, cy - rad, 2.0f * rad, 2.0f * rad, 1.0f);
    }
    if (on && lit ("mgSync"))
    {
        const float cx = r.getX() + 203.0f * sx, cy = r.getY() + 264.0f * sy, rad = 30.6f * sx;
        // The gradient runs out to the same colour at zero alpha, so the edge fades without
        // turning grey. It is painted after the button and therefore tints it as well; button and
        // glow share one centre and must be moved together.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x8cffb04a), cx, cy, juce::Colour (0x00ffb04a), cx + rad, cy, true));
        g.fillEllipse (cx - rad, cy - rad, 2.0f * rad, 2.0f * rad);
    }
}

// Paints the four tiles 100 to 103 in one loop and then tile 104, which has a photograph of
// another shape and needs its own mapping from pixels to tile.
void PreFxPage::paintRowUnits (juce::Graphics& g)
{
    const juce::Colour ink (0xffeeeeea);
    const auto C = juce::Justification::centred;
    // The tables here and in the loop run in parallel: index i picks the switch, the labels, the
    // names, the face, the unlit light and the tile. A change of order has to be made in all of
    // them, and in the cases that test i.
    static const char* const onIds[] = { "miOn", "sgOn", "sdOn", "wmOn" };
    static const char* const labels[4][3] = { { "RATE", "DEPTH", "SHAPE" }, { "DRIVE", "BAL", "WIDTH" }, { "BITS", "RATE", "MIX" }, { "RISE", "TREADLE", "FALL" } };
    static const char* const mira[] = { "OPTICAL", "BIAS", "HARMONIC" };
    for (int i = 0; i < 4; ++i)
    {
        const auto r = tile (100 + i);
        const float sx = artScaleX (r), sy = artScaleY (r);
        if (rowFace[(size_t) i].isValid())
        {
            juce::Graphics::ScopedSaveState save (g);
            // Leaves 14 of the 330 art units free on each side, as 14 + 302 + 14 = 330, so the
            // margins of the photograph are not painted.
            g.reduceClipRegion (ni (r.getX() + 14.0f * sx), ni (r.getY()), ni (302.0f * sx), ni (r.getHeight()));
            g.setOpacity (1.0f);
            drawPhoto (g, rowFace[(size_t) i], r);
        }
        // Leaving the block above restores the old graphics state, including its opacity, so it
        // has to be set again for the patch.
        g.setOpacity (1.0f);
        if (! lit (onIds[i]) && rowLedOff[(size_t) i].isValid())
            g.drawImage (rowLedOff[(size_t) i], { r.getX() + 230.0f * sx, r.getY() + 331.0f * sy, 32.0f * sx, 32.0f * sy });
        static const float xs[] = { 79.1f, 168.1f, 257.5f };
        for (int k = 0; k < 3; ++k)
            pedalPrint (g, r, labels[i][k], xs[k], 153.4f, 9.5f, 0.02f, ink, C, true);
        // The names the MIDI map and the tips use.
        static const char* const models[4][2] = { { "MIRA", "TREMOLO" }, { "SPINAR", "GUITAR" }, { "STARDUST", "CRUSHER" }, { "ZAZOZUVE", "PITCH" } };
        pedalPrint (g, r, models[i][0], 165.0f, 222.0f, 15.0f, 0.2f, juce::Colour (0xfff2efe8), C, true);
        pedalPrint (g, r, models[i][1], 165.0f, 244.0f, 10.0f, 0.14f, juce::Colour (0xffe4e4de), C, true);
        switch (i)
        {
            case 0: pedalPrint (g, r, "SYNC", 76.0f, 352.0f, 8.5f, 0.04f, ink, C, true); pedalPrint (g, r, "ST", 252.0f, 322.0f, 8.5f, 0.04f, ink, C, true); break;
            case 1: pedalPrint (g, r, "FAST", 252.0f, 322.0f, 8.5f, 0.04f, ink, C, true); break;
            case 2: pedalPrint (g, r, "AA", 252.0f, 322.0f, 8.5f, 0.04f, ink, C, true); break;
            default: pedalPrint (g, r, "HARM", 252.0f, 322.0f, 8.5f, 0.04f, ink, C, true); break;
        }
        // The amber line with the current setting. Tile 2 sets none, so the string stays empty and
        // nothing is printed there. Tile 0 adds the note division after its mode only while
        // synced.
        juce::String state;
        if (i == 0)
        {
            state = mira[juce::jlimit (0, 2, na (getParam ("miMode")))];
            if (lit ("miSync"))
                state += juce::String ("  ") + dsp::Mira::divName (juce::jlimit (0, 8, na (getParam ("miDiv"))));
        }
        else if (i == 1)
            state = lit ("sgFast") ? "FAST" : "SLOW";
        else if (i == 3)
            state = dsp::Whammy::name (juce::jlimit (0, 7, na (getParam ("wmInterval"))));
        if (state.isNotEmpty())
            pedalPrint (g, r, state, 165.0f, 292.0f, 8.5f, 0.06f, colours::amber, C, true);
    }

    const auto r = tile (104);
    const float s = r.getWidth() / 330.0f;
    // This unit swaps whole photographs for its lit and unlit states, where the other tiles lay a
    // patch over one face. Only the picture depends on the image being there; the lettering below
    // is printed in either case.
    const auto& img = lit ("syOn") ? singLedOn : singLedOff;
    if (img.isValid())
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.reduceClipRegion (ni (r.getX() + 14.0f * s), ni (r.getY()), ni (302.0f * s), ni (r.getHeight()));
        // k turns pixels of the 1728 x 2304 photograph into page units. Pixel (864, 1113) is
        // pinned to the middle of the tile, where 14 + 151 = 165 is half of 330. As 1113 is 39
        // less than half of 2304, the picture hangs 39 * k lower than a centred one.
        const float k = durevudavevScale (r);
        const juce::Point<float> c (r.getX() + 14.0f * s + 151.0f * s, r.getY() + r.getHeight() / 2.0f);
        g.setOpacity (1.0f);
        drawPhoto (g, img, { c.x - 864.0f * k, c.y - 1113.0f * k, 1728.0f * k, 2304.0f * k });
    }

    // Its name and knob names, placed in the photograph's own pixels (centre 864, 1113).
    const float k = durevudavevScale (r), sy = r.getHeight() / 471.0f;
    // Goes from photograph pixels to the art units that pedalPrint() expects, by scaling with k
    // and then dividing by the tile's own scale. Pixel (864, 1113) gives (165, 235.5), the middle
    // of the tile. Names placed this way stay on their knobs when the tile changes size, provided
    // that the photograph is drawn with the same k and the same pinned pixel.
    const auto at = [&] (float px, float py) { return juce::Point<float> (165.0f + k * (px - 864.0f) / s, 235.5f + k * (py - 1113.0f) / sy); };
    const auto singInk = juce::Colour (0xffeeeeea);
    const auto name = at (864.0f, 880.0f);
    pedalPrint (g, r, "DUREVUDAVEV", name.x, name.y, 15.0f, 0.2f, juce::Colour (0xfff2efe8), juce::Justification::centred, true);
    pedalPrint (g, r, "FUZZ", name.x, name.y + 22.0f, 10.0f, 0.14f, singInk, juce::Justification::centred, true);
    struct Label
    {
        const char* text;
        float x, y;   // under the knob's box
        float size;
    };
    static const Label singLabels[] = {
        { "LEVEL", 408.4f, 620.0f, 10.0f }, { "FUZZ", 860.0f, 750.0f, 10.0f },  { "TONE", 1319.2f, 620.0f, 10.0f },
        { "CIRCUIT", 849.0f, 1412.0f, 9.5f }, { "BIAS", 462.4f, 1700.0f, 9.0f }, { "TEMP", 867.5f, 1690.0f, 9.0f },
        { "GATE", 1244.6f, 1690.0f, 9.0f },
    };
    for (const auto& label : singLabels)
    {
        const auto p = at (label.x, label.y);
        pedalPrint (g, r, label.text, p.x, p.y, label.size, 0.06f, singInk, juce::Justification::centred, true);
    }
}

// Goes through the four capture slots. A loaded slot gets the face, its light, a small display
// with the file's name and place, and the chain caption. An empty one becomes the tile for adding
// a capture, or nothing.
void PreFxPage::paintCaptures (juce::Graphics& g)
{
    const auto amber = colours::amber, bright = colours::amber.brighter (0.4f);
    const auto order = orderSource().getPedalOrder();
    int firstFree = -1;
    for (int k = 0; k < 4; ++k)
    {
        const auto r = tile (k);
        if (! slotLoaded (k))
        {
            // Only the first empty slot shows the tile for adding. With slots 0 and 2 loaded it
            // appears at slot 1, and slot 3 stays blank.
            if (firstFree >= 0)
                continue;
            firstFree = k;
            const juce::Rectangle<float> R (r.getX() + 6.0f, r.getY() + 6.0f, juce::jmax (0.0f, r.getWidth() - 12.0f), juce::jmax (0.0f, r.getHeight() - 12.0f));
            const auto Cc = R.getCentre();
            g.setColour (juce::Colour (0xff141417));
            g.fillRoundedRectangle (R, 12.0f);
            juce::Path outline, dashed;
            outline.addRoundedRectangle (R, 12.0f);
            const float dashes[] = { 8.0f, 6.0f };
            // Turns the outline into separate dashes of 8 with gaps of 6, held as closed shapes.
            // They are therefore filled below and not stroked. The final 2 is the number of
            // entries in dashes.
            juce::PathStrokeType (1.5f).createDashedStroke (dashed, outline, dashes, 2);
            g.setColour (juce::Colour (0xff4a4a52));
            g.fillPath (dashed);
            g.setColour (juce::Colour (0xffcfcfd6));
            g.fillRoundedRectangle (Cc.x - 3.0f, Cc.y - 34.0f, 6.0f, 68.0f, 3.0f);
            g.fillRoundedRectangle (Cc.x - 34.0f, Cc.y - 3.0f, 68.0f, 6.0f, 3.0f);
            drawLabel (g, "ADD CAPTURE", rectOf (R.getX(), R.getY() + 0.68f * R.getHeight(), R.getWidth(), 18.0f), 10.0f,
                       juce::Colour (0xffcfcfd6), juce::Justification::centred, true);
            drawLabel (g, "tap or drop a .nam", rectOf (R.getX(), R.getY() + 0.68f * R.getHeight() + 20.0f, R.getWidth(), 16.0f), 10.0f,
                       colours::dim, juce::Justification::centred, false);
            continue;
        }
        const float sx = r.getWidth() / 330.0f, sy = r.getHeight() / 471.0f;
        g.setOpacity (1.0f);
        if (stockFace[5].isValid())
            drawPhoto (g, stockFace[5], r);
        if (! lit (pid::pcap (k, "On")) && stockLedOff[5].isValid())
        {
            g.setOpacity (1.0f);
            g.drawImage (stockLedOff[5], { r.getX() + 228.0f * sx, r.getY() + 345.0f * sy, 32.0f * sx, 32.0f * sy });
        }
        pedalPrintStd (g, r, kPedal[5], { "INPUT", "LEVEL" }, ".NAM CAPTURE");

        // A and B are opposite corners of the display in the art. T and W take 2 units off each
        // side, and the arrows, name, position and pills are all placed from T and W, so the whole
        // display follows these two points.
        const juce::Point<float> A (r.getX() + 47.5f * sx, r.getY() + 50.0f * sy), B (r.getX() + 285.0f * sx, r.getY() + 139.0f * sy);
        const float W = juce::jmax (0.0f, std::abs (B.x - A.x) - 4.0f);
        const juce::Point<float> T (juce::jmin (A.x, B.x) + 2.0f, juce::jmin (A.y, B.y) + 2.0f);
        // The pedal captures do not start at index 0 of frontSlots, so k has to be offset by
        // firstPedalSlot here, while pedalCaptureFiles further down is indexed by k alone.
        const auto info = processor.frontSlots[(size_t) (VornProcessor::firstPedalSlot + k)].getInfo();
        const auto& siblings = siblingsOf (k);
        // With fewer than two files there is nothing to step to, and both arrows are drawn faint
        // whatever the mouse does.
        const bool canStep = siblings.size() >= 2;
        auto arrowColour = [&] (juce::Button* b) {
            if (! canStep)
                return amber.withAlpha ((juce::uint8) 0x4c);
            // A missing zone is drawn in the normal colour; one under the mouse or pressed is
            // brighter.
            return b != nullptr && b->getState() != juce::Button::buttonNormal ? bright : amber;
        };
        drawLabel (g, juce::String::charToString ((juce::juce_wchar) 0x25c0), rectOf (T.x, T.y, 18.0f, 22.0f), 10.0f,
                   arrowColour (captureZones[(size_t) k][0]), juce::Justification::centred, true);
        drawLabel (g, juce::String::charToString ((juce::juce_wchar) 0x25b6), rectOf (T.x + W - 18.0f, T.y, 18.0f, 22.0f), 10.0f,
                   arrowColour (captureZones[(size_t) k][1]), juce::Justification::centred, true);
        // Takes 18 off each side for the arrows, so a long name cannot run under them.
        const float inner = juce::jmax (0.0f, W - 36.0f);
        drawLabel (g, info.name.toUpperCase(), rectOf (T.x + 18.0f, T.y + 2.0f, inner, 18.0f), 12.0f, amber, juce::Justification::centred, true);
        drawLabel (g, capturePositionText (siblings, processor.pedalCaptureFiles[(size_t) k].getFullPathName(), info.displayKind()),
                   rectOf (T.x + 18.0f, T.y + 19.0f, inner, 11.0f), 8.5f, amber.withAlpha ((juce::uint8) 0xbf), juce::Justification::centred, true);
        const float qy = T.y + 31.0f, qc = T.x + W / 2.0f;
        if (info.isA2)
        {
            // Captures marked isA2 get the FULL and LITE pills; the others show their architecture
            // label in the same place.
            const bool liteOn = orderSource().pedalCaptureLite (k);
            for (int pill = 0; pill < 2; ++pill)
            {
                // Two boxes of 30 with a gap of 2 around the centre: the left one runs from qc -
                // 31 to qc - 1, the right one from qc + 1 to qc + 31.
                const juce::Rectangle<float> box (pill == 0 ? qc - 31.0f : qc + 1.0f, qy, 30.0f, 15.0f);
                // Comparing the two booleans selects exactly one pill: with liteOn false it is
                // pill 0, FULL, and with liteOn true pill 1, LITE.
                const bool selected = (pill == 1) == liteOn;
                if (selected)
                {
                    g.setColour (amber);
                    g.fillRoundedRectangle (box, 2.5f);
                }
                else
                {
                    g.setColour (amber.withAlpha ((juce::uint8) 0x8c));
                    // Moved in by half a unit and one unit smaller each way, so the line of width
                    // 1 stays inside the 30 x 15 box and both pills look equally large.
                    g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, 29.0f, 14.0f, 2.5f, 1.0f);
                }
                drawLabel (g, pill == 0 ? "FULL" : "LITE", box.toNearestInt(), 8.5f,
                           selected ? juce::Colour (0xff1a1206) : amber.withAlpha ((juce::uint8) 0xcc), juce::Justification::centred, true);
            }
        }
        else
        {
            drawLabel (g, info.archLabel, rectOf (T.x + 18.0f, qy, inner, 15.0f), 8.5f, amber.withAlpha ((juce::uint8) 0x8c),
                       juce::Justification::centred, true);
        }
        const auto caption = captureChainCaption (order, k);
        if (caption.isNotEmpty())
            drawLabel (g, caption, rectOf (r.getX(), r.getY() - 14.0f, r.getWidth(), 13.0f), 9.0f, amber, juce::Justification::centred, true);
    }
}

// This unit has no photograph: the body, screws, foot switch and display are shapes drawn from
// back to front, each covering part of the one before. All positions are offsets from the corner
// of voduruRect, so it moves as a whole.
void PreFxPage::paintVoduru (juce::Graphics& g)
{
    const auto R = voduruRect;
    const bool on = lit ("auOn");
    const auto amber = colours::amber;
    const auto C = juce::Justification::centred;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (R.translated (0.0f, 3.0f), 10.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff262932), R.getX(), R.getY(), juce::Colour (0xff111216), R.getX(), R.getBottom(), false));
    g.fillRoundedRectangle (R, 10.0f);
    {
        juce::Graphics::ScopedSaveState save (g);
        juce::Path body;
        body.addRoundedRectangle (R, 10.0f);
        // Clipping to the rounded body lets the flat coloured band follow the round upper corners.
        g.reduceClipRegion (body);
        juce::ColourGradient band (juce::Colour (0xff3fe0c0), R.getX(), R.getY(), juce::Colour (0xffffb04a), R.getRight(), R.getBottom(), false);
        band.addColour (0.5, juce::Colour (0xff9a6cff));
        g.setGradientFill (band);
        // The opacity applies to the fill in use, so it has to come after the gradient is set. The
        // band stays visible at 0.35 while the unit is off.
        g.setOpacity (on ? 0.85f : 0.35f);
        g.fillRect (R.getX(), R.getY(), R.getWidth(), 4.0f);
        g.setOpacity (1.0f);
    }
    g.setColour (juce::Colour (0xff3a3d46));
    // Moved in by 0.6, half the line's width, so the outline does not reach beyond the body.
    g.drawRoundedRectangle (R.getX() + 0.6f, R.getY() + 0.6f, juce::jmax (0.0f, R.getWidth() - 1.2f), juce::jmax (0.0f, R.getHeight() - 1.2f), 10.0f, 1.2f);
    for (auto p : { juce::Point<float> (R.getX() + 9.0f, R.getY() + 11.0f), juce::Point<float> (R.getRight() - 9.0f, R.getY() + 11.0f),
                    juce::Point<float> (R.getX() + 9.0f, R.getBottom() - 9.0f), juce::Point<float> (R.getRight() - 9.0f, R.getBottom() - 9.0f) })
    {
        g.setColour (juce::Colour (0xff4a4d56));
        g.fillEllipse (p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f);
        g.setColour (juce::Colour (0xff1a1b20));
        g.fillRect (p.x - 2.0f, p.y - 0.5f, 4.0f, 1.0f);
    }
    const juce::Point<float> B (R.getX() + 46.0f, R.getY() + 60.0f);
    if (on)
    {
        // The glow is painted before the ring and the switch, so only its outer part shows around
        // them.
        g.setGradientFill (juce::ColourGradient (amber.withAlpha ((juce::uint8) 0x73), B.x, B.y, amber.withAlpha ((juce::uint8) 0), B.x + 34.0f, B.y, true));
        g.fillEllipse (B.x - 34.0f, B.y - 34.0f, 68.0f, 68.0f);
    }
    g.setColour (on ? amber : juce::Colour (0xff4a3a22));
    g.drawEllipse (B.x - 25.0f, B.y - 25.0f, 50.0f, 50.0f, 2.4f);
    g.setColour (juce::Colour (0xff0c0c0e));
    g.fillEllipse (B.x - 23.0f, B.y - 23.0f, 46.0f, 46.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd8d9de), B.x - 12.0f, B.y - 14.0f, juce::Colour (0xff5d6068), B.x + 12.0f, B.y + 16.0f, false));
    g.fillEllipse (B.x - 20.0f, B.y - 20.0f, 40.0f, 40.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    g.drawEllipse (B.x - 20.0f, B.y - 20.0f, 40.0f, 40.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.fillEllipse (B.x - 10.0f, B.y - 13.0f, 9.0f, 6.0f);

    drawLabel (g, "VODURU", rectOf (R.getX() + 84.0f, R.getY() + 18.0f, 92.0f, 22.0f), 17.0f, juce::Colour (0xfff2efe8), C, true);
    drawLabel (g, "SYNTH", rectOf (R.getX() + 84.0f, R.getY() + 42.0f, 92.0f, 14.0f), 10.0f, juce::Colour (0xffb9b9c2), C, true);
    const juce::Point<float> D (R.getX() + 178.0f, R.getY() + 16.0f);
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (D.x - 2.0f, D.y - 2.0f, 128.0f, 46.0f, 5.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1c1408), D.x, D.y, juce::Colour (0xff100b04), D.x, D.y + 42.0f, false));
    g.fillRoundedRectangle (D.x, D.y, 124.0f, 42.0f, 4.0f);
    // Off dims the whole display to an alpha of 0x73, that is 115. The smaller line takes three
    // quarters of it, about 86, against about 191 when on.
    const auto N = on ? amber : amber.withAlpha ((juce::uint8) 0x73);
    const int index = na (getParam ("auVoice"));
    drawLabel (g, choiceName (processor, "auVoice", index), rectOf (D.x, D.y, 124.0f, 28.0f), 14.0f, N, C, true);
    // The line with the count needs the list of choices, so it is left out if the parameter is not
    // a choice. The index counts from 0 and the display from 1: index 2 of 5 reads "VOICE 3/5".
    if (auto* voice = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("auVoice")))
    {
        auto line = "VOICE " + juce::String (index + 1) + "/" + juce::String (voice->choices.size());
        if (! on)
            line += juce::String::fromUTF8 (" \xc2\xb7 OFF");
        drawLabel (g, line, rectOf (D.x, D.y + 27.0f, 124.0f, 15.0f), 8.0f,
                   amber.withAlpha ((juce::uint8) juce::jmin (255, na (0.75f * (float) N.getAlpha()))), C, true);
    }
    // The two button pictures go first, since the arrows are lettered over them at the same
    // offsets.
    for (float x : { 178.0f, 262.0f })
        art::drawNine (g, art::img ("btn_up"), { R.getX() + x, R.getY() + 64.0f, 40.0f, 26.0f }, 40, 8.32f);
    drawLabel (g, juce::String::charToString ((juce::juce_wchar) 0x25c0), rectOf (R.getX() + 178.0f, R.getY() + 64.0f, 40.0f, 26.0f), 12.0f, juce::Colour (0xffd8d8de), C, true);
    drawLabel (g, juce::String::charToString ((juce::juce_wchar) 0x25b6), rectOf (R.getX() + 262.0f, R.getY() + 64.0f, 40.0f, 26.0f), 12.0f, juce::Colour (0xffd8d8de), C, true);
    drawLabel (g, "VOICE", rectOf (R.getX() + 218.0f, R.getY() + 64.0f, 44.0f, 26.0f), 10.0f, colours::dim, C, true);
    const std::pair<const char*, float> knobLabels[] = { { "BLEND", 336.0f }, { "CHORUS", 379.0f }, { "SUSTAIN", 422.0f } };
    for (auto& l : knobLabels)
        drawLabel (g, l.first, rectOf (R.getX() + l.second, R.getY() + 70.0f, 42.0f, 12.0f), 9.0f, juce::Colour (0xffeeeeea), C, true);
    // One of PRE and POST is always amber, even while the unit is off, as it shows the chosen
    // place and not whether the unit sounds.
    const bool pre = lit ("auPre");
    drawLabel (g, "PRE", rectOf (R.getX() + 301.0f, R.getY() + 5.0f, 32.0f, 10.0f), 9.0f, pre ? amber : juce::Colour (0xff6a6a72), C, true);
    drawLabel (g, "POST", rectOf (R.getX() + 301.0f, R.getY() + 57.0f, 32.0f, 10.0f), 9.0f, ! pre ? amber : juce::Colour (0xff6a6a72), C, true);
}

// Draws one switch as two halves. The half in force gets the pressed picture and amber lettering,
// so with the loop off PRE looks pressed, and with it on LOOP does.
void PreFxPage::paintFxLoop (juce::Graphics& g)
{
    const auto F = fxLoopRect;
    const bool on = lit ("fxLoop");
    // Each half loses 4 units, 2 on either side. A width of 200 gives w = 96, with the left half
    // from 2 to 98 and the right one from 102 to 198. The limits at 0 keep a rectangle too small
    // for this from giving negative sizes.
    const float w = juce::jmax (0.0f, juce::jmax (0.0f, F.getWidth() / 2.0f) - 4.0f), h = juce::jmax (0.0f, F.getHeight());
    // The corner grows with the height but stays within 5 to 12: a height of 30 gives 9.6, and
    // from 37.5 on it is 12.
    const float corner = juce::jlimit (5.0f, 12.0f, 0.32f * h);
    drawLabel (g, "FX LOOP", rectOf (F.getX(), F.getY() - 20.0f, F.getWidth(), 16.0f), 11.0f, colours::dim, juce::Justification::centred, true);
    const juce::Rectangle<float> left (F.getX() + 2.0f, F.getY(), w, h), right (F.getX() + F.getWidth() / 2.0f + 2.0f, F.getY(), w, h);
    art::drawNine (g, art::img (on ? "btn_up" : "btn_down"), left, 40, corner);
    // The lettering of the pressed half drops by 1 unit, in step with its picture; the same holds
    // for LOOP with the cases reversed.
    drawLabel (g, "PRE", left.translated (0.0f, on ? 0.0f : 1.0f).toNearestInt(), 13.0f, on ? juce::Colour (0xff8a8a92) : colours::amber,
               juce::Justification::centred, true);
    art::drawNine (g, art::img (on ? "btn_down" : "btn_up"), right, 40, corner);
    drawLabel (g, "LOOP", right.translated (0.0f, on ? 1.0f : 0.0f).toNearestInt(), 13.0f, on ? colours::amber : juce::Colour (0xff8a8a92),
               juce::Justification::centred, true);
}

} // namespace vorn::ui
