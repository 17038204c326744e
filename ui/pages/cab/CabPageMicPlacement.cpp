// Microphone placement on the cabinet page: the art's geometry, drawing the mics and dragging them on the photograph and in the side view.

#include "ui/pages/cab/CabPage.h"
#include "ui/pages/cab/CabPageShared.h"

#include "engine/Params.h"
#include "store/ContentFolders.h"
#include "ui/Art.h"
#include "ui/ArtGeometry.h"
#include "ui/Colours.h"
#include "ui/PageConstants.h"
#include "ui/library/Library.h"
#include "ui/pages/cab/SnapDistSlider.h"

#include <cmath>

namespace vorn::ui
{
using namespace cabpage;

namespace
{
// Places the two microphones over the cabinet picture, paints them, and turns presses and drags
// into parameter changes. xf() gives the scale and offset from art to page units; drawing and hit
// testing both build on it, so a mic is grabbed where it is seen. Painting reads the cab
// paintedCab() names, while the mouse handlers write to shownCab(). A press sets at most one of
// dragMic and sideDragMic and opens parameter gestures, which mouseDrag() writes within and
// mouseUp() closes.
juce::Colour black (float alpha)
{
    return juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f));
}

void strokeDashed (juce::Graphics& g, const juce::Path& path, float width, float dash)
{
    juce::Path dashed;
    const float pattern[] { dash, dash };
    juce::PathStrokeType (width).createDashedStroke (dashed, path, pattern, 2);
    g.fillPath (dashed);
}
} // namespace

// A page point is k times the art point plus the offset. In the single view the transform is fixed
// and cab is ignored. In the dual view it is solved backwards, so that the middle of the cabinet
// body lands on X and its lower edge on y = 388, the floor line of the stage.
CabPage::ArtXf CabPage::xf (int cab) const
{
    if (getParam ("cabBOn") <= 0.5f)
        return { 0.6f, 168.0f, 2.0f };
    const int type = juce::jlimit (0, 2, (int) getParam (cab == 1 ? "cabBType" : "cabType"));
    const auto body = kArtBody[(size_t) type];
    const float k = 0.47f;
    const float X = cab == 1 ? 602.0f : 214.0f;
    return { k, X - k * (body.getX() + body.getWidth() / 2.0f), 388.0f - k * (body.getY() + body.getHeight()) };
}

// Scale relative to the single view, for sizes given in page units: 1 there, 0.47 / 0.6 = 0.78 on
// the dual stage.
float CabPage::geoK() const
{
    return xf (paintedCab()).k / 0.6f;
}

// Cab A's IRs decide first and the bass switch last. A bass IR on mic 1 settles it; otherwise an
// IR on mic 2 decides alone, so a guitar IR on mic 1 with a bass IR on mic 2 still gives true. The
// switch counts only with both slots empty.
bool CabPage::bassArt() const
{
    if (drawCab == 1 || (drawCab == -1 && getParam ("cabBOn") > 0.5f && editCab != 0))
        return false;   // cab B is always a guitar cab

    if (hasIr (0, 0) && VornProcessor::isBassCabIr (irFile (0, 0)))
        return true;
    if (hasIr (0, 1))
        return VornProcessor::isBassCabIr (irFile (0, 1));
    if (hasIr (0, 0))
        return false;   // a guitar IR on mic 1 shows the guitar cab
    if (getParam ("bassOn") >= 0.5f)
    {
        // Bass mode plays the VODOVE 810 from the factory IRs when installed; without them it
        // still shows a bass cab. Asked once per process.
        static const bool factoryBass = ContentFolders::factoryDir (Library::irs).getChildFile (kBass8x10Dynamic).existsAsFile();
        return ! factoryBass;
    }
    return false;
}

