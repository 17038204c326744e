#include "FullRigChoices.h"

#include "store/RigStore.h"
#include "store/SafeParse.h"

namespace vorn
{
namespace
{
const char* const kStoreName = "fullrig-choices.json";

/** The stored object, or void when the store is missing or is not an object; `unreadable` tells
    that the file holds something that is not an object (kept aside before it is replaced). */
juce::var readStore (bool& unreadable)
{
    return SafeParse::readJsonObjectFile (FullRigChoices::file(), unreadable);
}

/** Writes the text (CR LF line ends) to a hidden temporary file beside the target and renames it
    over the target only when every byte was written: a full disk leaves the old answers whole. */
void writeThroughTemporary (const juce::File& target, const juce::String& text)
{
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile());
        if (out.failedToOpen() || ! out.writeText (text, false, false, "\r\n"))
            return;
        out.flush();
        if (out.getStatus().failed())
            return;
    }
    temp.overwriteTargetFileWithTemporary();
}
} // namespace

juce::String FullRigChoices::keyFor (const juce::File& file)
{
    return file.getFileName() + "|" + juce::String (file.getFullPathName().isEmpty() ? 0 : file.getSize());
}

std::optional<bool> FullRigChoices::answerFor (const juce::String& key)
{
    const juce::ScopedLock sl (fullRigChoiceLock);
    bool unreadable = false;
    const auto choices = readStore (unreadable);
    const auto* object = choices.getDynamicObject();
    if (object == nullptr || key.isEmpty() || ! object->hasProperty (juce::Identifier (key)))
        return std::nullopt;
    return (bool) object->getProperty (juce::Identifier (key));
}

void FullRigChoices::store (const juce::String& key, bool isFullRig)
{
    if (key.isEmpty())
        return;
    const juce::ScopedLock sl (fullRigChoiceLock);
    bool unreadable = false;
    auto choices = readStore (unreadable);
    const auto f = file();
    if (choices.getDynamicObject() == nullptr)
    {
        // A store that does not parse still holds the player's other answers: keep it aside
        // rather than losing all of them to the one being written.
        if (unreadable)
        {
            const auto bad = f.getSiblingFile (juce::String (kStoreName) + ".bad");
            bad.deleteFile();
            f.moveFileTo (bad);
        }
        choices = juce::var (new juce::DynamicObject());
    }
    choices.getDynamicObject()->setProperty (juce::Identifier (key), isFullRig);
    f.getParentDirectory().createDirectory();
    writeThroughTemporary (f, juce::JSON::toString (choices, false));
}

juce::File FullRigChoices::file() { return RigStore::rootDir().getChildFile (kStoreName); }

} // namespace vorn
