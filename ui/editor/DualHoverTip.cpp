#include "DualHoverTip.h"

#include <cmath>

namespace vorn::ui
{

namespace
{
/** A bare decimal number is rewritten in a uniform form; a text with a unit or a choice name
    already reads well and is kept. */
juce::String hoverValueText (juce::Slider& slider, const juce::String& text)
{
    const auto trimmed = text.trim();
    if (! trimmed.containsOnly ("-0123456789.") || ! trimmed.containsChar ('.'))
        return text;

    const double v = slider.getValue();
    if (slider.getMinimum() < 0.0 || slider.getMaximum() > 1.0)
        return juce::String (v, std::abs (v) < 10.0 ? 2 : 1);
    // nearbyint in the default rounding mode rounds halves to even.
    return juce::String ((long long) std::nearbyint (v * 100.0)) + "%";
}
} // namespace

juce::String DualHoverTip::tipFor (juce::Slider& slider, const juce::String& paramValueText, bool isB, int viewMode)
{
    auto& props = slider.getProperties();
    if (! props.contains ("tip0"))
        props.set ("tip0", slider.getTooltip());
    const auto tip0 = props["tip0"].toString();

    juce::String tip;
    if (viewMode == 1)
    {
        auto name = tip0.upToFirstOccurrenceOf (":", false, false);
        if (name.isEmpty())
            name = slider.getName();
        const auto value = hoverValueText (
            slider, paramValueText.isNotEmpty() ? paramValueText : slider.getTextFromValue (slider.getValue()));
        tip = juce::String (isB ? "B" : "A") + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) + name + "  "
              + value + "\n(double-click an empty spot on this half to open it full size)";
    }
    else
    {
        tip = tip0;
    }
    slider.setTooltip (tip);
    return tip;
}

} // namespace vorn::ui
