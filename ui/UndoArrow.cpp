#include "UndoArrow.h"

namespace vorn::ui
{

void UndoArrow::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool enabled = isEnabled();
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId),
                                           highlighted && enabled, down && enabled);

    const float w = (float) getWidth(), h = (float) getHeight();
    const auto r = getLocalBounds().toFloat().reduced (0.28f * w, 0.26f * h);
    const float cx = r.getX() + r.getWidth() * 0.5f;
    const float cy = r.getY() + r.getHeight() * 0.5f + 0.12f * r.getHeight();
    const float radius = 0.42f * r.getWidth();

    // The undo arrow turns anticlockwise over the top; redo is its mirror image.
    const float pi = juce::MathConstants<float>::pi;
    const float from = redo ? 1.05f * pi : -1.05f * pi;
    const float to = redo ? -0.15f * pi : 0.15f * pi;
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);

    const float alpha = ! enabled ? 0.3f : highlighted ? 1.0f : 0.9f;
    auto colour = findColour (juce::TextButton::textColourOffId);
    colour = colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * alpha)));
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (1.9f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto p = arc.getPointAlongPath (0.0f);
    const float l = 0.62f * radius;
    const float m = redo ? l : -l;
    juce::Path head;
    head.addTriangle (p.x - 0.9f * m, p.y - 0.15f * l, p.x + 0.55f * m, p.y - 0.95f * l, p.x + 0.45f * m, p.y + 0.7f * l);
    g.fillPath (head);
}

} // namespace vorn::ui
