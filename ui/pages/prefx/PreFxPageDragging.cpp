// Pedal reordering by dragging: lifts, slides, row-1 and post-cab moves, the page's mouse handling and the drag overlay.
#include "ui/pages/prefx/PreFxPage.h"

#include "engine/rig/PedalOrder.h"
#include "engine/rig/PostCabOrder.h"
#include "ui/Art.h"
#include "ui/Colours.h"
#include "ui/pages/prefx/BoardGeometry.h"
#include "ui/pages/prefx/PedalTips.h"
#include "ui/pages/prefx/PreFxPageLiftTimer.h"

#include <algorithm>
#include <cmath>

namespace vorn::ui
{

using namespace prefxpage;

//==============================================================================
// Board reordering.

int PreFxPage::insertionIndex (float x) const
{
    // Gap 0 is the left edge of the board and gap i + 1 is the right edge of the pedal shown at
    // place i, so the result runs from 0 to 7. slotX() ignores the slides, so the gaps stay put
    // while pedals move aside in the preview. On a tie the lower gap wins, as the comparison is
    // strict.
    int best = 0;
    float bestDistance = std::abs (x - 7.6f);
    for (int i = 0; i < 7; ++i)
    {
        const int u = displayOrder[(size_t) i];
        const float d = std::abs (x - (slotX (u) + bodyWidth (u)));
        if (d < bestDistance)
        {
            best = i + 1;
            bestDistance = d;
        }
    }
    return best;
}

// Takes the unit out of a copy of the order and puts it back at a gap as numbered by
// insertionIndex(), counted with the unit still in place. A unit that isn't in the order, or a
// negative gap, returns the order unchanged.
std::array<int, 7> PreFxPage::movedOrder (const std::array<int, 7>& order, int unit, int index)
{
    std::vector<int> rest;
    int pos = -1;
    for (int i = 0; i < 7; ++i)
    {
        if (order[(size_t) i] == unit)
            pos = i;
        else
            rest.push_back (order[(size_t) i]);
    }
    if (pos < 0 || index < 0)
        return order;
    // Taking the unit out moves the gaps behind it down by one. In 0 1 2 3 4 5 6, moving unit 2 to
    // gap 5 gives at = 4, and the result is 0 1 3 4 2 5 6.
    const int at = juce::jlimit (0, 6, index > pos ? index - 1 : index);
    rest.insert (rest.begin() + at, unit);
    std::array<int, 7> out {};
    std::copy (rest.begin(), rest.end(), out.begin());
    return out;
}

// Picks a pedal up: takes a picture of it at rest, records where it was grabbed and starts the
// lift animation. It leaves dragUnit, dragX and dropIndex alone; the callers set those afterwards
// and then call updatePreview().
void PreFxPage::startLift (int unit, juce::Point<float> pointer)
{
    if (unit < 0 || unit > 6)
        return;
    // The slides of an earlier drag are dropped and the controls laid out again before the
    // snapshot, because area is computed from the resting slot and would otherwise miss a pedal
    // that is still sliding.
    slideOffset.fill (0.0f);
    slideTarget.fill (0.0f);
    layoutBoard();

    const float left = slotX (unit), w = bodyWidth (unit);
    float scale = juce::Component::getApproximateScaleFactorForComponent (this);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        scale *= (float) display->scale;
    const int x0 = (int) std::floor (left);
    const auto area = juce::Rectangle<int> (x0, 12, (int) std::ceil (left + w) - x0, 283).getIntersection (getLocalBounds());
    // The extra 1.05 matches the five percent growth in liftedRect(), so the enlarged picture
    // still has a pixel for each screen pixel. An empty area leaves a null image, which
    // paintOverChildren() skips.
    liftImage = area.isEmpty() ? juce::Image() : createComponentSnapshot (area, true, juce::jmax (1.0f, scale) * 1.05f);

    liftedUnit = unit;
    liftState = lifted;
    // Distance from the pedal's left edge to the pointer; updatePreview() subtracts it again so
    // the pedal stays under the point where it was grabbed.
    grabOffsetX = pointer.x - left;
    outsideDropZone = false;
    lift = 0.0f;
    liftGoal = 1.0f;

    // Keyboard focus is what lets Escape reach keyPressed() during the drag. JUCE expects a
    // component to be showing when it grabs the focus.
    if (isShowing())
    {
        setWantsKeyboardFocus (true);
        grabKeyboardFocus();
    }
    if (liftTimer == nullptr)
        liftTimer = std::make_unique<LiftTimer> (*this);
    // lastTick is cleared only when the timer starts from rest; a timer still running from an
    // earlier settle carries on with its own tick.
    if (! liftTimer->isTimerRunning())
    {
        liftTimer->lastTick = 0.0;
        liftTimer->startTimer (16);
    }
}

// Follows the pointer, given in page coordinates, during a pedal drag. After Escape dragUnit is
// -1, so the remaining moves of that press do nothing.
void PreFxPage::gripDrag (juce::Point<float> pointer)
{
    if (dragUnit < 0)
        return;
    dragX = pointer.x;
    const int i = insertionIndex (pointer.x);
    const int pos = (int) (std::find (displayOrder.begin(), displayOrder.end(), dragUnit) - displayOrder.begin());
    // The zone reaches past the board on each side, so a slightly careless drag still counts.
    // Beyond it the drop is cancelled and the overlay says so.
    outsideDropZone = pointer.y > 384.6f || pointer.x > 1310.0f || pointer.y < -60.0f || pointer.x < -30.0f;
    // The gaps on either side of the pedal both leave it where it is: at place 2, gaps 2 and 3
    // each put it back at place 2. They count as no drop, which keeps gripUp() from writing an
    // unchanged order.
    const int target = outsideDropZone || i == pos || i == pos + 1 ? -1 : i;
    if (target != dropIndex)
    {
        dropIndex = target;
        repaint();
    }
    // Runs on every move, even with an unchanged gap, because the lifted pedal has to follow the
    // pointer.
    updatePreview();
}

// Shows the board as it would look after a drop now. The other pedals get a slide target, while
// the lifted one is placed directly; displayOrder itself is not changed.
void PreFxPage::updatePreview()
{
    if (liftState != lifted || liftedUnit < 0)
        return;
    const auto preview = dropIndex < 0 ? displayOrder : movedOrder (displayOrder, liftedUnit, dropIndex);
    float x = 7.6f;
    for (int u : preview)
    {
        // A target is the distance from the pedal's present slot to its slot in the preview. If
        // unit 0 moves behind unit 1 in the order 0 to 6, unit 1 gets 7.6 - 195.8 = -188.2.
        if (u != liftedUnit)
            slideTarget[(size_t) u] = x - slotX (u);
        x += u == 4 ? 142.6f : 188.2f;
    }
    const float w = bodyWidth (liftedUnit);
    // Keeps the lifted pedal's left edge at 4 or more and its right edge at 1276 or less, however
    // far the pointer goes.
    const float P = juce::jmax (4.0f, juce::jmin (dragX - grabOffsetX, 1276.0f - w));
    // Offset and target are set to the same value, so there is no distance left to animate and the
    // pedal doesn't lag behind the pointer.
    slideOffset[(size_t) liftedUnit] = slideTarget[(size_t) liftedUnit] = P - slotX (liftedUnit);
    layoutBoard();
}

// Ends a pedal drag. With a valid gap the new order is written; without one the order stays and
// the pedal settles back into its slot.
void PreFxPage::gripUp()
{
    // Kept from before the order is written and refresh() runs, because beginSettle() needs the
    // order the current slides were measured against.
    const auto previous = displayOrder;
    if (dragUnit >= 0 && dropIndex >= 0)
    {
        const auto seven = movedOrder (displayOrder, dragUnit, dropIndex);
        auto& source = orderSource();
        auto order = source.getPedalOrder();
        size_t next = 0;
        // The full order also holds units above 6. Only the entries of the seven board pedals are
        // overwritten, in sequence, so the others keep their places: 0 1 7 2 with a new board
        // order starting 1 0 2 becomes 1 0 7 2.
        for (auto& u : order)
            if (u >= 0 && u <= 6 && next < 7)
                u = seven[next++];
        source.setPedalOrder (order);
    }
    dragUnit = dropIndex = -1;
    refresh();
    // Comes after refresh(), since the settle measures from the slots of the order now displayed.
    // After Escape the state is no longer lifted and the settle already begun is left alone.
    if (liftState == lifted)
        beginSettle (previous);
    repaint();
}

// Lets the pedals glide from where they are drawn to their slots in displayOrder. The argument is
// the order that the present offsets refer to; when a drag is cancelled it is displayOrder itself
// and the offsets keep their values.
void PreFxPage::beginSettle (const std::array<int, 7>& previousOrder)
{
    if (liftState == idle)
        return;
    float x = 7.6f;
    std::array<float, 7> previousX {};
    for (int u : previousOrder)
    {
        previousX[(size_t) u] = x;
        x += u == 4 ? 142.6f : 188.2f;
    }
    for (int i = 0; i < 7; ++i)
    {
        // Restates each offset against the new slot so that nothing jumps on the change of order.
        // A pedal from slot 7.6 with offset 200 is drawn at 207.6; if its new slot is at 195.8,
        // the offset becomes 11.8 and then has to run down to 0.
        slideOffset[(size_t) i] = previousX[(size_t) i] + slideOffset[(size_t) i] - slotX (i);
        slideTarget[(size_t) i] = 0.0f;
    }
    liftState = settling;
    liftGoal = 0.0f;
    layoutBoard();
    if (liftTimer == nullptr)
        liftTimer = std::make_unique<LiftTimer> (*this);
    if (! liftTimer->isTimerRunning())
    {
        liftTimer->lastTick = 0.0;
        liftTimer->startTimer (16);
    }
}

// Forgets a running drag before writing the order, so a later gripUp() finds no drop gap and can't
// put another order over the factory one.
void PreFxPage::restoreFactoryOrder()
{
    dragUnit = dropIndex = -1;
    orderSource().setPedalOrder (kFactoryPedalOrder);
    refresh();
    repaint();
}

// Plain Escape cancels a lifted pedal and is consumed. Other keys, Escape with a modifier, and
// Escape during a row-1 or post-cab drag return false, so JUCE can offer them to the parent.
bool PreFxPage::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown()
        && ! mods.isCommandDown() && liftState == lifted)
    {
        // Clearing dragUnit turns off the rest of the press: gripDrag() returns early and gripUp()
        // writes no order.
        dragUnit = dropIndex = -1;
        beginSettle (displayOrder);
        repaint();
        return true;
    }
    return false;
}

