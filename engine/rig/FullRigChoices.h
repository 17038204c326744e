#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vorn
{

/** The player's answers, per capture file, to whether a capture whose name looks like a full rig
    (amp and cabinet captured together) really is one: "fullrig-choices.json" in the user data
    root, one JSON object of key -> bool. Every read and every read-modify-write holds
    fullRigChoiceLock, whichever processor instance makes it. Message thread. */
class FullRigChoices
{
public:
    FullRigChoices() = delete;

    /** Held around every read and every read-modify-write of the store; recursive. */
    static inline juce::CriticalSection fullRigChoiceLock;

    /** "<file name>|<size in bytes>" (size 0 when the file can't be examined). */
    static juce::String keyFor (const juce::File& file);
    /** The stored answer for a key; nothing when the store is missing, unreadable or lacks it. */
    static std::optional<bool> answerFor (const juce::String& key);
    /** Stores one answer, keeping every other. A store read whole that does not parse is kept
        beside it as "fullrig-choices.json.bad" before a fresh one is written; one that cannot be
        read now is left alone. Returns the failure in plain words (the old store then whole),
        empty on success, and tells it to WriteFailures, which the window shows. */
    static juce::String store (const juce::String& key, bool isFullRig);
    /** The store's file. */
    static juce::File file();
};

} // namespace vorn
