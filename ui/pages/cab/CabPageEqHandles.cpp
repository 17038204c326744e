// Editing the IR EQ handles by mouse, finger and wheel, and the wheel's distance step over a microphone.

#include "ui/pages/cab/CabPage.h"
#include "ui/pages/cab/CabPageShared.h"

#include "engine/Params.h"
#include "ui/pages/cab/CabTexts.h"

#include <cmath>
#include <utility>

namespace vorn::ui
{
using namespace cabpage;

// Turns pointer input into changes of the IR EQ parameters and of microphone distance for the cab
// being shown. eqHitTest finds the nearest handle, eqMouseDown stores the starting point and
// values in eqDrag and opens host gestures, eqMouseDrag works out new values from that stored
// start, and eqMouseUp closes the gestures and clears the state. A second finger on the MID handle
// turns the drag into a pinch for Q. eqHover tracks the highlighted handle separately, and the
// wheel handler consults eqDrag before deciding what it controls. Each gesture that is begun needs
// its matching end.
std::pair<int, int> CabPage::eqHitTest (juce::Point<float> p, bool touch) const
{
    if (view != 1 || p.y < 486.0f || p.y >= 700.0f)
        return { -1, -1 };
    // Two strips 362 wide, 376 apart: x = 34 to 396 is mic 1 and 410 to 772 is mic 2. The gap
    // between them hits nothing.
    const int m = p.x >= 34.0f && p.x < 396.0f ? 0 : p.x >= 410.0f && p.x < 772.0f ? 1 : -1;
    if (m < 0 || ! toneOf (m).eqOn)
        return { -1, -1 };
    // A finger gets a larger catch radius than a mouse. r then shrinks to the best distance so
    // far, so the nearest handle wins: with handles 15 and 9 away from a touch, the second
    // replaces the first. At equal distance the lower band stays.
    float r = touch ? 22.0f : 12.0f;
    std::pair<int, int> hit { -1, -1 };
    for (int b = 0; b < 5; ++b)
    {
        juce::Point<float> h;
        eqHandlePos (m, b, h);
        const float d = h.getDistanceFrom (p);
        if (d < r)
        {
            hit = { m, b };
            r = d;
        }
    }
    return hit;
}

// Takes the value in real units (Hz, dB or Q) and converts it to the 0 to 1 range that writeNorm
// expects. A null field, meaning the band lacks that control, and an unknown parameter are both
// ignored.
void CabPage::eqSet (int mic, const char* field, float plain)
{
    if (field == nullptr)
        return;
    const auto id = pid::micS (shownCab(), mic, field);
    if (auto* q = processor.apvts.getParameter (id))
        writeNorm (id, q->convertTo0to1 (plain));
}

// Opens or closes gestures on every field the band has, not just the one being moved, because one
// drag can change frequency and gain, or switch to Q by pinch or wheel.
void CabPage::eqGesture (int mic, int band, bool begin)
{
    const auto& ids = eqmic::bandIds (band);
    for (const char* field : { ids.freq, ids.gain, ids.q })
        if (field != nullptr)
            (begin ? beginGesture (pid::micS (shownCab(), mic, field)) : endGesture (pid::micS (shownCab(), mic, field)));
}

// Moves to the next fixed distance strictly beyond the current one: from 5 in, towards gives 4 and
// away gives 6; from exactly 4 in, they give 2 and 6. The small tolerance stops a rounding error
// from returning the point it is already on. The ends hold at 0 and 12.
float CabPage::wheelStepInches (float inches, bool towards)
{
    static constexpr float kPoints[] { 0.0f, 1.0f, 2.0f, 4.0f, 6.0f, 8.0f, 12.0f };
    inches = juce::jlimit (0.0f, 12.0f, inches);
    if (towards)
    {
        for (int i = 6; i >= 0; --i)
            if (kPoints[i] < inches - 1.0e-4f)
                return kPoints[i];
        return 0.0f;
    }
    for (float point : kPoints)
        if (point > inches + 1.0e-4f)
            return point;
    return 12.0f;
}

// Covers the strip plus a 4 pixel margin, so mic 1 repaints x = 30 to 400.
void CabPage::repaintEqStrip (int mic)
{
    repaint (juce::Rectangle<int> (30 + 376 * juce::jlimit (0, 1, mic), 482, 370, 222).getIntersection (getLocalBounds()));
}

CabPage::EqPointer CabPage::eqPointer (const juce::MouseEvent& e)
{
    return { e.position, e.source.getIndex(), e.source.isTouch(), e.mods };
}

// Returns true when the press belongs to the EQ. eqDrag.mic >= 0 means a drag is running, and only
// one runs at a time.
bool CabPage::eqMouseDown (const EqPointer& e)
{
    const auto p = e.p;
    const int src = e.source;
    if (eqDrag.mic >= 0)
    {
        if (src == eqDrag.source)
            return false;
        // Only a second touch during a MID drag starts a pinch. Other extra presses are swallowed
        // by the return below, so they can't start a competing drag.
        if (e.touch && eqDrag.handle == 2 && eqDrag.pinchSource < 0)
        {
            eqDrag.pinchSource = src;
            eqDrag.pinchPoint = p;
            // The floor of 8 keeps fingers that land almost together from making the Q ratio
            // extreme; the drag applies the same floor, which also rules out dividing by zero.
            eqDrag.pinchDist = juce::jmax (8.0f, eqDrag.last.getDistanceFrom (p));
            eqDrag.pinchQ = getParam (pid::micS (shownCab(), eqDrag.mic, "EqQ"));
        }
        return true;
    }
    const auto [m, b] = eqHitTest (p, e.touch);
    if (m < 0)
        return false;
    const auto& ids = eqmic::bandIds (b);
    const int cab = shownCab();
    eqDrag = {};
    eqDrag.mic = m;
    eqDrag.handle = b;
    eqDrag.source = src;
    eqDrag.start = eqDrag.last = p;
    eqDrag.startHz = eqmic::handleHz (toneOf (m), b);
    eqDrag.startGain = ids.gain != nullptr ? getParam (pid::micS (cab, m, ids.gain)) : 0.0f;
    eqDrag.startQ = ids.q != nullptr ? getParam (pid::micS (cab, m, ids.q)) : 0.0f;
    // Decided at the press and kept for the whole drag, so letting go of the key midway doesn't
    // switch modes. Bands without a Q never enter it.
    eqDrag.qMode = ids.q != nullptr && e.mods.isCommandDown();
    eqGesture (m, b, true);
    repaintEqStrip (m);
    return true;
}

void CabPage::eqMouseDrag (const EqPointer& e)
{
    const auto p = e.p;
    const int src = e.source;
    const int m = eqDrag.mic;
    const auto& ids = eqmic::bandIds (eqDrag.handle);
    if (eqDrag.pinchSource < 0)
    {
        if (src != eqDrag.source)
            return;
        eqDrag.last = p;
        const float dy = p.y - eqDrag.start.y;
        // Exponential, so equal travel gives equal ratios: 35 pixels up multiplies Q by e^0.7,
        // about 2.
        if (eqDrag.qMode)
            eqSet (m, ids.q, juce::jlimit (0.3f, 6.0f, eqDrag.startQ * std::exp (-0.02f * dy)));
        else
        {
            const float x0 = 44.0f + 376.0f * (float) m;
            // Adds the pointer's travel to the handle's starting x, so grabbing a handle
            // off-centre doesn't make it jump.
            const float x = eqX (x0, eqDrag.startHz) + (p.x - eqDrag.start.x);
            // Reads the frequency back from a log axis 342 wide, 20 Hz to 20 kHz: 114 pixels from
            // the left edge is a third of the way, 20 * 1000^(1/3) = 200 Hz.
            float f = std::exp (std::log (20.0f) + std::log (1000.0f) * (x - x0) / 342.0f);
            // The outer handles snap to the ends of the axis, so 20 kHz and 20 Hz can be reached
            // without pixel-exact aim. Other values are clipped to the parameter's own range.
            if (eqDrag.handle == 4 && f >= 19000.0f)
                f = 20000.0f;
            else if (eqDrag.handle == 0 && f <= 22.0f)
                f = 20.0f;
            else if (auto* q = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter (pid::micS (shownCab(), m, ids.freq))))
                f = q->getNormalisableRange().getRange().clipValue (f);
            eqSet (m, ids.freq, f);
            if (ids.gain != nullptr)
            {
                // Three pixels per dB, up being positive: 30 pixels up adds 10 dB. Within a
                // quarter dB of zero the gain snaps flat unless Alt is held.
                float g = juce::jlimit (-12.0f, 12.0f, eqDrag.startGain - dy / 3.0f);
                if (std::abs (g) < 0.25f && ! e.mods.isAltDown())
                    g = 0.0f;
                eqSet (m, ids.gain, g);
            }
        }
    }
    else
    {
        if (src == eqDrag.pinchSource)
            eqDrag.pinchPoint = p;
        else
            eqDrag.last = p;
        const float spread = juce::jmax (8.0f, eqDrag.last.getDistanceFrom (eqDrag.pinchPoint));
        // Spreading the fingers lowers Q and so widens the bell: from 50 to 100 pixels apart, a Q
        // of 2 becomes 1.
        eqSet (m, "EqQ", juce::jlimit (0.3f, 6.0f, eqDrag.pinchQ * eqDrag.pinchDist / spread));
    }
    repaintEqStrip (m);
}

