// Restoring a session: which chunks are taken, files found where they were or rebuilt from their
// copies, the MIDI map, chain B, the stashed user IRs, an older session's shimmer, and numbers from
// a damaged session.

#include "engine/rig/SessionChunk.h"
#include "engine/rig/SessionRestore.h"
#include "support/CabSimTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <limits>

namespace session_restore_test
{
using vorn::SessionRestore;
using vorn::VornProcessor;

namespace
{
// Takes the state by the call a host makes when it saves, so the tests edit and replay what the
// processor itself writes.
juce::MemoryBlock chunkOf (VornProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** A chunk around the given XML text, with the length field it should have unless one is given. */
juce::MemoryBlock chunkFor (const juce::String& xml, juce::int64 lengthField = -1, juce::uint32 magic = 0x21324356)
{
    // The layout is a 4-byte magic, a 4-byte length, the UTF-8 text and one zero byte. Both
    // numbers are written low byte first, so the default magic 0x21324356 becomes the characters
    // "VC2!".
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    // Any value below zero stands for "count the text". A field that is itself negative is
    // therefore passed as 0x80000000, positive in 64 bits, and turns negative only in the cast to
    // int.
    out.writeInt ((int) (lengthField >= 0 ? lengthField : (juce::int64) xml.getNumBytesAsUTF8()));
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Saves the processor and parses the text behind the 8-byte header, with its length read from
// offset 4. The result is detached from the processor, so edits to it have no effect until
// restoreTree hands it back. The chunk is taken as well formed, with no check for a failed parse.
juce::ValueTree sessionTree (VornProcessor& p)
{
    const auto chunk = chunkOf (p);
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8,
                                                             (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4)));
    return juce::ValueTree::fromXml (*xml);
}

juce::MemoryBlock chunkOfTree (const juce::ValueTree& tree)
{
    return chunkFor (tree.createXml()->toString());
}

// Goes through setStateInformation, as a host would, so the header check, parsing and migration
// run on the edited tree too.
void restoreTree (VornProcessor& p, const juce::ValueTree& tree)
{
    const auto chunk = chunkOfTree (tree);
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

juce::String lastEvent (VornProcessor& p)
{
    // The returned string is copied before the lock is released, so the caller keeps no reference
    // into the log.
    const std::lock_guard<std::mutex> lock (p.eventLogLock);
    return p.eventLog.isEmpty() ? juce::String() : p.eventLog[p.eventLog.size() - 1];
}

/** How many logged events contain `text`. */
int eventsWith (VornProcessor& p, const juce::String& text)
{
    // Counts lines, not occurrences: a line with the text in it twice still adds one.
    const std::lock_guard<std::mutex> lock (p.eventLogLock);
    int n = 0;
    for (const auto& line : p.eventLog)
        n += line.contains (text) ? 1 : 0;
    return n;
}

// The tests of this suite share one processor, so what one test leaves loaded or set is still
// there in the next. A test has to set up the values it compares, or take its tree from the
// processor as it stands.
class SessionRestoreTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The folder scope is made before the processor and released after it, so the processor
        // never runs outside it.
        scope = std::make_unique<UserDirScope>();
        processor = std::make_unique<VornProcessor> (false);
        keepEventsInMemory (*processor);
    }
    static void TearDownTestSuite()
    {
        processor.reset();
        scope.reset();
    }
    static inline std::unique_ptr<UserDirScope> scope;
    static inline std::unique_ptr<VornProcessor> processor;
    // Bound anew for each test object, which is created after SetUpTestSuite has made the
    // processor.
    VornProcessor& p = *processor;
    cabtest::TempDir dir;
};
} // namespace

