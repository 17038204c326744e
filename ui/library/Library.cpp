#include "Library.h"

namespace vorn::ui
{

juce::File Library::contentRoot()
{
    const auto env = juce::SystemStats::getEnvironmentVariable ("VORN_CONTENT_DIR", {});
    if (env.isNotEmpty() && juce::File::isAbsolutePath (env))
        return juce::File (env);
    return juce::File ("/usr/local/share/VORN");
}

juce::File Library::factoryDir (Kind kind)
{
    const auto dir = contentRoot().getChildFile (kind == captures ? "Captures" : "IRs");
    return dir.isDirectory() ? dir : juce::File();
}

juce::File Library::factoryFile (Kind kind, const char* name)
{
    const juce::String fileName (name);
    const auto dir = factoryDir (kind);
    const auto inFactory = dir == juce::File() ? juce::File() : dir.getChildFile (fileName);
    if (inFactory != juce::File() && inFactory.existsAsFile())
        return inFactory;
    if (fallbackForTests != juce::File() && fallbackForTests.isDirectory())
        return fallbackForTests.getChildFile (kind == captures ? "captures" : "irs").getChildFile (fileName);
    return inFactory;
}

} // namespace vorn::ui
