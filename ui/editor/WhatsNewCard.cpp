/*
 * Shows a version's change notes on a card over a dimmed window. open() stores the version, picks
 * its lines and takes the keyboard focus; closing merely hides the component, so it can be opened
 * again. The line count sets the card's height, and with it the button's place and the painted
 * rows, so a change of lines must be followed by resized() and a repaint. The update check's
 * broadcasts lead to the same lookup again, and the card is redrawn only if the lines differ.
 */
#include "WhatsNewCard.h"

#include "ui/Colours.h"
#include "ui/UpdateCheck.h"
#include "ui/VornLookAndFeel.h"
#include "ui/editor/BuiltInNotes.h"

namespace vorn::ui
{

namespace
{
    constexpr int kCardW = 460, kRowH = 26;

    // The 112 is 54 for the title, a gap of 12, the button's 30 and 16 below it. Five lines give
    // 130 + 112 = 242.
    int cardHeightFor (int lineCount) { return kRowH * juce::jmax (lineCount, 1) + 112; }

    /** What the card draws over the dimming: the card and its shadow. */
    juce::Rectangle<int> paintedArea (juce::Rectangle<int> card) { return card.expanded (2, 5); }
} // namespace

WhatsNewCard::WhatsNewCard()
{
    setWantsKeyboardFocus (true);
    setBounds (0, 0, 1280, 840);
    gotIt.onClick = [this] { setVisible (false); };
    addAndMakeVisible (gotIt);
    update::changes().addChangeListener (this);
}

WhatsNewCard::~WhatsNewCard()
{
    // The broadcaster outlives the card, so it must not keep a pointer to it.
    update::changes().removeChangeListener (this);
}

juce::StringArray WhatsNewCard::linesFor (const juce::String& v)
{
    auto fetched = update::whatsNewFor (v);
    return fetched.isEmpty() ? whatsnew::builtInNotesFor (v) : fetched;
}

juce::Rectangle<int> WhatsNewCard::cardBounds() const
{
    const int h = cardHeightFor (lines.size());
    return { (getWidth() - kCardW) / 2, (getHeight() - h) / 2 - 40, kCardW, h };
}

void WhatsNewCard::open (const juce::String& v)
{
    version = v;
    lines = linesFor (v);
    // Visible before the focus is asked for, since JUCE gives focus only to a component that is
    // showing.
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
    // The bounds have not changed, so JUCE will not call this itself, yet the button must move to
    // suit the new line count.
    resized();
    repaint();
}

void WhatsNewCard::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Nothing has been opened yet, so there are no lines to replace.
    if (version.isEmpty())
        return;
    const auto fresh = linesFor (version);
    if (fresh != lines)
    {
        // Only the card changes: the dimmed window around it stays as it is.
        const auto before = cardBounds();
        lines = fresh;
        resized();
        // The union covers a card that shrinks as well as one that grows: from five lines to three
        // the height falls from 242 to 190, and the old edges must be dimmed over.
        repaint (paintedArea (before).getUnion (paintedArea (cardBounds())));
    }
}

//==============================================================================
void WhatsNewCard::mouseDown (const juce::MouseEvent& e)
{
    if (! cardBounds().contains (e.getPosition()))
        setVisible (false);
}

bool WhatsNewCard::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only a bare Escape closes; with a modifier it is left unused, like other keys.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown() && ! mods.isCommandDown())
    {
        setVisible (false);
        return true;
    }
    return false;
}

void WhatsNewCard::resized()
{
    const int n = juce::jmax (lines.size(), 1);
    const int h = cardHeightFor (lines.size());
    // Must agree with cardBounds(): this y is 66 + 26n below the card's top, 12 under the last
    // row. The x offset centres it, as 175 + 110 + 175 = 460.
    gotIt.setBounds ((getWidth() - kCardW) / 2 + 175, (getHeight() - h) / 2 + kRowH * n + 26, 110, 30);
}

void WhatsNewCard::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x80));

    const auto card = cardBounds();
    const float x0 = (float) card.getX(), y0 = (float) card.getY(), h = (float) card.getHeight();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (x0 - 2.0f, y0 + 1.0f, (float) kCardW + 4.0f, h + 4.0f, 12.0f);
    g.setColour (juce::Colour (0xff141417));
    g.fillRoundedRectangle (x0, y0, (float) kCardW, h, 10.0f);
    g.setColour (colours::amber.withAlpha ((juce::uint8) 0x8c));
    // The half-pixel inset keeps the one-pixel outline sharp and inside the card.
    g.drawRoundedRectangle (x0 + 0.5f, y0 + 0.5f, (float) kCardW - 1.0f, h - 1.0f, 10.0f, 1.0f);

    g.setColour (colours::amber);
    g.setFont (VornLookAndFeel::uiFont (16.0f, true).withExtraKerningFactor (0.2f));
    g.drawText ("WHAT'S NEW IN " + version, juce::Rectangle<float> (x0 + 24.0f, y0, 412.0f, 54.0f),
                juce::Justification::centredLeft, true);

    g.setFont (VornLookAndFeel::uiFont (13.0f, false));
    const float columnX = x0 + 24.0f;
    for (int i = 0; i < lines.size(); ++i)
    {
        const float rowY = y0 + 54.0f + (float) (kRowH * i);
        g.setColour (colours::amber);
        g.fillEllipse (columnX + 2.0f, rowY + kRowH / 2.0f - 3.0f, 6.0f, 6.0f);
        g.setColour (colours::text);
        // Text ends at 42 + 394 = 436, leaving the title's right margin of 24; longer lines get an
        // ellipsis.
        g.drawText (lines[i], juce::Rectangle<float> (columnX + 18.0f, rowY, 394.0f, (float) kRowH),
                    juce::Justification::centredLeft, true);
    }
}

} // namespace vorn::ui
