#include "SessionChunk.h"

#include "engine/VornProcessor.h"
#include "store/Base64Text.h"
#include "store/ByteSink.h"
#include "store/SafeParse.h"

#include <cmath>
#include <map>

namespace vorn
{
namespace
{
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

private:
    std::map<juce::String, juce::String> texts;
};

void embedFile (juce::ValueTree files, const juce::String& key, const juce::String& path, FileCopies& copies)
{
    files.setProperty (juce::Identifier (key), path, nullptr);
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;
    const auto text = copies.copyOf (juce::File (path));
    if (text.isNotEmpty())
        files.setProperty (juce::Identifier (key + "_data"), text, nullptr);
}

int integerOr (const juce::var& v, int fallback)
{
    if (v.isVoid())
        return fallback;
    if (v.isInt() || v.isInt64() || v.isBool())
        return (int) v;
    const double d = v;
    return std::isfinite (d) && std::abs (d) < 2.0e9 ? (int) d : fallback;
}

void writeFiles (const VornProcessor& p, juce::ValueTree files, FileCopies& copies)
{
    embedFile (files, "ampCapture", p.ampCapturePath, copies);
    for (int slot = 0; slot < 4; ++slot)
        embedFile (files, "pedalCapture" + juce::String (slot), p.pedalCaptureFiles[(size_t) slot].getFullPathName(), copies);
    for (int mic = 0; mic < 2; ++mic)
        embedFile (files, "ir" + juce::String (mic), p.irPaths[(size_t) mic], copies);
    if (p.irBPath.isNotEmpty())
        embedFile (files, "irB", p.irBPath, copies);
    if (p.irB2Path.isNotEmpty())
        embedFile (files, "irB2", p.irB2Path, copies);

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

/** The processor's chunk, its chain B's chunk written through the same copies. */
void writeChunk (const VornProcessor& p, juce::MemoryBlock& dest, FileCopies& copies)
{
    // copyState flushes every parameter into its PARAM child under the state's lock.
    auto state = const_cast<VornProcessor&> (p).apvts.copyState();
    state.setProperty ("anTrimV", integerOr (state.getProperty ("anTrimV"), 3), nullptr);

    juce::ValueTree files ("VORN_FILES");
    writeFiles (p, files, copies);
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

    // The file copies and chain B's chunk are nearly all of the text; the rest is parameters.
    size_t expected = 256 * 1024;
    for (int i = 0; i < files.getNumProperties(); ++i)
        expected += files[files.getPropertyName (i)].toString().getNumBytesAsUTF8();
    if (const auto chainB = state.getChildWithName ("CHAIN_B"); chainB.isValid())
        expected += chainB["state"].toString().getNumBytesAsUTF8();
    {
        ByteSink out (dest, expected);
        out.writeInt ((int) SessionChunk::kMagic);
        out.writeInt (0);
        if (auto xml = state.createXml())
            xml->writeTo (out);
        out.writeByte (0);
    }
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