//==============================================================================
// The page's own surface: hover texts and the three drags.

std::array<int, 13> PreFxPage::defaultPlace (std::array<int, 13> order, int unit)
{
    // Capture units 7 to 10 go to gap 7, behind the seven board pedals, and are then sorted among
    // the captures that follow them.
    if (unit >= 7 && unit <= 10)
    {
        order = pedalorder::withUnitAfterBoard (order, unit, 7);
        for (int n = 0; n < 13; ++n)
        {
            const int at = (int) (std::find (order.begin(), order.end(), unit) - order.begin());
            // Stops once nothing but captures is left behind the unit, so captures at the very end
            // of the order are not sorted.
            const bool onlyCaptures = std::all_of (order.begin() + at + 1, order.end(), [] (int v) { return v >= 7 && v <= 10; });
            if (onlyCaptures || at + 1 >= 13)
                break;
            const int nextUnit = order[(size_t) at + 1];
            // Steps over a lower-numbered capture directly behind. With unit 9 in 9 7 8 12 the
            // swaps give 7 9 8 12, then 7 8 9 12, and the 12 ends the loop.
            if (nextUnit >= 7 && nextUnit <= 10 && nextUnit < unit)
                std::swap (order[(size_t) at], order[(size_t) at + 1]);
            else
                break;
        }
        return order;
    }
    // The remaining row-1 units, 11 and 12, go in front of the board. If that puts 12 directly
    // before 11 at the head, the two are swapped so that 11 leads.
    order = pedalorder::withUnitAfterBoard (order, unit, 0);
    if (order[0] == 12 && order[1] == 11)
        std::swap (order[0], order[1]);
    return order;
}

