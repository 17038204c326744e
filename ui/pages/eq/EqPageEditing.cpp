// EQ page editing by mouse and keyboard: hit tests, tooltips, dragging, wheel and pinch, the type-in field.
#include "EqPage.h"

#include "EqUi.h"
#include "TenUi.h"
#include "engine/Params.h"
#include "engine/rig/VarNumber.h"
#include "ui/FxTips.h"

#include <cmath>
#include <limits>

namespace vorn::ui
{

using dsp::TenEq;
using namespace tenui;
using namespace equi;

namespace
{
    // Turns mouse, wheel, pinch and typed input into parameter changes for both EQ views. The
    // mouse handlers branch on tenView: graphic faders are handled in place through faderDrag, TEN
    // input goes to the ten* methods. There tenDown stores what was hit in tenEditBand and
    // tenEditPart with its starting value, tenDragTo computes new values from the offset to the
    // press, and tenUp tells a click from a drag and closes the host gestures. Single edits such
    // as wheel steps and typed values open and close a gesture of their own. Hit tests depend on
    // uiEq, so the entry points sync it first.
    const char* const kGraphicBandText[9] = {
        "deep lows (thump): the chest-thump of palm mutes. Cut it to tighten a boomy high-gain tone; a small boost makes it heavier.",
        "bass (boom): body and weight. Cut 1-3 dB if the low end sounds flabby or fights the bass player.",
        "low mids (mud): warmth, but too much sounds muddy. A small cut cleans up thick, dark tones.",
        "mids (box): the woody, boxy middle. Cut it for a scooped metal sound; boost it to sound fuller.",
        "mids (honk / punch): helps the guitar cut through a band. Boost to stand out; cut if it sounds nasal.",
        "upper mids (cut): pick attack and note clarity. Boost for definition; cut if it gets hard on the ears.",
        "presence (harsh): brightness and edge. Cut a little to smooth a harsh or piercing tone.",
        "air: sparkle above the guitar speaker. Mostly changes cleans, reverb and the sense of space.",
        "air: sparkle above the guitar speaker. Mostly changes cleans, reverb and the sense of space.",
    };

    /** The tooltip of a TEN band: its name, frequency, the region's description and the hint
        for a dot or a fader. The description follows the frequency, not the band. */
    juce::String tenBandTip (const juce::String& name, float hz, bool dot)
    {
        struct Region
        {
            // Exclusive upper edge in Hz: exactly 95 Hz already belongs to the next region.
            float below;
            const char* text;
        };
        static const Region regions[] = {
            { 95.0f, "deep lows (thump): the chest-thump of palm mutes. Cut it to tighten a boomy high-gain tone; a small boost makes it heavier." },
            { 180.0f, "bass (boom): body and weight. Cut 1-3 dB if the low end sounds flabby or fights the bass player." },
            { 330.0f, "low mids (mud): warmth, but too much sounds muddy. A small cut cleans up thick, dark tones." },
            { 600.0f, "mids (box): the woody, boxy middle. Cut it for a scooped metal sound; boost it to sound fuller." },
            { 1200.0f, "mids (honk / punch): helps the guitar cut through a band. Boost to stand out; cut if it sounds nasal." },
            { 2200.0f, "upper mids (cut): pick attack and note clarity. Boost for definition; cut if it gets hard on the ears." },
            { 3000.0f, "upper mids (bite): crunch and edge. A little boost brings riffs forward; too much gets harsh." },
            { 4800.0f, "presence (harsh): brightness and edge. Cut a little to smooth a harsh or piercing tone." },
            { 8000.0f, "treble (fizz): the buzzy top end of high gain. Cut here to tame fizz." },
        };
        // Stands for 8 kHz and above, where no region matches.
        juce::String description = "air: sparkle above the guitar speaker. Mostly changes cleans, reverb and the sense of space.";
        // The first match wins, so the table must stay in ascending order. 400 Hz passes 95, 180
        // and 330 and stops at 600, the boxy mids.
        for (const auto& r : regions)
            if (hz < r.below)
            {
                description = r.text;
                break;
            }
        return name + " " + fxtips::hzLabel (hz) + ": " + description + "\n"
             + (dot ? "Drag the dot: left / right = frequency, up / down = gain. Scroll or pinch = width (Q)."
                    : "Drag the fader up to boost, down to cut. Double-click = 0 dB.");
    }

