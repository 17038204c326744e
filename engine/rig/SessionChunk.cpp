#include "SessionChunk.h"

#include "engine/VornProcessor.h"
#include "store/SafeParse.h"

#include <cmath>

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

int integerOr (const juce::var& v, int fallback)
{
    if (v.isVoid())
        return fallback;
    if (v.isInt() || v.isInt64() || v.isBool())
        return (int) v;
    const double d = v;
    return std::isfinite (d) && std::abs (d) < 2.0e9 ? (int) d : fallback;
}

void writeFiles (const VornProcessor& p, juce::ValueTree files)
{
    SessionChunk::embedSessionFile (files, "ampCapture", p.ampCapturePath);
    for (int slot = 0; slot < 4; ++slot)
        SessionChunk::embedSessionFile (files, "pedalCapture" + juce::String (slot),
                                        p.pedalCaptureFiles[(size_t) slot].getFullPathName());
    for (int mic = 0; mic < 2; ++mic)
        SessionChunk::embedSessionFile (files, "ir" + juce::String (mic), p.irPaths[(size_t) mic]);
    if (p.irBPath.isNotEmpty())
        SessionChunk::embedSessionFile (files, "irB", p.irBPath);
    if (p.irB2Path.isNotEmpty())
        SessionChunk::embedSessionFile (files, "irB2", p.irB2Path);

    bool stashed = false;
    for (int mic = 0; mic < 2; ++mic)
        if (p.stashedIrPaths[(size_t) mic].isNotEmpty())
        {
            SessionChunk::embedSessionFile (files, "userIr" + juce::String (mic), p.stashedIrPaths[(size_t) mic]);
            stashed = true;
        }
    if (stashed)
    {
        juce::StringArray values;
        for (float v : p.stashedIrParams)
            values.add (juce::String (v, 4));
        files.setProperty ("userIrParams", values.joinIntoString (","), nullptr);
    }

    SessionChunk::embedSessionFile (files, "spaceIr", p.spaceIrPath);
    if (! p.captureFolderFiles.isEmpty())
    {
        files.setProperty ("capFolder", p.captureFolder, nullptr);
        files.setProperty ("capFolderIndex", (int) p.captureFolderIndex, nullptr);
    }
}
} // namespace

void SessionChunk::embedSessionFile (juce::ValueTree files, const juce::String& key, const juce::String& path)
{
    files.setProperty (juce::Identifier (key), path, nullptr);
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;
    juce::MemoryBlock compressed;
    if (! compressFile (juce::File (path), compressed))
        return;
    const auto text = compressed.toBase64Encoding();
    if (text.isNotEmpty())
        files.setProperty (juce::Identifier (key + "_data"), text, nullptr);
}

void SessionChunk::save (const VornProcessor& p, juce::MemoryBlock& dest)
{
    // copyState flushes every parameter into its PARAM child under the state's lock.
    auto state = const_cast<VornProcessor&> (p).apvts.copyState();
    state.setProperty ("anTrimV", integerOr (state.getProperty ("anTrimV"), 3), nullptr);

    juce::ValueTree files ("VORN_FILES");
    writeFiles (p, files);
    state.removeChild (state.getChildWithName ("VORN_FILES"), nullptr);
    state.appendChild (files, nullptr);

    state.setProperty ("vornVersion", "0.1.0", nullptr);
    state.setProperty ("fmtV", 3, nullptr);

    state.removeChild (state.getChildWithName ("CHAIN_B"), nullptr);
    if (p.chainB != nullptr)
    {
        juce::MemoryBlock chunkB;
        p.chainB->getStateInformation (chunkB);
        juce::ValueTree chainB ("CHAIN_B");
        chainB.setProperty ("state", chunkB.toBase64Encoding(), nullptr);
        state.appendChild (chainB, nullptr);
    }

    juce::MemoryOutputStream out (dest, false);
    out.writeInt ((int) kMagic);
    out.writeInt (0);
    if (auto xml = state.createXml())
        xml->writeTo (out);
    out.writeByte (0);
    out.flush();
    const auto xmlBytes = (juce::uint32) (out.getDataSize() - 9);
    dest.setSize (out.getDataSize());
    auto* bytes = static_cast<juce::uint8*> (dest.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (juce::uint8) ((xmlBytes >> (8 * i)) & 0xff);
}

} // namespace vorn