void PreFxPage::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const bool onPage = pageItselfAt (p);
    const int body = bodyUnitAt (p);
    juce::String text;
    bool draggable = body >= 0;
    if (body >= 0)
    {
        text = fxtips::pedal (body);
    }
    else if (onPage)
    {
        // captureBodyAt() gives 0 to 5, which are units 7 to 12 in the pedal order, hence the + 7.
        // It is asked before postUnitAt(), the same precedence as in mouseDown().
        const int c = captureBodyAt (p);
        if (c >= 0)
            text = fxtips::pedal (c + 7);
        else if (const int q = postUnitAt (p); q >= 0)
            text = fxtips::post (q);
        draggable = c >= 0 || postUnitAt (p) >= 0;
    }
    // Set even when the text is empty, so the tooltip of the last pedal doesn't linger over bare
    // page.
    setTooltip (text);
    setMouseCursor (draggable ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

// Records what was pressed and clears the state of earlier drags. At most one of pressedBody,
// pressedRow and pressedPost ends up at 0 or above, and that one decides which branch mouseDrag()
// and mouseUp() take.
void PreFxPage::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    pressedBody = bodyUnitAt (p);
    bodyDragStarted = false;
    pressPos = p;
    pressedRow = rowDropIndex = -1;
    rowDragStarted = false;
    pressedPost = postDropIndex = -1;
    postDragStarted = false;
    if (pressedBody < 0 && pageItselfAt (p))
    {
        pressedRow = captureBodyAt (p);
        if (pressedRow < 0)
            pressedPost = postUnitAt (p);
    }
}

