// The TEN preset list: the factory and user groups, RENAME and DELETE.
#include "TenPresetMenu.h"

#include "EqPage.h"
#include "TenUi.h"
#include "dsp/eq/TenEqFactory.h"
#include "ui/VornLookAndFeel.h"
#include "ui/rigbar/ModulePresets.h"

#include <cmath>

namespace vorn::ui
{

using namespace tenui;

// The rows stay empty until rebuild() runs; before that, just the title is painted.
TenPresetMenu::TenPresetMenu (EqPage& owner) : page (&owner)
{
    setSize (260, 80);
}

int TenPresetMenu::rowAt (float y)
{
    // The floor matters above the first row: y = 41 gives -1, where a plain cast would give 0 and
    // hit the FACTORY header. y = 64 is the top of row 1.
    return (int) std::floor ((y - 42.0f) / 22.0f);
}

// Reads the page's current preset kind and user name, so it has to run again after those change
// for the RENAME and DELETE rows to be right. Folding a group leaves the rows above and the header
// itself in place, so the clicked header stays under the pointer.
void TenPresetMenu::rebuild()
{
    // The index of a user row is a position in this list, so names and rows are replaced together.
    userNames = ModulePresets::list ("VornTen");
    rows.clear();
    rows.add ({ 0, 0, "FACTORY" });
    if (factoryOpen)
        for (int i = 0; i < dsp::kTenEqFactoryCount; ++i)
            rows.add ({ 1, i, dsp::kTenEqFactory[i].name });
    rows.add ({ 2, 0, "USER" });
    if (userOpen)
    {
        for (int i = 0; i < userNames.size(); ++i)
            rows.add ({ 3, i, userNames[i] });
        // Index -1 marks a row that is just a hint: mouseUp() ignores it and paint() gives it no
        // highlight.
        if (userNames.isEmpty())
            rows.add ({ 3, -1, "None yet: save one" });
    }
    if (page->tenPresetKind == 2 && page->tenUserName.isNotEmpty())
    {
        // Goes through CharPointer_UTF8 because juce::String's plain char constructor expects
        // ASCII.
        const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
        rows.add ({ 4, 0, "RENAME" + ellipsis });
        rows.add ({ 5, 0, "DELETE" + ellipsis });
    }
    // Title 42, 22 for each row and 10 below. Two folded headers take 96; 23 rows take 558, while
    // 24 would need 580 and are held at 560.
    const int height = juce::jlimit (80, 560, (int) std::round (rows.size() * 22.0 + 42.0 + 10.0));
    setSize (260, height);
    // setSize() does nothing when the size is unchanged, yet the rows may differ.
    repaint();
}

void TenPresetMenu::mouseMove (const juce::MouseEvent& e)
{
    // Positions in the title fold to -1, no row: y = 10 gives -2 from rowAt().
    const int row = juce::jlimit (-1, rows.size() - 1, rowAt (e.position.y));
    if (row != hover)
    {
        hover = row;
        repaint();
    }
}

void TenPresetMenu::mouseExit (const juce::MouseEvent&)
{
    hover = -1;
    repaint();
}

void TenPresetMenu::mouseUp (const juce::MouseEvent& e)
{
    const int row = rowAt (e.position.y);
    // A release after a drag can lie outside the component, and rowAt() looks at y alone, so the
    // bounds are tested too.
    if (row < 0 || row >= rows.size() || ! getLocalBounds().toFloat().contains (e.position))
        return;
    // A copy, because rebuild() clears the array that holds the row.
    const auto r = rows[row];
    switch (r.kind)
    {
        case 0:
            factoryOpen = ! factoryOpen;
            rebuild();
            break;
        case 2:
            userOpen = ! userOpen;
            rebuild();
            break;
        case 1:
            page->applyTenFactory (r.index);
            setVisible (false);
            break;
        case 3:
            if (r.index >= 0)
            {
                page->applyTenUser (userNames[r.index]);
                setVisible (false);
            }
            break;
        case 4:
            // The list is closed before the page starts renaming; the preset rows apply first and
            // hide afterwards.
            page->tenShowMenu (false);
            page->tenRename();
            break;
        case 5:
            page->tenShowMenu (false);
            page->tenDelete();
            break;
        default:
            break;
    }
}

void TenPresetMenu::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle (-4.0f, 1.0f, w + 8.0f, h + 8.0f, 11.0f);
    g.fillRoundedRectangle (-2.0f, 2.0f, w + 4.0f, h + 4.0f, 10.0f);
    g.fillRoundedRectangle (0.0f, 3.0f, w, h, 9.0f);
    g.setColour (juce::Colour (0xf6121215u));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
    g.setColour (juce::Colour (0xff34343cu));
    // The half-unit inset puts the one-unit stroke on whole units instead of across two.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 8.0f, 1.0f);
    g.setColour (kAmb.withAlpha ((juce::uint8) 0x8c));
    g.fillRect (10.0f, 0.5f, w - 20.0f, 1.0f);
    g.setColour (kAmb.withAlpha ((juce::uint8) 0xeb));
    g.setFont (font (10.5f, 0.22f));
    g.drawText ("PRESETS", juce::Rectangle<float> (18.0f, 8.0f, w - 36.0f, 24.0f), juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xff2a2a30u));
    g.fillRect (10.0f, 36.0f, w - 20.0f, 1.0f);

    for (int i = 0; i < rows.size(); ++i)
    {
        // The same 42 and 22 as in rowAt(); if they differ, clicks land on another row than the
        // one drawn.
        const float y = 42.0f + 22.0f * (float) i;
        if (y + 22.0f > h)
            break;   // rows beyond the list's largest height are not shown
        const auto& r = rows.getReference (i);
        const bool placeholder = r.kind == 3 && r.index < 0;
        // A factory preset is matched by its table index, a user preset by name, since its index
        // is just a place in the latest listing.
        const bool current = (r.kind == 1 && page->tenPresetKind == 1 && r.index == page->tenFactoryIndex)
                          || (r.kind == 3 && ! placeholder && page->tenPresetKind == 2 && r.text == page->tenUserName);
        const bool hovered = i == hover && ! placeholder;
        if (hovered || current)
        {
            // Hover wins over current when a row is both, with the stronger tint.
            g.setColour (kAmb.withAlpha ((juce::uint8) (hovered ? 0x29 : 0x1a)));
            g.fillRoundedRectangle (8.0f, y + 1.0f, w - 16.0f, 20.0f, 5.0f);
        }
        if (r.kind == 0 || r.kind == 2)
        {
            g.setColour (kAmb.withAlpha ((juce::uint8) 0xd9));
            g.fillRoundedRectangle (14.0f, y + 8.5f, 13.0f, 8.0f, 1.5f);
            g.fillRoundedRectangle (14.0f, y + 5.5f, 5.85f, 4.0f, 1.2f);
            g.setColour (kAmb.withAlpha ((juce::uint8) 0xeb));
            g.setFont (font (10.5f, 0.18f));
            g.drawText (r.text, juce::Rectangle<float> (34.0f, y, w - 42.0f, 22.0f), juce::Justification::centredLeft, true);
            // The triangle points down for an open group and right for a folded one.
            const bool open = r.kind == 0 ? factoryOpen : userOpen;
            juce::Path t;
            if (open)
                t.addTriangle (w - 26.0f, y + 9.0f, w - 18.0f, y + 9.0f, w - 22.0f, y + 14.5f);
            else
                t.addTriangle (w - 24.0f, y + 7.0f, w - 24.0f, y + 15.0f, w - 18.5f, y + 11.0f);
            g.setColour (kInkDim);
            g.fillPath (t);
            continue;
        }
        const bool action = r.kind == 4 || r.kind == 5;
        const float x = action ? 22.0f : 34.0f;
        g.setFont (action ? VornLookAndFeel::uiFont (10.0f, true) : VornLookAndFeel::uiFont (11.0f, false));
        juce::Colour colour = kInk.withAlpha ((juce::uint8) 0xeb);
        // The order sets the priority: DELETE keeps its own colour under the pointer, where just
        // the row's background shows the hover.
        if (placeholder)
            colour = kInkDim.withAlpha ((juce::uint8) 0xb2);
        else if (r.kind == 5)
            colour = juce::Colour (0xffff8a7au);
        else if (hovered || current)
            colour = kAmb;
        g.setColour (colour);
        g.drawText (r.text, juce::Rectangle<float> (x, y, (w - 8.0f - x) - 8.0f, 22.0f), juce::Justification::centredLeft, true);
        if (current)
        {
            g.setColour (kAmb);
            g.fillEllipse (w - 24.0f, y + 8.5f, 5.0f, 5.0f);
        }
    }
}

} // namespace vorn::ui
