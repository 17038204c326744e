// Small helpers and names that the cabinet page's parts share: colours, toggles and the IR EQ plot's axis.
#pragma once

#include "engine/Params.h"
#include "ui/pages/cab/CabPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace vorn::ui::cabpage
{

inline const char* const kBass8x10Dynamic = "VORN Bass 8x10 - Dynamic (VORN original, CC0).wav";
inline const juce::String kOhm = juce::String (" ") + juce::String::charToString ((juce::juce_wchar) 0x03a9);
inline const juce::String kMidDot = juce::String::fromUTF8 (" \xc2\xb7 ");

inline void setToggle (juce::Button* b, bool on)
{
    if (b != nullptr && b->getToggleState() != on)
        b->setToggleState (on, juce::dontSendNotification);
}

inline juce::Colour withAlphaByte (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

inline juce::Colour micColourOf (int mic) { return juce::Colour (CabPage::kMicColour[juce::jlimit (0, 1, mic)]); }

inline juce::String micModelName (float voice) { return micModelNames[juce::jlimit (0, 8, (int) voice)]; }

/** x of a frequency on the IR EQ plot whose left edge is x0: 20 Hz .. 20 kHz over 342 units. */
inline float eqX (float x0, float hz)
{
    return x0 + 342.0f * (std::log (juce::jmax (hz, 1.0f)) - std::log (20.0f)) / std::log (1000.0f);
}

} // namespace vorn::ui::cabpage
