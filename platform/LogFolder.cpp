#include "LogFolder.h"

namespace vorn::platform
{

juce::File logFolder()
{
    // A relative XDG_STATE_HOME is invalid and ignored, as the base-directory rules ask.
    const auto state = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    const auto base = state.isNotEmpty() && juce::File::isAbsolutePath (state)
                          ? juce::File (state)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/state");
    return base.getChildFile ("VORN");
}

} // namespace vorn::platform