void CabPage::eqMouseUp (const EqPointer& e)
{
    const int src = e.source;
    const int m = eqDrag.mic;
    if (eqDrag.pinchSource >= 0 && src == eqDrag.pinchSource)
    {
        // The first finger goes on from where it is, without a jump.
        const auto& ids = eqmic::bandIds (eqDrag.handle);
        eqDrag.pinchSource = -1;
        eqDrag.start = eqDrag.last;
        eqDrag.startHz = eqmic::handleHz (toneOf (m), eqDrag.handle);
        eqDrag.startGain = ids.gain != nullptr ? getParam (pid::micS (shownCab(), m, ids.gain)) : 0.0f;
        return;
    }
    // Lifting the first finger ends the whole drag, even with the pinch finger still down. The
    // gesture must close before eqDrag is cleared, since the handle index is read from it.
    if (src != eqDrag.source)
        return;
    eqGesture (m, eqDrag.handle, false);
    eqDrag = {};
    repaintEqStrip (m);
}

void CabPage::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const auto hit = eqHitTest (p, false);
    // Repaints only when the hovered handle changes, and covers both the strip left and the strip
    // entered.
    if (hit.first != eqHover.mic || hit.second != eqHover.handle)
    {
        const int before = eqHover.mic;
        eqHover = { hit.first, hit.second };
        if (before >= 0)
            repaintEqStrip (before);
        if (hit.first >= 0)
            repaintEqStrip (hit.first);
        setMouseCursor (hit.first >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    }
    if (hit.first < 0 && getParam ("cabBOn") > 0.5f)
    {
        // Over the other cab of the dual stage, a click edits it.
        const int other = 1 - editCab;
        const bool caption = other == 1 ? juce::Rectangle<float> (510.0f, 406.0f, 184.0f, 22.0f).contains (p)
                                        : juce::Rectangle<float> (122.0f, 406.0f, 184.0f, 22.0f).contains (p);
        setMouseCursor (inCabArt (other, p, 6.0f) || caption ? juce::MouseCursor::PointingHandCursor
                                                             : juce::MouseCursor::NormalCursor);
    }
}

