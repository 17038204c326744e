// The session chunk: its header and XML, the file references with their compressed copies, the
// markers it writes and chain B's own chunk inside it.

#include "engine/rig/SessionChunk.h"
#include "support/CabSimTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace session_chunk_test
{
using vorn::SessionChunk;
using vorn::VornProcessor;

namespace
{
// The block starts with 34 bytes of text, so a save that appended instead of replacing would leave
// them where word() and xmlText() look for the header.
juce::MemoryBlock chunkOf (VornProcessor& p)
{
    juce::MemoryBlock block ("old content that the save discards", 34);
    p.getStateInformation (block);
    return block;
}

juce::uint32 word (const juce::MemoryBlock& b, size_t at)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + at);
}

// Skips the 8 header bytes and takes the length from the second word, which leaves the closing
// zero byte out.
juce::String xmlText (const juce::MemoryBlock& b)
{
    return juce::String::fromUTF8 (static_cast<const char*> (b.getData()) + 8, (int) word (b, 4));
}

// Text that doesn't parse gives an invalid tree, whose properties read as void, so the caller's
// checks fail without a null pointer being touched.
juce::ValueTree treeOf (const juce::MemoryBlock& b)
{
    const auto xml = juce::parseXML (xmlText (b));
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

juce::StringArray keysOf (const juce::ValueTree& tree)
{
    juce::StringArray keys;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        keys.add (tree.getPropertyName (i).toString());
    return keys;
}

/** A file of n zero bytes. */
juce::File zeros (const cabtest::TempDir& dir, const juce::String& name, size_t n)
{
    juce::MemoryBlock bytes (n, true);
    const auto f = dir.dir.getChildFile (name);
    if (n == 0)
        f.create(); // JUCE deletes a file it is asked to fill with nothing
    else
        f.replaceWithData (bytes.getData(), bytes.getSize());
    return f;
}
} // namespace

TEST (SessionChunk, HeaderXmlAndTheMarkersItWrites)
{
    auto& p = sharedProcessor();
    // Another test may have left the marker on the shared processor. With it gone, the save has to
    // supply its own value, 3.
    p.apvts.state.removeProperty ("anTrimV", nullptr);
    const auto chunk = chunkOf (p);

    EXPECT_EQ (word (chunk, 0), 0x21324356u);
    EXPECT_EQ (juce::String (static_cast<const char*> (chunk.getData()), 4), "VC2!");
    // The 9 bytes around the XML are the 4 of the magic, the 4 of the length and the closing zero:
    // 1000 bytes of XML make a chunk of 1009.
    EXPECT_EQ ((size_t) word (chunk, 4), chunk.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (chunk.getData())[chunk.getSize() - 1], 0);
    const auto text = xmlText (chunk);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VORN ")) << text.substring (0, 80);
    EXPECT_TRUE (text.endsWith ("</VORN>\r\n"));

    const auto tree = treeOf (chunk);
    EXPECT_EQ (tree["anTrimV"].toString(), "3");
    EXPECT_EQ (tree["vornVersion"].toString(), "0.1.0");
    EXPECT_EQ (tree["fmtV"].toString(), "3");
    const auto keys = keysOf (tree);
    // Each marker must directly follow the one before. indexOf gives -1 for a missing key, a case
    // that the value checks above catch.
    EXPECT_EQ (keys.indexOf ("anTrimV") + 1, keys.indexOf ("vornVersion"));
    EXPECT_EQ (keys.indexOf ("vornVersion") + 1, keys.indexOf ("fmtV"));
    EXPECT_FALSE (p.apvts.state.hasProperty ("fmtV")); // the live state is left alone

    // The children: every parameter, the files, then chain B.
    const int n = tree.getNumChildren();
    ASSERT_EQ (n, (int) p.getParameters().size() + 2);
    EXPECT_TRUE (tree.getChild (n - 2).hasType ("VORN_FILES"));
    EXPECT_TRUE (tree.getChild (n - 1).hasType ("CHAIN_B"));

    // A marker already in the state is saved as it stands: a stored 1 isn't raised to 3 by saving.
    p.apvts.state.setProperty ("anTrimV", 1, nullptr);
    EXPECT_EQ (treeOf (chunkOf (p))["anTrimV"].toString(), "1");
    EXPECT_EQ (chunkOf (p), chunkOf (p)); // nothing changed, nothing differs
}