    bool inside (juce::Rectangle<float> r, juce::Point<float> p)
    {
        // Left and top edges count, right and bottom do not, so two rectangles that touch cannot
        // both claim a point.
        return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
    }

    /** The PARAMETRIC band cell under the point, -1 none. */
    int cellAt (juce::Point<float> p)
    {
        if (p.y < 474.0f || p.y >= 538.0f)
            return -1;
        for (int b = 0; b < TenEq::kBands; ++b)
            if (p.x >= cellLeft (b) && p.x < cellLeft (b) + 104.0f)
                return b;
        return -1;
    }
    // This row and the gain row share the strip from y 508 to 509. Callers test the frequency row
    // first, which settles the overlap.
    bool inFreqRow (juce::Point<float> p) { return p.y >= 495.0f && p.y < 509.0f; }
    bool inGainRow (juce::Point<float> p) { return p.y >= 508.0f && p.y < 522.0f; }
    bool inQRow (juce::Point<float> p) { return p.y >= 522.0f && p.y < 535.0f; }

    /** The GRAPHIC-mode fader column under the point, -1 none. */
    int columnAt (juce::Point<float> p)
    {
        if (p.y < 318.0f || p.y >= 528.0f)
            return -1;
        // Columns are 92 units wide at a pitch of 108.8, so the 16.8 units between them hit
        // nothing. Band 2 spans x 322 to 414.
        for (int b = 0; b < TenEq::kBands; ++b)
            if (p.x >= 104.4f + 108.8f * (float) b && p.x < 196.4f + 108.8f * (float) b)
                return b;
        return -1;
    }

    // Shift slows a drag to a quarter of its speed.
    float fineOf (juce::ModifierKeys mods) { return mods.isShiftDown() ? 0.25f : 1.0f; }

    /** What a typed "nan" or "inf" reads as: refused, the band keeps its value. */
    constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