TEST_F (SessionRestoreTest, OnlyASessionChunkIsTaken)
{
    auto* outGain = p.apvts.getParameter ("outGain");
    outGain->setValueNotifyingHost (0.3f);
    const auto before = p.stateFingerprint();
    const auto valid = sessionTree (p).createXml()->toString();
    // Moves away from the saved 0.3, so a chunk wrongly taken would bring back the old value and
    // change the fingerprint.
    outGain->setValueNotifyingHost (0.6f);
    const auto changed = p.stateFingerprint();

    const struct
    {
        // Most cases carry the valid text and spoil one header field, so a refusal can be put down
        // to that field. The eight-byte case announces one byte of text and has none.
        const char* what;
        juce::MemoryBlock chunk;
    } rejected[] = {
        { "eight bytes", juce::MemoryBlock ("VC2!\x01\x00\x00\x00", 8) },
        { "another magic", chunkFor (valid, -1, 0x21324357) },
        { "length 0", chunkFor (valid, 0) },
        { "negative length", chunkFor (valid, 0x80000000ll) },
        { "not XML", chunkFor ("this is not < xml") },
        { "another root", chunkFor ("<RIG a=\"1\"/>") },
        { "a document type", chunkFor ("<!DOCTYPE VORN [<!ENTITY e \"x\">]><VORN a=\"&e;\"/>") },
    };
    for (const auto& c : rejected)
    {
        // Cleared before each chunk, so a true value afterwards was set by this call and not by an
        // earlier one.
        p.reprepareRequest = false;
        p.setStateInformation (c.chunk.getData(), (int) c.chunk.getSize());
        EXPECT_EQ (p.stateFingerprint(), changed) << c.what;
        EXPECT_TRUE (p.reprepareRequest.load()) << c.what;
        // The event is logged with the full chunk size even when nothing was taken from it, so the
        // line alone does not show that a restore succeeded.
        EXPECT_TRUE (lastEvent (p).endsWith ("|EVENT host restored the session state (" + juce::String ((int) c.chunk.getSize())
                                             + " bytes)"))
            << c.what << ": " << lastEvent (p);
    }

    // The root's case does not matter, and a length field past the data uses what is there.
    auto lower = valid.replaceFirstOccurrenceOf ("<VORN ", "<vorn ").replace ("</VORN>", "</vorn>");
    const auto lowerChunk = chunkFor (lower);
    p.setStateInformation (lowerChunk.getData(), (int) lowerChunk.getSize());
    EXPECT_EQ (p.stateFingerprint(), before);
    // The state already equals `before` from the lower-case chunk, so it is moved away again;
    // otherwise the next comparison would pass even if the long chunk were refused.
    outGain->setValueNotifyingHost (0.6f);
    const auto longChunk = chunkFor (valid, (juce::int64) valid.getNumBytesAsUTF8() + 5000);
    p.setStateInformation (longChunk.getData(), (int) longChunk.getSize());
    EXPECT_EQ (p.stateFingerprint(), before);
}

TEST_F (SessionRestoreTest, FilesFromTheirPlaceOrRebuiltFromTheirCopies)
{
    // The second argument tells impulses of equal length apart; the other file of this name uses 9
    // where this one uses 5.
    const auto ir = dir.wav ("Room Mic.wav", { cabtest::shortIr (300, 5) }, 48000.0);
    ASSERT_EQ (p.loadIr (1, ir), "");
    // Saved while the file is loaded, so the files node has both its path under "ir1" and its
    // contents under "ir1_data".
    auto tree = sessionTree (p);
    // A ValueTree is a handle to a shared node, so what is set through `files` further down also
    // changes `tree`.
    auto files = tree.getChildWithName ("VORN_FILES");
    ASSERT_TRUE (files.hasProperty ("ir1_data"));

    // Where it was, the file itself is used, copy or not.
    p.clearIr (1);
    restoreTree (p, tree);
    EXPECT_EQ (p.irPaths[1], ir.getFullPathName());

    // Gone: rebuilt from its copy under its own name, once; the next restore finds it.
    ASSERT_TRUE (ir.deleteFile());
    restoreTree (p, tree);
    const juce::File rebuilt (p.irPaths[1]);
    EXPECT_EQ (rebuilt.getFileName(), "Room Mic.wav");
    EXPECT_TRUE (rebuilt.isAChildOf (SessionRestore::recoveredFilesDir()));
    // The identifier belongs to the file on disk, not to its name. If the next restore deleted the
    // file and wrote it again, the path would match but the identifier could differ.
    const auto id = rebuilt.getFileIdentifier();
    restoreTree (p, tree);
    EXPECT_EQ (p.irPaths[1], rebuilt.getFullPathName());
    EXPECT_EQ (rebuilt.getFileIdentifier(), id);

    // A bare file name is never opened where the program happens to run: only its copy counts.
    files.setProperty ("ir1", "Room Mic.wav", nullptr);
    restoreTree (p, tree);
    EXPECT_EQ (p.irPaths[1], rebuilt.getFullPathName());

    // Another file of the same name stays apart from the first.
    const auto other = dir.wav ("Room Mic.wav", { cabtest::shortIr (300, 9) }, 48000.0);
    // Written to the path the first file had, so both sessions name the same place and differ in
    // the contents of their copies. A restore that went by name alone would return the first file
    // here.
    ASSERT_EQ (p.loadIr (1, other), "");
    auto otherTree = sessionTree (p);
    ASSERT_TRUE (other.deleteFile());
    restoreTree (p, otherTree);
    EXPECT_NE (p.irPaths[1], rebuilt.getFullPathName());
    EXPECT_EQ (juce::File (p.irPaths[1]).getFileName(), "Room Mic.wav");
    EXPECT_TRUE (rebuilt.existsAsFile());

    // Copies that cannot give a file: empty, damaged counts, no name.
    const struct
    {
        // A copy's text is a byte count, a dot and the encoded bytes. A count of -1, or 999999999
        // in front of four characters, must be refused and not used as a size.
        const char* what;
        juce::String path, data;
    } nothing[] = {
        { "inflates to nothing", "/gone/Empty.wav", "8.xG7.......6.." },
        { "a count of -1", "/gone/A.wav", "-1.AAAA" },
        { "a count past its text", "/gone/B.wav", "999999999.AAAA" },
        { "a name of dots", "/gone/..", files["ir0_data"].toString() },
    };
    for (const auto& c : nothing)
    {
        files.setProperty ("ir1", c.path, nullptr);
        files.setProperty ("ir1_data", c.data, nullptr);
        restoreTree (p, tree);
        // The first case starts with the second Room Mic in this slot, so an empty path shows that
        // a reference which cannot be met clears the slot instead of keeping the old IR.
        EXPECT_EQ (p.irPaths[1], "") << c.what;
    }
}