juce::Point<float> CabPage::speaker (int mic) const
{
    mic = juce::jlimit (0, 1, mic);
    if (bassArt())
    {
        const auto& spk = processor.cabArtIs4x10() ? kBass4x10Spk : kBass8x10Spk;
        return { spk[(size_t) mic][0], spk[(size_t) mic][1] };
    }
    const int type = juce::jlimit (0, 2, (int) getParam (paintedCab() == 1 ? "cabBType" : "cabType"));
    return { kSpk[(size_t) type][(size_t) mic][0], kSpk[(size_t) type][(size_t) mic][1] };
}

juce::String CabPage::gmid (int mic, const char* field) const
{
    return paintedCab() == 1 ? pid::micB (mic, field) : pid::mic (mic, field);
}

// Pos runs outward from the speaker centre, and r is the reach in art units at Pos 1. With a
// guitar cab in the single view, Pos 0.5 puts mic 2 at 0.6 * 100 * 0.5 = 30 page units right of
// the centre. mouseDrag() divides by the same k * r, so both reaches must stay equal.
juce::Point<float> CabPage::micPoint (int mic) const
{
    const auto s = speaker (mic);
    float pos = getParam (gmid (mic, "Pos"));
    if (mic == 0)
        pos = -pos;   // mic 1 moves left of its speaker centre, mic 2 right
    const float r = bassArt() ? 52.0f : 100.0f;
    const auto t = xf (paintedCab());
    return { t.k * (s.x + r * pos) + t.dx, t.k * s.y + t.dy };
}

// The order is cab A mic 1, cab A mic 2, then the same for cab B, which is the index distNormC()
// computes. An unknown id leaves a null entry.
std::array<juce::RangedAudioParameter*, 4> CabPage::distParamsOf (VornProcessor& p)
{
    std::array<juce::RangedAudioParameter*, 4> found {};
    for (int mic = 0; mic < 2; ++mic)
    {
        found[(size_t) mic] = p.apvts.getParameter (pid::mic (mic, "Dist"));
        found[(size_t) (2 + mic)] = p.apvts.getParameter (pid::micB (mic, "Dist"));
    }
    return found;
}

float CabPage::distNormC (int cab, int mic) const
{
    if (mic < 0 || mic > 1)
        return 0.0f;
    const auto* q = distParams[(size_t) ((cab == 1 ? 2 : 0) + mic)];
    return q != nullptr ? q->getValue() : 0.0f;
}

// The shown cab uses the eased distance that stateStamp() advances, so its mics glide; the other
// cab takes its parameter directly. A negative sideDist means that no value has been set yet.
float CabPage::shownU (int mic) const
{
    const int painted = paintedCab();
    if (painted == shownCab() && sideDist[mic] >= 0.0f)
        return sideDist[mic];
    return distNormC (painted, mic);
}

juce::Point<float> CabPage::sideMic (int mic) const
{
    const float d = sideDist[mic] >= 0.0f ? sideDist[mic] : distNormC (shownCab(), mic);
    return { sideX (d), mic == 0 ? 560.0f : 586.0f };
}

// Maps the normalised distance to the side view's rail, from x = 140 to 502; 0.5 gives 321.
// mouseDrag() holds the inverse with the same two numbers.
float CabPage::sideX (float u)
{
    return 140.0f + 362.0f * juce::jlimit (0.0f, 1.0f, u);
}

float CabPage::sideBubbleLeft (float micX)
{
    return juce::jlimit (134.0f, 408.0f, micX - 6.0f);
}

float CabPage::distIn (int mic) const
{
    return getParam (pid::micS (shownCab(), mic, "Dist"));
}

// Switches to metres at 100 cm: 12 in gives "30.5 cm", 40 in gives "1.02 m".
juce::String CabPage::distText (float inches)
{
    const double cm = inches * 2.54;
    return cm < 100.0 ? juce::String (cm, 1) + " cm" : juce::String (cm / 100.0, 2) + " m";
}

