/*
 * Lays out, paints and routes input for the share card. resized() places the card from the anchor,
 * and the painting, the row hit test and the child fields all work from fixed offsets to that
 * card, so a change to one offset has to be made in each of them. Clicks on rows and the import
 * controls end in callbacks that may be unset, hence the null checks. Every way of closing goes
 * through setVisible (false), and visibilityChanged() then ends the modal state.
 */
#include "SharePanel.h"

#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"

#include <cmath>

namespace vorn::ui
{

namespace
{
    const juce::String kShareQuote ("\"");
    const juce::String kShareEllipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const juce::String kShareDot (juce::CharPointer_UTF8 ("\xc2\xb7"));

    // The last argument lets JUCE shorten text that is too wide with an ellipsis instead of
    // cutting it off.
    void drawShareLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
    {
        g.drawText (text, area, juce::Justification::centredLeft, true);
    }

    juce::Rectangle<int> shareRect (float x, float y, float w, float h)
    {
        return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h) };
    }
} // namespace

SharePanel::SharePanel()
{
    // Without this the panel itself could not hold the focus, and keyPressed() would depend on a
    // child having it.
    setWantsKeyboardFocus (true);

    creatorField.setFont (VornLookAndFeel::uiFont (13.0f, false));
    // Transparent background and outline make the name read as text on the card; only the focused
    // outline shows it as a field.
    creatorField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    creatorField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    creatorField.setColour (juce::TextEditor::focusedOutlineColourId, colours::amber);
    creatorField.setColour (juce::TextEditor::textColourId, colours::amber);
    creatorField.setTextToShowWhenEmpty ("your name (shown as " + kShareQuote + "by " + kShareEllipsis + kShareQuote + ")", colours::dim);
    creatorField.setTooltip ("Your name, shown as " + kShareQuote + "by " + kShareEllipsis + kShareQuote
                             + " on the presets you share. Click to change it");
    creatorField.onTextChange = [this]
    {
        if (onCreatorChanged != nullptr)
            onCreatorChanged (creatorField.getText().trim());
    };

    pasteField.setFont (VornLookAndFeel::uiFont (13.0f, false));
    pasteField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff121316));
    pasteField.setColour (juce::TextEditor::outlineColourId, juce::Colour (kEdge));
    pasteField.setColour (juce::TextEditor::focusedOutlineColourId, colours::amber);
    pasteField.setColour (juce::TextEditor::textColourId, colours::text);
    pasteField.setTextToShowWhenEmpty ("Paste a code or link" + kShareEllipsis, colours::dim);
    // A pasted code (a rig with its captures inside runs to hundreds of thousands of characters)
    // would leave the view at its far end, which the field cannot draw, so it looked empty: a
    // paste that overflows the field shows the code's start instead. Typing, even fast enough
    // for a few keys to land before the field reports, keeps its caret.
    pasteField.onTextChange = [this]
    {
        // Only growth since the last change counts: going from 0 to 5000 characters is a paste,
        // three quick keys are not. The stored length has to follow every change, deletions
        // included, or the next comparison would start from an old value.
        const int length = pasteField.getTotalNumChars();
        const bool pasted = length - pasteLength > 16;
        pasteLength = length;
        if (pasted && pasteField.getTextWidth() > pasteField.getWidth())
            pasteField.setCaretPosition (0);
    };
    // Pasted text goes to the import untouched: the share reader decides what it accepts.
    pasteField.onReturnKey = [this]
    {
        if (onImport != nullptr)
            onImport (pasteField.getText());
    };

    importButton.setColour (juce::TextButton::textColourOffId, colours::amber);
    // The interface's look colours an unlit button's label by its "tint".
    importButton.getProperties().set ("tint", colours::amber.toString());
    // Same path as the Return key. An empty field is passed on too, so the receiver has to cope
    // with empty text.
    importButton.onClick = [this]
    {
        if (onImport != nullptr)
            onImport (pasteField.getText());
    };

    addAndMakeVisible (creatorField);
    addAndMakeVisible (pasteField);
    addAndMakeVisible (importButton);
    setVisible (false);
}