    /** The value typed into the TEN field: the number read from the start of the text. A "k"
        between two digits is the decimal point of a kHz value ("1k2" is 1.2 kHz); any other
        "k" multiplies by 1000. */
    double readFrequency (juce::String t)
    {
        // Expects lower-case text, which tenApplyTypeIn provides.
        t = t.replace ("hz", "").trim();
        if (! t.containsChar ('k'))
            return doubleOr (t, kNoNumber);
        const int k = t.indexOfChar ('k');
        // For "1k2" the k has a digit on both sides and becomes the point, giving 1.2 and then
        // 1200 Hz. In "1.2k" nothing follows the k, so it is just removed, with the same result.
        const bool decimalPoint = k > 0 && k + 1 < t.length() && juce::CharacterFunctions::isDigit (t[k - 1])
                               && juce::CharacterFunctions::isDigit (t[k + 1]) && ! t.containsChar ('.');
        if (decimalPoint)
            t = t.substring (0, k) + "." + t.substring (k + 1);
        return doubleOr (t.removeCharacters ("k"), kNoNumber) * 1000.0;
    }
} // namespace

//==============================================================================
int EqPage::graphicFaderAt (juce::Point<float> p) const
{
    // The caps travel from y 241.6 at +12 dB to 427.6 at -12 dB; the hit area reaches 30 units
    // past both ends so that a cap at its limit can still be grabbed.
    if (p.y <= 211.6f || p.y >= 457.6f)
        return -1;
    for (int k = 0; k < 9; ++k)
        if (std::abs (p.x - kEqX[k]) < 24.0f)
            return k;
    return -1;
}

void EqPage::mouseMove (const juce::MouseEvent& e)
{
    setTooltip (tooltipAt (e.position));
}

juce::String EqPage::tooltipAt (juce::Point<float> p)
{
    if (! tenView)
    {
        const int k = graphicFaderAt (p);
        if (k < 0)
            return {};
        return fxtips::hzLabel (kEqFreqs[k]) + ": " + kGraphicBandText[k] + "\n"
             + "Drag up to boost, down to cut (+/-12 dB). Double-click = 0 dB.";
    }

    // The mode, the band states and the dot positions below are read from uiEq, so it must match
    // the parameters first.
    syncUiEq();
    const bool parametric = uiEq.isParametric();
    if (parametric)
    {
        const int b = cellAt (p);
        if (b >= 0)
        {
            // An end band working as a shelf gets no Q hint, because a click on its Q row switches
            // the shelf instead of setting a width.
            const bool shelfRow = (b == 0 || b == TenEq::kBands - 1) && uiEq.bandShelf (b);
            if (inQRow (p) && ! uiEq.bandDynamic (b) && ! shelfRow)
                return "Drag to set Q. Or scroll / pinch on the band dot.";
            if (inFreqRow (p))
                return "Drag to set frequency. Click to type.";
            if (inGainRow (p))
                return "Drag to set gain. Click to type.";
        }
    }
    const juce::String clickHint = "Click: on / off. Drag up / down: frequency.";
    if (inside (kHpf, p))
        return "HPF (low cut): removes the lows below the frequency you set. Set it to about 80-120 Hz to tighten a boomy, "
               "flubby low end (great for high gain). " + clickHint;
    if (inside (kLpf, p))
        return "LPF (high cut): removes the highs above the frequency you set. Set it to about 6-10 kHz to tame fizz and "
               "harsh highs. " + clickHint;
    if (inside (kOut, p))
        return "OUT: the EQ's output level (drag up / down). If your boosts made it louder, turn this down to compare fairly.";
    if (inside (kModeG, p))
        return "GRAPHIC: ten fixed bands with faders, the quick way to shape your tone.";
    if (inside (kModeP, p))
        return "PARAMETRIC: every band's frequency, gain and width (Q) can move. For precise fixes, like one harsh spot.";
    if (inside (kPower, p))
        return "POWER: VORN TEN on / off.";
    if (parametric)
    {
        const int b = tenDotAt (p);
        if (b >= 0)
            return tenBandTip (TenEq::kName[b], uiEq.bandHz (b), true);
        return {};
    }
    // In GRAPHIC mode the bands sit at fixed frequencies, so the text uses kGraphicHz and not the
    // band's own frequency parameter.
    const int b = columnAt (p);
    return b >= 0 ? tenBandTip (TenEq::kName[b], TenEq::kGraphicHz[b], false) : juce::String();
}

void EqPage::mouseDown (const juce::MouseEvent& e)
{
    if (tenView)
    {
        tenDown (e.position, e.source.getIndex(), e.mods);
        return;
    }
    // faderDrag also records that a host gesture is open; mouseUp and the destructor end the
    // gesture by it.
    faderDrag = graphicFaderAt (e.position);
    if (faderDrag < 0)
        return;
    const auto id = pid::eqBand (faderDrag);
    faderDragStartDb = getParam (id);
    if (auto* q = processor.apvts.getParameter (id))
        q->beginChangeGesture();
}

void EqPage::mouseDrag (const juce::MouseEvent& e)
{
    if (tenView)
    {
        tenDragTo (e.position, e.source.getIndex(), e.mods);
        return;
    }
    if (faderDrag < 0)
        return;
    const float dy = std::round (e.position.y - e.mouseDownPosition.y);
    // Works from the gain at the press, so rounding does not add up over many moves. Dragging 31
    // units up gives 31 / 7.75 = +4 dB, or +1 dB with Shift held.
    const float gain = juce::jlimit (-12.0f, 12.0f, faderDragStartDb + fineOf (e.mods) * dy / -7.75f);
    if (auto* q = processor.apvts.getParameter (pid::eqBand (faderDrag)))
        q->setValueNotifyingHost (q->convertTo0to1 (gain));
    repaint();
}

void EqPage::mouseUp (const juce::MouseEvent& e)
{
    if (tenView)
    {
        tenUp (e.position, e.source.getIndex());
        return;
    }
    if (faderDrag >= 0)
        if (auto* q = processor.apvts.getParameter (pid::eqBand (faderDrag)))
            q->endChangeGesture();
    faderDrag = -1;
    repaint();
}

void EqPage::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (tenView)
    {
        tenDoubleClick (e.position);
        return;
    }
    const int k = graphicFaderAt (e.position);
    if (k >= 0)
        setParam (pid::eqBand (k), 0.0f);
}

void EqPage::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! tenView)
    {
        // The base class passes the event on to the parent component, so the graphic view does not
        // swallow scrolling.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    tenWheel (e.position, wheel.deltaY, e.mods);
}

void EqPage::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    if (! tenView)
    {
        juce::Component::mouseMagnify (e, scaleFactor);
        return;
    }
    tenMagnify (e.position, scaleFactor);
}