// The body is micPoint() plus a shift down and right that grows with distance. The curve is
// steeper near the grille, 0.5 giving 0.5875, and still rises at 1, so the body does not turn back
// as the mic moves out.
juce::Point<float> CabPage::bodyPoint (int mic) const
{
    const float dn = juce::jlimit (0.0f, 1.0f, shownU (mic));
    const float u = dn * (1.35f - 0.35f * dn);   // 0 at the grille, 1 at 12 in
    const float bs = bassArt() ? 0.85f : 1.0f;
    return micPoint (mic) + juce::Point<float> (26.0f, 96.0f) * (geoK() * bs * u);
}

float CabPage::micSpriteScale (int mic) const
{
    float factor = 0.32f;
    if (bassArt())
        factor = processor.cabArtIs4x10() ? 0.30f : 0.24f;
    else
    {
        const int type = juce::jlimit (0, 2, (int) getParam (paintedCab() == 1 ? "cabBType" : "cabType"));
        factor = type == 0 ? 0.32f : type == 1 ? 0.30f : 0.27f;
    }
    return geoK() * factor * (1.0f - 0.25f * shownU (mic));
}

// Two circles catch presses near the body or the point on the cabinet. Beyond them only solid
// parts of the sprite count, so the empty corners of its image do not take presses.
bool CabPage::micHit (int mic, juce::Point<float> p) const
{
    const float k = geoK();
    const auto B = bodyPoint (mic), H = micPoint (mic);
    if (B.getDistanceFrom (p) < 20.0f * k || H.getDistanceFrom (p) < 14.0f * k)
        return true;

    const float s = micSpriteScale (mic);
    const int kind = (int) getParam (gmid (mic, "Voice"));
    const auto& sprite = art::micSpr (kind, mic);
    if (s <= 0.0f || ! sprite.isValid())
        return false;
    const int aimX = micSprAim[(size_t) juce::jlimit (0, 8, kind)][(size_t) mic];
    // Undoes the transform of drawMics(), which puts the sprite's aim pixel on the body point: p =
    // B yields exactly the aim pixel.
    const int lx = (int) ((p.x - B.x) / s + (float) aimX), ly = (int) ((p.y - B.y) / s + (float) kMicSprAimY);
    if (lx < 0 || ly < 0 || lx >= sprite.getWidth() || ly >= sprite.getHeight())
        return false;
    // Probes nine pixels, four apart, around the pointer, so a near miss on a thin part still
    // counts.
    for (int oy : { -4, 0, 4 })
        for (int ox : { -4, 0, 4 })
        {
            const int x = lx + ox, y = ly + oy;
            if (x >= 0 && y >= 0 && x < sprite.getWidth() && y < sprite.getHeight() && sprite.getPixelAt (x, y).getAlpha() >= 201)
                return true;
        }
    return false;
}

