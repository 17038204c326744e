// The look of the DUREVUDAVEV knobs: the photographed knob turned whole, with its shadow.
#include "ui/pages/prefx/SingKnobLnF.h"

#include "ui/ArtGeometry.h"
#include "ui/pages/prefx/SingKnob.h"

namespace vorn::ui
{

// Draws a knob by turning its sprite about the table's centre into a temporary image, then drawing
// that image's shadow and the image itself. The slider's properties choose the row, the scale and
// where the pivot lands, so they must be set before painting. An unknown row or a missing sprite
// draws nothing.
SingKnobLnF::~SingKnobLnF() = default;

float SingKnobLnF::angleFor (int which, double value, float sliderPos, float start, float end)
{
    // The range check keeps the default row of -1 out of the table. A stepped knob ignores the
    // slider's arc: a value of 2.6 rounds to 3 and takes the fourth printed angle.
    if (which >= 0 && which < 7 && kSingKnob[(size_t) which].stepped)
        return kSingCircuitDeg[(size_t) juce::jlimit (0, 5, (int) std::lround (value))] * juce::MathConstants<float>::pi / 180.0f;
    return start + sliderPos * (end - start);
}

void SingKnobLnF::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos, float rotaryStartAngle,
                                    float rotaryEndAngle, juce::Slider& slider)
{
    const auto& props = slider.getProperties();
    const int which = (int) props.getWithDefault ("singWhich", -1);
    if (which < 0 || which > 6 || ! sprites[(size_t) which].isValid())
        return;
    const auto& sprite = sprites[(size_t) which];
    const float s = (float) (double) props.getWithDefault ("singScale", 1.0);
    const auto& row = kSingKnob[(size_t) which];
    const juce::Point<float> p (row.cx - (float) row.x0, row.cy - (float) row.y0);
    const float angle = angleFor (which, slider.getValue(), sliderPos, rotaryStartAngle, rotaryEndAngle);

    // Transparent margin for the shadow's blur and offset, which would otherwise be cut at the
    // image edge. At scale 0.5 it is ceil(9.5) + 2 = 12 pixels.
    const int m = (int) std::ceil (11.0f * s + 8.0f * s) + 2;
    juce::Image turned (juce::Image::ARGB, juce::jmax (1, (int) std::ceil ((float) sprite.getWidth() * s) + 2 * m),
                        juce::jmax (1, (int) std::ceil ((float) sprite.getHeight() * s) + 2 * m), true);
    const juce::Point<float> q ((float) m + p.x * s, (float) m + p.y * s);
    {
        juce::Graphics ig (turned);
        ig.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The pivot goes to the origin before the turn; otherwise the knob would swing around its
        // crop's corner.
        ig.drawImageTransformed (sprite, juce::AffineTransform::translation (-p.x, -p.y)
                                             .rotated (angle)
                                             .scaled (s)
                                             .translated (q.x, q.y));
    }
    juce::Graphics::ScopedSaveState save (g);
    // Moves the origin so that q, the pivot inside the image, falls on the slider's visual centre,
    // to the nearest whole pixel.
    g.setOrigin ((int) std::lround ((double) props.getWithDefault ("cOffX", 0.0) - q.x),
                 (int) std::lround ((double) props.getWithDefault ("cOffY", 0.0) - q.y));
    const int blur = juce::jmax (1, (int) std::lround (11.0f * s));
    const int off = (int) std::lround (8.0f * s);
    juce::DropShadow (juce::Colour (0x66000000), blur, { off, off }).drawForImage (g, turned);
    // The shadow leaves its translucent colour set, and its alpha would fade the knob too.
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageAt (turned, 0, 0);
}

} // namespace vorn::ui
