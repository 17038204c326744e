#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vorn
{

/** A bounded breadth-first walk over a folder and its subfolders: every entry of one level before
    any of the next, each real folder read once however links lead back to it (a link to a parent
    ends instead of looping), and the walk given up once a bound is passed. A visitor sees each
    entry and says whether to go on, to leave a folder unread, or to stop. Any thread but the
    audio thread. */
class FolderWalk
{
public:
    FolderWalk() = delete;

    /** How far a walk may go. */
    struct Limits
    {
        int maxEntries;      // directory entries read
        juce::uint32 maxMs;  // milliseconds (the first entry read after them ends the walk)
        int maxLevels;       // the folder's own entries counting as the first level
    };

    /** What the visitor wants after an entry. */
    enum class Visit
    {
        next,        // go on; a folder is read in its turn
        skipFolder,  // go on, but leave this folder unread
        stop         // end the walk here
    };

    /** How a walk ended. */
    enum class End
    {
        complete,  // every folder within reach was read
        stopped,   // the visitor stopped it
        cut        // a bound ended it with folders or entries left unread
    };

    using Visitor = std::function<Visit (const juce::DirectoryEntry&)>;

    /** Walks `root` (nothing to read when it is no folder) and hands each entry to `visit`. */
    static End walk (const juce::File& root, const Limits& limits, const Visitor& visit);
};

} // namespace vorn
