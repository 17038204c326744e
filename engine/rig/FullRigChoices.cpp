#include "FullRigChoices.h"

#include "store/RigStore.h"
#include "store/SafeParse.h"
#include "store/SafeWrite.h"
#include "store/WriteFailures.h"

namespace vorn
{
namespace
{
const char* const kStoreName = "fullrig-choices.json";

/** The stored object, or void when the store is not one; `state` tells why. */
juce::var readStore (SafeParse::JsonFile& state)
{
    return SafeParse::readJsonObjectFile (FullRigChoices::file(), state);
}

/** store's read-modify-write, with fullRigChoiceLock held. */
juce::String storeLocked (const juce::String& key, bool isFullRig)
{
    auto state = SafeParse::JsonFile::missing;
    auto choices = readStore (state);
    const auto f = FullRigChoices::file();
    // A store that cannot be read now still holds the player's other answers: it is left alone.
    if (state == SafeParse::JsonFile::unreadable)
        return "Couldn't read " + f.getFullPathName() + ": the answer was not saved";
    if (choices.getDynamicObject() == nullptr)
    {
        // A store read whole that does not parse is kept aside rather than losing all of its
        // answers to the one being written.
        if (state == SafeParse::JsonFile::malformed && ! SafeWrite::keepAside (f))
            return "Couldn't keep " + f.getFullPathName() + " aside: the answer was not saved";
        choices = juce::var (new juce::DynamicObject());
    }
    choices.getDynamicObject()->setProperty (juce::Identifier (key), isFullRig);
    f.getParentDirectory().createDirectory();
    // Through a temporary beside the store: a full disk leaves the old answers whole.
    return SafeWrite::replaceWithText (f, juce::JSON::toString (choices, false), "\r\n");
}
} // namespace

juce::String FullRigChoices::keyFor (const juce::File& file)
{
    return file.getFileName() + "|" + juce::String (file.getFullPathName().isEmpty() ? 0 : file.getSize());
}

std::optional<bool> FullRigChoices::answerFor (const juce::String& key)
{
    const juce::ScopedLock sl (fullRigChoiceLock);
    auto state = SafeParse::JsonFile::missing;
    const auto choices = readStore (state);
    const auto* object = choices.getDynamicObject();
    if (object == nullptr || key.isEmpty() || ! object->hasProperty (juce::Identifier (key)))
        return std::nullopt;
    return (bool) object->getProperty (juce::Identifier (key));
}

juce::String FullRigChoices::store (const juce::String& key, bool isFullRig)
{
    if (key.isEmpty())
        return {};
    juce::String failure;
    {
        const juce::ScopedLock sl (fullRigChoiceLock);
        failure = storeLocked (key, isFullRig);
    }
    return WriteFailures::report (failure);
}

juce::File FullRigChoices::file() { return RigStore::rootDir().getChildFile (kStoreName); }

} // namespace vorn