//==============================================================================
void EqPage::endTenGestures()
{
    for (const auto& id : gestureIds)
        if (auto* q = processor.apvts.getParameter (id))
            q->endChangeGesture();
    // Emptying the list makes a second call harmless: a gesture is ended once even if a release, a
    // new press and the destructor all come here.
    gestureIds.clear();
}

// Knob drags call this on every move past the threshold, so an id already listed is skipped. An id
// is listed only when its parameter exists and its gesture was begun, which keeps begins and ends
// paired.
void EqPage::tenBegin (const juce::String& id)
{
    if (gestureIds.contains (id))
        return;
    if (auto* q = processor.apvts.getParameter (id))
    {
        q->beginChangeGesture();
        gestureIds.add (id);
    }
}

void EqPage::tenWrite (const juce::String& id, float value)
{
    // jlimit lets NaN through, because its comparisons are all false, so clamped callers still
    // need this check.
    if (std::isnan (value))
        return;
    if (auto* q = processor.apvts.getParameter (id))
        q->setValueNotifyingHost (q->convertTo0to1 (value));
}

// For edits outside a press. Using it on an id that tenBegin holds open would nest two gestures on
// one parameter.
void EqPage::tenWriteOnce (const juce::String& id, float value)
{
    if (std::isnan (value))
        return;
    if (auto* q = processor.apvts.getParameter (id))
    {
        q->beginChangeGesture();
        q->setValueNotifyingHost (q->convertTo0to1 (value));
        q->endChangeGesture();
    }
}

void EqPage::tenToggle (const juce::String& id)
{
    if (auto* q = processor.apvts.getParameter (id))
    {
        q->beginChangeGesture();
        // Works on the normalised value, so anything above the middle counts as on.
        q->setValueNotifyingHost (q->getValue() > 0.5f ? 0.0f : 1.0f);
        q->endChangeGesture();
    }
}

int EqPage::tenDotAt (juce::Point<float> p) const
{
    int best = -1;
    // The starting distance is the reach itself and the test is strict, so a dot exactly 26 units
    // away is not hit.
    float bestDistance = 26.0f;
    for (int b = 0; b < TenEq::kBands; ++b)
    {
        // Dots are placed on an 18 dB scale. tenDragTo's dot case inverts the same mapping, so the
        // two must change together.
        const juce::Point<float> dot (xOf (uiEq.bandHz (b), kDispP), yOf (uiEq.bandGainDb (b), kDispP, 18.0f));
        const float distance = dot.getDistanceFrom (p);
        if (distance < bestDistance)   // strictly nearer: the lower band keeps a tie
        {
            best = b;
            bestDistance = distance;
        }
    }
    return best;
}

