#include "UserFolders.h"

#include <cstdlib>

namespace vorn::platform
{
namespace
{
    /** The XDG base-directory rule: a relative or empty value is ignored. */
    juce::File xdgFolder (const char* variable, const char* fallbackUnderHome)
    {
        if (const char* value = std::getenv (variable); value != nullptr && value[0] == '/')
            return juce::File (juce::String (juce::CharPointer_UTF8 (value)));
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackUnderHome);
    }
} // namespace

juce::File userConfigDir()
{
    return xdgFolder ("XDG_CONFIG_HOME", ".config");
}

juce::File userDataDir()
{
    return xdgFolder ("XDG_DATA_HOME", ".local/share");
}

} // namespace vorn::platform