TEST_F (SessionRestoreTest, AmpCaptureMissingFallsBackWithANotice)
{
    auto tree = sessionTree (p);
    tree.getChildWithProperty ("id", "ampModel").setProperty ("value", 3.0, nullptr);
    tree.getChildWithName ("VORN_FILES").removeProperty ("ampCapture", nullptr);
    // Emptied first, so the text checked below comes from this restore.
    p.pendingNotice = {};
    restoreTree (p, tree);
    EXPECT_EQ (p.ampCapturePath, "");
    // The session asks for model 3 but names no capture, so the restore settles on model 2 and
    // puts "(no file)" in the notice where a path would stand.
    EXPECT_EQ (juce::roundToInt (plainValue (p, "ampModel")), 2);
    EXPECT_TRUE (p.pendingNotice.startsWith ("Capture not found: (no file).")) << p.pendingNotice;

    // A session without its files leaves every file as it was.
    const auto ir = dir.wav ("Kept.wav", { cabtest::shortIr (200, 1) }, 48000.0);
    ASSERT_EQ (p.loadIr (0, ir), "");
    // Removing the whole node differs from removing one key. Above, the missing "ampCapture" key
    // emptied the path; here there is no node to read, so the IR just loaded stays.
    tree.removeChild (tree.getChildWithName ("VORN_FILES"), nullptr);
    restoreTree (p, tree);
    EXPECT_EQ (p.irPaths[0], ir.getFullPathName());
}

TEST_F (SessionRestoreTest, StashedUserIrsAndTheirSwitches)
{
    const auto ir = dir.wav ("Mine.wav", { cabtest::shortIr (200, 3) }, 48000.0);
    auto tree = sessionTree (p);
    auto files = tree.getChildWithName ("VORN_FILES");
    files.setProperty ("userIr0", ir.getFullPathName(), nullptr);
    files.setProperty ("userIr1", dir.dir.getFullPathName(), nullptr);
    // The text fills five switches, limited to 0 to 1, and a missing or non-finite entry counts as
    // 1. In the last case 5 becomes 1, -1 becomes 0, nan becomes 1, 0.25 stays and inf becomes 1.
    const std::pair<const char*, std::array<float, 5>> cases[] = {
        { "0.0000,1.0000", { 0.0f, 1.0f, 1.0f, 1.0f, 1.0f } },
        { "", { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f } },
        { "5,-1,nan,0.25,inf", { 1.0f, 0.0f, 1.0f, 0.25f, 1.0f } },
    };
    for (const auto& [text, expected] : cases)
    {
        // All five values are replaced on each restore: the empty text gives ones even though the
        // case before it left a 0 in the first place.
        files.setProperty ("userIrParams", text, nullptr);
        restoreTree (p, tree);
        EXPECT_EQ (p.stashedIrParams, expected) << text;
        EXPECT_EQ (p.stashedIrPaths[0], ir.getFullPathName());
        EXPECT_EQ (p.stashedIrPaths[1], ""); // a folder is no IR
    }
}