void EqPage::tenDown (juce::Point<float> p, int source, juce::ModifierKeys mods)
{
    syncUiEq();
    const bool parametric = uiEq.isParametric();

    // A second finger while a band is held starts a pinch. Returning before the fresh-press code
    // keeps the first finger's target and gestures alive. Knobs use 100 and up in tenEditBand, so
    // they cannot be pinched.
    if (parametric && pinchSource < 0 && source > 0 && tenEditBand >= 0 && tenEditBand < TenEq::kBands)
    {
        pinchSource = source;
        pinchStartQ = getParam (teqId ("Q", tenEditBand));
        // Zero means not measured yet; the pinch finger's first move fills it in.
        pinchStartDist = 0.0f;
        tenSelBand = tenEditBand;
        return;
    }

    // A fresh press. Gestures a press left open (its release never came) end here rather than
    // staying open for ever.
    endTenGestures();
    tenEditBand = -1;
    tenEditPart = 0;
    pressPos = lastPos = p;
    dragMoved = false;

    if (inside (kPower, p))
    {
        // The toggle is complete at the press. tenEditBand is still -1, so the drag and release
        // that follow change nothing.
        tenToggle ("teqOn");
        repaint();
        return;
    }
    if (inside (kModeG, p) || inside (kModeP, p))
    {
        tenWriteOnce ("teqMode", inside (kModeP, p) ? 1.0f : 0.0f);
        tenSelBand = -1;
        repaint();
        return;
    }
    const juce::Rectangle<float> knobs[3] = { kHpf, kLpf, kOut };
    const char* const knobIds[3] = { "teqHpf", "teqLpf", "teqOut" };
    for (int k = 0; k < 3; ++k)
        if (inside (knobs[k], p))
        {
            // Parts 10 to 12 mean a knob pressed but not yet dragged. tenDragTo moves them on to
            // 20 to 22, and tenUp takes a remaining 10 or 11 as a click.
            tenEditPart = 10 + k;
            tenEditBand = 100 + k;
            if (auto* q = processor.apvts.getParameter (knobIds[k]))
                dragStartValue = q->getValue();
            return;
        }

    if (parametric && inside (kDispP, p))
    {
        const int b = tenDotAt (p);
        // Pressing an empty spot of the display gives -1 and so clears the selection.
        tenSelBand = b;
        if (b >= 0)
        {
            if (mods.isAltDown())
                tenToggle (teqId ("Dyn", b));
            else
            {
                tenEditBand = b;
                tenEditPart = 3;
                dragStartValue = getParam (teqId ("G", b));
                dragStartFreq = getParam (teqId ("F", b));
                // A dot moves in both directions, so the gain and the frequency gestures are held
                // open together.
                tenBegin (teqId ("G", b));
                tenBegin (teqId ("F", b));
            }
        }
        repaint();
        return;
    }
    if (parametric)
    {
        const int b = cellAt (p);
        if (b < 0)
            return;
        tenSelBand = b;
        if (mods.isAltDown())
        {
            tenToggle (teqId ("Dyn", b));
            repaint();
            return;
        }
        const bool dyn = getParam (teqId ("Dyn", b)) > 0.5f;
        const char* field = "G";
        // The bottom row of the first and last band switches the shelf. With dynamics on, the row
        // stands for the threshold instead, so the press goes on to become a drag.
        if (inQRow (p) && (b == 0 || b == TenEq::kBands - 1) && ! dyn)
        {
            tenToggle (b == 0 ? "teqShelfLo" : "teqShelfHi");
            repaint();
            return;
        }
        if (inQRow (p))
        {
            tenEditPart = dyn ? 5 : 6;
            field = dyn ? "Thr" : "Q";
        }
        else if (inFreqRow (p))
        {
            tenEditPart = 7;
            field = "F";
        }
        else
            tenEditPart = 4;
        tenEditBand = b;
        dragStartValue = getParam (teqId (field, b));
        tenBegin (teqId (field, b));
        repaint();
        return;
    }

    if (const int b = columnAt (p); b >= 0)
    {
        tenEditBand = b;
        tenEditPart = 1;
        dragStartValue = getParam (teqId ("G", b));
        tenBegin (teqId ("G", b));
        repaint();
        return;
    }
    // A press on the GRAPHIC display takes the band nearest in x, wherever the curve is. The gain
    // follows the pointer's height directly, so no starting value is stored.
    if (inside (kDispG, p))
    {
        int nearest = 0;
        float nearestDistance = std::numeric_limits<float>::max();
        for (int b = 0; b < TenEq::kBands; ++b)
        {
            const float distance = std::abs (xOf (TenEq::kGraphicHz[b], kDispG) - p.x);
            if (distance < nearestDistance)
            {
                nearest = b;
                nearestDistance = distance;
            }
        }
        tenEditBand = nearest;
        tenEditPart = 2;
        tenBegin (teqId ("G", nearest));
        // Applies the press position at once, so a click without movement already sets the gain.
        tenDragTo (p, source, mods);
        repaint();
    }
}

