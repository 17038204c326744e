// Board layout and hit testing: slots, tiles, the row-1 scroll and what lies under the pointer.
#include "ui/pages/prefx/PreFxPage.h"

#include "ui/pages/prefx/BoardGeometry.h"
#include "ui/pages/prefx/PreFxPageGrip.h"
#include "ui/pages/prefx/SingKnob.h"

#include <algorithm>
#include <cmath>

namespace vorn::ui
{

namespace prefxpage
{
namespace
{
/** Places a control `shift` units right of its home: a lever moves with its drawing, by the
    difference to the shift it had. */
void shiftControl (juce::Component* control, juce::Rectangle<int> home, int& applied, int shift)
{
    // A lever's drawing position is stored apart from its bounds, so lever, base and bounds move
    // together by the difference: from shift 10 to 25 they move by 15. Other controls are placed
    // afresh from home and so can't drift.
    if (auto* bat = dynamic_cast<BatToggle*> (control))
    {
        const int d = shift - applied;
        bat->lever.x += (float) d;
        bat->baseBounds.translate (d, 0);
        bat->setBounds (bat->getBounds().translated (d, 0));
    }
    else
    {
        control->setBounds (home.translated (shift, 0));
    }
    applied = shift;
}

/** The pedal body inside a row-1 tile: the photograph's 302-wide body of its 330 (660 for a
    wide photograph) pixels. */
juce::Rectangle<float> tileBody (juce::Rectangle<float> t)
{
    // s is page units per photograph pixel. A tile wider than it is high holds the wide
    // photograph, whose body has the same 14-pixel left margin.
    const float s = t.getWidth() / (t.getWidth() > t.getHeight() ? 660.0f : 330.0f);
    return { t.getX() + 14.0f * s, t.getY(), 302.0f * s, t.getHeight() };
}
} // namespace
} // namespace prefxpage
using namespace prefxpage;

// The resting left edge of a pedal, found by adding up the widths before it in displayOrder;
// slides are left out. A unit that isn't in the order gets the right end of the row.
float PreFxPage::slotX (int unit) const
{
    float x = 7.6f;
    for (int u : displayOrder)
    {
        if (u == unit)
            return x;
        x += u == 4 ? 142.6f : 188.2f;
    }
    return x;
}

// The left edge as drawn now, slide included. Controls, handles, hit tests and the lifted picture
// share it, so they stay together during a drag.
float PreFxPage::drawnLeft (int unit) const
{
    return slotX (unit) + (float) na (slideOffset[(size_t) unit]);
}

float PreFxPage::artLeft (int unit) const
{
    return drawnLeft (unit) - (unit == 4 ? 31.2f : 8.4f);
}

juce::Rectangle<float> PreFxPage::tile (int code, int) const
{
    // Shows the loaded capture slots plus the first free one. With slots 0 and 2 loaded, 0, 1 and
    // 2 are shown and 3 is hidden.
    std::array<bool, 4> shown {};
    bool freeSeen = false;
    for (int k = 0; k < 4; ++k)
    {
        const bool loaded = slotLoaded (k);
        shown[(size_t) k] = loaded || ! freeSeen;
        freeSeen = freeSeen || ! loaded;
    }
    if (code >= 0 && code <= 3 && ! shown[(size_t) code])
        return { -2000.0f, kRowY, kTileW, kTileH };

    // Tile codes of row 1 from left to right: 103 and 104, the post-cab units in their shown
    // order, then the visible capture slots.
    std::vector<int> steps { 103, 104 };
    for (int q : shownPostOrder)
        steps.push_back (q == 0 ? -1 : 99 + q);
    for (int k = 0; k < 4; ++k)
        if (shown[(size_t) k])
            steps.push_back (k);
    float x = 4.0f - row1Scroll;
    for (int c : steps)
    {
        // x is the left edge of the body; the photograph begins 8.4 before it. Unscrolled, tile
        // 103 starts at 4 - 8.4 = -4.4 and tile 104 at 179.8.
        if (c == code)
            return c == -1 ? juce::Rectangle<float> (x, kRowY, kMagW, kTileH) : juce::Rectangle<float> (x - 8.4f, kRowY, kTileW, kTileH);
        x += c == -1 ? kMagW + 3.0f : 184.2f;
    }
    // A place far off the page stands for a tile that isn't shown. Callers detect it by an x below
    // -1000.
    return { -2000.0f, kRowY, kTileW, kTileH };
}

void PreFxPage::layoutBoard()
{
    // Slot positions for the order 0 to 6, which the movers' home bounds refer to. With unit 0
    // drawn at 195.8 its controls shift by about 188.
    static const float homeX[] = { 7.6f, 195.8f, 384.0f, 572.2f, 760.4f, 903.0f, 1091.2f };
    for (auto& m : movers)
    {
        const int shift = ni (drawnLeft (m.unit) - homeX[m.unit]);
        if (shift == m.applied)
            continue;
        shiftControl (m.component, m.home, m.applied, shift);
    }
    for (int i = 0; i < (int) grips.size(); ++i)
        grips[(size_t) i]->setBounds (ni (drawnLeft (i) + bodyWidth (i) / 2.0f - 22.0f), 0, 44, 13);
    repaint();
}

// Brings the controls of row 1 to where tile() puts their pedals. Needed after a change of scroll,
// post-cab order or loaded slots.
void PreFxPage::layoutRow1()
{
    for (size_t k = 0; k < 4; ++k)
    {
        const auto R = captureRefRect[k];
        const auto T = tile ((int) k);
        if (R.getWidth() <= 0.0f || T.getX() < -1000.0f || captureControls[k].empty())
            continue;
        const size_t n = std::min (captureControls[k].size(), captureHomeBounds[k].size());
        for (size_t j = 0; j < n; ++j)
        {
            const auto h = captureHomeBounds[k][j];
            // The control's centre is scaled from the reference rectangle to the tile while its
            // size stays. With a reference at x 100, width 200, and a tile at x 300, width 100, a
            // control at 140 of width 20 has its centre 50 in, which becomes 25, so it lands at
            // 315.
            const juce::Rectangle<int> b (ni (((float) h.getX() + (float) h.getWidth() / 2.0f - R.getX()) * T.getWidth() / R.getWidth()
                                              + T.getX() - (float) h.getWidth() / 2.0f),
                                          ni ((float) h.getY() - R.getY() + T.getY()), h.getWidth(), h.getHeight());
            if (captureControls[k][j]->getBounds() != b)
                captureControls[k][j]->setBounds (b);
        }
    }
    // The first free slot carries the area for adding a capture. With four loaded slots the area
    // keeps its old bounds.
    for (int k = 0; k < 4; ++k)
        if (! slotLoaded (k))
        {
            const auto T = tile (k);
            addCaptureArea->setBounds (rectOf (T.getX(), T.getY(), T.getWidth(), T.getHeight()));
            break;
        }
    layoutDurevudavev();

    // Must come before the first shift below, because the bounds found then are stored as the home
    // positions.
    if (postMovers.empty())
        collectPostMovers();
    static const int codes[] = { -1, 100, 101, 102, 103 };
    std::array<float, 5> now {}, design {};
    for (size_t u = 0; u < 5; ++u)
        now[u] = tile (codes[u]).getX();
    {
        // The design positions come from tile() itself, with the standard order and no scroll put
        // in for a moment. Both have to be restored before anything else uses them. A scroll of 80
        // in the standard order gives each mover a shift of -80.
        auto* self = const_cast<PreFxPage*> (this);
        const auto keepOrder = shownPostOrder;
        const float keepScroll = row1Scroll;
        self->shownPostOrder = { 0, 1, 2, 3 };
        self->row1Scroll = 0.0f;
        for (size_t u = 0; u < 5; ++u)
            design[u] = tile (codes[u]).getX();
        self->shownPostOrder = keepOrder;
        self->row1Scroll = keepScroll;
    }
    for (auto& m : postMovers)
    {
        const int shift = ni (now[(size_t) m.unit] - design[(size_t) m.unit]);
        if (shift == m.applied)
            continue;
        shiftControl (m.component, m.home, m.applied, shift);
    }
}

void PreFxPage::layoutDurevudavev()
{
    const auto T = tile (104);
    const float u = T.getWidth() / 330.0f;
    const float s = durevudavevScale (T);
    // Page position of the drawing's origin, chosen so that the drawing's point (864, 1113) falls
    // in the middle of the tile.
    const juce::Point<float> O (T.getX() + 165.0f * u - 864.0f * s, T.getY() + T.getHeight() / 2.0f - 1113.0f * s);
    for (size_t i = 0; i < kSingKnob.size(); ++i)
    {
        auto* knob = singKnobs[i];
        if (knob == nullptr)
            continue;
        const auto& row = kSingKnob[i];
        const juce::Point<float> c (O.x + s * row.cx, O.y + s * row.cy);
        const float r = 0.5f * (float) juce::jmax (row.x1 - row.x0, row.y1 - row.y0) * s + 14.0f * s + 4.0f;
        const int n = ni (2.0f * r);
        knob->setBounds (ni (c.x - r), ni (c.y - r), n, n);
        // The bounds are whole numbers, so the exact centre inside the knob is passed on as
        // properties along with the scale.
        knob->getProperties().set ("cOffX", (double) (c.x - (float) knob->getX()));
        knob->getProperties().set ("cOffY", (double) (c.y - (float) knob->getY()));
        knob->getProperties().set ("singScale", (double) s);
    }
    if (auto* foot = singKnobs[7])
    {
        const juce::Point<float> c (O.x + s * kSingFoot[0], O.y + s * kSingFoot[1]);
        const float r = kSingFoot[2] * s;
        foot->setBounds (ni (c.x - r), ni (c.y - r), ni (2.0f * r), ni (2.0f * r));
    }
}

// The smaller of the two scales at which the drawing fits the tile's height and the width of the
// pedal body, so it overflows neither.
float PreFxPage::durevudavevScale (juce::Rectangle<float> t)
{
    return juce::jmin (t.getHeight() / 2026.0f, 302.0f * (t.getWidth() / 330.0f) / 1320.0f);
}

void PreFxPage::clampRow1Scroll()
{
    const float v = row1Scroll;
    // Measured without scroll, so that right is the full length of the row. A row ending at 1900
    // allows at most 1900 - 1276 = 624; a row that fits allows 0.
    row1Scroll = 0.0f;
    float right = 0.0f;
    for (int code : { -1, 100, 101, 102, 103, 104, 0, 1, 2, 3 })
    {
        const auto t = tile (code);
        if (t.getX() > -1000.0f)
            right = juce::jmax (right, t.getRight());
    }
    row1Scroll = v < 0.0f ? 0.0f : juce::jmin (v, juce::jmax (0.0f, right - 1276.0f));
}

// Assigns child components to the tile their centre lies in, under the standard order and no
// scroll. The children must still stand in their design places, as their present bounds become
// home with a shift of 0.
void PreFxPage::collectPostMovers()
{
    postMovers.clear();
    const auto keepOrder = shownPostOrder;
    const float keepScroll = row1Scroll;
    shownPostOrder = { 0, 1, 2, 3 };
    row1Scroll = 0.0f;
    static const int codes[] = { -1, 100, 101, 102, 103 };
    std::array<juce::Rectangle<float>, 5> grown;
    for (size_t u = 0; u < 5; ++u)
        grown[u] = tile (codes[u]).expanded (2.0f);
    shownPostOrder = keepOrder;
    row1Scroll = keepScroll;
    for (auto* child : getChildren())
    {
        const auto b = child->getBounds();
        const juce::Point<float> c ((float) b.getX() + (float) b.getWidth() / 2.0f, (float) b.getY() + (float) b.getHeight() / 2.0f);
        for (size_t u = 0; u < 5; ++u)
            if (grown[u].contains (c))
            {
                postMovers.push_back ({ child, (int) u, b, 0 });
                // Neighbouring tiles can overlap once grown, and a second entry would shift the
                // control twice.
                break;
            }
    }
}

void PreFxPage::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Taken relative to the page, since the event may have come from a child. Outside row 1 it
    // goes to JUCE's default handling, which passes it to the parent.
    const float y = e.getEventRelativeTo (this).position.y;
    if (y < 302.6f || y > 609.2f)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    // A horizontal wheel movement takes precedence over a vertical one.
    const float amount = wheel.deltaX != 0.0f ? wheel.deltaX : wheel.deltaY;
    const float before = row1Scroll;
    row1Scroll -= 80.0f * amount;
    clampRow1Scroll();
    if (row1Scroll != before)
    {
        layoutRow1();
        repaint();
    }
}

