// The TEN view's preset bar: the step arrows, the name well and SAVE / SAVE AS.
#include "TenPresetBar.h"

#include "EqPage.h"
#include "TenPresetMenu.h"
#include "TenUi.h"
#include "ui/Art.h"
#include "ui/Juce7Font.h"

#include <cmath>

namespace vorn::ui
{

using namespace tenui;

namespace
{
    // Looked up with the number zoneAt returns, without a range check, so the order must follow
    // its zones and entry 0 must exist for the gaps.
    const char* const kZoneTips[6] = { "", "Previous VORN TEN preset", "FACTORY / USER presets", "Next VORN TEN preset",
                                       "Save this user preset", "Save as a new user preset" };
}

// Keeps a bare pointer to the page; painting and clicks use it without a null test, so the page
// must outlive the bar's use.
TenPresetBar::TenPresetBar (EqPage& owner) : page (&owner)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (true);
}

// The ends are inclusive and stop one unit short of the drawn shapes, which leaves small dead
// gaps: x = 28.5 lies between the previous arrow and the well and gives 0. A change to the
// rectangles in paint() needs the same change here.
int TenPresetBar::zoneAt (juce::Point<float> p)
{
    if (p.y < 0.0f || p.y > 27.0f)
        return 0;
    const auto x = p.x;
    if (x >= 0.0f && x <= 27.0f)
        return 1;
    if (x >= 30.0f && x <= 313.0f)
        return 2;
    if (x >= 314.0f && x <= 341.0f)
        return 3;
    if (x >= 352.0f && x <= 435.0f)
        return 4;
    if (x >= 444.0f && x <= 563.0f)
        return 5;
    return 0;
}

void TenPresetBar::mouseMove (const juce::MouseEvent& e)
{
    hover = zoneAt (e.position);
    setTooltip (kZoneTips[hover]);
    repaint();
}

void TenPresetBar::mouseExit (const juce::MouseEvent&)
{
    // zoneAt never returns -1, so after this no control is drawn hovered or pressed, and a later
    // release matches no zone.
    hover = -1;
    pressed = -1;
    setTooltip ({});
    repaint();
}

void TenPresetBar::mouseDown (const juce::MouseEvent& e)
{
    pressed = zoneAt (e.position);
    repaint();
}

void TenPresetBar::mouseUp (const juce::MouseEvent& e)
{
    const int zone = zoneAt (e.position);
    // Taken before the reset below, which brings the cap back up even when the release triggers
    // nothing.
    const int down = pressed;
    pressed = -1;
    repaint();
    // Zone 0 needs its own test, because a press and release that both miss the controls would
    // otherwise count as equal. Pressing at x = 10 (zone 1) and releasing at x = 320 (zone 3) does
    // nothing.
    if (zone == 0 || zone != down)
        return;
    switch (zone)
    {
        case 1: page->tenStep (-1); break;
        // Toggles the list: it is asked to show when there is no menu yet or the menu is hidden,
        // and to hide otherwise.
        case 2: page->tenShowMenu (page->presetMenu == nullptr || ! page->presetMenu->isVisible()); break;
        case 3: page->tenStep (+1); break;
        case 4: page->tenSave (false); break;
        case 5: page->tenSave (true); break;
        default: break;
    }
}

void TenPresetBar::paint (juce::Graphics& g)
{
    const auto arrow = [&] (juce::Rectangle<float> area, int zone, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c) {
        const bool down = pressed == zone;
        cap (g, area, {}, {}, down, -1, false);
        // The same 1.2 by which cap() lowers a lit face, so the triangle travels with its key.
        const float dy = down ? 1.2f : 0.0f;
        juce::Path t;
        t.addTriangle (a.translated (0.0f, dy), b.translated (0.0f, dy), c.translated (0.0f, dy));
        g.setColour (juce::Colour (0xffe6e7eau));
        g.fillPath (t);
    };
    arrow ({ 0.0f, 0.0f, 28.0f, 28.0f }, 1, { 16.0f, 7.0f }, { 16.0f, 21.0f }, { 9.0f, 14.0f });
    arrow ({ 314.0f, 0.0f, 28.0f, 28.0f }, 3, { 326.0f, 7.0f }, { 326.0f, 21.0f }, { 333.0f, 14.0f });
    cap (g, { 352.0f, 0.0f, 84.0f, 28.0f }, {}, "SAVE", pressed == 4, -1, false);
    cap (g, { 444.0f, 0.0f, 120.0f, 28.0f }, {}, "SAVE AS", pressed == 5, -1, false);

    art::drawNine (g, art::img ("well"), { 30.0f, 0.0f, 284.0f, 28.0f }, 22, 7.0f);

    const auto name = page->tenPresetName();
    const auto nameFont = font (11.0f, 0.08f);
    g.setFont (nameFont);
    if (page->tenEdited())
    {
        // The name takes its own width up to 190, and EDITED follows it. A width of 80.3 gives p =
        // 83, so EDITED starts at 129 with a width of 157. Its right end is 286 for any p, clear
        // of the triangle at 297.5.
        const float p = juce::jmin (std::ceil (juce7::lineWidth (nameFont, name) + 2.0f), 190.0f);
        g.setColour (kInk.withAlpha ((juce::uint8) 0xf2));
        g.drawText (name, juce::Rectangle<float> (40.0f, 0.0f, p, 28.0f), juce::Justification::centredLeft, true);
        g.setColour (kAmb);
        g.setFont (font (9.5f, 0.16f));
        g.drawText ("EDITED", juce::Rectangle<float> (p + 46.0f, 0.0f, juce::jmax (0.0f, juce::jmax (0.0f, 242.0f - p) - 2.0f), 28.0f),
                    juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (page->tenPresetKind == 0 || name == "TEN PRESETS" ? kInkDim : kInk.withAlpha ((juce::uint8) 0xf2));
        g.drawText (name, juce::Rectangle<float> (40.0f, 0.0f, 248.0f, 28.0f), juce::Justification::centredLeft, true);
    }

    juce::Path down;
    down.addTriangle (297.5f, 11.8f, 306.5f, 11.8f, 302.0f, 17.2f);
    g.setColour (kInkDim);
    g.fillPath (down);
    if (hover == 2)
    {
        g.setColour (kAmb.withAlpha ((juce::uint8) 0x2e));
        g.drawRoundedRectangle (32.0f, 2.0f, 280.0f, 24.0f, 5.0f, 1.0f);
    }
}

} // namespace vorn::ui
