#include "NameDialog.h"

#include "ui/Art.h"
#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"

#include <cmath>

namespace vorn::ui
{

namespace
{
    // The prompt sits a quarter brighter than the dim text so that it reads on the plate.
    const juce::Colour kPromptColour { 0xffa3a4a9 };
    // Names are file names and setlist lines: 256 characters is far beyond any sensible one.
    constexpr int kMaxNameLength = 256;

    bool unmodified (const juce::KeyPress& key)
    {
        const auto m = key.getModifiers();
        return ! (m.isShiftDown() || m.isCtrlDown() || m.isAltDown() || m.isCommandDown());
    }
} // namespace

NameDialog::NameDialog()
{
    setWantsKeyboardFocus (true);

    nameField.setFont (VornLookAndFeel::uiFont (16.0f, true));
    nameField.setJustification (juce::Justification::centredLeft);
    nameField.setIndents (12, 0);
    nameField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    nameField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameField.setColour (juce::TextEditor::textColourId, colours::text);
    nameField.setColour (juce::TextEditor::highlightColourId, colours::amber.withAlpha ((juce::uint8) 0x59));
    nameField.setColour (juce::CaretComponent::caretColourId, colours::amber);
    nameField.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (kMaxNameLength, {}), true);
    nameField.onReturnKey = [this] { commit(); };
    nameField.onEscapeKey = [this] { cancel(); };
    okButton.onClick = [this] { commit(); };
    cancelButton.onClick = [this] { cancel(); };

    addAndMakeVisible (nameField);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    setVisible (false);
}

NameDialog::~NameDialog() = default;

void NameDialog::open (const juce::String& titleText, const juce::String& promptText, const juce::String& initialText,
                       bool withText, const juce::String& okLabel, bool isDestructive,
                       std::function<void (const juce::String&)> callback)
{
    title = titleText;
    prompt = promptText;
    showText = withText;
    destructive = isDestructive;
    onOk = std::move (callback);

    if (okButton.getButtonText() != okLabel)
        okButton.setButtonText (okLabel);
    const auto accent = destructive ? juce::Colour (kDestructiveAccent) : colours::amber;
    okButton.getProperties().set ("accent", accent.toString());
    // The look shows "accent" only on a lit button; the label of this unlit one takes "tint".
    okButton.getProperties().set ("tint", accent.toString());
    okButton.repaint();

    nameField.setVisible (showText);
    nameField.setText (initialText, juce::dontSendNotification);

    setVisible (true);
    toFront (false);
    resized();

    if (showText)
    {
        nameField.grabKeyboardFocus();
        nameField.selectAll();
    }
    else
    {
        grabKeyboardFocus();
    }
    repaint();
}

void NameDialog::commit()
{
    const auto text = nameField.getText().trim();
    if (showText && text.isEmpty())
    {
        nameField.grabKeyboardFocus();
        return;
    }
    // The callback may open the dialog again (a save that must first confirm a replace): it runs
    // from a copy, after the dialog is already hidden, so the new request is not undone.
    auto callback = onOk;
    setVisible (false);
    if (callback != nullptr)
        callback (text);
}

void NameDialog::cancel()
{
    setVisible (false);
    onOk = nullptr;
}

bool NameDialog::keyPressed (const juce::KeyPress& key)
{
    if (unmodified (key) && key.isKeyCode (juce::KeyPress::returnKey))
    {
        commit();
        return true;
    }
    if (unmodified (key) && key.isKeyCode (juce::KeyPress::escapeKey))
    {
        cancel();
        return true;
    }
    // The window may give the keyboard back to some other component after the dialog opened (a
    // closing menu, another window): the modal state sends its keys here, and typing still
    // belongs in the name.
    if (showText && nameField.isShowing() && ! nameField.hasKeyboardFocus (false))
    {
        nameField.grabKeyboardFocus();
        if (nameField.hasKeyboardFocus (false))
            return nameField.keyPressed (key);
    }
    return false;
}

void NameDialog::visibilityChanged()
{
    if (isVisible() && ! isCurrentlyModal (false))
        enterModalState (false);
    else if (! isVisible() && isCurrentlyModal (false))
        exitModalState (0);
}

void NameDialog::focusGained (FocusChangeType)
{
    if (showText && nameField.isShowing())
        nameField.grabKeyboardFocus();
}

juce::Rectangle<int> NameDialog::cardArea() const
{
    const float h = showText ? 196.0f : 168.0f;
    const int x0 = juce::roundToInt ((float) getWidth() * 0.5f - 220.0f);
    const int y0 = juce::roundToInt ((float) getHeight() * 0.5f - 60.0f - h * 0.5f);
    return { x0, y0, 440, (int) h };
}

void NameDialog::resized()
{
    const auto card = cardArea();
    const int x0 = card.getX(), y0 = card.getY(), h = card.getHeight();
    // The field sits inside its drawn well: 2 px in from each side, 3 px from top and bottom.
    nameField.setBounds (x0 + 34 + 2, y0 + 78 + 3, 368, 30);
    cancelButton.setBounds (x0 + 70, y0 + h - 58, 136, 34);
    okButton.setBounds (x0 + 234, y0 + h - 58, 136, 34);
}

void NameDialog::paint (juce::Graphics& g)
{
    const auto card = cardArea();
    const auto x0 = (float) card.getX(), y0 = (float) card.getY(), h = (float) card.getHeight();

    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));

    // Shadow: the card grown by 6 on every side and dropped 8.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (x0 - 6.0f, y0 + 2.0f, 452.0f, h + 12.0f, 12.0f);

    // An image takes the opacity of the colour set last: the plate must not take the shadow's.
    g.setOpacity (1.0f);
    art::drawNine (g, art::img ("plate"), { x0, y0, 440.0f, h }, 48, juce::jmin (0.3f * h, 22.0f));

    g.setFont (VornLookAndFeel::uiFont (15.0f, true).withExtraKerningFactor (0.12f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    g.drawText (title, juce::Rectangle<float> (x0, y0 + 13.0f, 440.0f, 54.0f), juce::Justification::centred, true);
    g.setColour (destructive ? juce::Colour (kDestructiveTitle) : colours::text);
    g.drawText (title, juce::Rectangle<float> (x0, y0 + 12.0f, 440.0f, 54.0f), juce::Justification::centred, true);

    g.setFont (VornLookAndFeel::uiFont (12.0f, false));
    g.setColour (kPromptColour);
    const int x = card.getX(), y = card.getY();
    if (showText)
    {
        art::drawNine (g, art::img ("well"), { x0 + 34.0f, y0 + 78.0f, 372.0f, 36.0f }, 22, 7.0f);
        g.setColour (kPromptColour);
        VornLookAndFeel::drawFitted (g, prompt, { x + 34, y + 52, 372, 22 }, juce::Justification::centred, 1);
    }
    else
    {
        VornLookAndFeel::drawFitted (g, prompt, { x + 34, y + 56, 372, 40 }, juce::Justification::centred, 2);
    }
}

} // namespace vorn::ui
