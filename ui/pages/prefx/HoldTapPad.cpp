// ZAZOZUVE's HOLD / TAP key: its caption and its painting.
#include "ui/pages/prefx/HoldTapPad.h"

#include "ui/Colours.h"

namespace vorn::ui
{

// Draws a key whose caption follows a mode number and whose colours follow an on/off query, both
// asked afresh at each paint. The engaged query goes to the base class as a copy before it is
// moved into the member, so both can call it. An empty query reads as off or as mode 0.
HoldTapPad::HoldTapPad (std::function<bool()> engagedQuery, std::function<int()> modeQuery)
    : PressButton (engagedQuery, 6.0f), engaged (std::move (engagedQuery)), mode (std::move (modeQuery))
{
}

HoldTapPad::~HoldTapPad() = default;

juce::String HoldTapPad::caption (int m)
{
    return m == 1 ? "HOLD" : m == 2 ? "TAP" : "HOLD / TAP";
}

void HoldTapPad::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // A 2 unit margin on each side leaves room for the shadow, which ends 1.5 below the face. A
    // key of 4 units or less skips its own drawing.
    const float W = juce::jmax (0.0f, (float) getWidth() - 4.0f), H = juce::jmax (0.0f, (float) getHeight() - 4.0f);
    if (W > 0.0f && H > 0.0f)
    {
        const juce::Rectangle<float> face (2.0f, 2.0f, W, H);
        const float c = juce::jmin (0.25f * H, 6.0f);
        const bool on = engaged != nullptr && engaged();
        const int m = mode != nullptr ? mode() : 0;
        g.setColour (juce::Colour (0x73000000));
        g.fillRoundedRectangle (2.0f, 3.5f, W, H, c);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b2a2e), 2.0f, 2.0f, juce::Colour (0xff131215), 2.0f, 2.0f + H, false));
        g.fillRoundedRectangle (face, c);
        const juce::Rectangle<float> edge (2.5f, 2.5f, juce::jmax (0.0f, W - 1.0f), juce::jmax (0.0f, H - 1.0f));
        if (on)
        {
            g.setColour (colours::amber.withAlpha ((juce::uint8) 0x33));
            g.fillRoundedRectangle (face, c);
            g.setColour (colours::amber);
            g.drawRoundedRectangle (edge, c, 1.6f);
        }
        else
        {
            g.setColour (juce::Colour (0xff6c6a70));
            g.drawRoundedRectangle (edge, c, 1.0f);
        }
        g.setColour (on ? colours::amber : m != 0 ? juce::Colour (0xffeeeeea) : colours::dim);
        g.setFont (juce::Font (0.42f * H, juce::Font::bold));
        g.drawText (caption (m), face, juce::Justification::centred, false);
    }
    // Runs at any size, and whatever the base class paints lands over the caption.
    PressButton::paintButton (g, highlighted, down);
}

} // namespace vorn::ui
