#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace vorn
{
/** Reads a session chunk without a processor: the header checked, the XML parsed within its
    bound, the state tree brought up to date (SessionTreeMigrations), and on request chain B's own
    chunk and each file's compressed copy decoded and inflated within theirs. Nothing here writes
    a file or touches a processor; the restore (SessionRestore) builds on it. Any thread. */
class SessionReader
{
public:
    SessionReader() = delete;

    /** What a chunk holds, its state tree already migrated. */
    struct Contents
    {
        /** The root's tag, as written (a processor's state type, compared without letter case). */
        juce::String rootTag;
        /** The state tree, migrated, without its VORN_FILES and CHAIN_B children. */
        juce::ValueTree tree;
        /** The VORN_FILES child (file keys and their "_data" copies); invalid when absent. */
        juce::ValueTree files;
        /** The CHAIN_B child (its "state" is chain B's chunk); invalid when absent. */
        juce::ValueTree chainB;
        /** The stored "dbVer" before migration (void when absent). */
        juce::var storedDbVer;
        /** Whether the stored state held the tight switch's parameter (older sessions did not). */
        bool hadPtOn = false;
        /** The root's "fmtV" attribute text; nothing for a session of the first format. */
        std::optional<juce::String> fmtV;
    };

    /** The chunk's contents; nothing when the header is not a session's or the XML does not
        parse within SessionChunk::kMaxChunkBytes. */
    static std::optional<Contents> read (const void* data, int sizeInBytes);

    /** The chunk's XML text, or false when the header is not a session's. */
    static bool chunkText (const void* data, int sizeInBytes, juce::String& text);

    /** Chain B's own chunk from a CHAIN_B node's "state"; false when it does not decode within
        SessionChunk::kMaxChunkBytes. */
    static bool chainBChunk (const juce::ValueTree& chainB, juce::MemoryBlock& chunk);

    /** The file bytes of `key`'s "_data" copy in a VORN_FILES node: decoded and inflated; false
        when there is no copy, it is damaged, or it inflates past SessionChunk::kMaxCopiedFileBytes. */
    static bool fileCopy (const juce::ValueTree& files, const juce::String& key, juce::MemoryBlock& bytes);

    /** Inflates a zlib stream; false past SessionChunk::kMaxCopiedFileBytes (no file of a session
        is larger) or when the stream is damaged before its end. */
    static bool inflate (const juce::MemoryBlock& compressed, juce::MemoryBlock& out);
};

} // namespace vorn