void PreFxPage::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // Matters only until a drag has started. After that the started flag holds, so coming back
    // near the press point doesn't end the drag.
    const bool farEnough = p.getDistanceFrom (pressPos) >= kDragThreshold;
    if (pressedRow >= 0)
    {
        if (! rowDragStarted)
        {
            if (! farEnough)
                return;
            rowDragStarted = true;
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        }
        rowDragPos = p;
        // Over the board the pointer picks a gap between pedals. Elsewhere rowDropIndex becomes -2
        // over the unit's home area, meaning its default place, or -1 for no drop.
        if (p.y > -40.0f && p.y < 302.6f)
        {
            rowDropIndex = insertionIndex (p.x);
        }
        else
        {
            juce::Rectangle<float> zone;
            auto add = [&zone] (juce::Rectangle<float> r)
            {
                if (r.isEmpty())
                    return;
                // An empty zone is replaced, not joined, so the first tile alone sets the starting
                // rectangle.
                zone = zone.isEmpty() ? r : zone.getUnion (r);
            };
            if (pressedRow >= 4)
            {
                add (tile (103));
                add (tile (104));
            }
            else
            {
                add (tile (0));
                // tile() parks a hidden slot at x = -2000, and joining that would stretch the zone
                // far off to the left.
                if (tile (3).getX() >= -1000.0f)
                    add (tile (3));
            }
            rowDropIndex = zone.contains (p) ? -2 : -1;
        }
        repaint();
        return;
    }
    if (pressedPost >= 0)
    {
        if (! postDragStarted)
        {
            if (! farEnough)
                return;
            postDragStarted = true;
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        }
        postDragPos = p;
        if (p.y >= 302.6f && p.y <= 609.2f)
        {
            // Same gap search as insertionIndex(), for the four post-cab units: gap 0 is the left
            // edge of the first tile and gap k + 1 the right edge of the tile at place k, giving 0
            // to 4.
            int best = 0;
            const auto t0 = tile (shownPostOrder[0] == 0 ? -1 : 99 + shownPostOrder[0]);
            float bestDistance = std::abs (p.x - t0.getX());
            for (int k = 0; k < 4; ++k)
            {
                const int q = shownPostOrder[(size_t) k];
                const auto t = tile (q == 0 ? -1 : 99 + q);
                const float d = std::abs (p.x - t.getRight());
                if (d < bestDistance)
                {
                    best = k + 1;
                    bestDistance = d;
                }
            }
            postDropIndex = best;
        }
        else
        {
            postDropIndex = -1;
        }
        repaint();
        return;
    }
    if (pressedBody >= 0)
    {
        if (! bodyDragStarted)
        {
            if (! farEnough)
                return;
            bodyDragStarted = true;
            // A pedal still held from an earlier drag is released first, so its drag state is
            // cleared before the new lift.
            if (liftState == lifted)
            {
                dragUnit = dropIndex = -1;
                beginSettle (displayOrder);
                repaint();
            }
            // The lift starts from the press point, not the present one, so the grab offset is
            // where the user took hold. gripDrag() below then makes up the distance already
            // travelled.
            startLift (pressedBody, pressPos);
            dragUnit = pressedBody;
            dragX = pressPos.x;
            dropIndex = -1;
            updatePreview();
            repaint();
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        }
        gripDrag (p);
    }
}

