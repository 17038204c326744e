// The dual view's knob tooltips: the chain, name and value side by side (plain numbers
// rewritten by the slider's range, unit texts kept), the own tooltip saved once and given back
// in the full-size views.

#include "ui/editor/DualHoverTip.h"

#include <gtest/gtest.h>

namespace dual_hover_tip_test
{
using vorn::ui::DualHoverTip;

// Ends each side-by-side tooltip, whatever the knob or value.
const juce::String hint = "\n(double-click an empty spot on this half to open it full size)";

// Builds the expected tooltip. The middle dot goes through CharPointer_UTF8 because a juce::String
// made from a plain char pointer expects ASCII.
juce::String side (const char* chain, const juce::String& name, const juce::String& value)
{
    return juce::String (chain) + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) + name + "  " + value + hint;
}

TEST (DualHoverTip, RewritesPlainNumbersByTheSliderRange)
{
    struct Case
    {
        double minimum, maximum, value;
        const char* paramText;
        const char* shown;
    };
    // In the range 0 to 1 a plain number becomes a percentage: 0.135 x 100 = 13.5, shown as 14%.
    // In wider ranges the size of the number sets the decimals: 3.25 keeps two, while -10.55 gets
    // one and reads -10.6. A text with a unit or a name passes through unchanged.
    const Case cases[] = {
        { 0.0, 1.0, 0.35, "0.35", "35%" },
        { 0.0, 1.0, 0.125, "0.125", "12%" },       // halves go to the even neighbour
        { 0.0, 1.0, 0.135, "0.135", "14%" },
        { 0.0, 1.0, 0.35, " 0.35 ", "35%" },       // blanks around the number do not hide it
        { -12.0, 12.0, 3.25, "3.25", "3.25" },
        { -12.0, 12.0, 10.5, "10.5", "10.5" },
        { -12.0, 12.0, -10.55, "-10.55", "-10.6" },
        { 0.0, 200.0, 3.0, "3.", "3.00" },         // above 1: two decimals below 10
        { -12.0, 12.0, 3.0, "3", "3" },            // no decimal point: kept as it is
        { -96.0, -20.0, -70.0, "-70.0 dB", "-70.0 dB" },
        { 0.0, 1.0, 0.5, "50 %", "50 %" },
        { 0.0, 4.0, 2.0, "RIVAVOVORA", "RIVAVOVORA" },
    };
    for (const auto& c : cases)
    {
        juce::Slider knob;
        // The range comes before the value because a slider clamps to its range: at the default 0
        // to 10, -10.55 would become 0.
        knob.setRange (c.minimum, c.maximum);
        knob.setValue (c.value, juce::dontSendNotification);
        knob.setTooltip ("DRIVE: how hard the amp is pushed");
        EXPECT_EQ (DualHoverTip::tipFor (knob, c.paramText, false, 1), side ("A", "DRIVE", c.shown))
            << c.paramText << " on " << c.minimum << ".." << c.maximum;
    }
}

TEST (DualHoverTip, FallsBackToTheSliderTextWithoutAParameterText)
{
    juce::Slider knob;
    knob.setRange (0.0, 1.0);
    knob.setValue (0.42, juce::dontSendNotification);
    // Fixes the slider's own text at "0.42", which then goes through the same percentage rule as a
    // parameter text.
    knob.setNumDecimalPlacesToDisplay (2);
    knob.setTooltip ("MIX: wet and dry");
    EXPECT_EQ (DualHoverTip::tipFor (knob, {}, true, 1), side ("B", "MIX", "42%"));

    // 0.42 x 10 gives "4.2 dB". The unit keeps it from being rewritten, although the range is
    // still 0 to 1.
    knob.textFromValueFunction = [] (double v) { return juce::String (v * 10.0, 1) + " dB"; };
    EXPECT_EQ (DualHoverTip::tipFor (knob, {}, true, 1), side ("B", "MIX", "4.2 dB"));
}

TEST (DualHoverTip, NameComesFromTheTooltipOrTheComponentName)
{
    struct Case
    {
        const char* tooltip;
        const char* name;
    };
    // The name is what stands before the first colon, or the whole tooltip if there is none. If
    // that leaves nothing, the component's name steps in.
    const Case cases[] = { { "BASS: low end", "BASS" },
                           { "PRESENCE", "PRESENCE" },
                           { "GAIN: a: b", "GAIN" },
                           { "", "knobName" },
                           { ": starts with a colon", "knobName" } };
    for (const auto& c : cases)
    {
        juce::Slider knob ("knobName");
        knob.setTooltip (c.tooltip);
        EXPECT_EQ (DualHoverTip::tipFor (knob, "5 dB", false, 1), side ("A", c.name, "5 dB")) << c.tooltip;
    }
}

// The last argument is the view: 1 is side by side, 0 and 2 are the full-size ones. tipFor returns
// the text and also sets it on the knob, so the original has to be kept elsewhere, in the knob's
// "tip0" property.
TEST (DualHoverTip, OwnTooltipIsSavedOnceAndRestoredOutsideTheSideBySideView)
{
    juce::Slider knob;
    knob.setTooltip ("TREBLE: top end");

    EXPECT_EQ (DualHoverTip::tipFor (knob, "3 dB", false, 0), "TREBLE: top end");
    EXPECT_EQ (knob.getTooltip(), "TREBLE: top end");

    const auto sideBySide = DualHoverTip::tipFor (knob, "3 dB", false, 1);
    EXPECT_EQ (sideBySide, side ("A", "TREBLE", "3 dB"));
    EXPECT_EQ (knob.getTooltip(), sideBySide);

    // A second hover side by side must not take the rewritten tooltip as the knob's own.
    EXPECT_EQ (DualHoverTip::tipFor (knob, "4 dB", false, 1), side ("A", "TREBLE", "4 dB"));
    EXPECT_EQ (knob.getProperties()["tip0"].toString(), "TREBLE: top end");

    for (int view : { 0, 2 })
    {
        EXPECT_EQ (DualHoverTip::tipFor (knob, "4 dB", true, view), "TREBLE: top end") << view;
        EXPECT_EQ (knob.getTooltip(), "TREBLE: top end") << view;
    }
}

// Here no full-size hover comes first, so the side-by-side call has to save the original before it
// overwrites it.
TEST (DualHoverTip, FirstHoverInTheSideBySideViewStillSavesTheOwnTooltip)
{
    juce::Slider knob;
    knob.setTooltip ("LEVEL: output");
    DualHoverTip::tipFor (knob, "1 dB", true, 1);
    EXPECT_EQ (DualHoverTip::tipFor (knob, "1 dB", true, 0), "LEVEL: output");

    // For a knob without a tooltip the saved text is empty. The property's presence, not its
    // content, marks it as saved; otherwise the rewritten text could be taken for the knob's own
    // later.
    juce::Slider untipped ("bare");
    DualHoverTip::tipFor (untipped, "1 dB", true, 1);
    EXPECT_TRUE (untipped.getProperties().contains ("tip0")) << "an empty own tooltip is saved too";
    EXPECT_EQ (DualHoverTip::tipFor (untipped, "1 dB", true, 2), "");
}

} // namespace dual_hover_tip_test