TEST_F (SessionRestoreTest, MidiMapAndChainB)
{
    auto tree = sessionTree (p);
    tree.setProperty ("midiMap", "none", nullptr);
    restoreTree (p, tree);
    // -1 marks a controller with no parameter.
    for (auto& entry : p.ccMap)
        EXPECT_EQ (entry.load(), -1);
    // No property at all is not the same as "none": the default map comes back, with controller 80
    // on hzOn.
    tree.removeProperty ("midiMap", nullptr);
    restoreTree (p, tree);
    EXPECT_EQ (p.ccMap[80].load(), p.codeOf ("hzOn", false));

    // Chain B's own chunk: its map stays, its line carries its name, no re-measure.
    auto& b = *p.chainB;
    // A positive match is the kind that can be queued for measuring, so the null matchPool at the
    // end says something about chain B.
    b.apvts.state.setProperty ("matchDb", 2.0, nullptr);
    const auto chunkB = chunkOf (b);
    // Controller 5 appears twice and the later entry wins. 128 lies past the last controller, 127,
    // and "B:nothing" names no parameter, so controller 9 stays unassigned.
    tree.setProperty ("midiMap", "5=tlOn;5=slOn;128=eqOn;9=B:nothing", nullptr);
    restoreTree (p, tree);
    EXPECT_EQ (p.ccMap[5].load(), p.codeOf ("slOn", false));
    EXPECT_EQ (p.ccMap[9].load(), -1);
    // Counted before and after, because restoring the main session may already have logged the
    // same line for chain B.
    const int before = eventsWith (p, "[chain B] host restored the session state (" + juce::String ((int) chunkB.getSize()));
    b.setStateInformation (chunkB.getData(), (int) chunkB.getSize());
    EXPECT_EQ (p.ccMap[5].load(), p.codeOf ("slOn", false));
    EXPECT_EQ (eventsWith (p, "[chain B] host restored the session state (" + juce::String ((int) chunkB.getSize())), before + 1);
    EXPECT_EQ (b.matchPool, nullptr);
}

TEST_F (SessionRestoreTest, AnOlderSessionsOrbitShimmerMovesToTheReverb)
{
    // Before format 3 the shimmer sat on the ORBIT pedal: an ORBIT that only shimmered gives its
    // shimmer to the reverb and goes off. A current session keeps what it says.
    const struct { int fmtV; float orOn, orShimOn, slShimOn, slOn; } cases[] = {
        { 2, 0.0f, 0.0f, 1.0f, 1.0f },
        { 3, 1.0f, 1.0f, 0.0f, 0.0f },
    };
    // Both rounds set the same five values and differ in fmtV alone. With 2, the ORBIT's two
    // switches go to 0 and the reverb's two to 1; with 3, all four stay as set.
    for (const auto& c : cases)
    {
        auto tree = sessionTree (p);
        for (const auto& [id, value] : { std::pair { "orOn", 1.0 }, { "orShimOn", 1.0 }, { "orMix", 0.0 },
                                         { "slShimOn", 0.0 }, { "slOn", 0.0 } })
            tree.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);
        tree.setProperty ("fmtV", c.fmtV, nullptr);
        restoreTree (p, tree);
        SCOPED_TRACE (c.fmtV);
        EXPECT_EQ (plainValue (p, "orOn"), c.orOn);
        EXPECT_EQ (plainValue (p, "orShimOn"), c.orShimOn);
        EXPECT_EQ (plainValue (p, "slShimOn"), c.slShimOn);
        EXPECT_EQ (plainValue (p, "slOn"), c.slOn);
    }
}

