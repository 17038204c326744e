/*
 * Paints a push button whose pressed look comes from moving the face down and dropping the shadow,
 * the top highlight and the hover tint.
 */
#include "RackButton.h"

namespace vorn::ui
{

RackButton::RackButton (const juce::String& name) : juce::Button (name) {}

void RackButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The clamps keep the sizes from going negative on a very small button.
    const float faceW = juce::jmax (0.0f, w - 4.0f), faceH = juce::jmax (0.0f, h - 6.0f);
    // The lamp above the button shows the mode; the face shows only the finger on it.
    const bool pressed = down;
    // The height is the same in both states, so only the position moves: with a height of 46 the
    // face spans 2 to 42 released and 4 to 44 pressed.
    const juce::Rectangle<float> face (2.0f, pressed ? 4.0f : 2.0f, faceW, faceH);

    if (! pressed)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
        g.fillRoundedRectangle ({ 1.0f, 4.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 4.0f) }, 7.0f);
    }

    const juce::Colour top (pressed ? 0xff2a2a2d : 0xff4a4a4e), bottom (pressed ? 0xff26262a : 0xff2c2c30);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, face.getY(), bottom, 0.0f, face.getBottom(), false));
    g.fillRoundedRectangle (face, 6.0f);

    if (! pressed)
    {
        g.setColour (juce::Colour (0xff7d7d82));
        g.fillRect (face.getX() + 4.0f, face.getY() + 1.0f, juce::jmax (0.0f, faceW - 8.0f), 1.0f);
    }

    g.setColour (juce::Colour (0xff121214));
    g.fillRect (face.getX() + 4.0f, face.getBottom() - 2.0f, juce::jmax (0.0f, faceW - 8.0f), 2.0f);

    if (highlighted && ! pressed)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
        g.fillRoundedRectangle (face, 6.0f);
    }
}

} // namespace vorn::ui