// Mic 2 is painted over mic 1, which is why mouseDown() tests it first. bypassed greys both mics.
// active is false for the dual-stage cab that is not being edited, which mutes its colours and
// leaves out the distance text.
void CabPage::drawMics (juce::Graphics& g, bool bypassed, bool active)
{
    const int painted = paintedCab();
    for (int i = 0; i < 2; ++i)
    {
        if (painted == 1 && i == 1 && getParam (pid::micB (1, "On")) < 0.5f)
            continue;   // cab B's second mic is not there while it is off

        const juce::Colour mc (kMicColour[i]);
        const bool lit = getParam (gmid (i, "On")) > 0.5f && ! bypassed;
        juce::Colour C = colours::dim;
        if (lit)
            C = active ? mc : mc.withMultipliedSaturation (0.55f).withMultipliedBrightness (0.8f);
        const auto H = micPoint (i), B = bodyPoint (i);
        const float d = shownU (i), k = geoK();
        const float r = 15.0f * k * (1.0f - 0.42f * d);
        const float side = i == 0 ? -1.0f : 1.0f;

        // Shadow on the cabinet, larger and fainter as the mic moves off.
        {
            const float o = (0.12f + 1.3f * d) * r;
            const juce::Point<float> S (H.x + 0.55f * o, H.y + o);
            // In the single view W grows from 15.75 at the grille to about 30 at full distance,
            // while the strongest alpha falls from 0.62 to 0.17.
            const float W = (1.05f + 2.4f * d) * r;
            const float a = 1.0f - 0.72f * d;
            if (W > 0.0f)
            {
                juce::ColourGradient shadow (black (0.62f * a), S, juce::Colours::transparentBlack, S.translated (W, 0.0f), true);
                shadow.addColour (0.45, black (0.38f * a));
                g.setGradientFill (shadow);
                g.fillEllipse (S.x - W, S.y - 0.8f * W, 2.0f * W, 1.6f * W);
            }
        }

        if (d > 0.01f)
        {
            const float R = 62.0f * d * k + r + 4.0f * k;
            g.setColour (C.withAlpha (juce::jlimit (0.0f, 1.0f, 0.04f * (1.0f - 0.5f * d))));
            g.fillEllipse (H.x - R, H.y - R, 2.0f * R, 2.0f * R);
            juce::Path ring;
            ring.addEllipse (H.x - R, H.y - R, 2.0f * R, 2.0f * R);
            g.setColour (withAlphaByte (C, 0x47));
            strokeDashed (g, ring, 1.2f, 4.0f);

            // Reaches 1 at d = 1/12, so the cross and the lead fade in instead of appearing at
            // once.
            const float fade = juce::jmin (1.0f, 12.0f * d);
            g.setColour (C.withAlpha (0.8f * fade));
            g.drawLine (H.x - 4.0f, H.y, H.x + 4.0f, H.y, 1.2f);
            g.drawLine (H.x, H.y - 4.0f, H.x, H.y + 4.0f, 1.2f);
            if (H.getDistanceFrom (B) > 1.0f)
            {
                juce::Path lead;
                lead.startNewSubPath (H);
                lead.lineTo (B);
                g.setColour (C.withAlpha (0.75f * fade));
                strokeDashed (g, lead, 1.4f, 3.0f);
            }
        }

        const float angle = getParam (gmid (i, "Angle"));
        if (angle >= 0.5f)
        {
            // The angle is counted from straight up and side mirrors it, so mic 1 leans left and
            // mic 2 right. The wedge spreads 0.12 rad either way.
            const float th = juce::degreesToRadians (angle), L = r + 16.0f;
            juce::Path wedge;
            wedge.addTriangle (B, { B.x + side * L * std::sin (th - 0.12f), B.y - L * std::cos (th - 0.12f) },
                               { B.x + side * L * std::sin (th + 0.12f), B.y - L * std::cos (th + 0.12f) });
            g.setColour (withAlphaByte (C, 0x59));
            g.fillPath (wedge);
            g.setColour (withAlphaByte (C, 0xe6));
            g.drawLine (B.x, B.y, B.x + side * L * std::sin (th), B.y - L * std::cos (th), 1.6f);
        }

        const float s = micSpriteScale (i);
        const int kind = (int) getParam (gmid (i, "Voice"));
        const auto& sprite = art::micSpr (kind, i);
        if (sprite.isValid())
        {
            const int aimX = micSprAim[(size_t) juce::jlimit (0, 8, kind)][(size_t) i];
            juce::Graphics::ScopedSaveState saved (g);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.setOpacity (lit ? 1.0f : 0.8f);
            g.drawImageTransformed (sprite, juce::AffineTransform::scale (s).translated (B.x - s * (float) aimX,
                                                                                        B.y - (float) kMicSprAimY * s));
        }

        g.setColour (withAlphaByte (C, 0xd9));
        g.drawEllipse (B.x - 3.5f * k, B.y - 3.5f * k, 7.0f * k, 7.0f * k, 1.2f);

        const juce::Point<float> badge (B.x + side * (r + 6.0f), B.y + r + 6.0f);
        g.setColour (juce::Colour (0xee101012));
        g.fillEllipse (badge.x - 6.0f, badge.y - 6.0f, 12.0f, 12.0f);
        g.setColour (lit ? mc : colours::dim);
        g.drawEllipse (badge.x - 6.0f, badge.y - 6.0f, 12.0f, 12.0f, 1.0f);
        drawLabel (g, juce::String (i + 1), juce::Rectangle<float> (badge.x - 6.0f, badge.y - 6.0f, 12.0f, 12.0f).toNearestInt(),
                   9.0f, colours::text, juce::Justification::centred, true);

        // distIn() reads the shown cab, so the text below would be wrong on the other one.
        if (! active)
            continue;
        const auto text = juce::String (distIn (i), 1) + " in";
        if (view == 0)
        {
            const juce::Rectangle<float> pill (B.x - 23.0f, B.y + r + 14.5f, 46.0f, 15.0f);
            g.setColour (juce::Colour (0xe0101012));
            g.fillRoundedRectangle (pill, 7.0f);
            g.setColour (withAlphaByte (C, 0xe6));
            g.drawRoundedRectangle (pill, 7.0f, 1.0f);
            drawLabel (g, text, pill.toNearestInt(), 9.5f, lit ? mc : colours::dim, juce::Justification::centred, true);
        }
        else if (d > 0.01f)
        {
            drawLabel (g, text, juce::Rectangle<float> (B.x - 23.0f, B.y - r - 18.5f, 46.0f, 13.0f).toNearestInt(), 9.0f,
                       withAlphaByte (lit ? mc : colours::dim, 0x8c), juce::Justification::centred, true);
        }
    }
}

