// Drawing pieces of the TEN view that its preset bar shares: caption keys, frequency texts, the font.
#include "TenUi.h"

#include "ui/VornLookAndFeel.h"

#include <cmath>

namespace vorn::ui::tenui
{

// The kerning is a proportion of the font height, so 0.14 at size 9 adds about 1.26 units between
// characters.
juce::Font font (float size, float kerning)
{
    auto f = VornLookAndFeel::uiFont (size, true);
    f.setExtraKerningFactor (kerning);
    return f;
}

juce::String hzText (float hz)
{
    // nearbyint rounds to the nearest with halves to even (the default rounding mode).
    if (hz < 1000.0f)
        return juce::String ((juce::int64) std::nearbyint ((double) hz));
    const double v = (double) hz / 1000.0;
    // One decimal is written below 10k unless the value is within 0.05 of a whole number: 2500
    // gives "2.5k", 2040 gives "2k" and 9960 gives "10k".
    if (v < 10.0 && std::abs (v - std::round (v)) > 0.05)
        return juce::String (v, 1) + "k";
    // From 10k up the decimal is dropped, with halves going to even: 12500 gives "12k".
    return juce::String ((juce::int64) std::nearbyint (v)) + "k";
}

// Draws from back to front: shadow, face, rim, highlight, LED, text. `lit` gives the lowered,
// darker face. `led` below 0 leaves the LED out, 0 draws it dark and above 0 glowing. With an
// empty label the value takes the whole face, and `compact` has an effect in that case alone.
void cap (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label, const juce::String& value,
          bool lit, int led, bool compact)
{
    // A 28-high area gets a face 24 high; the clamps keep an area under 4 units from giving a
    // negative size.
    const juce::Rectangle<float> f0 (area.getX() + 2.0f, area.getY() + 2.0f, juce::jmax (0.0f, area.getWidth() - 4.0f),
                                     juce::jmax (0.0f, area.getHeight() - 4.0f));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (lit ? 0x59 : 0x80)));
    // A lit cap's shadow moves by the same 1.2 as its face and lies right beneath it; a raised one
    // shows a lower edge.
    g.fillRoundedRectangle (f0.translated (0.0f, lit ? 1.2f : 3.0f), 5.0f);

    // Later parts are placed from this shifted face, so highlight, LED and text sink with it.
    const auto f = lit ? f0.translated (0.0f, 1.2f) : f0;
    juce::ColourGradient face (juce::Colour (lit ? 0xff3e4044u : 0xff4a4c50u), f.getX(), f.getY(),
                               juce::Colour (lit ? 0xff17191cu : 0xff1c1e22u), f.getX(), f.getBottom(), false);
    face.addColour (0.45, juce::Colour (lit ? 0xff27292cu : 0xff2e3034u));
    g.setGradientFill (face);
    g.fillRoundedRectangle (f, 5.0f);
    g.setColour (juce::Colour (lit ? 0xff55575bu : 0xff6a6c70u));
    g.drawRoundedRectangle (f, 5.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (lit ? 0x12 : 0x24)));
    g.drawLine (f.getX() + 6.0f, f.getY() + 1.2f, f.getRight() - 6.0f, f.getY() + 1.2f, 0.8f);

    // Text is laid out on whole units, so the 1.2 shift moves it by 1 when the area starts on a
    // whole unit.
    auto r = juce::Rectangle<int> (juce::roundToInt (f.getX()), juce::roundToInt (f.getY()), juce::roundToInt (f.getWidth()),
                                   juce::roundToInt (f.getHeight()));
    if (led >= 0)
    {
        const juce::Point<float> c (f.getX() + 13.0f, f.getY() + f.getHeight() / 2.0f);
        const auto circle = [&] (float d) { return juce::Rectangle<float> (d, d).withCentre (c); };
        if (led > 0)
        {
            g.setColour (kAmb.withAlpha ((juce::uint8) 0x38));
            g.fillEllipse (circle (15.0f));
            g.setColour (kAmb);
            g.fillEllipse (circle (7.0f));
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
            g.fillEllipse (c.x - 2.2f, c.y - 2.4f, 2.4f, 2.4f);
        }
        else
        {
            g.setColour (juce::Colour (0xff2a1d10u));
            g.fillEllipse (circle (7.0f));
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
            g.fillEllipse (c.x - 2.1f, c.y - 2.3f, 2.2f, 2.2f);
        }
        // Takes the LED's strip off the left, so the text is centred in what remains.
        r = { r.getX() + 20, r.getY(), juce::jmax (0, r.getWidth() - 20), r.getHeight() };
    }

    // With an LED its state decides the brightness and `lit` is ignored; without one, `lit`
    // decides.
    const bool bright = led > 0 || (led < 0 && lit);
    if (label.isNotEmpty())
    {
        g.setColour (kInkDim);
        g.setFont (font (9.0f, 0.14f));
        g.drawText (label, juce::Rectangle<int> (r.getX(), r.getY() + 3, r.getWidth(), juce::jmax (0, r.getHeight() / 2)).toFloat(),
                    juce::Justification::centred, true);
        g.setColour (juce::Colour (bright ? 0xfff2f3f4u : 0xffa4a6aau));
        g.setFont (font (12.0f, 0.06f));
        const int top = r.getY() + r.getHeight() / 2 - 2;
        // The height is what remains after the upper half, plus the 2 units of overlap, so the box
        // ends at the face's bottom for odd heights too. With a height of 25 it starts at 10 and
        // is 15 high.
        g.drawText (value, juce::Rectangle<int> (r.getX(), top, r.getWidth(), juce::jmax (0, r.getHeight() - r.getHeight() / 2 + 2)).toFloat(),
                    juce::Justification::centred, true);
    }
    else
    {
        g.setColour (juce::Colour (bright ? 0xfff2f3f4u : 0xff9a9ca0u));
        g.setFont (font (compact ? 11.0f : 12.0f, 0.12f));
        g.drawText (value, r.toFloat(), juce::Justification::centred, true);
    }
}

} // namespace vorn::ui::tenui