void CabPage::mouseExit (const juce::MouseEvent&)
{
    if (eqHover.mic < 0)
        return;
    const int before = eqHover.mic;
    eqHover = {};
    repaintEqStrip (before);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

// Resets all fields of the band to their defaults inside one gesture.
void CabPage::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto [m, b] = eqHitTest (e.position, e.source.isTouch());
    if (m < 0)
        return;
    eqGesture (m, b, true);
    const auto& ids = eqmic::bandIds (b);
    for (const char* field : { ids.freq, ids.gain, ids.q })
        if (field != nullptr)
            if (auto* q = processor.apvts.getParameter (pid::micS (shownCab(), m, field)))
                q->setValueNotifyingHost (q->getDefaultValue());
    eqGesture (m, b, false);
    repaintEqStrip (m);
}

void CabPage::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = e.position;
    // Undoes reversed scrolling, so a given wheel direction acts the same under either system
    // setting.
    const float v = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    const int cab = shownCab();

    // 1. The MID band's Q, over its handle or while it is dragged.
    int m = -1;
    if (eqDrag.mic < 0)
    {
        const auto hit = eqHitTest (p, false);
        if (hit.second == 2)
            m = hit.first;
    }
    else if (eqDrag.handle == 2)
        m = eqDrag.mic;
    if (m >= 0)
    {
        const auto id = pid::micS (cab, m, "EqQ");
        if (processor.apvts.getParameter (id) != nullptr)
        {
            const float q0 = getParam (id);
            // A running drag has already opened the gesture for Q in eqGesture; opening it here as
            // well would nest it, and closing it would end the drag's gesture early.
            if (eqDrag.mic < 0)
                beginGesture (id);
            eqSet (m, "EqQ", juce::jlimit (0.3f, 6.0f, q0 * std::exp (1.2f * v)));
            if (eqDrag.mic < 0)
                endGesture (id);
        }
        eqHover = { m, 2 };
        repaintEqStrip (m);
        return;
    }

    // 2. Another band or a microphone being dragged: not the page's.
    if (eqDrag.mic >= 0 || dragMic >= 0)
    {
        Component::mouseWheelMove (e, wheel);
        return;
    }

    // 3. The distance of the microphone under the pointer on the photograph, mic 2 first.
    int hitMic = -1;
    for (int i : { 1, 0 })
    {
        if (cab == 1 && i == 1 && getParam (pid::micS (1, 1, "On")) < 0.5f)
            continue;
        const float k = geoK();
        const float u = juce::jlimit (0.0f, 1.0f, shownU (i));
        // Eases the offset of the body from the capsule point: u = 0 gives 0, u = 0.5 gives about
        // 0.59 and u = 1 gives 1.
        const float ext = u * (1.35f - 0.35f * u);
        const float g = bassArt() ? 0.85f : 1.0f;
        const auto c = micPoint (i);
        const auto body = c + juce::Point<float> (26.0f, 96.0f) * (k * g * ext);
        // Two circles catch the pointer, a larger one on the body and a smaller one on the mic
        // point, both scaled with the picture.
        if (body.getDistanceFrom (p) < 26.0f * k || c.getDistanceFrom (p) < 16.0f * k)
        {
            hitMic = i;
            break;
        }
    }
    const auto id = hitMic >= 0 ? pid::micS (cab, hitMic, "Dist") : juce::String();
    auto* q = hitMic >= 0 ? processor.apvts.getParameter (id) : nullptr;
    if (q == nullptr)
    {
        Component::mouseWheelMove (e, wheel);
        return;
    }
    const float cur = getParam (id);
    const bool towards = v > 0.0f;
    float n;
    // Alt gives fine steps of a tenth of an inch, rounded so that 3.04 moved towards becomes 2.9
    // and not 2.94.
    if (e.mods.isAltDown())
        n = std::round (juce::jlimit (0.0f, 12.0f, cur + (towards ? -0.1f : 0.1f)) * 10.0f) / 10.0f;
    else
        n = wheelStepInches (cur, towards);
    beginGesture (id);
    q->setValueNotifyingHost (q->convertTo0to1 (n));
    endGesture (id);
    repaint();
}

} // namespace vorn::ui
