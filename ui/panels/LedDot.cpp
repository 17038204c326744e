/*
 * Paints the LED from back to front, each layer partly covering the one before.
 */
#include "LedDot.h"

namespace vorn::ui
{

void ledDot (juce::Graphics& g, juce::Point<float> centre, float radius, bool on)
{
    const float cx = centre.x, cy = centre.y, r = radius;
    const juce::Colour mid (on ? 0xff4be04b : 0xffffa22c);

    // This is a diameter: a radius of 5 gives 17, so the glow reaches 3.5 beyond the body.
    const float halo = 3.4f * r;
    g.setColour (mid.withAlpha ((juce::uint8) 0x59));
    g.fillEllipse (cx - halo / 2.0f, cy - halo / 2.0f, halo, halo);

    // The bright centre sits up and left, as if lit from there.
    juce::ColourGradient body (juce::Colour (on ? 0xffd9ffd2 : 0xffffe2a8), cx - 0.3f * r, cy - 0.4f * r,
                               juce::Colour (on ? 0xff1b7a1b : 0xff9a5a0c), cx + r, cy + r, true);
    body.addColour (0.45, mid);
    g.setGradientFill (body);
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    g.setColour (juce::Colour (0xff555a5c));
    g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 0.75f);
}

} // namespace vorn::ui