// Tests the cabinet body, not the whole picture, widened by margin. Left and top edges belong to
// it, right and bottom do not; jmax keeps a large negative margin from giving a negative size.
bool CabPage::inCabArt (int cab, juce::Point<float> p, float margin) const
{
    const int type = juce::jlimit (0, 2, (int) getParam (cab == 1 ? "cabBType" : "cabType"));
    const auto body = kArtBody[(size_t) type];
    const auto t = xf (cab);
    const float x = t.k * body.getX() + t.dx - margin, y = t.k * body.getY() + t.dy - margin;
    const float w = juce::jmax (t.k * body.getWidth() + 2.0f * margin, 0.0f);
    const float h = juce::jmax (t.k * body.getHeight() + 2.0f * margin, 0.0f);
    return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h;
}

void CabPage::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;

    // IR EQ handles: a gesture in progress and a press on a handle are taken here, before the
    // microphones.
    if (eqMouseDown (eqPointer (e)))
        return;

    // Microphones on the photograph: mic 2 first, it is drawn on top.
    dragMic = -1;
    sideDragMic = -1;
    const int shown = shownCab();
    for (int mic : { 1, 0 })
    {
        // drawMics() leaves this mic out while it is off, so it must not be grabbed either.
        if (shown == 1 && mic == 1 && getParam (pid::micB (1, "On")) < 0.5f)
            continue;
        if (! micHit (mic, p))
            continue;
        dragMic = mic;
        dragStart = p;
        // The drag is worked out from the values at the press, not from the last event, so
        // snapping and limits do not pile up.
        dragStartPos = getParam (pid::micS (shown, mic, "Pos"));
        dragStartDist = getParam (pid::micS (shown, mic, "Dist"));
        // One drag moves both parameters, so both gestures open here and mouseUp() ends both.
        beginGesture (pid::micS (shown, mic, "Pos"));
        beginGesture (pid::micS (shown, mic, "Dist"));
        return;
    }

    // The dual stage: a click on a cab (or its label) edits that cab.
    if (getParam ("cabBOn") > 0.5f)
    {
        int picked = -1;
        // The number ranges are the label pills paintDualStage() draws at x = 122 and 510, 184
        // wide and 22 high, so the two places have to change together.
        if (inCabArt (0, p, 6.0f) || (p.x >= 122.0f && p.x < 306.0f && p.y >= 406.0f && p.y < 428.0f))
            picked = 0;
        else if (inCabArt (1, p, 6.0f) || (p.x >= 510.0f && p.x < 694.0f && p.y >= 406.0f && p.y < 428.0f))
            picked = 1;
        if (picked >= 0)
        {
            if (picked != editCab)
            {
                editCab = picked;
                refresh();
                repaint();
            }
            return;
        }
    }

    // The MIC DISTANCE side view.
    if (view == 0 && p.x >= 34.0f && p.x < 510.0f && p.y >= 486.0f && p.y < 698.0f)
        for (int mic : { 1, 0 })
            if (sideMic (mic).getDistanceFrom (p) < 18.0f)
            {
                sideDragMic = mic;
                beginGesture (pid::micS (shown, mic, "Dist"));
                return;
            }
}

