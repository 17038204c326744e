#include "DisplayRefresh.h"

namespace vorn::ui
{

void DisplayRefresh::fillUnreported (juce::Displays& displays)
{
    // The list is the framework's own: it is read again when the screens change, which brings
    // back the unreported rate until the next window is placed.
    for (auto& display : displays.displays)
        if (display.verticalFrequencyHz.value_or (0.0) < 1.0)
            display.verticalFrequencyHz = kUnreportedHz;
}

void DisplayRefresh::fillUnreported()
{
    // The desktop hands its list out read-only, but the list itself is an ordinary member of the
    // desktop (not a constant), and only its rates change here.
    fillUnreported (const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()));
}

} // namespace vorn::ui