SharePanel::~SharePanel() = default;

void SharePanel::resized()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    // The limits below are built from this size plus an 8 px margin: 368 is 360 + 8 and 526 is 518
    // + 8. Changing the size means changing them as well.
    card.setSize (360.0f, 518.0f);
    // The card's right edge sits 40 px right of the pill's, kept 8 px inside the panel.
    float x = (float) (anchor.getRight() - 320);
    // With the anchor's right edge at 980 in a panel 1000 wide, 660 is cut to 632, so the card
    // ends at 992. In a panel narrower than 376 the left margin wins and the card runs past the
    // right side.
    x = juce::jmin (juce::jmax (x, 8.0f), juce::jmax (W - 368.0f, 8.0f));
    // The card hangs 10 px below the anchor, moves up when the panel is too short for that, and
    // never starts above 8. The anchor must be set before this runs; changing it later needs
    // another resized().
    const float y = juce::jmax (8.0f, juce::jmin ((float) (anchor.getBottom() + 10), H - 526.0f));
    card.setPosition (x, y);

    const int ix = (int) card.getX(), iy = (int) card.getY();
    creatorField.setBounds (ix + 34, iy + 76, 304, 24);
    // Measured from the card's bottom, like the import texts in paint(), so the field stays
    // between its label and the drop hint.
    const int fieldY = (int) card.getBottom() - 78;
    pasteField.setBounds (ix + 18, fieldY, 224, 36);
    importButton.setBounds ((int) card.getRight() - 112, fieldY, 94, 36);
}

// Uses the same geometry as the rows in paint(): 56 px high, one every 64. With the card's top at
// 50 the first row covers 168 up to but not including 224, and 228 falls in the gap and gives -1.
int SharePanel::rowAt (juce::Point<float> p) const
{
    if (p.x < card.getX() + 16.0f || p.x >= card.getRight() - 16.0f)
        return -1;
    for (int i = 0; i < 3; ++i)
    {
        const float top = card.getY() + 118.0f + 64.0f * (float) i;
        if (p.y >= top && p.y < top + 56.0f)
            return i;
    }
    return -1;
}