void EqPage::tenDragTo (juce::Point<float> p, int source, juce::ModifierKeys mods)
{
    const float fine = fineOf (mods);
    const float dy = p.y - pressPos.y, dx = p.x - pressPos.x;

    if (pinchSource >= 0 && source == pinchSource)
    {
        if (tenSelBand < 0)
            return;
        const float d = p.getDistanceFrom (pressPos);
        if (pinchStartDist <= 0.0f)
            pinchStartDist = juce::jmax (d, 20.0f);
        // Spreading the fingers lowers Q. Starting from Q 2 with a first distance of 50, a
        // distance of 100 gives 2 * 50 / 100 = 1. Distances are taken to the first finger's press
        // point, and the floor of 10 keeps the division from blowing up when the fingers meet.
        tenWrite (teqId ("Q", tenSelBand), juce::jlimit (0.3f, 12.0f, pinchStartQ * pinchStartDist / juce::jmax (d, 10.0f)));
        repaint();
        return;
    }
    if (tenEditBand < 0)
        return;

    if (tenEditBand >= 100)
    {
        // Movement under 3 units leaves the part at 10 to 12, so a slightly shaky click on a knob
        // still counts as a click.
        if (std::abs (dy) < 3.0f)
            return;
        const char* const knobIds[3] = { "teqHpf", "teqLpf", "teqOut" };
        const juce::String id = knobIds[tenEditBand - 100];
        tenBegin (id);
        tenEditPart = tenEditBand - 80;
        if (auto* q = processor.apvts.getParameter (id))
            q->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, dragStartValue + fine * dy / -180.0f));
        repaint();
        return;
    }

    const int b = tenEditBand;
    // Part codes set by tenDown: 1 a GRAPHIC fader, 2 the GRAPHIC display, 3 a dot, and in a band
    // cell 4 gain, 5 threshold, 6 Q and 7 frequency.
    switch (tenEditPart)
    {
        case 1:
            tenWrite (teqId ("G", b), juce::jlimit (-15.0f, 15.0f, dragStartValue - fine * dy / 3.4f));
            break;
        case 2:
        {
            const float yg = kDispG.getY(), hg = kDispG.getHeight();
            // Absolute, not relative: the display's middle is 0 dB and 15 dB lies 6 units inside
            // its edges. Shift has no effect here.
            tenWrite (teqId ("G", b), juce::jlimit (-15.0f, 15.0f, (yg + hg / 2.0f - p.y) * 15.0f / (hg / 2.0f - 6.0f)));
            break;
        }
        case 3:
        {
            const float yp = kDispP.getY(), hp = kDispP.getHeight(), xp = kDispP.getX(), wp = kDispP.getWidth();
            // Finds the height at which the dot started and adds the pointer's offset, so a dot
            // grabbed off centre does not jump to the pointer.
            const float y0 = yp + hp / 2.0f - (hp / 2.0f - 6.0f) * dragStartValue / 18.0f;
            tenWrite (teqId ("G", b), juce::jlimit (-15.0f, 15.0f, (yp + hp / 2.0f - (y0 + fine * dy)) * 18.0f / (hp / 2.0f - 6.0f)));
            const float x0 = xOf (dragStartFreq, kDispP);
            const float u = (x0 + fine * dx - xp) / wp;
            // The display's width covers 20 Hz to 20 kHz on a logarithmic scale; the middle, u
            // 0.5, gives 20 * sqrt (1000), about 632 Hz.
            tenWrite (teqId ("F", b), u < 0.0f ? 20.0f : juce::jlimit (20.0f, 20000.0f, 20.0f * std::pow (1000.0f, juce::jmin (u, 1.0f))));
            break;
        }
        case 4:
            tenWrite (teqId ("G", b), juce::jlimit (-15.0f, 15.0f, dragStartValue - fine * dy / 6.0f));
            break;
        case 5:
            tenWrite (teqId ("Thr", b), juce::jlimit (-60.0f, 0.0f, dragStartValue - fine * dy / 3.0f));
            break;
        case 6:
            // The range 0.3 to 12 is a factor of 40, spread over 90 units of travel, so 45 units
            // up multiply Q by about 6.3. Raising the start to at least 0.3 keeps the logarithm
            // finite.
            tenWrite (teqId ("Q", b), juce::jlimit (0.3f, 12.0f, std::exp (std::log (juce::jmax (dragStartValue, 0.3f))
                                                                          - fine * dy * std::log (40.0f) / 90.0f)));
            break;
        case 7:
        {
            const float s = juce::jlimit (20.0f, 20000.0f, dragStartValue);
            // Moves along the logarithm, so the same travel changes the frequency by the same
            // ratio anywhere in the range.
            tenWrite (teqId ("F", b), juce::jlimit (20.0f, 20000.0f, std::exp (std::log (s) - fine * dy * kLn1000 / 140.0f)));
            break;
        }
        default:
            break;
    }
    // Once set this stays set until the next press, so a drag that returns to its start is not
    // taken for a click.
    if (p.getDistanceFrom (pressPos) >= 3.0f)
        dragMoved = true;
    lastPos = p;
    repaint();
}

