// The input chip against the processor's input setup: its screen text (AUTO, the calibration
// level, MY LEVEL, the interface's short name), the LED and caption that say whether the level is
// matched, and the open-panel look.

#include "support/ProcessorTestSupport.h"
#include "support/UiEvents.h"
#include "ui/panels/InterfaceChip.h"
#include "ui/panels/InterfaceTable.h"

#include <gtest/gtest.h>

namespace interface_chip_test
{
using vorn::ui::InterfaceChip;

/** Stores an input setup, then (optionally) a hand calibration at `calDbu`. */
void setUp (vorn::VornProcessor& p, int mode, const juce::String& name, bool calibrated = false, float calDbu = 12.0f)
{
    p.setInputSetup (mode, name, 0.0f, false);
    if (auto* cal = p.apvts.getParameter ("inCal"))
        cal->setValueNotifyingHost (cal->convertTo0to1 (calDbu));
    p.apvts.state.setProperty ("calSet", calibrated, nullptr);
}

juce::Image paintChip (InterfaceChip& chip, bool over)
{
    juce::Image image (juce::Image::ARGB, chip.getWidth(), chip.getHeight(), true);
    juce::Graphics g (image);
    chip.paintButton (g, over, false);
    return image;
}

/** The LED's body reads green when lit, amber when not. */
bool ledIsGreen (InterfaceChip& chip)
{
    const auto c = paintChip (chip, false).getPixelAt (7, 33);
    return c.getGreen() > c.getRed();
}

TEST (InterfaceChip, ScreenTextAndLedFollowTheStoredSetup)
{
    auto& processor = sharedProcessor();
    InterfaceChip chip (processor);
    chip.setSize (68, 42);
    EXPECT_EQ (chip.getName(), "INTERFACE");

    struct Case { int mode; const char* name; bool calibrated; float calDbu; const char* text; bool matched; };
    const Case cases[] = {
        { 0, "", false, 12.0f, "AUTO", false },
        { 0, "", true, 12.0f, "12.0 dBu", true },
        { 0, "", true, 15.3f, "15.3 dBu", true },
        { 2, "PLAY TEST", false, 12.0f, "MY LEVEL", true },
        { 2, "Focusrite Scarlett 2i2 (4th Gen)", false, 12.0f, "MY LEVEL", true },   // whatever the name
        { 1, "My Box", false, 12.0f, "MY BOX", true },                                 // a hand-edited name
        { 1, "Focusrite Scarlett 2i2 (4th Gen)", false, 12.0f, "SCARLETT 2i2", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        setUp (processor, c.mode, c.name, c.calibrated, c.calDbu);
        EXPECT_EQ (chip.screenText(), juce::String (c.text));
        EXPECT_EQ (ledIsGreen (chip), c.matched);
    }
}

TEST (InterfaceChip, ShortNamesKeepTheWordsThatTellInterfacesApart)
{
    const auto nameOf = [] (int e) { return vorn::inputsetup::displayName (vorn::inputsetup::interfaces()[(size_t) e]); };
    struct Case { int entry; const char* text; };
    const Case cases[] = {
        { 0, "MODELER" }, { 2, "SCARLETT 2i2" }, { 6, "SCARLETT 4i4" }, { 18, "APOGEE BOOM" },
        { 20, "MOTU M2" }, { 23, "MOTU ULTRALITE-MK5" }, { 24, "AUDIENT iD4" }, { 33, "UR22C" },
        { 42, "SSL 2" }, { 44, "SSL 2 / 2+" }, { 51, "ZEN GO SYNERGY CORE" }, { 53, "OTHER / NOT LISTED" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (InterfaceChip::shortName (nameOf (c.entry)), juce::String (c.text)) << c.entry;
    EXPECT_EQ (InterfaceChip::shortName ("focusrite scarlett 2i2 (4th gen)"), "FOCUSRITE SCARLETT 2I2 (4TH GEN)");
}

TEST (InterfaceChip, OpenPanelGlowsAndHoverLightensOnlyAClosedChip)
{
    auto& processor = sharedProcessor();
    setUp (processor, 0, {});
    InterfaceChip chip (processor);
    chip.setSize (68, 42);

    // A click alone never toggles it: the editor says when the panel is open.
    chip.triggerClick();
    EXPECT_FALSE (chip.getToggleState());

    const auto glowAt = [&] { return paintChip (chip, false).getPixelAt (1, 12).getAlpha(); };
    const auto screenAt = [&] (bool over) { return paintChip (chip, over).getPixelAt (34, 20).getBrightness(); };

    EXPECT_EQ (glowAt(), 0);
    EXPECT_GT (screenAt (true), screenAt (false));

    chip.setToggleState (true, juce::dontSendNotification);
    EXPECT_GT (glowAt(), 0);
    EXPECT_EQ (screenAt (true), screenAt (false));
}

} // namespace interface_chip_test
