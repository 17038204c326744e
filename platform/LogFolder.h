#pragma once

#include <juce_core/juce_core.h>

namespace vorn::platform
{

/** The folder of the diagnostic logs ("VORN-cab.log", "VORN-audio.log"): $XDG_STATE_HOME/VORN
    when that variable names an absolute folder, else ~/.local/state/VORN. Not created here.
    Any thread. */
juce::File logFolder();

} // namespace vorn::platform
