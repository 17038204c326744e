// The value pop-up's text for the parameter kinds the pages seldom show (names, whole numbers,
// units that carry their own text, a rounded zero) and its place at the edges of a page. The
// window test drives the real pop-ups of the pages' knobs and faders.

#include "ui/ValuePopups.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace value_popups_test
{
using vorn::ui::ValuePopups;

TEST (ValuePopups, TextReadsLikeTheParameterWithItsUnitAndNoStrayDecimals)
{
    const auto floatParam = [] (float from, float to, float step, const char* unit) {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "f", 1 }, "F", juce::NormalisableRange<float> (from, to, step),
                                                            from, juce::AudioParameterFloatAttributes().withLabel (
                                                                      juce::String (juce::CharPointer_UTF8 (unit))));
    };
    struct Case
    {
        std::function<std::unique_ptr<juce::RangedAudioParameter>()> make;
        double value;
        const char* text;
    };
    const Case cases[] = {
        { [] { return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "c", 1 }, "C", juce::StringArray { "CLEAN", "DRIVE" }, 0); },
          1.0, "DRIVE" },
        { [] { return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "b", 1 }, "B", false); }, 1.0, "On" },
        { [] { return std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "i", 1 }, "I", -14, 14, 0); }, -7.0, "-7" },
        { [] {   // a whole number whose own text already names its unit
             return std::make_unique<juce::AudioParameterInt> (
                 juce::ParameterID { "t", 1 }, "T", -12, 12, 0,
                 juce::AudioParameterIntAttributes().withLabel ("st").withStringFromValueFunction (
                     [] (int v, int) { return (v > 0 ? "+" : "") + juce::String (v) + " st"; }));
         },
          2.0, "+2 st" },
        { [&] { return floatParam (-1.0f, 1.0f, 0.0f, ""); }, -0.001, "0.00" },
        { [&] { return floatParam (-12.0f, 12.0f, 0.1f, "dB"); }, -0.04, "0.0 dB" },
        { [&] { return floatParam (0.0f, 100.0f, 0.0f, "%"); }, 33.3, "33 %" },
        { [&] { return floatParam (0.0f, 90.0f, 0.0f, "\xc2\xb0"); }, 45.2, "45\xc2\xb0" },
        { [&] { return floatParam (1000.0f, 20000.0f, 10.0f, "Hz"); }, 4504.0, "4500 Hz" },
    };
    for (const auto& c : cases)
    {
        const auto parameter = c.make();
        EXPECT_EQ (ValuePopups::text (*parameter, c.value), juce::String (juce::CharPointer_UTF8 (c.text))) << c.text;
    }
}

TEST (ValuePopups, ThePopupSitsAboveTheFaceAndStaysInsideThePage)
{
    // A 100 x 20 body with JUCE's 15-unit margin, on a 1280 x 720 page.
    constexpr int m = ValuePopups::kBubbleMargin;
    const juce::Rectangle<int> page (0, 0, 1280, 720);
    struct Case
    {
        const char* where;
        juce::Rectangle<int> face, body;
    };
    const Case cases[] = {
        { "mid-page: above, centred", { 600, 300, 60, 60 }, { 580, 274, 100, 20 } },
        { "at the top: below", { 600, 10, 60, 60 }, { 580, 76, 100, 20 } },
        { "at the left edge", { 0, 300, 40, 40 }, { 0, 274, 100, 20 } },
        { "at the right edge", { 1250, 300, 30, 40 }, { 1180, 274, 100, 20 } },
        { "at the bottom right corner", { 1250, 690, 30, 30 }, { 1180, 664, 100, 20 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ValuePopups::place ({ 100 + 2 * m, 20 + 2 * m }, m, c.face, page), c.body.expanded (m)) << c.where;
}
} // namespace value_popups_test
