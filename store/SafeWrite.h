#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vorn
{

/** The one way the program replaces a file it writes (settings, rigs, presets, share files, loops,
    the answers about full-rig captures, rebuilt session files).

    The new contents go to a temporary created beside the target (exclusively, never through a
    link), every write, the flush to the disk and the close are checked, and only then is the
    temporary renamed over the target. On any failure the temporary is removed and the target
    keeps its old contents byte for byte: a full disk never leaves a cut or empty file behind
    and never reports a save that did not happen. JUCE's replaceWithText and TemporaryFile do
    not check the write of their last buffer or the close, and rename whatever they hold.

    One object per replacement; any thread, but one at a time. */
class SafeWrite
{
public:
    /** Creates the temporary beside target; status() tells when that failed. */
    explicit SafeWrite (const juce::File& target);
    /** Removes the temporary unless commit() renamed it. */
    ~SafeWrite();

    SafeWrite (const SafeWrite&) = delete;
    SafeWrite& operator= (const SafeWrite&) = delete;

    /** Appends bytes at the current position; false once any write has failed. */
    bool write (const void* data, size_t size);
    /** Moves the write position (a WAV header is written again at the start). */
    bool setPosition (juce::int64 position);
    juce::int64 getPosition() const noexcept { return position; }

    /** A stream writing through this object, for writers that take an OutputStream (and may own
        it); it must not outlive this object. Its failures show in commit(). */
    std::unique_ptr<juce::OutputStream> createStream();

    /** Writes what is buffered, syncs the temporary to the disk, closes it and renames it over
        the target. Empty on success, else "Couldn't write <target path>: <reason in plain
        words>"; the target is then untouched. */
    juce::String commit();

    /** Empty while nothing has failed, else the message commit() would give. */
    juce::String status() const;

    /** Replaces target with the bytes; the status text as commit() gives it. */
    static juce::String replace (const juce::File& target, const void* data, size_t size);
    /** Replaces target with the text as UTF-8 without a byte-order mark, every line end written
        as lineEnd. */
    static juce::String replaceWithText (const juce::File& target, const juce::String& text, const char* lineEnd = "\r\n");

    /** Renames a file that cannot be read to the first free "<name>.bad", "<name>.2.bad",
        "<name>.3.bad" ... beside it, never over an earlier one: a second damaged file never
        replaces the first one kept. False when it could not be moved (or a hundred are kept
        already). */
    static bool keepAside (const juce::File& file);

    /** The reason for an errno value in plain words ("the disk is full"). */
    static juce::String reasonFor (int error);

private:
    bool flushBuffer();
    void fail (int error);

    juce::File target;
    juce::String temporaryPath;
    int fd = -1;
    int error = 0;
    bool committed = false;
    juce::int64 position = 0;
    juce::HeapBlock<char> buffer;
    size_t buffered = 0;
    juce::int64 bufferStart = 0;   // the file position of buffer[0]
};

} // namespace vorn
