#include "CaptureSearch.h"

#include "engine/Params.h"
#include "engine/VornProcessor.h"
#include "store/ContentFolders.h"
#include "store/FolderWalk.h"
#include "store/RigStore.h"
#include "store/SafeParse.h"

namespace vorn
{
namespace
{
juce::String slashed (const juce::String& path) { return path.replaceCharacter ('\\', '/'); }

/** The file of that name in the root or up to three levels below it; an empty File when there is
    none, or when a bound cut the search short. */
juce::File deepSearch (const juce::File& root, const juce::String& name)
{
    juce::File found;
    constexpr FolderWalk::Limits limits { CaptureSearch::kMaxEntries, CaptureSearch::kMaxMs, CaptureSearch::kMaxLevels };
    FolderWalk::walk (root, limits, [&] (const juce::DirectoryEntry& entry)
    {
        // Hidden folders hold caches, trash and version control, never the player's captures.
        if (entry.isDirectory())
            return entry.isHidden() ? FolderWalk::Visit::skipFolder : FolderWalk::Visit::next;
        const auto& file = entry.getFile();
        if (! file.getFileName().equalsIgnoreCase (name))
            return FolderWalk::Visit::next;
        // Only a regular file: a pipe or device of that name would block the reader.
        if (SafeParse::isRegularFile (file))
            found = file;
        return FolderWalk::Visit::stop;
    });
    return found;
}
} // namespace

juce::File CaptureSearch::findCaptureByName (const juce::String& storedPath, const juce::String& hint)
{
    if (storedPath.isEmpty())
        return {};
    const auto name = slashed (storedPath).fromLastOccurrenceOf ("/", false, false);
    if (name.isEmpty())
        return {};

    juce::Array<juce::File> roots {
        ContentFolders::factoryFile (ContentFolders::captures, "x.nam").getParentDirectory(),
        ContentFolders::sharedContentRoot().getChildFile ("Captures"),
        RigStore::rootDir().getChildFile ("Captures"),
        RigStore::importedFilesDir(),
    };
    if (hint.startsWithChar ('~') || hint.startsWithChar ('/'))
        roots.add (juce::File (hint));

    juce::Array<juce::File> searched;
    for (const auto& root : roots)
    {
        if (root.getFullPathName().isEmpty() || ! root.isDirectory())
            continue;
        // Here the factory captures and the shared captures are one folder: search it once.
        if (searched.contains (root))
            continue;
        searched.add (root);

        // Joined by hand: getChildFile would read a name starting with "~" as a home folder.
        const auto direct = RigStore::inFolder (root, name);
        if (SafeParse::isRegularFile (direct))
            return direct;
        if (isTooBroadRoot (root))
            continue;
        if (const auto found = deepSearch (root, name); found != juce::File())
            return found;
    }
    return {};
}

bool CaptureSearch::isTooBroadRoot (const juce::File& root)
{
    const auto text = slashed (root.getFullPathName());
    const auto parent = root.getParentDirectory();
    const auto parentText = slashed (parent.getFullPathName());
    if (parentText.equalsIgnoreCase (text) || text == "/" || text.isEmpty())
        return true;
    if (text.length() <= 3 && text.containsChar (':'))
        return true;
    if (text.equalsIgnoreCase (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName()))
        return true;
    // User homes and the tops of mounted volumes: the macOS folders and their Linux counterparts.
    for (const char* top : { "/Volumes", "/home", "/media", "/mnt", "/run/media" })
        if (parentText == top)
            return true;
    const auto parts = juce::StringArray::fromTokens (text, "/", {});
    int nonEmpty = 0;
    for (const auto& part : parts)
        nonEmpty += part.isNotEmpty() ? 1 : 0;
    if (nonEmpty < 2)
        return true;
    return nonEmpty == 2 && text.startsWith ("/Users");
}

bool CaptureSearch::isTestCapture (const juce::File& file)
{
    const auto path = slashed (file.getFullPathName());
    if (path.contains ("/tests/models/") || path.contains ("/example_models/"))
        return true;
    const auto name = file.getFileName();
    if (name.startsWithIgnoreCase ("vorn-test-"))
        return true;
    for (const char* testName : { "lstm.nam", "wavenet_a1_standard.nam", "A2.nam" })
        if (name.equalsIgnoreCase (testName))
            return true;
    return false;
}

int CaptureSearch::closestBuiltinAmpFor (const juce::String& name)
{
    const auto lower = name.toLowerCase();
    if (lower.startsWith ("bass"))
        return 4;  // DIVEZI DO
    if (lower.contains ("clean"))
        return 0;  // VADUDA
    if (lower.startsWith ("crunch") || lower.startsWith ("pedal"))
        return 1;  // DOZO
    return 2;      // RIVAVOVORA
}

juce::String CaptureSearch::fallbackFromMissingCapture (VornProcessor& p, const juce::String& storedPath)
{
    auto* model = p.apvts.getParameter ("ampModel");
    if (model == nullptr || juce::roundToInt (model->convertFrom0to1 (model->getValue())) != 3)
        return {};

    const auto name = slashed (storedPath).fromLastOccurrenceOf ("/", false, false);
    const int amp = closestBuiltinAmpFor (name);
    model->beginChangeGesture();
    model->setValueNotifyingHost (model->convertTo0to1 ((float) amp));
    model->endChangeGesture();
    return "Capture not found: " + (name.isEmpty() ? juce::String ("(no file)") : name) + ". Switched the amp to "
           + ampNames()[amp] + ". Put the .nam back in VORN's Captures folder, or pick one in the amp section.";
}

} // namespace vorn
