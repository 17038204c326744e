#include "OpenExternally.h"

namespace vorn::platform
{

namespace
{
    /** Openers still running: polling them reaps the finished ones, so none is left a zombie. */
    juce::OwnedArray<juce::ChildProcess>& runningOpeners()
    {
        static juce::OwnedArray<juce::ChildProcess> list;
        return list;
    }

    bool launch (const juce::StringArray& arguments)
    {
        if (auto& hook = externalLauncher())
            return hook (arguments);

        auto& running = runningOpeners();
        for (int i = running.size(); --i >= 0;)
            if (! running[i]->isRunning())
                running.remove (i);

        // The argument list goes to exec as it is: no shell ever reads the address.
        auto process = std::make_unique<juce::ChildProcess>();
        if (! process->start (arguments, 0))
            return false;
        running.add (process.release());
        return true;
    }

    bool isPlainAddress (const juce::String& url)
    {
        if (! url.startsWithIgnoreCase ("https://") || url.length() <= 8 || url.length() > 8192)
            return false;
        for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (c <= 0x20 || c == 0x7f)
                return false;
        }
        return true;
    }
} // namespace

std::function<bool (const juce::StringArray&)>& externalLauncher()
{
    static std::function<bool (const juce::StringArray&)> hook;
    return hook;
}

bool openLink (const juce::String& url)
{
    if (! isPlainAddress (url))
        return false;
    return launch ({ "xdg-open", url });
}

bool revealInFolder (const juce::File& item)
{
    if (item.getFullPathName().isEmpty() || ! item.exists())
        return false;
    const auto folder = item.isDirectory() ? item : item.getParentDirectory();
    return launch ({ "xdg-open", folder.getFullPathName() });
}

bool openDocument (const juce::File& document)
{
    if (document.getFullPathName().isEmpty() || ! document.existsAsFile())
        return false;
    return launch ({ "xdg-open", document.getFullPathName() });
}

} // namespace vorn::platform