void EqPage::tenUp (juce::Point<float> p, int source)
{
    // Lifting the pinch finger ends the pinch alone; the first finger keeps its band and its open
    // gestures.
    if (pinchSource >= 0 && source == pinchSource)
    {
        pinchSource = -1;
        return;
    }
    lastPos = p;
    // A click on a gain, Q or frequency row opens the field. Threshold, part 5, cannot be typed.
    if (! dragMoved && tenEditBand >= 0 && tenEditBand < TenEq::kBands
        && (tenEditPart == 4 || tenEditPart == 6 || tenEditPart == 7))
        tenOpenTypeIn (tenEditBand, tenEditPart);
    // OUT, part 12, has no on/off parameter, so a click on it does nothing.
    if (tenEditBand >= 100 && (tenEditPart == 10 || tenEditPart == 11))
        tenToggle (tenEditPart == 10 ? "teqHpfOn" : "teqLpfOn");
    endTenGestures();
    tenEditBand = -1;
    tenEditPart = 0;
    pinchSource = -1;
    repaint();
}

void EqPage::tenOpenTypeIn (int band, int part)
{
    if (typeIn == nullptr)
        return;
    // Closed before the target changes, so losing the focus here cannot commit old text to the new
    // band.
    typeIn->setVisible (false);
    typeIn->giveAwayKeyboardFocus();
    typeInPart = part;
    typeInBand = band;
    // The tops repeat the row limits of inFreqRow, inGainRow and inQRow, which puts the field over
    // the row that was clicked.
    const float top = part == 4 ? 508.0f : (part == 7 ? 495.0f : 522.0f);
    const float height = part == 6 ? 13.0f : 14.0f;
    const float centre = 150.4f + 108.8f * (float) band;
    typeIn->setBounds (juce::Rectangle<float> (centre - 52.0f, top, 104.0f, height).toNearestInt().expanded (2, 1));
    juce::String t;
    if (part == 4)
        t = signedDb (getParam (teqId ("G", band)), true);
    else if (part == 7)
        t = hzText (getParam (teqId ("F", band))) + " Hz";
    else
        t = juce::String (getParam (teqId ("Q", band)), 2);
    typeIn->setText (t, juce::dontSendNotification);
    typeIn->setVisible (true);
    typeIn->toFront (false);
    // JUCE expects a component to be showing when it grabs the keyboard focus.
    if (isShowing())
        typeIn->grabKeyboardFocus();
    typeIn->selectAll();
}

void EqPage::tenDoubleClick (juce::Point<float> p)
{
    syncUiEq();
    const auto resetToDefault = [this] (const juce::String& id) {
        if (auto* q = processor.apvts.getParameter (id))
        {
            q->beginChangeGesture();
            q->setValueNotifyingHost (q->getDefaultValue());
            q->endChangeGesture();
        }
    };
    const juce::Rectangle<float> knobs[3] = { kHpf, kLpf, kOut };
    const char* const knobIds[3] = { "teqHpf", "teqLpf", "teqOut" };
    for (int k = 0; k < 3; ++k)
        if (inside (knobs[k], p))
        {
            resetToDefault (knobIds[k]);
            repaint();
            return;
        }

    if (uiEq.isParametric())
    {
        int b = inside (kDispP, p) ? tenDotAt (p) : -1;
        if (b < 0)
            b = cellAt (p);
        if (b >= 0)
        {
            const bool inCell = cellAt (p) == b;
            const bool shelfOn = (b == 0 && getParam ("teqShelfLo") > 0.5f) || (b == TenEq::kBands - 1 && getParam ("teqShelfHi") > 0.5f);
            // The Q row resets to 1 only while it really stands for Q. With dynamics or a shelf
            // on, a double-click there resets the gain, as it does elsewhere in the cell or on the
            // dot.
            if (inCell && inQRow (p) && ! (getParam (teqId ("Dyn", b)) >= 0.5f || shelfOn))
            {
                tenWriteOnce (teqId ("Q", b), 1.0f);
                tenSelBand = b;
            }
            else
            {
                resetToDefault (teqId ("G", b));
                // On the frequency row both gain and frequency return to their defaults.
                if (inCell && inFreqRow (p))
                    resetToDefault (teqId ("F", b));
            }
        }
    }
    else if (const int b = columnAt (p); b >= 0)
        resetToDefault (teqId ("G", b));
    repaint();
}

