// The private amp skins: which one the loaded capture asks for, and their overlays.
#include "AmpPage.h"

#include "AmpFaceArt.h"

namespace vorn::ui
{

using namespace ampui;

// Answers 0 for no private skin, 1 to 3 for a recognised capture and 4 while anOn is up, whatever
// the model.
int AmpPage::privateSkin() const
{
    auto* anOn = processor.apvts.getRawParameterValue ("anOn");
    if (anOn != nullptr && anOn->load() > 0.5f)
        return 4;
    auto* model = processor.apvts.getRawParameterValue ("ampModel");
    const auto& slot = processor.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    if (model == nullptr || (int) model->load() != 3 || ! slot.loaded.load())
        return 0;
    // Two texts must match, both regardless of case: the general marker and then one of the amp
    // names. The first amp name found decides, and a marked capture with none of them gets 0.
    const auto name = slot.getInfo().name;
    if (! name.containsIgnoreCase ("PRIVATE TEST"))
        return 0;
    if (name.containsIgnoreCase ("ANTARES EL34"))
        return 1;
    if (name.containsIgnoreCase ("SIRIUS Deluxe"))
        return 2;
    if (name.containsIgnoreCase ("XJZ Crunch Dry XL"))
        return 3;
    return 0;
}

// The parts come in pairs, one image for each resolution: 0 and 1 for bright, 2 and 3 for power, 4
// and 5 for the jewel, 6 and 7 for the LED. They paint the off states, so a switch that is on adds
// nothing here except on skin 2.
void AmpPage::drawSkinOverlays (juce::Graphics& g, int skin) const
{
    const auto& record = kMockSkin[(size_t) skin];
    const auto& parts = skinParts[(size_t) skin];
    const auto rect = [] (const std::array<float, 4>& r) { return juce::Rectangle<float> (r[0], r[1], r[2], r[3]); };
    if (getParam ("ampOn") <= 0.5f)
    {
        drawPartHiDpi (g, parts[2], parts[3], rect (record.powerOff));
        drawPartHiDpi (g, parts[4], parts[5], rect (record.jewelOff));
    }
    if (getParam ("ampBright") <= 0.5f)
    {
        drawPartHiDpi (g, parts[0], parts[1], rect (record.brightOff));
        drawPartHiDpi (g, parts[6], parts[7], rect (record.ledOff));
    }
    else if (skin == 2)
    {
        // The glow is the lens colour at alpha 0x40, about a quarter opaque.
        const juce::Colour lens (0xffb8d8ff);
        drawBrightLed (g, rect (record.ledOff).getCentre(), true, juce::Colour (0x40b8d8ff), lens.brighter (0.3f),
                       lens.darker (0.6f), lens, lens);
    }
}
} // namespace vorn::ui
