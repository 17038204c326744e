#pragma once

#include <juce_core/juce_core.h>

namespace vorn::platform
{

/** The command that shows `item` in the desktop's file manager: xdg-open on the folder that holds
    it (a folder is opened itself). Each element is one argument of its own, so a name with
    spaces, quotes or "$(...)" reaches xdg-open as it is and is never read by a shell. Empty for an
    item without a path. */
juce::StringArray revealArguments (const juce::File& item);

/** Opens the folder holding `item` in the file manager by starting xdg-open from an argument list
    (never through /bin/sh). False when nothing could be started. Finished launches are reaped at
    the next call. Message thread. */
bool revealInFileManager (const juce::File& item);

} // namespace vorn::platform