void EqPage::tenWheel (juce::Point<float> p, float deltaY, juce::ModifierKeys mods)
{
    syncUiEq();
    const float fine = fineOf (mods);
    // A purely horizontal scroll moves no gain: the fixed step has no direction to take.
    const float step = deltaY > 0.0f ? 0.5f : (deltaY < 0.0f ? -0.5f : 0.0f);
    if (uiEq.isParametric())
    {
        // The target is the cell under the pointer, else the dot, else the selected band. A
        // selected band can therefore be scrolled from anywhere on the page, and that changes its
        // Q.
        int b = inside (kDispP, p) ? tenDotAt (p) : -1;
        const int cell = cellAt (p);
        if (cell >= 0)
            b = cell;
        if (b < 0)
            b = tenSelBand;
        if (b < 0)
            return;
        if (cell == b && inFreqRow (p))
        {
            // Multiplies instead of adding, so a step sounds alike at any pitch: a deltaY of 1
            // raises the frequency by exp (0.35), about 1.42 times.
            tenWriteOnce (teqId ("F", b), juce::jlimit (20.0f, 20000.0f, getParam (teqId ("F", b)) * std::exp (deltaY * 0.35f * fine)));
            tenSelBand = b;
        }
        else if (cell == b && inGainRow (p))
        {
            if (step != 0.0f)
                tenWriteOnce (teqId ("G", b), juce::jlimit (-15.0f, 15.0f, getParam (teqId ("G", b)) + step * fine));
            tenSelBand = b;
        }
        else
            tenQ (b, std::exp (fine * 1.2f * deltaY));
    }
    else if (const int b = columnAt (p); b >= 0 && step != 0.0f)
        tenWriteOnce (teqId ("G", b), juce::jlimit (-15.0f, 15.0f, getParam (teqId ("G", b)) + step));
    repaint();
}

void EqPage::tenMagnify (juce::Point<float> p, float scaleFactor)
{
    syncUiEq();
    int b = inside (kDispP, p) ? tenDotAt (p) : -1;
    if (b < 0)
        b = tenSelBand;
    // A spread to scale 2 halves Q. The floor of 0.2 limits one pinch event to five times the Q
    // and avoids dividing by zero. b may still be -1, which tenQ ignores.
    tenQ (b, 1.0f / juce::jmax (scaleFactor, 0.2f));
}

void EqPage::tenQ (int band, float factor)
{
    if (band < 0 || band >= TenEq::kBands)
        return;
    const auto id = teqId ("Q", band);
    tenWriteOnce (id, juce::jlimit (0.3f, 12.0f, getParam (id) * factor));
    tenSelBand = band;
    repaint();
}

void EqPage::tenApplyTypeIn()
{
    // Copied first, because the target is cleared before the value is written.
    const int part = typeInPart, band = typeInBand;
    if (typeIn == nullptr || ! typeIn->isVisible() || band < 0)
    {
        if (typeIn != nullptr)
        {
            typeIn->setVisible (false);
            typeIn->giveAwayKeyboardFocus();
        }
        typeInPart = 0;
        typeInBand = -1;
        return;
    }
    // Lower case lets the parsing below match "Hz", "K" or "dB" however they were typed.
    const auto t = typeIn->getText().trim().toLowerCase();
    // Hidden before the focus goes, so the focus loss that follows commits nothing twice.
    typeIn->setVisible (false);
    typeIn->giveAwayKeyboardFocus();
    typeInPart = 0;
    typeInBand = -1;
    // An empty field leaves the band as it was.
    if (t.isEmpty())
        return;

    double value = 0.0;
    juce::String id;
    if (part == 7)
    {
        // Numbers out of range are pulled to the nearest limit, so 5 becomes 20 Hz. A NaN passes
        // through the clamp and is caught below.
        value = juce::jlimit (20.0, 20000.0, readFrequency (t));
        id = teqId ("F", band);
    }
    else if (part == 6)
    {
        value = juce::jlimit (0.3, 12.0, doubleOr (t.removeCharacters ("q"), kNoNumber));
        id = teqId ("Q", band);
    }
    else if (part == 4)
    {
        value = juce::jlimit (-15.0, 15.0, doubleOr (t.replace ("db", "").trim(), kNoNumber));
        id = teqId ("G", band);
    }
    else
        return;
    if (std::isnan (value))
        return;   // "nan" parses as a number that no parameter may take
    tenWriteOnce (id, (float) value);
    tenSelBand = band;
    repaint();
}
} // namespace vorn::ui
