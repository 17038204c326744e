#include "FileManager.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vorn::platform
{

juce::StringArray revealArguments (const juce::File& item)
{
    if (item.getFullPathName().isEmpty())
        return {};
    const auto folder = item.isDirectory() ? item : item.getParentDirectory();
    return { "xdg-open", folder.getFullPathName() };
}

bool revealInFileManager (const juce::File& item)
{
    const auto arguments = revealArguments (item);
    if (arguments.isEmpty())
        return false;

    // xdg-open hands the folder over and exits; the finished children are waited for here, so
    // none stays behind as a zombie for the life of the application.
    static std::vector<std::unique_ptr<juce::ChildProcess>> launched;
    launched.erase (std::remove_if (launched.begin(), launched.end(), [] (const auto& p) { return ! p->isRunning(); }),
                    launched.end());

    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (arguments, 0))
        return false;
    launched.push_back (std::move (process));
    return true;
}

} // namespace vorn::platform
