#include "SessionReader.h"

#include "SessionChunk.h"
#include "SessionTreeMigrations.h"
#include "store/BoundedInflate.h"
#include "store/RigStore.h"
#include "store/SafeParse.h"

#include <algorithm>
#include <cstring>

namespace vorn
{
namespace
{
/** Compressed copies come from files of at most kMaxCopiedFileBytes; zlib adds a few bytes per
    16 KB block to data that does not compress. */
constexpr juce::int64 kMaxCopyBytes = SessionChunk::kMaxCopiedFileBytes + SessionChunk::kMaxCopiedFileBytes / 1000 + 64;

/** The chunk's XML text as its bytes stand, not yet checked as UTF-8; false when the header is
    not a session's. */
bool rawChunkText (const void* data, int size, juce::String& text)
{
    if (data == nullptr || size < 9 || (juce::int64) size > SessionChunk::kMaxChunkBytes + 9)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != SessionChunk::kMagic)
        return false;
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return false;
    const auto available = std::min ((size_t) length, (size_t) size - 8);
    const auto* start = bytes + 8;
    const auto* end = static_cast<const char*> (std::memchr (start, 0, available));
    text = juce::String::fromUTF8 (start, (int) (end != nullptr ? end - start : (std::ptrdiff_t) available));
    return true;
}
} // namespace

bool SessionReader::inflate (const juce::MemoryBlock& compressed, juce::MemoryBlock& out)
{
    return BoundedInflate::inflate (compressed, out, SessionChunk::kMaxCopiedFileBytes,
                                    juce::GZIPDecompressorInputStream::zlibFormat);
}

bool SessionReader::chunkText (const void* data, int size, juce::String& text)
{
    if (! rawChunkText (data, size, text))
        return false;
    text = SafeParse::wellFormed (text);
    return true;
}

std::optional<SessionReader::Contents> SessionReader::read (const void* data, int sizeInBytes)
{
    // The XML reader makes the text well-formed itself: checking it here too walked every
    // byte of the chunk twice.
    juce::String text;
    if (! rawChunkText (data, sizeInBytes, text))
        return std::nullopt;
    const auto xml = SafeParse::parseXml (text, SessionChunk::kMaxChunkBytes);
    if (xml == nullptr)
        return std::nullopt;

    Contents c;
    c.rootTag = xml->getTagName();
    if (xml->hasAttribute ("fmtV"))
        c.fmtV = xml->getStringAttribute ("fmtV");
    c.tree = juce::ValueTree::fromXml (*xml);
    c.files = c.tree.getChildWithName ("VORN_FILES");
    c.tree.removeChild (c.files, nullptr);
    c.chainB = c.tree.getChildWithName ("CHAIN_B");
    c.tree.removeChild (c.chainB, nullptr);
    c.storedDbVer = c.tree.getProperty ("dbVer");
    c.hadPtOn = c.tree.getChildWithProperty ("id", "ptOn").isValid();

    SessionTreeMigrations::migrateTree (c.tree);
    return c;
}

bool SessionReader::chainBChunk (const juce::ValueTree& chainB, juce::MemoryBlock& chunk)
{
    return RigStore::decodeEmbedded (chainB.getProperty ("state").toString(), chunk, SessionChunk::kMaxChunkBytes);
}

bool SessionReader::fileCopy (const juce::ValueTree& files, const juce::String& key, juce::MemoryBlock& bytes)
{
    const auto copy = files.getProperty (juce::Identifier (key + "_data")).toString();
    juce::MemoryBlock compressed;
    return copy.isNotEmpty() && RigStore::decodeEmbedded (copy, compressed, kMaxCopyBytes) && inflate (compressed, bytes);
}

} // namespace vorn
