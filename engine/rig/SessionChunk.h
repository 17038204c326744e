#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vorn
{
class VornProcessor;

/** The session chunk: the processor's whole state as one block of bytes, as a host keeps it in
    its project and the standalone in its settings: "VC2!", the XML byte count, the state tree's
    XML with a VORN_FILES child (every file reference, each with a compressed copy of its file)
    and, from the main processor, chain B's own chunk, then one 0 byte. Message thread. */
class SessionChunk
{
public:
    SessionChunk() = delete;

    static constexpr juce::uint32 kMagic = 0x21324356; // "VC2!" little-endian
    /** Largest file copied into a session; larger ones keep only their path. */
    static constexpr juce::int64 kMaxCopiedFileBytes = 16 * 1024 * 1024;
    /** Largest chunk read back: above the largest this writer makes (both chains' twelve copies
        of at most kMaxCopiedFileBytes each, base64 a third larger, chain B's chunk once more). */
    static constexpr juce::int64 kMaxChunkBytes = 1024 * 1024 * 1024;

    /** Replaces `dest` with the processor's chunk. Leaves the live state untouched. While the
        capture browser auditions, the capture part is the rig's own, as in a rig file. */
    static void save (const VornProcessor& p, juce::MemoryBlock& dest);

    /** Writes `key` = path into `files` and, for a regular file of at most kMaxCopiedFileBytes
        that reads to its end, `key`"_data" = its zlib stream (level 9) in JUCE's base64 form. */
    static void embedSessionFile (juce::ValueTree files, const juce::String& key, const juce::String& path);
};

} // namespace vorn
