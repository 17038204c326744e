/*
 * Draws the overlay of the side-by-side dual view straight onto the canvas, in fixed design
 * coordinates. The paint call first checks that the view applies, then draws chain A's half, chain
 * B's half and the divider between them. Colour and label text both go through the same clamped
 * model index, so they can't disagree about the model. Nothing is stored between calls.
 */
#include "DualFramePainter.h"

#include "engine/Params.h"
#include "ui/VornLookAndFeel.h"

#include <array>
#include <cmath>

namespace vorn::ui
{

namespace
{
int dualClampedModel (float rawAmpModel)
{
    // NaN would pass through jlimit unchanged, since its comparisons are all false, and converting
    // it to int is undefined.
    if (std::isnan (rawAmpModel))
        return 0;
    // Limiting before the cast keeps the index inside the five-entry colour table: 2.9 gives 2, 7
    // gives 4.
    return (int) juce::jlimit (0.0f, 4.0f, rawAmpModel);
}

constexpr std::array<juce::uint32, 5> dualAmpColours { 0xffb48cff, 0xff8cc8ff, 0xffff7a45, 0xffc8c8c8, 0xffff9a3c };

/** One chain's half: frame, model dot and label, the half's left edge at x. */
void paintDualHalf (juce::Graphics& g, float x, bool isB, float rawAmpModel)
{
    const auto c = DualFramePainter::ampColour (rawAmpModel);
    g.setColour (c.withAlpha ((juce::uint8) 0x47));
    g.drawRoundedRectangle ({ x, 106.0f, 628.0f, 378.0f }, 6.0f, 1.0f);
    g.setColour (c.withAlpha ((juce::uint8) 0xe6));
    g.fillEllipse (x + 12.0f, 114.0f, 6.0f, 6.0f);
    g.setColour (DualFramePainter::labelColour (c));
    g.setFont (VornLookAndFeel::uiFont (12.5f, true));
    g.drawText (DualFramePainter::labelText (isB, rawAmpModel), juce::Rectangle<int> ((int) x + 26, 109, 386, 16),
                juce::Justification::centredLeft, true);
}
} // namespace

juce::Colour DualFramePainter::ampColour (float rawAmpModel)
{
    return juce::Colour (dualAmpColours[(size_t) dualClampedModel (rawAmpModel)]);
}

juce::Colour DualFramePainter::labelColour (juce::Colour c)
{
    // For example, channel 122 becomes 255 - 0.8 x 133 = 148.6, stored as 148; 255 stays 255.
    const auto lift = [] (juce::uint8 channel) { return (juce::uint8) (255.0 - 0.8 * (255.0 - channel)); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

juce::String DualFramePainter::labelText (bool isB, float rawAmpModel)
{
    const int model = dualClampedModel (rawAmpModel);
    // Model 3 is labelled here, whatever ampNames() holds for it.
    const juce::String name = model == 3 ? juce::String ("CAPTURE") : ampNames()[model].toUpperCase();
    return juce::String ("AMP ") + (isB ? "B" : "A") + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) + name;
}

void DualFramePainter::paint (juce::Graphics& g, bool dualActive, int currentPage, int viewMode, float modelA,
                              float modelB)
{
    if (! dualActive || currentPage < 0 || currentPage > 2 || viewMode != 1)
        return;

    // The frames span x 6 to 634 and 646 to 1274, leaving a 12-unit gap centred on 640.
    paintDualHalf (g, 6.0f, false, modelA);
    paintDualHalf (g, 646.0f, true, modelB);

    // The divider: five widening faint fills make a soft glow around a bright one-pixel core,
    // each fading out towards both ends of the halves.
    struct Layer
    {
        float width;
        juce::uint8 alpha;
    };
    constexpr std::array<Layer, 6> layers { { { 6.0f, 0x08 }, { 5.0f, 0x09 }, { 4.0f, 0x0b }, { 3.0f, 0x0f },
                                              { 2.0f, 0x17 }, { 1.0f, 0xbf } } };
    const auto clear = juce::Colours::white.withAlpha ((juce::uint8) 0);
    for (const auto& layer : layers)
    {
        juce::ColourGradient fade (clear, 640.0f, 112.0f, clear, 640.0f, 478.0f, false);
        // Over the 366-unit height, full strength runs from about y 167 to 423.
        fade.addColour (0.15, juce::Colours::white.withAlpha (layer.alpha));
        fade.addColour (0.85, juce::Colours::white.withAlpha (layer.alpha));
        g.setGradientFill (fade);
        // Centred on 640, the widest layer covers 637 to 643 and stays clear of both frames.
        g.fillRect (juce::Rectangle<float> (640.0f - layer.width / 2.0f, 112.0f, layer.width, 366.0f));
    }
}

} // namespace vorn::ui