void PreFxPage::mouseUp (const juce::MouseEvent&)
{
    if (pressedPost >= 0)
    {
        if (postDragStarted && postDropIndex >= 0)
        {
            auto& source = orderSource();
            auto order = source.getPostOrder();
            const int w = (int) (std::find (order.begin(), order.end(), pressedPost) - order.begin());
            // Gap to final place, as in movedOrder(). In 0 1 2 3, moving unit 1 from place 1 to
            // gap 3 gives D = 2 and the order 0 2 1 3. A unit that isn't found has w = 4 and is
            // skipped below.
            const int D = juce::jlimit (0, 3, postDropIndex > w ? postDropIndex - 1 : postDropIndex);
            if (w < 4 && D != w)
            {
                std::vector<int> rest;
                for (int q : order)
                    if (q != pressedPost)
                        rest.push_back (q);
                rest.insert (rest.begin() + D, pressedPost);
                std::copy (rest.begin(), rest.end(), order.begin());
                // The text goes through parse() and back so that what is compared and stored is in
                // the form the parser yields.
                const auto text = postcaborder::toString (postcaborder::parse (postcaborder::toString (order)));
                auto& state = source.apvts.state;
                // An unchanged order doesn't mark the rig as edited. The null undo manager keeps
                // the change out of undo.
                if (state.getProperty ("postOrder").toString() != text)
                {
                    state.setProperty ("postOrder", text, nullptr);
                    state.setProperty ("rigEdited", true, nullptr);
                    source.syncNonRealtimeState();
                }
            }
        }
        pressedPost = postDropIndex = -1;
        postDragStarted = false;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        refresh();
        repaint();
        return;
    }
    if (pressedRow >= 0)
    {
        if (rowDragStarted && rowDropIndex != -1)
        {
            const int unit = 7 + pressedRow;   // capture slots 0..3, then ZAZOZUVE and DUREVUDAVEV
            auto& source = orderSource();
            auto order = source.getPedalOrder();
            // A gap on the board takes the unit there; the other value that gets this far is -2,
            // which sends it to its default place.
            order = rowDropIndex >= 0 ? pedalorder::withUnitAfterBoard (order, unit, rowDropIndex) : defaultPlace (order, unit);
            source.setPedalOrder (order);
        }
        pressedRow = rowDropIndex = -1;
        rowDragStarted = false;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        refresh();
        repaint();
        return;
    }
    // A click that never became a drag lifted nothing, so there is no order to write and nothing
    // to settle.
    if (bodyDragStarted)
        gripUp();
    pressedBody = -1;
    bodyDragStarted = false;
}

void PreFxPage::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (bodyUnitAt (e.position) >= 0)
        restoreFactoryOrder();
}

//==============================================================================
// What the drags show above the page.

