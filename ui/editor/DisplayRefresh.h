#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** The refresh rate the window's paint clock runs at. A window repaints, and its tick runs, on
    its display's refreshes; a display that reports no rate (a virtual X server, some remote
    desktops) would be driven at the framework's fallback of 100 Hz. Such a display is taken to
    refresh at 60 Hz, as most screens do. Message thread. */
class DisplayRefresh
{
public:
    static constexpr double kUnreportedHz = 60.0;

    /** Gives every display in `displays` that reports no refresh rate (or 0 Hz) 60 Hz; the rate
        of one that reports it stays. The framework reads it whenever a window is placed. */
    static void fillUnreported (juce::Displays& displays);

    /** The same for the desktop's displays. */
    static void fillUnreported();
};

} // namespace vorn::ui
