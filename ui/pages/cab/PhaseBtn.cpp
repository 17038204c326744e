// The DUAL CAB header's PHASE button: its LED and state text.

#include "ui/pages/cab/PhaseBtn.h"

#include "ui/VornLookAndFeel.h"

namespace vorn::ui
{

// Draws a two-state button whose fill, outline, LED and caption all come from the toggle state
// read at paint time, so the class keeps no copy of it.
PhaseBtn::PhaseBtn() : juce::Button ("PHASE") {}

PhaseBtn::~PhaseBtn() = default;

void PhaseBtn::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    const juce::Colour c (on ? 0xffffb000 : 0xff4cd964);
    const float w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> r (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));
    const float cy = 1.0f + juce::jmax (h - 2.0f, 0.0f) / 2.0f;
    // The casts choose the 0..255 overload of withAlpha, as a plain int would be ambiguous with
    // the float one; a press outranks a hover.
    g.setColour (c.withAlpha ((juce::uint8) (down ? 0x4c : highlighted ? 0x38 : 0x24)));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (c.withAlpha ((juce::uint8) 0xd9));
    g.drawRoundedRectangle (r, 5.0f, 1.2f);
    g.setColour (c.withAlpha ((juce::uint8) 0x59));
    g.fillEllipse (5.5f, cy - 6.0f, 12.0f, 12.0f);
    g.setColour (c);
    g.fillEllipse (8.0f, cy - 3.5f, 7.0f, 7.0f);
    g.setFont (VornLookAndFeel::uiFont (9.5f, true));
    // The text starts at x 19, just right of the LED halo, which ends at 17.5.
    VornLookAndFeel::drawFitted (g, on ? "OUT OF PHASE" : "IN PHASE",
                                 { 19, 1, juce::roundToInt (juce::jmax (w - 20.0f, 0.0f)),
                                   juce::roundToInt (juce::jmax (h - 2.0f, 0.0f)) },
                                 juce::Justification::centred, 1);
}

} // namespace vorn::ui
