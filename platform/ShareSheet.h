#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::platform
{

/** Offers one file to the system's share services next to `area` (in `anchor`'s coordinates).
    True when a share picker is on screen; false when nothing was shown, and the caller then
    reveals the file and tells the player to send it by message or e-mail. The anchor must sit in
    a window on the desktop and the file must exist and not be a folder. Linux has no system share
    picker, so once those checks pass the answer is false too. `text` is not used. Message thread. */
bool showShareSheet (juce::Component& anchor, juce::Rectangle<int> area, const juce::File& file, const juce::String& text);

} // namespace vorn::platform