TEST_F (SessionRestoreTest, NumbersFromADamagedSession)
{
    auto tree = sessionTree (p);
    auto* outGain = dynamic_cast<juce::RangedAudioParameter*> (p.apvts.getParameter ("outGain"));
    // getDefaultValue is normalised, while the expected values are plain, so the default is
    // converted through the range. Text that is not a finite number gives this default; a finite
    // number out of range stops at the nearer end.
    const auto& range = outGain->getNormalisableRange();
    const std::pair<juce::String, float> cases[] = {
        { "nan", range.convertFrom0to1 (outGain->getDefaultValue()) },
        { "inf", range.convertFrom0to1 (outGain->getDefaultValue()) },
        { "1e30", range.end },
        { "-1e30", range.start },
    };
    for (const auto& [text, expected] : cases)
    {
        tree.getChildWithProperty ("id", "outGain").setProperty ("value", text, nullptr);
        restoreTree (p, tree);
        EXPECT_FLOAT_EQ (plainValue (p, "outGain"), expected) << text;
    }
    // Checks the other parameters as well, so a damaged value in one node cannot have left a
    // non-finite number elsewhere.
    for (auto* param : p.getParameters())
        EXPECT_TRUE (std::isfinite (param->getValue()));
}

TEST_F (SessionRestoreTest, DuplicateAndUnknownNodesAreNotKeptOrSavedAgain)
{
    auto tree = sessionTree (p);
    tree.removeChild (tree.getChildWithName ("CHAIN_B"), nullptr);
    // Looks at direct children alone, so PARAM nodes nested deeper are not counted.
    auto paramNodes = [] (const juce::ValueTree& t) {
        int n = 0;
        for (const auto& child : t)
            n += child.hasType ("PARAM") ? 1 : 0;
        return n;
    };
    const int parameters = paramNodes (tree);
    auto* outGain = dynamic_cast<juce::RangedAudioParameter*> (p.apvts.getParameter ("outGain"));
    const auto& range = outGain->getNormalisableRange();
    // The first node gets the low end and the copies below get the high end, so the restored value
    // tells which of them counted.
    tree.getChildWithProperty ("id", "outGain").setProperty ("value", range.start, nullptr);

    // Every parameter three times more (the first node is the one that counts), nodes of no
    // parameter and of another type.
    juce::Array<juce::ValueTree> extra;
    // The copies are gathered first and appended afterwards, because appending would change the
    // child list this loop is walking. createCopy is needed since setting a property through
    // `child` would alter the original node.
    for (const auto& child : tree)
        if (child.hasType ("PARAM"))
            for (int copy = 0; copy < 3; ++copy)
                extra.add (child.createCopy().setProperty ("value", range.end, nullptr));
    for (auto& e : extra)
        tree.appendChild (e, nullptr);
    tree.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "noSuchParameter", nullptr), nullptr);
    tree.appendChild (juce::ValueTree ("STRAY"), nullptr);
    restoreTree (p, tree);

    EXPECT_FLOAT_EQ (plainValue (p, "outGain"), range.start);
    const auto saved = sessionTree (p);
    // With N parameters the restored tree held 4N + 1 PARAM nodes, N originals, 3N copies and the
    // unknown one; the save must be back to N.
    EXPECT_EQ (paramNodes (saved), parameters);
    EXPECT_FALSE (saved.getChildWithProperty ("id", "noSuchParameter").isValid());
    EXPECT_FALSE (saved.getChildWithName ("STRAY").isValid());
}

TEST (SessionRestore, OnlyAnOlderPositiveMatchIsMeasuredAgain)
{
    UserDirScope scope;
    const struct
    {
        // A void matchV stands for a session without that property, which counts as older, just
        // like 1.
        juce::var matchDb, matchV;
        bool queued;
    } cases[] = {
        { 3.0, 1, true }, { 3.0, juce::var(), true }, { 3.0, 2, false }, { 0.0, 1, false }, { -2.0, 1, false },
    };
    for (const auto& c : cases)
    {
        // A new processor for each case, so a matchPool made in one cannot be mistaken for the
        // result of the next.
        VornProcessor p (false);
        auto tree = sessionTree (p);
        tree.setProperty ("matchDb", c.matchDb, nullptr);
        // The property is removed, not set to void, so that the chunk really lacks it even if the
        // save wrote one.
        if (c.matchV.isVoid())
            tree.removeProperty ("matchV", nullptr);
        else
            tree.setProperty ("matchV", c.matchV, nullptr);
        restoreTree (p, tree);
        EXPECT_EQ (p.matchPool != nullptr, c.queued) << c.matchDb.toString() << " " << c.matchV.toString();
    }
}
} // namespace session_restore_test