void PreFxPage::paintOverChildren (juce::Graphics& g)
{
    // Clamps the place to 0 to 3 before looking up the unit, then turns the unit into its tile
    // code: 0 is -1, and 1 to 3 are 100 to 102.
    const auto postTile = [this] (int position) {
        const int q = shownPostOrder[(size_t) juce::jlimit (0, 3, position)];
        return tile (q == 0 ? -1 : 99 + q);
    };
    const auto box = [&g] (juce::Rectangle<float> b) {
        g.setColour (juce::Colour (0xcc000000));
        g.fillRoundedRectangle (b, 5.0f);
        g.setColour (colours::amber);
        // The half-unit inset keeps the one-unit outline inside the filled box.
        g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, b.getWidth() - 1.0f, b.getHeight() - 1.0f, 5.0f, 1.0f);
    };

    if (postDragStarted && pressedPost >= 0)
    {
        const juce::Rectangle<float> B (postDragPos.x - 54.0f, postDragPos.y - 30.0f, 108.0f, 20.0f);
        box (B);
        drawLabel (g, postDragLabel(), { ni (B.getX()), ni (B.getY()), 108, 20 }, 10.0f, colours::amber, juce::Justification::centred, true);
        if (postDropIndex >= 0)
        {
            // The marker sits just outside the tile before the gap, or to the left of the first
            // tile for gap 0.
            const float x = postDropIndex == 0 ? postTile (0).getX() - 1.5f : postTile (juce::jmin (postDropIndex - 1, 3)).getRight() + 1.5f;
            g.setColour (colours::amber);
            g.fillRoundedRectangle (x - 2.0f, kRowY, 4.0f, 278.6f, 2.0f);
        }
    }

    if (rowDragStarted && pressedRow >= 0)
    {
        if (rowDropIndex >= 0)
        {
            // Gap 0 has no pedal before it, so its marker is 6 left of the first slot: 7.6 - 6 =
            // 1.6. The other gaps lie 6 right of the pedal before them.
            float D = 1.6f;
            if (rowDropIndex >= 1)
            {
                const int u = displayOrder[(size_t) juce::jmin (rowDropIndex, 7) - 1];
                D = slotX (u) + bodyWidth (u) + 6.0f;
            }
            g.setColour (colours::amber.withAlpha ((juce::uint8) 0x40));
            g.fillRoundedRectangle (D - 5.0f, 12.0f, 10.0f, 282.6f, 4.0f);
            g.setColour (colours::amber);
            g.fillRoundedRectangle (D - 1.5f, 16.0f, 3.0f, 274.6f, 1.5f);
        }
        const juce::Rectangle<float> B (rowDragPos.x - 50.0f, rowDragPos.y - 30.0f, 100.0f, 20.0f);
        box (B);
        drawLabel (g, rowDragLabel(), { ni (B.getX()), ni (B.getY()), 100, 20 }, 10.0f, colours::amber, juce::Justification::centred, true);
    }

    if (liftState != idle && liftImage.isValid() && liftedUnit >= 0)
    {
        const auto r = liftedRect();
        // t drives shadow, brightening and outline together, so they fade in with the lift and out
        // with the settle. At t = 1 the shadow has radius 27 and falls 12 lower; the + 1 keeps the
        // radius above zero, as JUCE requires.
        const float t = juce::jlimit (0.0f, 1.0f, lift);
        if (t > 0.01f)
            juce::DropShadow (juce::Colours::black.withAlpha (0.6f * t), ni (26.0f * t) + 1, { 0, ni (12.0f * t) })
                .drawForRectangle (g, { ni (r.getX()), ni (r.getY()), ni (r.getWidth()), ni (r.getHeight()) });
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity (1.0f);
        g.drawImage (liftImage, r, juce::RectanglePlacement::stretchToFit);
        g.setColour (juce::Colours::white.withAlpha (0.09f * t));
        g.fillRect (r);
        g.setColour (colours::amber.withAlpha (0.16f * t));
        g.drawRoundedRectangle (r.getX() - 1.5f, r.getY() - 1.5f, r.getWidth() + 3.0f, r.getHeight() + 3.0f, 7.0f, 3.0f);
        g.setColour (colours::amber.withAlpha (0.5f * t));
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                                juce::jmax (0.0f, r.getHeight() - 1.0f), 6.0f, 1.2f);
        if (outsideDropZone && liftState == lifted)
            drawLabel (g, "release to cancel", { ni (r.getX()), ni (r.getBottom() + 4.0f), ni (r.getWidth()), 14 }, 10.0f,
                       colours::dim, juce::Justification::centred, true);
    }
}

juce::String PreFxPage::postDragLabel() const
{
    return postDropIndex < 0 ? juce::String ("post-cab only") : postcaborder::displayName (pressedPost);
}

juce::String PreFxPage::rowDragLabel() const
{
    // The label tells what a release would do now. Row 0 reads CAPTURE 1, while rows 4 and 5 take
    // the names of units 11 and 12.
    return rowDropIndex == -2   ? juce::String ("DEFAULT PLACE")
           : rowDropIndex == -1 ? juce::String ("release to cancel")
           : pressedRow < 4     ? "CAPTURE " + juce::String (pressedRow + 1)
                                : pedalorder::displayName (7 + pressedRow);
}

// Where the lifted picture is drawn. It grows by up to five percent about its centre and rises by
// 6: fully lifted, the height is 296.73 and the top moves from 12 to about -1.07.
juce::Rectangle<float> PreFxPage::liftedRect (bool snapped) const
{
    const float left = drawnLeft (liftedUnit), w0 = bodyWidth (liftedUnit);
    const float t = juce::jlimit (0.0f, 1.0f, lift), G = 1.0f + 0.05f * t;
    const float w = w0 * G, h = 282.6f * G;
    juce::Rectangle<float> r (left + (w0 - w) / 2.0f, (282.6f - h) / 2.0f + 12.0f - 6.0f * t, w, h);
    if (! snapped || ! liftImage.isValid())
        return r;
    // Whole pixels of the snapshot, so its edges stay sharp.
    const float Q = juce::jmax (1.0f, (float) liftImage.getWidth() / juce::jmax (1.0f, 1.05f * w0));
    auto snap = [Q] (float v) { return (float) na (v * Q) / Q; };
    // At a screen scale of 2 the snapshot is about 2.1 times w0 wide, so Q is about 2 and the
    // edges fall on half units.
    return { snap (r.getX()), snap (r.getY()), snap (r.getWidth()), snap (r.getHeight()) };
}

} // namespace vorn::ui
