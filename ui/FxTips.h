#pragma once

#include <juce_core/juce_core.h>

/** Short texts the effect pages put beside their controls and in their hover help. */
namespace vorn::ui::fxtips
{
/** A frequency for people: below 1 kHz whole hertz ("65 Hz"); from 1 kHz up kilohertz, with one
    decimal unless it is within 0.05 of a whole number ("1 kHz", "1.6 kHz"). */
juce::String hzLabel (float hz);
}
