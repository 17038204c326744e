#include "SessionChunk.h"
#include "VarInt.h"

#include "engine/VornProcessor.h"
#include "store/Base64Text.h"
#include "store/ByteSink.h"
#include "store/SafeParse.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace vorn
{
namespace
{
/** The zlib stream (level 9) of bytes held in memory. */
void compressBytes (const juce::MemoryBlock& bytes, juce::MemoryBlock& out)
{
    juce::MemoryOutputStream compressed (out, false);
    {
        juce::GZIPCompressorOutputStream zlib (compressed, 9);
        zlib.write (bytes.getData(), bytes.getSize());
        zlib.flush();
    }
    compressed.flush();
}

/** The file's zlib stream, or nothing when it is not a regular file, holds more than
    kMaxCopiedFileBytes (counted while reading, whatever size the folder reports) or fails to read. */
bool compressFile (const juce::File& file, juce::MemoryBlock& out)
{
    if (! SafeParse::isRegularFile (file) || file.getSize() > SessionChunk::kMaxCopiedFileBytes)
        return false;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    juce::MemoryOutputStream compressed (out, false);
    {
        // Window bits 0: zlib's own format with its 15-bit window, not gzip.
        juce::GZIPCompressorOutputStream zlib (compressed, 9);
        juce::HeapBlock<char> block (8192);
        juce::int64 total = 0;
        for (;;)
        {
            const int n = in.read (block.get(), 8192);
            if (n < 0)
                return false;
            if (n == 0)
            {
                if (in.getStatus().failed() || ! in.isExhausted())
                    return false;
                break;
            }
            total += n;
            if (total > SessionChunk::kMaxCopiedFileBytes)
                return false;
            if (! zlib.write (block.get(), (size_t) n))
                return false;
        }
        zlib.flush();
    }
    compressed.flush();
    return true;
}

/** The copies one save has made so far, by file. Chain B mostly holds the same capture and IRs
    as chain A, and a level 9 deflate of a multi-megabyte capture is most of a save's time; level 9
    deflate gives the same stream for the same bytes, so the second chain takes the first one's
    text. The key holds the size and modification time besides the path, so a file replaced
    between the two chains is read anew. Lives for one save only: a later save reads every file
    again. */
class FileCopies
{
public:
    /** The base64 text of the file's zlib stream; empty when the file gives no copy. */
    juce::String copyOf (const juce::File& file)
    {
        const auto key = file.getFullPathName() + "\n" + juce::String (file.getSize()) + "\n"
                       + juce::String (file.getLastModificationTime().toMilliseconds());
        if (const auto known = texts.find (key); known != texts.end())
            return known->second;
        juce::MemoryBlock compressed;
        juce::String text;
        if (compressFile (file, compressed))
            text = Base64Text::encode (compressed.getData(), compressed.getSize());
        texts.emplace (key, text);
        return text;
    }

    /** The base64 text of the zlib stream of bytes a cabinet kept from its file. */
    juce::String copyOfKept (const VornProcessor::LoadedIrBytes& kept)
    {
        // By the kept block itself: each chain keeps its own, loaded at its own time.
        const auto key = "kept\n" + juce::String::toHexString ((juce::pointer_sized_int) &kept);
        if (const auto known = texts.find (key); known != texts.end())
            return known->second;
        juce::MemoryBlock compressed;
        compressBytes (kept.bytes, compressed);
        auto text = Base64Text::encode (compressed.getData(), compressed.getSize());
        texts.emplace (key, text);
        return text;
    }

private:
    std::map<juce::String, juce::String> texts;
};

/** `key` = path and, when the file gives a copy, `key`"_data". A cabinet IR whose file is gone
    (or no longer readable) takes its copy from the bytes kept when it loaded, as long as they
    belong to the same path. */
void embedFile (juce::ValueTree files, const juce::String& key, const juce::String& path, FileCopies& copies,
                const VornProcessor::LoadedIrBytes* kept = nullptr)
{
    files.setProperty (juce::Identifier (key), path, nullptr);
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;
    auto text = copies.copyOf (juce::File (path));
    if (text.isEmpty() && kept != nullptr && kept->path == path && kept->bytes.getSize() > 0)
        text = copies.copyOfKept (*kept);
    if (text.isNotEmpty())
        files.setProperty (juce::Identifier (key + "_data"), text, nullptr);
}

void writeFiles (const VornProcessor& p, juce::ValueTree files, FileCopies& copies)
{
    embedFile (files, "ampCapture", p.ampCapturePath, copies);
    for (int slot = 0; slot < 4; ++slot)
        embedFile (files, "pedalCapture" + juce::String (slot), p.pedalCaptureFiles[(size_t) slot].getFullPathName(), copies);
    for (int mic = 0; mic < 2; ++mic)
        embedFile (files, "ir" + juce::String (mic), p.irPaths[(size_t) mic], copies, &p.loadedIrBytes[(size_t) mic]);
    if (p.irBPath.isNotEmpty())
        embedFile (files, "irB", p.irBPath, copies, &p.loadedIrBytes[2]);
    if (p.irB2Path.isNotEmpty())
        embedFile (files, "irB2", p.irB2Path, copies, &p.loadedIrBytes[3]);

    bool stashed = false;
    for (int mic = 0; mic < 2; ++mic)
        if (p.stashedIrPaths[(size_t) mic].isNotEmpty())
        {
            embedFile (files, "userIr" + juce::String (mic), p.stashedIrPaths[(size_t) mic], copies);
            stashed = true;
        }
    if (stashed)
    {
        juce::StringArray values;
        for (float v : p.stashedIrParams)
            values.add (juce::String (v, 4));
        files.setProperty ("userIrParams", values.joinIntoString (","), nullptr);
    }

    embedFile (files, "spaceIr", p.spaceIrPath, copies);
    if (! p.captureFolderFiles.isEmpty())
    {
        files.setProperty ("capFolder", p.captureFolder, nullptr);
        files.setProperty ("capFolderIndex", (int) p.captureFolderIndex, nullptr);
    }
}

/** During an audition the session keeps the player's rig, as a rig file does: the capture, amp
    choice, gain taper, edited mark and capture folder the audition will put back, not the capture
    being heard (a window closed mid-audition saves the session before the panel goes). */
void writeRigCaptureUnderAudition (const VornProcessor& p, juce::ValueTree state, juce::ValueTree files,
                                   FileCopies& copies)
{
    const auto& own = p.rigCaptureUnderAudition;
    files.removeProperty ("ampCapture_data", nullptr);
    embedFile (files, "ampCapture", own.capturePath, copies);
    files.removeProperty ("capFolder", nullptr);
    files.removeProperty ("capFolderIndex", nullptr);
    if (own.captureFolder.isNotEmpty())
    {
        files.setProperty ("capFolder", own.captureFolder, nullptr);
        files.setProperty ("capFolderIndex", (int) own.captureFolderIndex, nullptr);
    }

    for (auto param : state)
        if (param.hasType ("PARAM") && param["id"].toString() == "ampModel")
            param.setProperty ("value", own.ampModel, nullptr);
    const auto setOrRemove = [&state] (const char* key, bool has, const juce::var& value)
    {
        if (has)
            state.setProperty (key, value, nullptr);
        else
            state.removeProperty (key, nullptr);
    };
    setOrRemove ("capTaper", own.hasCapTaper, own.capTaper);
    setOrRemove ("rigEdited", own.hasRigEdited, own.rigEdited);
}

/** A long text of the chunk and the marker that stands for it while the XML is written. */
struct LongText
{
    juce::ValueTree tree;
    juce::Identifier name;
    juce::String marker, text;
};

/** Texts shorter than this are written by JUCE itself. Every longer one is far past the writer's
    60-column wrap, as its marker is, so the writer breaks its lines at the same places. */
constexpr int kMinSplicedBytes = 4096;

/** 192 random bits in hex: a marker that no player's text in the chunk holds by chance. */
juce::String markerNonce()
{
    std::random_device device;
    juce::String nonce ("vorn-long-text-");
    for (int i = 0; i < 6; ++i)
        nonce << juce::String::toHexString ((juce::int64) device()).paddedLeft ('0', 8);
    return nonce;
}

void standIn (juce::ValueTree tree, const juce::Identifier& name, const juce::String& nonce, std::vector<LongText>& texts)
{
    auto text = tree[name].toString();
    if (text.getNumBytesAsUTF8() < (size_t) kMinSplicedBytes)
        return;
    const auto marker = nonce + "-" + juce::String ((int) texts.size());
    tree.setProperty (name, marker, nullptr);
    texts.push_back ({ tree, name, marker, std::move (text) });
}

size_t spliceGrowth (const std::vector<LongText>& texts)
{
    size_t growth = 0;
    for (const auto& t : texts)
        growth += t.text.getNumBytesAsUTF8() - t.marker.getNumBytesAsUTF8();
    return growth;
}

/** Where each marker sits in the XML text, in the order of the text; false when one is missing.
    A marker sits there exactly once, as an attribute value (the nonce keeps it out of every
    other text). */
bool findMarkers (const juce::MemoryBlock& xmlText, const std::vector<LongText>& texts,
                  std::vector<std::pair<const char*, const LongText*>>& at)
{
    const auto* begin = static_cast<const char*> (xmlText.getData());
    const auto* end = begin + xmlText.getSize();
    for (const auto& t : texts)
    {
        const auto* m = t.marker.toRawUTF8();
        const auto n = t.marker.getNumBytesAsUTF8();
        const auto* found = std::search (begin, end, m, m + n);
        if (found == end)
            return false;
        at.emplace_back (found, &t);
    }
    std::sort (at.begin(), at.end());
    return true;
}

/** Writes the XML text with each marker replaced by its long text. */
void splice (const juce::MemoryBlock& xmlText, const std::vector<std::pair<const char*, const LongText*>>& at,
             juce::OutputStream& out)
{
    const auto* begin = static_cast<const char*> (xmlText.getData());
    const auto* end = begin + xmlText.getSize();
    const auto* from = begin;
    for (const auto& [where, t] : at)
    {
        out.write (from, (size_t) (where - from));
        out.write (t->text.toRawUTF8(), t->text.getNumBytesAsUTF8());
        from = where + t->marker.getNumBytesAsUTF8();
    }
    out.write (from, (size_t) (end - from));
}

/** The processor's chunk, its chain B's chunk written through the same copies. */
void writeChunk (const VornProcessor& p, juce::MemoryBlock& dest, FileCopies& copies)
{
    // copyState flushes every parameter into its PARAM child under the state's lock.
    auto state = const_cast<VornProcessor&> (p).apvts.copyState();
    state.setProperty ("anTrimV", intOr (state.getProperty ("anTrimV"), 3), nullptr);

    juce::ValueTree files ("VORN_FILES");
    writeFiles (p, files, copies);
    if (p.rigCaptureUnderAudition.valid)
        writeRigCaptureUnderAudition (p, state, files, copies);
    state.removeChild (state.getChildWithName ("VORN_FILES"), nullptr);
    state.appendChild (files, nullptr);

    state.setProperty ("vornVersion", "0.1.0", nullptr);
    state.setProperty ("fmtV", 3, nullptr);

    state.removeChild (state.getChildWithName ("CHAIN_B"), nullptr);
    if (p.chainB != nullptr)
    {
        juce::MemoryBlock chunkB;
        writeChunk (*p.chainB, chunkB, copies); // what chain B's getStateInformation writes
        juce::ValueTree chainB ("CHAIN_B");
        chainB.setProperty ("state", Base64Text::encode (chunkB.getData(), chunkB.getSize()), nullptr);
        state.appendChild (chainB, nullptr);
    }

    // The file copies and chain B's chunk stand in the tree as markers while JUCE writes the XML
    // and go into its text after: the writer takes every character of an attribute through a
    // stream call of its own, and these base64 texts, written as they are (every character of
    // the alphabet is legal in XML), are nearly the whole chunk.
    std::vector<LongText> longTexts;
    const auto nonce = markerNonce();
    for (int i = 0; i < files.getNumProperties(); ++i)
        if (const auto name = files.getPropertyName (i); name.toString().endsWith ("_data"))
            standIn (files, name, nonce, longTexts);
    if (auto chainB = state.getChildWithName ("CHAIN_B"); chainB.isValid())
        standIn (chainB, "state", nonce, longTexts);

    juce::MemoryBlock xmlText;
    auto writeXml = [&state] (juce::MemoryBlock& text, size_t expected) {
        ByteSink out (text, expected);
        if (auto xml = state.createXml())
            xml->writeTo (out);
    };
    writeXml (xmlText, 256 * 1024);
    std::vector<std::pair<const char*, const LongText*>> at;
    if (! findMarkers (xmlText, longTexts, at))
    {
        // Never expected; the long texts go back and JUCE writes them itself.
        for (auto& t : longTexts)
            t.tree.setProperty (t.name, t.text, nullptr);
        writeXml (xmlText, xmlText.getSize() + spliceGrowth (longTexts));
        longTexts.clear();
        at.clear();
    }

    ByteSink out (dest, xmlText.getSize() + 9 + spliceGrowth (longTexts));
    out.writeInt ((int) SessionChunk::kMagic);
    out.writeInt (0);
    splice (xmlText, at, out);
    out.writeByte (0);
    out.flush();
    const auto xmlBytes = (juce::uint32) (dest.getSize() - 9);
    auto* bytes = static_cast<juce::uint8*> (dest.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (juce::uint8) ((xmlBytes >> (8 * i)) & 0xff);
}
} // namespace

void SessionChunk::embedSessionFile (juce::ValueTree files, const juce::String& key, const juce::String& path)
{
    FileCopies copies;
    embedFile (files, key, path, copies);
}

void SessionChunk::save (const VornProcessor& p, juce::MemoryBlock& dest)
{
    FileCopies copies;
    writeChunk (p, dest, copies);
}

} // namespace vorn