void CabPage::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.position;

    // IR EQ handles: a gesture in progress moves its handle and nothing else.
    if (eqDrag.mic >= 0)
    {
        eqMouseDrag (eqPointer (e));
        return;
    }

    const int shown = shownCab();
    if (dragMic >= 0)
    {
        float dx = p.x - dragStart.x;
        if (dragMic == 0)
            dx = -dx;
        const float r = bassArt() ? 52.0f : 100.0f;
        const float k = xf (shown).k;
        const auto posId = pid::micS (shown, dragMic, "Pos"), distId = pid::micS (shown, dragMic, "Dist");
        // Inverse of micPoint(): 30 page units with k = 0.6 and r = 100 add 0.5. The clamp stops a
        // mic at its speaker centre.
        const float pos = juce::jlimit (0.0f, 1.0f, dragStartPos + dx / (k * r));
        if (auto* q = processor.apvts.getParameter (posId))
            writeNorm (posId, q->convertTo0to1 (pos));

        // Down moves the mic away from the grille: 7 page units per inch in the single view.
        const float dy = p.y - dragStart.y;
        // In the single view 70 units down add 10 in; on the dual stage geoK() brings an inch down
        // to about 5.5 units. Dragging up can pass below zero here, and convertTo0to1() holds the
        // result to the parameter's range.
        const double dist = eqmic::snapInches (dragStartDist + dy / (7.0f * geoK()), e.mods.isAltDown());
        if (auto* q = processor.apvts.getParameter (distId))
            writeNorm (distId, q->convertTo0to1 ((float) dist));
        return;
    }
    if (sideDragMic >= 0)
    {
        const float t = juce::jlimit (0.0f, 1.0f, (p.x - 140.0f) / 362.0f);
        if (auto* q = processor.apvts.getParameter (pid::micS (shown, sideDragMic, "Dist")))
        {
            // t is a place on the normalised rail, so it goes to inches for the snapping and back
            // again for the host.
            const double dist = eqmic::snapInches (juce::jlimit (0.0f, 12.0f, q->convertFrom0to1 (t)), e.mods.isAltDown());
            q->setValueNotifyingHost (q->convertTo0to1 ((float) dist));
        }
    }
}

void CabPage::mouseUp (const juce::MouseEvent& e)
{
    // IR EQ handles: the release of a pinch or of the handle gesture.
    if (eqDrag.mic >= 0)
    {
        eqMouseUp (eqPointer (e));
        return;
    }

    const int shown = shownCab();
    if (dragMic >= 0)
    {
        // These ids must be the ones opened in mouseDown(), or the host would be left with an open
        // gesture.
        endGesture (pid::micS (shown, dragMic, "Pos"));
        endGesture (pid::micS (shown, dragMic, "Dist"));
    }
    if (sideDragMic >= 0)
        endGesture (pid::micS (shown, sideDragMic, "Dist"));
    dragMic = -1;
    sideDragMic = -1;
}

} // namespace vorn::ui