void SharePanel::mouseMove (const juce::MouseEvent& e)
{
    const int row = rowAt (e.position);
    setMouseCursor (row >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // Repaints only when the row changes, not on every mouse movement.
    if (row != hoverRow)
    {
        hoverRow = row;
        repaint();
    }
}

void SharePanel::mouseExit (const juce::MouseEvent&)
{
    if (hoverRow != -1)
    {
        hoverRow = -1;
        repaint();
    }
}

void SharePanel::mouseUp (const juce::MouseEvent& e)
{
    // The point of release decides, not where the button went down.
    const auto p = e.position;
    // A click on the SHARE pill that opened the panel must not close it again.
    if (card.contains (p) || anchor.toFloat().contains (p))
    {
        // The order must match the row numbers of rowAt() and the titles in paintRow().
        const std::function<void()>* actions[] = { &onSaveFile, &onCopyLink, &onCopyCode };
        const int row = rowAt (p);
        if (row >= 0 && *actions[row] != nullptr)
            (*actions[row])();
        return;
    }
    setVisible (false);
}

bool SharePanel::keyPressed (const juce::KeyPress& key)
{
    // isKeyCode() ignores modifiers, so they are checked separately: Shift+Escape is left
    // unhandled.
    const auto m = key.getModifiers();
    if (key.isKeyCode (juce::KeyPress::escapeKey)
        && ! (m.isShiftDown() || m.isCtrlDown() || m.isAltDown() || m.isCommandDown()))
    {
        setVisible (false);
        return true;
    }
    return false;
}

void SharePanel::visibilityChanged()
{
    // Passing false asks whether the panel is modal at all, not just the foremost modal component,
    // so it is neither entered twice nor left modal when another one lies on top. enterModalState
    // (false) does not take the keyboard focus.
    if (isVisible() && ! isCurrentlyModal (false))
        enterModalState (false);
    else if (! isVisible() && isCurrentlyModal (false))
        exitModalState (0);
}

void SharePanel::paintRow (juce::Graphics& g, int row, juce::Rectangle<float> r) const
{
    const float rx = r.getX(), ry = r.getY(), rw = r.getWidth();
    g.setColour (juce::Colour (row == hoverRow ? kRowHi : kRowBg));
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (juce::Colour (kEdge));
    // The half pixel inset puts the 1 px line on whole pixels; 55 is the row height of 56 less
    // that line.
    g.drawRoundedRectangle (rx + 0.5f, ry + 0.5f, juce::jmax (rw - 1.0f, 0.0f), 55.0f, 8.0f, 1.0f);

    const juce::Rectangle<float> box (rx + 12.0f, ry + 13.0f, 30.0f, 30.0f);
    g.setColour (colours::amber);
    g.drawRoundedRectangle (box, 6.0f, 1.6f);
    if (row == 0)
    {
        // A page with its top right corner folded away.
        const float p = rx + 21.0f, q = ry + 20.0f;
        juce::Path page;
        page.startNewSubPath (p, q);
        page.lineTo (p + 8.0f, q);
        page.lineTo (p + 12.0f, q + 4.0f);
        page.lineTo (p + 12.0f, q + 16.0f);
        page.lineTo (p, q + 16.0f);
        page.closeSubPath();
        g.strokePath (page, juce::PathStrokeType (1.4f));
    }
    else
    {
        g.setFont (VornLookAndFeel::uiFont (12.0f, true));
        g.drawText (row == 1 ? "oo" : "</>", box, juce::Justification::centred, false);
    }

    static const char* const titles[] = { "Save preset file", "Copy link", "Copy code" };
    g.setColour (colours::text);
    g.setFont (VornLookAndFeel::uiFont (16.0f, true));
    drawShareLine (g, titles[row], { rx + 54.0f, ry + 8.0f, rw - 64.0f, 22.0f });

    const auto gap = "  " + kShareDot + "  ";
    g.setColour (colours::dim);
    const auto small = VornLookAndFeel::uiFont (11.5f, false);
    g.setFont (small);
    const juce::Rectangle<float> line (rx + 54.0f, ry + 30.0f, rw - 64.0f, 18.0f);
    if (row == 0)
    {
        // What the file is for stays readable whole; a long rig name gives way instead.
        const auto purpose = gap + "for message or email";
        // Rounded up so that a fraction of a pixel does not make the text count as too wide.
        const float purposeW = std::ceil (small.getStringWidthFloat (purpose));
        // On a 264 px line with a purpose 140 wide, the name gets at most 124: a name of 200 is
        // shortened to that, while one of 80 keeps its width and the purpose follows right after
        // it.
        const auto nameBox = line.withWidth (juce::jmax (0.0f, line.getWidth() - purposeW));
        const auto file = juce::File::createLegalFileName (presetName) + ".vornpreset";
        const float fileW = juce::jmin (nameBox.getWidth(), std::ceil (small.getStringWidthFloat (file)));
        g.drawText (file, nameBox.withWidth (fileW), juce::Justification::centredLeft, true);
        drawShareLine (g, purpose, line.withTrimmedLeft (fileW));
        return;
    }
    // The plus binds tighter than the conditional, so the "paste it anywhere" part is added to the
    // code text only.
    drawShareLine (g, row == 1 ? linkText : codeText + gap + "paste it anywhere", line);
}

void SharePanel::paint (juce::Graphics& g)
{
    const float x = card.getX(), y = card.getY(), w = card.getWidth(), h = card.getHeight();
    const auto cardBg = juce::Colour (kCardBg), edge = juce::Colour (kEdge);

    // The cast picks the overload that takes alpha from 0 to 255; 0x2e is about 18 percent black
    // over the whole panel.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));

    const float m = (float) (anchor.getX() + anchor.getWidth() / 2);
    juce::Path pointer;
    // The base reaches 1 px into the card so no gap shows between them. The tip follows the
    // anchor's centre even where the card was pushed sideways.
    pointer.addTriangle (m - 9.0f, y + 1.0f, m + 9.0f, y + 1.0f, m, y - 9.0f);
    g.setColour (cardBg);
    g.fillPath (pointer);

    // The shadow is the card's shape moved 6 px down. It has to come before the card, which covers
    // all but the lower strip.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (x, y + 6.0f, w, h, 12.0f);
    g.setColour (cardBg);
    g.fillRoundedRectangle (card, 12.0f);
    g.setColour (edge);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 12.0f, 1.0f);

    const auto spaced = VornLookAndFeel::uiFont (11.0f, true).withExtraKerningFactor (0.2f);
    g.setFont (spaced);
    g.setColour (colours::dim);
    drawShareLine (g, "SHARE PRESET", { x + 18.0f, y + 14.0f, w - 36.0f, 16.0f });

    g.setFont (VornLookAndFeel::uiFont (24.0f, true));
    g.setColour (colours::text);
    VornLookAndFeel::drawFitted (g, presetName.toUpperCase(), shareRect (x + 18.0f, y + 36.0f, w - 36.0f, 32.0f),
                                 juce::Justification::centredLeft, 1);

    g.setFont (VornLookAndFeel::uiFont (13.0f, false));
    g.setColour (colours::amber);
    drawShareLine (g, "by", { x + 18.0f, y + 76.0f, 20.0f, 24.0f });

    g.setColour (edge);
    g.fillRect (juce::Rectangle<float> (x + 18.0f, y + 106.0f, w - 36.0f, 1.0f));

    // Row tops lie at 118, 182 and 246 from the card's top, so the last row ends at 302, just
    // above the text at 306.
    for (int i = 0; i < 3; ++i)
        paintRow (g, i, { x + 16.0f, y + 118.0f + 64.0f * (float) i, w - 32.0f, 56.0f });

    g.setFont (VornLookAndFeel::uiFont (12.0f, true));
    g.setColour (colours::text.withAlpha ((juce::uint8) 0xe6));
    drawShareLine (g, "Includes the whole rig and your own captures and IRs", { x + 18.0f, y + 306.0f, w - 36.0f, 18.0f });
    g.setFont (VornLookAndFeel::uiFont (11.0f, false));
    g.setColour (colours::dim);
    drawShareLine (g, "Factory and licensed IRs are referenced, not embedded.", { x + 18.0f, y + 324.0f, w - 36.0f, 18.0f });

    if (notice.isNotEmpty())
    {
        g.setFont (VornLookAndFeel::uiFont (11.5f, true));
        g.setColour (colours::amber);
        // The box ends at 388, leaving 18 px to the dividing line at 406.
        VornLookAndFeel::drawFitted (g, notice, shareRect (x + 18.0f, y + 342.0f, w - 36.0f, 46.0f),
                                     juce::Justification::topLeft, 3);
    }

    // From here on positions count from the card's bottom: the label ends at 432, the paste field
    // takes 440 to 476 and the hint starts at 484.
    g.setColour (edge);
    g.fillRect (juce::Rectangle<float> (x + 18.0f, y + h - 112.0f, w - 36.0f, 1.0f));
    g.setFont (spaced);
    g.setColour (colours::dim);
    drawShareLine (g, "IMPORT", { x + 18.0f, y + h - 104.0f, w - 36.0f, 18.0f });
    g.setFont (VornLookAndFeel::uiFont (11.0f, false));
    drawShareLine (g, "or drop a .vornpreset file anywhere on VORN", { x + 18.0f, y + h - 34.0f, w - 36.0f, 18.0f });
}

} // namespace vorn::ui
