#include "FolderWalk.h"

#include <climits>
#include <cstdlib>
#include <set>

namespace vorn
{
namespace
{
/** The folder's path with every link resolved: a folder reached twice through links (a link to
    a parent makes a loop) has one real path. */
juce::String realPath (const juce::File& folder)
{
    char resolved[PATH_MAX];
    if (::realpath (folder.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return folder.getFullPathName();
    return juce::String (juce::CharPointer_UTF8 (resolved));
}
} // namespace

FolderWalk::End FolderWalk::walk (const juce::File& root, const Limits& limits, const Visitor& visit)
{
    const auto start = juce::Time::getMillisecondCounter();
    int entries = 0;
    std::set<juce::String> entered;
    juce::Array<juce::File> level { root };
    // Each folder is read on its own, never with JUCE's recursive walk: that one follows links, so
    // a link to a parent folder would be walked again and again.
    for (int depth = 0; ! level.isEmpty(); ++depth)
    {
        if (depth >= limits.maxLevels)
            return End::cut;
        juce::Array<juce::File> next;
        for (const auto& folder : level)
        {
            if (! entered.insert (realPath (folder)).second)
                continue;
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            {
                if (entries >= limits.maxEntries || juce::Time::getMillisecondCounter() - start > limits.maxMs)
                    return End::cut;
                ++entries;
                const auto wants = visit (entry);
                if (wants == Visit::stop)
                    return End::stopped;
                if (wants == Visit::next && entry.isDirectory())
                    next.add (entry.getFile());
            }
        }
        level = std::move (next);
    }
    return End::complete;
}

} // namespace vorn
