// libFuzzer target for the session reader: the input is a session chunk as a host hands it back,
// read without a processor as the restore reads it: the header, the XML within its bound, the
// tree migrations, chain B's own chunk (read the same way, one level down, as chain B's restore
// does) and every file copy of both chains decoded and inflated. A crash, a sanitizer report, an
// input slower than -timeout, an allocation past -malloc_limit_mb, or a copy or chain B chunk
// accepted past its bound (16 MiB inflated, 1 GiB decoded) is a finding.

#include "engine/rig/SessionChunk.h"
#include "engine/rig/SessionReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace
{
[[noreturn]] void finding (const std::string& what)
{
    std::fprintf (stderr, "FINDING: %s\n", what.c_str());
    std::abort();
}

/** Every "<key>_data" copy of a VORN_FILES node, decoded and inflated. */
void readFileCopies (const juce::ValueTree& files)
{
    for (int i = 0; i < files.getNumProperties(); ++i)
    {
        const auto name = files.getPropertyName (i).toString();
        if (! name.endsWith ("_data"))
            continue;
        const auto key = name.dropLastCharacters (5);
        juce::MemoryBlock bytes;
        if (vorn::SessionReader::fileCopy (files, key, bytes)
            && (juce::int64) bytes.getSize() > vorn::SessionChunk::kMaxCopiedFileBytes)
            finding ("the copy of " + key.toStdString() + " inflated to " + std::to_string (bytes.getSize())
                     + " bytes and was accepted");
    }
}

void readChunk (const void* data, int size, bool chainB)
{
    const auto contents = vorn::SessionReader::read (data, size);
    if (! contents.has_value())
        return;
    if (contents->files.isValid())
        readFileCopies (contents->files);

    // Chain B's chunk holds no chain of its own: its restore never looks for one.
    if (chainB || ! contents->chainB.isValid())
        return;
    juce::MemoryBlock chunk;
    if (! vorn::SessionReader::chainBChunk (contents->chainB, chunk))
        return;
    if ((juce::int64) chunk.getSize() > vorn::SessionChunk::kMaxChunkBytes)
        finding ("chain B's chunk of " + std::to_string (chunk.getSize()) + " bytes was accepted");
    readChunk (chunk.getData(), (int) chunk.getSize(), true);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;
    readChunk (data, (int) size, false);
    return 0;
}