TEST (SessionChunk, ChainBCarriesItsOwnChunkWithItsFilesAndNoChainB)
{
    auto& p = sharedProcessor();
    const auto tree = treeOf (chunkOf (p));
    juce::MemoryBlock inner;
    ASSERT_TRUE (inner.fromBase64Encoding (tree.getChildWithName ("CHAIN_B")["state"].toString()));
    const auto b = treeOf (inner);
    EXPECT_TRUE (b.getChildWithName ("VORN_FILES").isValid());
    EXPECT_FALSE (b.getChildWithName ("CHAIN_B").isValid());
    // The nesting stops after one level because chain B's save has no CHAIN_B child; its bytes are
    // the same whether it is saved alone or inside the main chunk.
    EXPECT_EQ (inner, chunkOf (*p.chainB));
}

TEST (SessionChunk, FileReferencesAndTheirCopies)
{
    cabtest::TempDir dir;
    juce::ValueTree files ("VORN_FILES");
    const auto limit = (size_t) SessionChunk::kMaxCopiedFileBytes;
    // Building the table creates the files, so dir must be alive for the whole loop. The two sizes
    // around the limit show that a file of exactly the limit still gets a copy.
    const struct
    {
        const char* what;
        juce::String path;
        bool copied;
    } cases[] = {
        { "exactly the limit", zeros (dir, "limit.wav", limit).getFullPathName(), true },
        { "one byte more", zeros (dir, "over.wav", limit + 1).getFullPathName(), false },
        { "empty path", "", false },
        { "a folder", dir.dir.getFullPathName(), false },
        { "missing", dir.dir.getChildFile ("gone.wav").getFullPathName(), false },
        { "empty file", zeros (dir, "empty.wav", 0).getFullPathName(), true },
    };
    for (const auto& c : cases)
    {
        SessionChunk::embedSessionFile (files, c.what, c.path);
        // The path is written even when no copy is made: over.wav, the folder and the missing file
        // keep their reference without a _data key.
        EXPECT_EQ (files[c.what].toString(), c.path) << c.what;
        EXPECT_EQ (files.hasProperty (juce::String (c.what) + "_data"), c.copied) << c.what;
    }

    // An empty file's copy is the 8-byte zlib stream of nothing; a copy inflates to the file.
    juce::MemoryBlock stream;
    ASSERT_TRUE (stream.fromBase64Encoding (files["empty file_data"].toString()));
    // Two bytes of zlib header, two of an empty deflate block and four of checksum.
    EXPECT_EQ (stream.getSize(), 8u);
    ASSERT_TRUE (stream.fromBase64Encoding (files["exactly the limit_data"].toString()));
    // Neither stream takes ownership: the input reads straight from the memory of the block, so
    // the block must stay unchanged until back is filled.
    juce::MemoryInputStream source (stream, false);
    juce::GZIPDecompressorInputStream zlib (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryBlock back;
    zlib.readIntoMemoryBlock (back);
    EXPECT_EQ (back, juce::MemoryBlock (limit, true));
}

TEST (SessionChunk, KeysAlwaysWrittenAndThoseOnlyWhenSet)
{
    cabtest::TempDir dir;
    auto& p = sharedProcessor();
    p.clearIrB (0);
    p.clearIrB (1);
    p.stashedIrPaths = {};
    p.captureFolder = dir.dir.getFullPathName();
    // A folder path with an empty file list must write neither capFolder nor capFolderIndex.
    p.captureFolderFiles.clear();
    auto keys = keysOf (treeOf (chunkOf (p)).getChildWithName ("VORN_FILES"));
    for (auto* key : { "ampCapture", "pedalCapture0", "pedalCapture1", "pedalCapture2", "pedalCapture3", "ir0", "ir1", "spaceIr" })
        EXPECT_TRUE (keys.contains (key)) << key;
    for (auto* key : { "irB", "irB2", "userIr0", "userIr1", "userIrParams", "capFolder", "capFolderIndex" })
        EXPECT_FALSE (keys.contains (key)) << key;

    const auto ir = dir.wav ("Cab B.wav", { cabtest::shortIr (128, 2) }, 48000.0);
    // Only the second cab B slot is filled, so irB2 and its copy appear while irB stays away.
    ASSERT_EQ (p.loadIrB (ir, 1), "");
    p.stashedIrPaths[1] = ir.getFullPathName();
    p.stashedIrParams = { 1.0f, 0.0f, 0.5f, 1.0f, 0.25f };
    p.captureFolderFiles.add (ir);
    p.captureFolderIndex = 0;
    const auto files = treeOf (chunkOf (p)).getChildWithName ("VORN_FILES");
    keys = keysOf (files);
    // Cuts the key list from ir1 up to spaceIr, which pins the order of the optional keys between
    // them. Here ir1 has no copy of its own, so irB2 follows it directly.
    EXPECT_EQ (keys.joinIntoString (",").fromFirstOccurrenceOf ("ir1", true, false).upToFirstOccurrenceOf (",spaceIr", false, false),
               "ir1,irB2,irB2_data,userIr1,userIr1_data,userIrParams");
    EXPECT_EQ (files["userIrParams"].toString(), "1.0000,0.0000,0.5000,1.0000,0.2500");
    EXPECT_EQ (files["capFolder"].toString(), dir.dir.getFullPathName());
    EXPECT_EQ (files["capFolderIndex"].toString(), "0");

    p.clearIrB (1);
    p.stashedIrPaths = {};
    p.captureFolderFiles.clear();
    p.captureFolder = {};
}

// Parses the chunk's XML and writes it again with JUCE; equal bytes mean that the order of
// attributes, the escaping and the line breaks all match.
TEST (SessionChunk, TextIsWhatJucesXmlWriterWritesForBothChains)
{
    // Copies of a second of noise are far longer than a line and than anything else in the
    // chunk, so they test the long attributes; the IR goes on a mic of each chain.
    auto& p = sharedProcessor();
    cabtest::TempDir dir;
    const auto ir = dir.wav ("Noise Cab.wav", cabtest::noise (48000, 5), 48000.0);
    for (auto* chain : { &p, p.chainB.get() })
        ASSERT_EQ (chain->loadIr (1, ir), "");

    const auto chunk = chunkOf (p);
    juce::MemoryBlock inner;
    ASSERT_TRUE (inner.fromBase64Encoding (treeOf (chunk).getChildWithName ("CHAIN_B")["state"].toString()));
    // The cast gives both addresses the same type, which a braced list in a for loop needs.
    for (const juce::MemoryBlock* c : { &chunk, static_cast<const juce::MemoryBlock*> (&inner) })
    {
        const auto written = juce::MemoryBlock (static_cast<const char*> (c->getData()) + 8, word (*c, 4));
        const auto xml = juce::parseXML (xmlText (*c));
        ASSERT_NE (xml, nullptr);
        // Makes sure the long attribute is really there, or the comparison could pass without
        // testing one.
        EXPECT_GT (xml->getChildByName ("VORN_FILES")->getStringAttribute ("ir1_data").length(), 100000);
        juce::MemoryOutputStream again;
        xml->writeTo (again);
        EXPECT_EQ (written, again.getMemoryBlock()) << (c == &chunk ? "main chunk" : "chain B's chunk");
    }

    for (auto* chain : { &p, p.chainB.get() })
        chain->clearIr (1);
}
} // namespace session_chunk_test
