#pragma once

#include <juce_core/juce_core.h>

namespace vorn::platform
{

/** The user's configuration folder: $XDG_CONFIG_HOME when it names an absolute folder, else
    ~/.config. JUCE 7 ignores the variable, so it is read here; read anew on every call. Any thread. */
juce::File userConfigDir();

/** The user's data folder: $XDG_DATA_HOME when it names an absolute folder, else ~/.local/share.
    Read anew on every call. Any thread. */
juce::File userDataDir();

} // namespace vorn::platform
