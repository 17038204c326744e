#include "ContentFolders.h"
#include "NameText.h"

#include "store/FolderWalk.h"
#include "store/RigStore.h"

#include <algorithm>
#include <vector>

namespace vorn
{

namespace
{
/** Where the system's package puts the factory content when no VORN_CONTENT_DIR names another. */
constexpr const char* kSharedContentRoot = "/usr/local/share/VORN";
} // namespace

juce::String ContentFolders::pattern (Kind kind)
{
    return kind == captures ? "*.nam" : "*.wav;*.aif;*.aiff;*.flac";
}

juce::File ContentFolders::sharedContentRoot()
{
    return juce::File (kSharedContentRoot);
}

juce::File ContentFolders::factoryDir (Kind kind)
{
    // The variable comes first: a test, a sandbox or a portable install names its own content.
    const auto env = juce::SystemStats::getEnvironmentVariable ("VORN_CONTENT_DIR", {});
    if (env.isNotEmpty())
    {
        const auto root = juce::File::isAbsolutePath (env) ? juce::File (env)
                                                            : juce::File::getCurrentWorkingDirectory().getChildFile (env);
        return root.getChildFile (kind == captures ? "captures" : "irs");
    }
    const auto shared = sharedContentRoot().getChildFile (kind == captures ? "Captures" : "IRs");
    return shared.isDirectory() ? shared : juce::File();
}

juce::File ContentFolders::factoryFile (Kind kind, const char* name)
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

juce::Array<juce::File> ContentFolders::scan (const juce::File& folder, Kind kind, bool recursive, int maxEntries)
{
    juce::Array<juce::File> found;
    if (! folder.isDirectory())
        return found;

    const auto wildcards = juce::StringArray::fromTokens (pattern (kind), ";", {});
    FolderWalk::walk (folder, { maxEntries, maxScanMs, maxScanLevels }, [&] (const juce::DirectoryEntry& entry)
    {
        if (entry.isDirectory())
            return recursive ? FolderWalk::Visit::next : FolderWalk::Visit::skipFolder;
        const auto& file = entry.getFile();
        const auto name = file.getFileName();
        for (const auto& w : wildcards)
            if (name.matchesWildcard (w, true))
            {
                found.add (file);
                break;
            }
        return FolderWalk::Visit::next;
    });
    return found;
}

juce::Array<juce::File> ContentFolders::factoryFiles (Kind kind)
{
    auto files = scan (factoryDir (kind), kind, false);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return NameText::less (a.getFullPathName(), b.getFullPathName()); });
    return files;
}

juce::File ContentFolders::userIrDir()
{
    const auto path = RigStore::uiSetting ("userIrFolder").toString();
    if (! (path.startsWithChar ('~') || path.startsWithChar ('/')))
        return {};
    const juce::File folder (path);   // a leading "~" is the home folder
    return folder.isDirectory() ? folder : juce::File();
}

juce::Array<juce::File> ContentFolders::userIrs (const juce::File& folder)
{
    const auto found = scan (folder, irs, true);
    // One sort key a file, made once: working the relative path out inside the comparison made
    // a folder of 100,000 files take many seconds on every IR arrow click.
    struct Keyed
    {
        juce::String key;
        int index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve ((size_t) found.size());
    const auto prefix = folder.getFullPathName() + juce::File::getSeparatorString();
    for (int i = 0; i < found.size(); ++i)
    {
        const auto& path = found.getReference (i).getFullPathName();
        // The walk names every file by a path under the folder; anything else is worked out in full.
        keyed.push_back ({ path.startsWith (prefix) ? path.substring (prefix.length())
                                                    : found.getReference (i).getRelativePathFrom (folder), i });
    }
    // Only the first maxUserIrs are kept, so only they are put in order.
    const auto kept = std::min ((int) keyed.size(), maxUserIrs);
    std::partial_sort (keyed.begin(), keyed.begin() + kept, keyed.end(), [] (const Keyed& a, const Keyed& b)
                       { return NameText::less (a.key, b.key); });

    juce::Array<juce::File> files;
    files.ensureStorageAllocated (kept);
    for (int i = 0; i < kept; ++i)
        files.add (found.getReference (keyed[(size_t) i].index));
    return files;
}

} // namespace vorn
