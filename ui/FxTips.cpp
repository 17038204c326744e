/*
 * Formats a frequency as a short label.
 */
#include "FxTips.h"

#include <cmath>

namespace vorn::ui::fxtips
{
juce::String hzLabel (float hz)
{
    if (hz < 1000.0f)
        return juce::String (juce::roundToInt (hz)) + " Hz";
    const float k = hz / 1000.0f;
    const float whole = std::round (k);
    // 1049 gives "1 kHz", 1060 gives "1.1 kHz".
    if (std::abs (k - whole) > 0.05f)
        return juce::String (k, 1) + " kHz";
    return juce::String ((int) whole) + " kHz";
}
}
