// A display that reports no refresh rate is driven at 60 Hz; a reported rate stays.
#include "ui/editor/DisplayRefresh.h"

#include <gtest/gtest.h>

namespace display_refresh_test
{
using vorn::ui::DisplayRefresh;

// Works on the live display list of juce::Desktop, which is handed out as const, hence the cast.
// The list is copied first and put back at the end, because other tests in the process share it.
TEST (DisplayRefresh, FillsOnlyRatesThatAreNotReported)
{
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    const auto saved = displays.displays;
    displays.displays.clear();
    // A missing rate and a rate of 0 both count as not reported. 59.94 shows that a reported rate
    // close to 60 is not rounded to it.
    for (const auto rate : { std::optional<double>(), std::optional<double> (0.0), std::optional<double> (144.0),
                             std::optional<double> (59.94) })
    {
        juce::Displays::Display d;
        d.verticalFrequencyHz = rate;
        displays.displays.add (d);
    }
    DisplayRefresh::fillUnreported();
    ASSERT_EQ (displays.displays.size(), 4);
    EXPECT_EQ (displays.displays[0].verticalFrequencyHz, std::optional<double> (60.0));
    EXPECT_EQ (displays.displays[1].verticalFrequencyHz, std::optional<double> (60.0));
    EXPECT_EQ (displays.displays[2].verticalFrequencyHz, std::optional<double> (144.0));
    EXPECT_EQ (displays.displays[3].verticalFrequencyHz, std::optional<double> (59.94));
    displays.displays = saved;
}

} // namespace display_refresh_test
