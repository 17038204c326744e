/*
 * Draws the input setup chip from the processor's present state and turns that state into short
 * text. screenText picks the words by setup mode, with shortName trimming a stored interface name
 * to fit, and matched decides between the green and amber level line. paintButton and look both
 * build on screenText and matched, so comparing two looks tells whether a repaint would change the
 * picture.
 */
#include "InterfaceChip.h"

#include "InterfaceTable.h"
#include "LedDot.h"

#include "engine/VornProcessor.h"
#include "ui/VornLookAndFeel.h"

namespace vorn::ui
{

InterfaceChip::InterfaceChip (VornProcessor& p) : juce::Button ("INTERFACE"), processor (p)
{
    // A click leaves the toggle state alone, so the lit look changes only when the owner sets it.
    setClickingTogglesState (false);
}

bool InterfaceChip::matched() const
{
    // Mode 0 is the default setup, yet it still counts as matched once the processor is
    // calibrated.
    return processor.getInputSetupMode() != 0 || processor.isCalibrated();
}

juce::String InterfaceChip::shortName (const juce::String& storedName)
{
    const int e = inputsetup::findByName (storedName);
    if (e < 0)
        return storedName.toUpperCase();

    const auto& entry = inputsetup::interfaces()[(size_t) e];
    if (inputsetup::isModeler (entry))
        return "MODELER";

    const auto brand = juce::String::fromUTF8 (entry.brand);
    // The length test runs on the trimmed model: "M2" has 2 characters, under 5, so it gets its
    // brand, while SSL models stay bare at any length.
    auto s = juce::String::fromUTF8 (entry.model).upToFirstOccurrenceOf (" (", false, false).trim();
    // Bare model numbers ("M2", "BOOM") read as nothing on their own; MOTU is always named.
    if (brand == "MOTU" || (brand != "SSL" && s.length() < 5))
        s = brand + " " + s;
    // The replacements are case sensitive and look for capitals, so they must come after the
    // upper-casing.
    return s.toUpperCase().replace ("2I2", "2i2").replace ("4I4", "4i4").replace ("ID", "iD");
}

juce::String InterfaceChip::screenText() const
{
    const int mode = processor.getInputSetupMode();
    if (mode == 2)
        return "MY LEVEL";
    if (mode == 1)
        return shortName (processor.apvts.state.getProperty ("ifName").toString());
    if (processor.isCalibrated())
    {
        // A missing parameter reads as "0.0 dBu" instead of being dereferenced.
        const auto* cal = processor.apvts.getRawParameterValue ("inCal");
        return juce::String (cal != nullptr ? cal->load() : 0.0f, 1) + " dBu";
    }
    return "AUTO";
}

juce::String InterfaceChip::look() const
{
    // The line break keeps the two parts apart: the untouched default gives "AUTO", a break, then
    // 0.
    return screenText() + (matched() ? "\n1" : "\n0");
}

void InterfaceChip::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const bool toggled = getToggleState();
    const bool isMatched = matched();

    if (toggled)
    {
        g.setColour (juce::Colour (0x40ff961e));
        g.fillRoundedRectangle ({ -1.0f, -2.5f, 69.0f, 30.0f }, 9.0f);
        g.setColour (juce::Colour (0xd9ffa632));
        g.drawRoundedRectangle ({ 2.0f, 0.5f, 63.0f, 24.0f }, 6.0f, 1.0f);
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    g.fillRoundedRectangle ({ 3.0f, 2.5f, 61.0f, 22.0f }, 5.0f);

    juce::ColourGradient bezel (juce::Colour (0xff77787b), 0.0f, 1.5f, juce::Colour (0xff222224), 0.0f, 23.5f, false);
    bezel.addColour (0.45, juce::Colour (0xff3a3b3d));
    g.setGradientFill (bezel);
    g.fillRoundedRectangle ({ 3.0f, 1.5f, 61.0f, 22.0f }, 5.0f);

    const juce::Rectangle<float> screen (4.5f, 3.0f, 58.0f, 19.0f);
    juce::ColourGradient glass (juce::Colour (0xff1c1d1f), 0.0f, 3.0f, juce::Colour (0xff121314), 0.0f, 22.0f, false);
    glass.addColour (0.6, juce::Colour (0xff08090a));
    g.setGradientFill (glass);
    g.fillRoundedRectangle (screen, 3.5f);
    if (shouldDrawButtonAsHighlighted && ! toggled)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
        g.fillRoundedRectangle (screen, 3.5f);
    }

    const auto text = screenText();
    g.setColour (juce::Colour (toggled ? 0xffffb347 : 0xffeceef0));
    // Texts of 10 characters or more drop to the smaller font; "MY LEVEL" has 8 and keeps the
    // large one.
    g.setFont ((text.length() < 10 ? VornLookAndFeel::uiFont (10.5f, true) : VornLookAndFeel::uiFont (8.5f, true))
                   .withExtraKerningFactor (0.02f));
    VornLookAndFeel::drawFitted (g, text, { 6, 3, 54, 19 }, juce::Justification::centred, 1);

    ledDot (g, { 7.5f, 33.5f }, 3.2f, isMatched);

    g.setColour (juce::Colour (isMatched ? 0xff9fd99a : 0xffe7b066));
    g.setFont (VornLookAndFeel::uiFont (isMatched ? 6.6f : 7.3f, true));
    VornLookAndFeel::drawFitted (g, isMatched ? "LEVEL MATCHED" : "DEFAULT LEVEL", { 12, 28, getWidth() - 12, 11 },
                                 juce::Justification::centredLeft, 1);
}

} // namespace vorn::ui