//==============================================================================
// Hit tests.

bool PreFxPage::pageItselfAt (juce::Point<float> p) const
{
    // getComponentAt() respects the child's own hit test, so a child that lets clicks through
    // doesn't cover the page.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* c = getChildComponent (i);
        if (c->isVisible() && c->getBounds().toFloat().contains (p)
            && c->getComponentAt (p - c->getPosition().toFloat()) != nullptr)
            return false;
    }
    return true;
}

int PreFxPage::bodyUnitAt (juce::Point<float> p) const
{
    if (! pageItselfAt (p))
        return -1;
    if (p.y < 12.0f || p.y >= 294.6f)
        return -1;
    for (int u = 0; u < 7; ++u)
    {
        // Uses the drawn edge, so a pedal that is still sliding is hit where it is seen.
        const float left = drawnLeft (u);
        if (p.x >= left && p.x < left + bodyWidth (u))
            return u;
    }
    return -1;
}

int PreFxPage::captureBodyAt (juce::Point<float> p) const
{
    // Returns 4 and 5 for tiles 103 and 104, hit on the body alone, and 0 to 3 for loaded capture
    // slots, hit on the whole tile. A free slot gives -1 and so can't be dragged.
    if (tileBody (tile (103)).contains (p))
        return 4;
    if (tileBody (tile (104)).contains (p))
        return 5;
    for (int k = 0; k < 4; ++k)
        if (slotLoaded (k) && tile (k).contains (p))
            return k;
    return -1;
}

int PreFxPage::postUnitAt (juce::Point<float> p) const
{
    for (int q : shownPostOrder)
    {
        const auto t = tile (q == 0 ? -1 : 99 + q);
        // Unit 0 is hit on its whole tile; the others have a photograph margin that doesn't count.
        if ((q == 0 ? t : tileBody (t)).contains (p))
            return q;
    }
    return -1;
}

} // namespace vorn::ui
