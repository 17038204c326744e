// The session reader on its own, without a processor: what it takes from a chunk (the migrated
// tree, the files node, chain B's own chunk), the headers it refuses, and the bound on what a
// file copy may inflate to.

#include "engine/rig/SessionChunk.h"
#include "engine/rig/SessionReader.h"

#include <gtest/gtest.h>

namespace session_reader_test
{
using vorn::SessionReader;

namespace
{
juce::MemoryBlock bytesOf (const juce::String& relative)
{
    juce::MemoryBlock bytes;
    juce::File (VORN_TESTDATA_DIR).getChildFile (relative).loadFileAsData (bytes);
    return bytes;
}

std::optional<SessionReader::Contents> readFile (const juce::String& relative)
{
    const auto chunk = bytesOf (relative);
    return SessionReader::read (chunk.getData(), (int) chunk.getSize());
}

/** The zlib stream of `bytes` in the form a session's "_data" copy takes. */
/** The "_data" text of `bytes`; with `cut`, that many bytes short of the stream's end. */
juce::String copyOf (const juce::MemoryBlock& bytes, size_t cut = 0)
{
    juce::MemoryOutputStream stream;
    {
        juce::GZIPCompressorOutputStream zlib (stream, 9);
        zlib.write (bytes.getData(), bytes.getSize());
    }
    auto compressed = stream.getMemoryBlock();
    compressed.setSize (compressed.getSize() - cut);
    return compressed.toBase64Encoding();
}
} // namespace

TEST (SessionReader, ReadsTheTreeFilesAndChainBOfAChunkAnotherEncoderWrote)
{
    const auto cab = bytesOf ("session/python-cab.wav");
    ASSERT_GT (cab.getSize(), 0u);

    const auto main = readFile ("store-fuzz/session/chain-b-with-its-own-copy");
    ASSERT_TRUE (main.has_value());
    EXPECT_EQ (main->rootTag, "VORN");
    EXPECT_EQ (main->fmtV, std::optional<juce::String> ("3"));
    EXPECT_FALSE (main->tree.getChildWithName ("VORN_FILES").isValid());
    EXPECT_FALSE (main->tree.getChildWithName ("CHAIN_B").isValid());
    juce::MemoryBlock copy;
    ASSERT_TRUE (SessionReader::fileCopy (main->files, "ir1", copy));
    EXPECT_EQ (copy, juce::MemoryBlock (cab.getData(), 300));

    juce::MemoryBlock chunkB;
    ASSERT_TRUE (SessionReader::chainBChunk (main->chainB, chunkB));
    const auto b = SessionReader::read (chunkB.getData(), (int) chunkB.getSize());
    ASSERT_TRUE (b.has_value());
    EXPECT_FALSE (b->chainB.isValid());
    EXPECT_EQ ((int) b->storedDbVer, 1);
    ASSERT_TRUE (SessionReader::fileCopy (b->files, "irB", copy));
    EXPECT_EQ (copy, cab);
    EXPECT_FALSE (SessionReader::fileCopy (b->files, "spaceIr", copy)); // a key without a copy
}

TEST (SessionReader, AnOlderChunkComesOutMigratedWithWhatItLacked)
{
    const auto c = readFile ("store-fuzz/session/format-1-retired-values");
    ASSERT_TRUE (c.has_value());
    EXPECT_FALSE (c->fmtV.has_value());
    EXPECT_TRUE (c->storedDbVer.isVoid());
    EXPECT_FALSE (c->hadPtOn);
    // The retired speaker 12 is today's 6, the negative level the default, the bright switch off
    // under a capture amp, and the version markers say the session predates each change.
    EXPECT_FALSE (c->tree.getChildWithProperty ("id", "cabSpeaker").isValid());
    EXPECT_EQ ((int) c->tree.getChildWithProperty ("id", "cabSpk2")["value"], 6);
    EXPECT_EQ ((double) c->tree.getChildWithProperty ("id", "auLevel")["value"], 50.0);
    EXPECT_EQ ((double) c->tree.getChildWithProperty ("id", "ampBright")["value"], 0.0);
    EXPECT_EQ ((int) c->tree["brightV"], 2);
    EXPECT_EQ ((int) c->tree["soundV"], 0);
    EXPECT_TRUE (c->tree.getChildWithProperty ("id", "transpose").isValid());
}

TEST (SessionReader, RefusesWhatIsNotASessionChunk)
{
    const auto good = bytesOf ("session/python-encoded.vornsession");
    ASSERT_TRUE (SessionReader::read (good.getData(), (int) good.getSize()).has_value());

    const auto changed = [&good] (size_t at, char byte)
    {
        juce::MemoryBlock b (good);
        b[at] = byte;
        return b;
    };
    auto noXml = changed (8, 'x');
    const struct
    {
        const char* what;
        juce::MemoryBlock chunk;
    } cases[] = {
        { "another magic", changed (3, '?') },
        { "a count of 0", [&] { auto b = good; b[4] = b[5] = b[6] = b[7] = 0; return b; }() },
        { "a negative count", changed (7, (char) 0x80) },
        { "shorter than a header and one byte", juce::MemoryBlock (good.getData(), 8) },
        { "text that is not XML", [&] { for (size_t i = 8; i < 64; ++i) noXml[i] = '<'; return noXml; }() },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (SessionReader::read (c.chunk.getData(), (int) c.chunk.getSize()).has_value()) << c.what;
    EXPECT_FALSE (SessionReader::read (nullptr, 100).has_value());
}

TEST (SessionReader, CopiesInflateUpToTheBoundAndNoFurther)
{
    const auto limit = (size_t) vorn::SessionChunk::kMaxCopiedFileBytes;
    juce::ValueTree files ("VORN_FILES");
    const struct
    {
        const char* key;
        size_t bytes;
        bool accepted;
    } cases[] = { { "empty", 0, true }, { "atTheBound", limit, true }, { "oneBytePast", limit + 1, false } };
    for (const auto& c : cases)
    {
        files.setProperty (juce::String (c.key) + "_data", copyOf (juce::MemoryBlock (c.bytes, true)), nullptr);
        juce::MemoryBlock out;
        EXPECT_EQ (SessionReader::fileCopy (files, c.key, out), c.accepted) << c.key;
        if (c.accepted)
        {
            EXPECT_EQ (out.getSize(), c.bytes) << c.key;
        }
    }

    files.setProperty ("notBase64_data", "12.not a copy", nullptr);
    juce::MemoryBlock out;
    EXPECT_FALSE (SessionReader::fileCopy (files, "notBase64", out));
    // A copy cut short would rebuild the front part of the file as if it were all of it.
    juce::MemoryBlock noise (100000);
    juce::Random rng (3);
    rng.fillBitsRandomly (noise.getData(), noise.getSize());
    for (const size_t cut : { 4, 40, 4000 })
    {
        files.setProperty ("cut_data", copyOf (noise, cut), nullptr);
        EXPECT_FALSE (SessionReader::fileCopy (files, "cut", out)) << cut << " bytes short";
    }
    files.setProperty ("whole_data", copyOf (noise), nullptr);
    ASSERT_TRUE (SessionReader::fileCopy (files, "whole", out));
    EXPECT_EQ (out, noise);
    EXPECT_FALSE (SessionReader::fileCopy (files, "absent", out));
}
} // namespace session_reader_test
