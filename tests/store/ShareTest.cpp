/*
 * Checks how a rig becomes a share document, a code to paste, a link or a file, and how these are
 * read back and imported into the rig store. Small helpers build the trees in memory; makeShare
 * and toCode turn them outward, and fromText or fromFile bring them back as a pair of tree and
 * status, where an empty status means success. From there rigFromShare or importRig makes a rig
 * for the local machine. Tests that need files open a UserDirScope first and work below its root.
 * The working folder, the environment and the file size limit belong to the whole process, so a
 * change to them has to end within its test.
 */
#include "store/RigStore.h"
#include "store/Share.h"
#include "support/ResourceLimit.h"
#include "support/RigTreeSupport.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

namespace share_test
{
namespace share = vorn::share;
using vorn::RigStore;

namespace
{
using vorntest::writeFile;

// Builds on the shared helper of the same name, whose qualified call keeps this one from calling
// itself. The fixed name and gain give a test something to find again on the root, beside the file
// references of the main chain (`a`) and chain B (`b`).
juce::ValueTree rigWith (vorntest::FileRefs a, vorntest::FileRefs b = {})
{
    auto rig = vorntest::rigWith ("Shared Rig", a, b);
    rig.setProperty ("gain", 0.75, nullptr);
    return rig;
}

// A ValueTree is a handle to shared data, so setting a property on the result changes the rig it
// came from. Chain B's files lie deeper: CHAIN_B, the rig that is its first child, then FILES. If
// a step is missing the result is an invalid tree, whose properties read as empty strings.
juce::ValueTree filesOf (const juce::ValueTree& rig, bool chainB = false)
{
    return chainB ? rig.getChildWithName ("CHAIN_B").getChild (0).getChildWithName ("FILES") : rig.getChildWithName ("FILES");
}

/** Makes `folder` the working folder while it lives: relative references resolve there. */
struct WorkingFolderScope
{
    // `previous` has its initialiser on the member, so it is filled before this body runs and
    // still sees the old working folder. The folder is created first because the process cannot
    // change into one that doesn't exist.
    explicit WorkingFolderScope (const juce::File& folder)
    {
        folder.createDirectory();
        folder.setAsCurrentWorkingDirectory();
    }
    // Declared after the UserDirScope in a test, this object is destroyed before it, so the
    // process has left the scratch folder by the time that scope ends.
    ~WorkingFolderScope() { previous.setAsCurrentWorkingDirectory(); }
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
};

/** A received document holding `rig`, with one embedded file per (path, name, content). */
juce::ValueTree received (juce::ValueTree rig, std::initializer_list<std::array<const char*, 3>> embedded)
{
    // The embedded files go into an EMBED child of the rig, not of the document, and without any
    // entries the child is left out altogether. `rig` is a handle too: the caller's tree gains the
    // EMBED child and the document as its parent, so each document needs a freshly built rig.
    juce::ValueTree embed ("EMBED");
    for (const auto& [path, name, content] : embedded)
        embed.appendChild (vorntest::embedEntry (path, name, content), nullptr);
    if (embed.getNumChildren() > 0)
        rig.appendChild (embed, nullptr);
    juce::ValueTree doc ("VORN_SHARE");
    doc.setProperty ("shareFmt", 1, nullptr);
    doc.appendChild (rig, nullptr);
    return doc;
}

/** Factory folders under a scratch root. */
struct Factory
{
    // Only names the folders, in the order captures, IRs, builtin. They come into being when a
    // test writes a file into them, so a test can leave a factory file or a whole folder
    // uninstalled.
    explicit Factory (const juce::File& root)
        : dirs { root.getChildFile ("factory/Captures"), root.getChildFile ("factory/IRs"), root.getChildFile ("tmp/VORN-builtin") }
    {
    }
    share::FactoryDirs dirs;
};
} // namespace

TEST (Share, CodesAreUrlSafeAndSurvivePastingHabits)
{
    // The one document against which every pasted form is compared. It has no file references and
    // no factory folders, so the code depends on nothing on disk.
    const auto doc = share::makeShare (rigWith ({}), "Ann", "v1.76.51", {});
    EXPECT_EQ (share::toCode (juce::ValueTree()), "");
    EXPECT_EQ (share::toXmlText (juce::ValueTree()), "");

    const auto code = share::toCode (doc);
    ASSERT_TRUE (code.startsWith ("VRN1-"));
    // Position 5 is just past the "VRN1-" prefix. What follows may hold only letters, digits, "-"
    // and "_", with no "=" padding, so it fits into a link without escaping.
    EXPECT_TRUE (code.substring (5).containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"));

    const auto body = code.substring (5);
    // Spaces and line breaks inside a code have to be dropped, yet words after it have to be left
    // out, and "have" or "x" consist of characters a code may hold too. Removing white space is
    // therefore not enough: the reader has to find out where the code ends. A full stop or the "?"
    // of a query cannot belong to a code and ends it at once.
    const juce::String pasted[] = {
        code,
        "  " + code + "\n",
        "VRN1-" + body.substring (0, 10) + "\r\n" + body.substring (10, 20) + "\n  " + body.substring (20),
        "VRN1-" + body.substring (0, 7) + " " + body.substring (7),
        code + " have fun with it",
        code + " x",
        code + ". Enjoy!",
        "Try this: " + share::linkFor (code),
        "https://example.org/p/" + code + "?ref=chat",
    };
    for (const auto& text : pasted)
    {
        const auto [read, status] = share::fromText (text);
        EXPECT_EQ (status, "") << text;
        EXPECT_TRUE (read.isEquivalentTo (doc)) << text;
    }

    // Each stage of reading has its own message. Twelve characters are three whole groups of four,
    // so the shortened code is still well-formed base64 and it is the compressed stream that lacks
    // its last nine bytes. A text with the prefix counts as an incomplete code, one without
    // prefix, link or markup as no code. Markup is judged by whether it parses, then by its root
    // in any letter case, its format number and its content.
    const struct { juce::String text; juce::String status; } refused[] = {
        { code.dropLastCharacters (12), "That code is incomplete. Copy the whole code and try again." },
        { "VRN1-", "That code is incomplete. Copy the whole code and try again." },
        { "VRN1-@@@", "That code is incomplete. Copy the whole code and try again." },
        { "hello", "Paste an VORN code (VRN1-...) or an share.vorn.app/p/ link." },
        { "<VORN_PRESET/>", "That isn't an VORN preset." },
        { "<VORN_RIG", "That isn't an VORN preset (it couldn't be read)." },
        { "<VORN_SHARE shareFmt=\"1\"/>", "That VORN preset is empty." },
        { "<vorn_share shareFmt=\"2\" minVersion=\"2.10\"><VORN_RIG/></vorn_share>",
          "This preset was made with a newer VORN (2.10 or later). Update VORN to open this preset." },
        { "<VORN_SHARE shareFmt=\"3\"><VORN_RIG/></VORN_SHARE>",
          "This preset was made with a newer VORN ( or later). Update VORN to open this preset." },
    };
    for (const auto& r : refused)
    {
        const auto [read, status] = share::fromText (r.text);
        EXPECT_EQ (status, r.status) << r.text;
        EXPECT_FALSE (read.isValid()) << r.text;
    }
}

TEST (Share, CodeOfAnotherEncoderReadsBack)
{
    // A round trip through toCode and fromText would pass even if both shared the same mistake.
    // This code is stored as test data, so it holds the reader to the format itself, including an
    // ampersand in a name and spaces in paths.
    const auto code = juce::File (VORN_TESTDATA_DIR "/share/python-zlib.code").loadFileAsString();
    const auto [doc, status] = share::fromText (code);
    ASSERT_EQ (status, "");
    EXPECT_EQ (doc["creator"].toString(), "Py");
    const auto rig = doc.getChildWithName ("VORN_RIG");
    EXPECT_EQ (rig["name"].toString(), "Zlib & Friends");
    EXPECT_EQ (filesOf (rig)["ampCapture"].toString(), "vorn-factory:Captures/Clean/amp one.nam");
    EXPECT_EQ (filesOf (rig, true)["ir1"].toString(), "vorn-factory:IRs/4x12 V30.wav");
}

TEST (Share, ReadingIsBoundedHoweverMuchTextFollowsOrInflates)
{
    // A bomb: a tiny code inflating to far more than any rig.
    const juce::MemoryBlock zeros (1 << 20, true);
    juce::MemoryOutputStream packed;
    {
        // Raw deflate has neither header nor checksum around it. The inner block matters: the
        // compressor writes the end of its stream when it is destroyed, so `packed` is complete
        // only after the closing brace.
        juce::GZIPCompressorOutputStream z (packed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        // With `<=` the loop goes on until the total has passed the bound. If the bound were 8
        // blocks of 1 MiB, the passes at 0 to 8 would write 9 blocks, one more than allowed.
        for (juce::int64 written = 0; written <= share::kMaxInflatedBytes; written += (juce::int64) zeros.getSize())
            z.write (zeros.getData(), zeros.getSize());
    }
    const auto bomb = "VRN1-" + share::base64UrlEncode (packed.getData(), packed.getDataSize());
    EXPECT_EQ (share::fromText (bomb).second, "That code is incomplete. Copy the whole code and try again.");

    // A stream that inflates to just under the bound (no document), pasted in hundreds of pieces:
    // each shorter run of pieces once inflated the stream again, hundreds of times over. The runs
    // read as one, and the paste is refused as what it holds.
    juce::MemoryBlock letters (1 << 20);
    letters.fillWith ('A');
    juce::MemoryOutputStream packedLetters;
    {
        juce::GZIPCompressorOutputStream z (packedLetters, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        // Starts at one block and stops with `<`, so the total stays below the bound: for a bound
        // of 8 blocks the passes at 1 to 7 write 7. One block more would reach the bound and test
        // the refusal of the bomb again.
        for (juce::int64 written = letters.getSize(); written < share::kMaxInflatedBytes; written += (juce::int64) letters.getSize())
            z.write (letters.getData(), letters.getSize());
    }
    const auto body = share::base64UrlEncode (packedLetters.getData(), packedLetters.getDataSize());
    juce::String pieces ("VRN1-");
    // Cuts the code every 200 characters. The separator is a line break after the pieces at 0,
    // 1000, 2000 and so on, and a space after the four in between, so both kinds of white space
    // occur.
    for (int at = 0; at < body.length(); at += 200)
        pieces << body.substring (at, at + 200) << (at % 1000 == 0 ? "\n" : " ");
    // Guards the test itself: should the bound shrink or the data pack tighter, there could be too
    // few pieces left for the repeated reading to matter.
    EXPECT_GT (pieces.length() / 200, 300);
    const auto [hostile, status] = share::fromText (pieces);
    EXPECT_FALSE (hostile.isValid());
    // This message, and not the one for an incomplete code, shows that the joined pieces did
    // inflate within the bound and that only the parsing of the letters failed.
    EXPECT_EQ (status, "That isn't an VORN preset (it couldn't be read).");

    // Thousands of words after a valid code still read in one or two tries.
    const auto code = share::toCode (share::makeShare (rigWith ({}), "", "v1", {}));
    // "ab" could belong to a code, so these 600,000 characters cannot be told from the code by
    // their alphabet.
    const auto words = juce::String::repeatedString (" ab", 200000);
    EXPECT_EQ (share::fromText (code + words).second, "");

    // A deeply nested document inside a short code is refused, not a stack overflow.
    const auto nested = juce::String::repeatedString ("<a>", 200000);
    juce::MemoryOutputStream packedNest;
    {
        juce::GZIPCompressorOutputStream z (packedNest, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        z.write (nested.toRawUTF8(), nested.getNumBytesAsUTF8());
    }
    // The 600,000 characters of opening tags pack into less than 2 KiB, so neither the length of
    // the code nor the inflated size gives this document away. The refusal has to come from its
    // depth, before a parser descends 200,000 levels.
    EXPECT_LT (packedNest.getDataSize(), 2048u);
    const auto nestCode = "VRN1-" + share::base64UrlEncode (packedNest.getData(), packedNest.getDataSize());
    EXPECT_EQ (share::fromText (nestCode).second, "That isn't an VORN preset (it couldn't be read).");
}

TEST (Share, DocumentsCarryFactoryReferencesAndEmbeddedFiles)
{
    UserDirScope scope;
    const Factory factory (scope.root);
    const auto& dirs = factory.dirs;
    const auto factoryAmp = writeFile (dirs.captures.getChildFile ("Crunch/amp 1.nam"), "{}");
    const auto factoryIr = writeFile (dirs.irs.getChildFile ("Cabs/4x12.wav"), "IR");
    // Lies in a subfolder on purpose. References to captures and IRs keep their path below the
    // factory folder, while a builtin file is known by its bare name: "sub/cab A.wav" becomes
    // "builtin/cab A.wav".
    const auto builtin = writeFile (dirs.builtin.getChildFile ("sub/cab A.wav"), "B");
    const auto own = writeFile (scope.root.getChildFile ("mine/own.wav"), "OWN");

    // Covers each kind of value FILES can hold here: a file from each of the three factory
    // folders, one of the player's own, a plain number that is no path, and a factory file named a
    // second time by chain B.
    const auto rig = rigWith ({ { "ampCapture", factoryAmp.getFullPathName() },
                                { "ir0", factoryIr.getFullPathName() },
                                { "ir1", own.getFullPathName() },
                                { "irB", builtin.getFullPathName() },
                                { "capFolderIndex", "2" } },
                              { { "ampCapture", factoryAmp.getFullPathName() } });
    const auto doc = share::makeShare (rig, "Ann", "v1.76.51", dirs);

    EXPECT_EQ (doc.getType().toString(), "VORN_SHARE");
    // Read by index, so this pins the order of the properties and not just their presence. A new
    // property has to come after these five or the list has to change.
    const char* order[] = { "shareFmt", "minVersion", "app", "name", "creator" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (doc.getPropertyName (i).toString(), order[i]);
    EXPECT_EQ ((int) doc["shareFmt"], 1);
    EXPECT_EQ (doc["minVersion"].toString(), "1.60");
    EXPECT_EQ (doc["name"].toString(), "Shared Rig");

    const auto shared = doc.getChild (0);
    EXPECT_EQ (filesOf (shared)["ampCapture"].toString(), "vorn-factory:Captures/Crunch/amp 1.nam");
    EXPECT_EQ (filesOf (shared)["ir0"].toString(), "vorn-factory:IRs/Cabs/4x12.wav");
    EXPECT_EQ (filesOf (shared)["irB"].toString(), "vorn-factory:builtin/cab A.wav");
    EXPECT_EQ (filesOf (shared, true)["ampCapture"].toString(), "vorn-factory:Captures/Crunch/amp 1.nam");
    // The player's own file keeps its full path here, and its EMBED entry carries the same path.
    // That equality is the link by which unpacking finds the reference to point at the new copy.
    EXPECT_EQ (filesOf (shared)["ir1"].toString(), own.getFullPathName());
    const auto embed = shared.getChildWithName ("EMBED");
    ASSERT_EQ (embed.getNumChildren(), 1) << "only the player's own file travels inside";
    EXPECT_EQ (embed.getChild (0)["path"].toString(), own.getFullPathName());

    // The share file and the code hold the same document.
    const auto xmlText = share::toXmlText (doc);
    EXPECT_TRUE (xmlText.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto file = writeFile (scope.root.getChildFile ("out/Shared Rig.vornpreset"), xmlText);
    EXPECT_TRUE (share::fromFile (file).first.isEquivalentTo (doc));
    EXPECT_TRUE (share::fromText (share::toCode (doc)).first.isEquivalentTo (doc));

    // On a machine with the same factory files the references become local paths again; the
    // embedded copy comes along for the import to unpack.
    const Factory there (scope.root.getChildFile ("there"));
    const auto localAmp = writeFile (there.dirs.captures.getChildFile ("Crunch/amp 1.nam"), "{}");
    const auto received = share::rigFromShare (doc, there.dirs);
    EXPECT_EQ (filesOf (received)["ampCapture"].toString(), localAmp.getFullPathName());
    EXPECT_EQ (filesOf (received, true)["ampCapture"].toString(), localAmp.getFullPathName());
    EXPECT_EQ (filesOf (received)["ir0"].toString(), "vorn-factory:IRs/Cabs/4x12.wav") << "not installed there";
    EXPECT_TRUE (received.getChildWithName ("EMBED").isValid());
    EXPECT_FALSE (share::rigFromShare (juce::ValueTree ("VORN_SHARE"), dirs).isValid());

    // A plain rig file reads as a share without creator, its root in any letter case.
    const auto plain = share::fromText ("<VORN_RIG name=\"Plain\"/>").first;
    // The reader wraps a bare rig in a share document and fills in format and name, so callers
    // handle one shape whatever was pasted. Leaving `creator` out, not empty, keeps an unsigned
    // rig distinguishable.
    EXPECT_EQ ((int) plain["shareFmt"], 1);
    EXPECT_EQ (plain["name"].toString(), "Plain");
    EXPECT_FALSE (plain.hasProperty ("creator"));
    const auto lower = share::fromText ("<vorn_rig name=\"Plain\"><FILES ir0=\"x\"/></vorn_rig>").first;
    EXPECT_EQ (share::rigFromShare (lower, dirs).getType().toString(), "VORN_RIG");
    EXPECT_EQ (filesOf (share::rigFromShare (lower, dirs))["ir0"].toString(), "x");
}

TEST (Share, FactoryIdPrecedenceAndEmptyFolders)
{
    const juce::File root ("/srv/content");
    // The IR folder lies inside the capture folder here, so a/b.wav is below both. If captures
    // were tried first, the id would be "Captures/IRs/a/b.wav" and not "IRs/a/b.wav".
    const share::FactoryDirs nested { root, root.getChildFile ("IRs"), {} };
    // An unset folder has an empty path and must not count as the parent of anything. Nothing in
    // this test creates these files, so an id follows from the path alone.
    const share::FactoryDirs noIrs { root.getChildFile ("Captures"), {}, juce::File ("/tmp/VORN-builtin") };
    const struct { const share::FactoryDirs* dirs; const char* path; const char* id; } cases[] = {
        { &nested, "/srv/content/IRs/a/b.wav", "vorn-factory:IRs/a/b.wav" },      // IR form first
        { &nested, "/srv/content/Amp/c.nam", "vorn-factory:Captures/Amp/c.nam" },
        { &nested, "/srv/other/c.nam", "" },
        { &nested, "/srv/content", "" },                                         // the folder itself is not inside
        { &noIrs, "/srv/content/IRs/x.wav", "" },
        { &noIrs, "/tmp/VORN-builtin/deep/cab.wav", "vorn-factory:builtin/cab.wav" },
        { &noIrs, "/srv/content/Captures/x.nam", "vorn-factory:Captures/x.nam" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (share::factoryId (juce::File (c.path), *c.dirs), c.id) << c.path;
}

TEST (Share, FactoryReferencesResolveOnlyInsideTheirFolder)
{
    UserDirScope scope;
    const Factory factory (scope.root);
    const auto good = writeFile (factory.dirs.irs.getChildFile ("ok.wav"), "IR");
    // Exists so that a refusal cannot be owed to a missing file: from factory/IRs one step up
    // leads to it, and from tmp/VORN-builtin two steps up and down into factory do.
    const auto secret = writeFile (scope.root.getChildFile ("factory/secret.wav"), "SECRET");
    writeFile (scope.root.getChildFile ("home/.ssh/id"), "KEY");

    // References that climb out are refused, but so are "IRs//ok.wav" and "IRs/./ok.wav", which
    // would end at the installed file: an empty part, a dot part or a "~" part is enough. A
    // reference that names no file after its folder stays as it is too.
    const char* refs[] = { "vorn-factory:IRs/../secret.wav", "vorn-factory:IRs//ok.wav", "vorn-factory:IRs/./ok.wav",
                           "vorn-factory:Captures/~/.ssh/id", "vorn-factory:Captures/", "vorn-factory:IRs",
                           "vorn-factory:builtin/../../factory/secret.wav" };
    for (const auto* ref : refs)
    {
        juce::ValueTree doc ("VORN_SHARE");
        // The good reference beside the bad one shows that a refusal concerns one key and does not
        // stop the others from resolving. The rig is built anew in each pass because a tree can
        // have only one parent.
        doc.appendChild (rigWith ({ { "ir0", ref }, { "ir1", "vorn-factory:IRs/ok.wav" } }), nullptr);
        const auto rig = share::rigFromShare (doc, factory.dirs);
        EXPECT_EQ (filesOf (rig)["ir0"].toString(), ref) << "stays missing";
        EXPECT_EQ (filesOf (rig)["ir1"].toString(), good.getFullPathName());
    }
    juce::ignoreUnused (secret);
}

TEST (Share, RigShareWithholdsCapturesWhoseTermsForbidPassingThemOn)
{
    UserDirScope scope;
    const auto dir = scope.root.getChildFile ("caps");
    const auto noredist = writeFile (dir.getChildFile ("a.nam"), "{\"metadata\": {\"license\": \"NOREDIST please\"}, \"weights\": [1]}");
    const auto empty = writeFile (dir.getChildFile ("b.nam"), "");
    // With metadata present, only the metadata counts: the forbidding words in "note" lie outside
    // it and do not hold the file back. The next file is not JSON at all, and there the words are
    // found in the raw text, in any letter case.
    const auto free = writeFile (dir.getChildFile ("c.nam"), "{\"metadata\": {\"license\": \"CC0\"}, \"note\": \"all rights reserved\"}");
    const auto textual = writeFile (dir.getChildFile ("d.nam"), "not json, but By-ND licensed");
    const auto noMeta = writeFile (dir.getChildFile ("e.NAM"), "{\"author\": \"Tone3000 user\"}");
    const auto lateWords = writeFile (dir.getChildFile ("f.nam"), "x" + juce::String::repeatedString (" ", 70000) + "noredist");
    const auto wav = writeFile (dir.getChildFile ("g.wav"), "all rights reserved");

    // Nine keys name seven different files, since a.nam appears once in the main chain and twice
    // in chain B. Files are counted, not keys, so the two counts below have to add up to 4 + 3 =
    // 7.
    const auto rig = rigWith ({ { "ampCapture", noredist.getFullPathName() },
                                { "pedalCapture0", empty.getFullPathName() },
                                { "pedalCapture1", free.getFullPathName() },
                                { "pedalCapture2", textual.getFullPathName() },
                                { "pedalCapture3", noMeta.getFullPathName() },
                                { "ir0", lateWords.getFullPathName() },
                                { "ir1", wav.getFullPathName() } },
                              { { "ampCapture", noredist.getFullPathName() }, { "pedalCapture0", noredist.getFullPathName() } });

    // Both counts are handed back through references. Starting at -1, which no count can be, makes
    // a value that was never set fail the checks.
    int embedded = -1, withheld = -1;
    const auto doc = share::makeRigShare (rig, "Ann", "v1.76.51", {}, embedded, withheld);
    EXPECT_EQ (withheld, 4) << "a.nam (once, however many keys), b.nam, d.nam, e.NAM";
    EXPECT_EQ (embedded, 3) << "c.nam (its metadata is clean), f.nam (words past 65,536 characters), g.wav";
    EXPECT_EQ (filesOf (doc.getChild (0))["ampCapture"].toString(), noredist.getFullPathName()) << "stays a plain path";

    const auto open = share::makeShare (rig, "Ann", "v1.76.51", {});
    EXPECT_EQ (open.getChild (0).getChildWithName ("EMBED").getNumChildren(), 7) << "the share panel embeds them all";
}

TEST (Share, LinksShareFilesAndTheirSniffing)
{
    UserDirScope scope;
    ::unsetenv ("VORN_SHARE_URL");
    EXPECT_EQ (share::linkFor ("VRN1-abc"), "https://share.vorn.app/p/VRN1-abc");
    ::setenv ("VORN_SHARE_URL", "https://rigs.example.org/", 1);
    // The address is read from the environment at each call, so a change takes effect at once. Its
    // closing slash is not doubled in the link.
    EXPECT_EQ (share::linkFor ("VRN1-abc"), "https://rigs.example.org/p/VRN1-abc");
    ::setenv ("VORN_SHARE_URL", "http://insecure.example.org", 1);
    EXPECT_EQ (share::linkFor ("VRN1-abc"), "https://share.vorn.app/p/VRN1-abc") << "only a secure address is taken";
    ::unsetenv ("VORN_SHARE_URL");

    // The length of a link around an empty code. With the default address that is 25, so 7975
    // letters make a link of exactly 8000 characters, the longest still offered, and 7976 make the
    // first that is not.
    const auto prefix = share::linkFor ("").length();
    EXPECT_TRUE (share::isLinkOffered (share::linkFor (juce::String::repeatedString ("a", 8000 - prefix))));
    EXPECT_FALSE (share::isLinkOffered (share::linkFor (juce::String::repeatedString ("a", 8001 - prefix))));

    const auto dir = scope.root.getChildFile ("sniff");
    // The root has to appear within the first eight lines: in "e" it stands on the eighth, in "f"
    // on the ninth. In "i" the line feed and the carriage return after it end two lines, which
    // moves the root from the eighth to the ninth. Lines are not the only bound, as "g" is a
    // single line whose root comes after 70,000 characters. The extension counts in any letter
    // case, but it has to be the right one.
    const struct { const char* name; juce::String content; bool isShare; } files[] = {
        { "a.vornpreset", "<?xml version=\"1.0\"?>\r\n\r\n<VORN_SHARE shareFmt=\"1\"/>", true },
        { "b.VORNPRESET", "<VORN_RIG/>", true },
        { "c.vornpreset", "<VORN_PRESET module=\"TIME LAB\"/>", false },
        { "d.vornrig", "<VORN_SHARE/>", false },
        { "e.vornpreset", "1\n2\n3\n4\n5\n6\n7\n<VORN_RIG/>", true },
        { "f.vornpreset", "1\n2\n3\n4\n5\n6\n7\n8\n<VORN_RIG/>", false },
        { "h.vornpreset", "1\r2\r\n3\r4\r\n5\r6\r\n7\r<VORN_RIG/>", true },   // CR and CR LF end a line each
        { "i.vornpreset", "1\n\r2\r3\r4\r5\r6\r7\r<VORN_RIG/>", false },       // LF then CR ends two
        { "j.vornpreset", "<VORN_\nRIG/>", true },                                 // the lines are joined
        { "g.vornpreset", juce::String::repeatedString ("x", 70000) + "<VORN_RIG/>", false },
    };
    for (const auto& f : files)
        EXPECT_EQ (share::isShareFile (writeFile (dir.getChildFile (f.name), f.content)), f.isShare) << f.name;
    EXPECT_FALSE (share::isShareFile (dir.getChildFile ("missing.vornpreset")));
    dir.getChildFile ("folder.vornpreset").createDirectory();
    EXPECT_FALSE (share::isShareFile (dir.getChildFile ("folder.vornpreset")));

    EXPECT_EQ (share::fromFile (dir.getChildFile ("missing.vornrig")).second, "That isn't an VORN preset (it couldn't be read).");
    EXPECT_EQ (share::fromFile (dir.getChildFile ("c.vornpreset")).second, "That isn't an VORN preset.");
}

TEST (Share, Base64UrlRoundTripsAndRefusesOtherCharacters)
{
    juce::Random random (7);
    // Sizes 0 to 5 cover each remainder of a division by three, where unpadded base64 differs: one
    // byte becomes two characters, two become three, three become four. The fixed seed gives the
    // same bytes in each run.
    for (size_t size : { 0u, 1u, 2u, 3u, 4u, 5u, 255u })
    {
        juce::MemoryBlock data (size);
        random.fillBitsRandomly (data.getData(), size);
        const auto text = share::base64UrlEncode (data.getData(), size);
        EXPECT_FALSE (text.containsAnyOf ("+/="));
        juce::MemoryBlock back;
        ASSERT_TRUE (share::base64UrlDecode (text, back)) << size;
        EXPECT_EQ (back, data);
    }
    juce::MemoryBlock out;
    // A lone "A" carries six bits, too few for a byte. The others hold characters of ordinary
    // base64 or a space; the decoder is strict, and dropping white space is left to the reading of
    // pasted text.
    for (const char* bad : { "A", "AB+C", "AB/C", "AB=", "AB C" })
        EXPECT_FALSE (share::base64UrlDecode (bad, out)) << bad;
}

TEST (Share, ImportKeepsOnlyTheFilesTheDocumentBrought)
{
    // A received rig that names files of this machine: the next share of it must not carry them.
    UserDirScope scope;
    const Factory factory (scope.root);
    // Makes "notes.txt" name a real file. Without it the relative reference would find nothing,
    // and its removal on import would prove nothing.
    const WorkingFolderScope cwd (scope.root.getChildFile ("cwd"));
    const auto localAmp = writeFile (factory.dirs.captures.getChildFile ("Clean/amp.nam"), "{}");
    writeFile (scope.root.getChildFile ("home/.ssh/id_rsa"), "KEY");
    const auto secret = writeFile (scope.root.getChildFile ("secret.txt"), "SECRET");
    writeFile (scope.root.getChildFile ("cwd/notes.txt"), "NOTES");
    scope.root.getChildFile ("caps").createDirectory();

    // Each reference reaches a local file by another way: through the home folder, a full path,
    // the working folder, and dots that climb from factory/IRs two levels up to secret.txt. Beside
    // them stand the forms an import may keep: a factory reference, installed or not, a number,
    // and the path of the embedded file. Chain B names that path in other letter case.
    const auto doc = received (rigWith ({ { "ampCapture", "~/.ssh/id_rsa" },
                                          { "ir0", secret.getFullPathName() },
                                          { "ir1", "notes.txt" },
                                          { "irB", "vorn-factory:IRs/../../secret.txt" },
                                          { "irB2", "vorn-factory:IRs/cab.wav" },
                                          { "spaceIr", "/Users/ann/space.wav" },
                                          { "pedalCapture0", "vorn-factory:Captures/Clean/amp.nam" },
                                          { "capFolder", scope.root.getChildFile ("caps").getFullPathName() },
                                          { "capFolderIndex", "2" } },
                                        { { "ampCapture", "~/.ssh/id_rsa" }, { "ir0", "/users/ANN/space.wav" } }),
                              { { "/Users/ann/space.wav", "space.wav", "SPACE" } });

    // Taken as it comes, every one of those paths would travel in the next share.
    auto asItComes = share::rigFromShare (doc, factory.dirs);
    // Changes the tree in place, pointing the references of embedded files at their copies. The
    // five files counted next are therefore this one copy and four reads of files the sender never
    // had.
    RigStore::extractEmbedded (asItComes, scope.root.getChildFile ("as it comes"));
    EXPECT_EQ (share::makeShare (asItComes, "", "v1", factory.dirs).getChild (0).getChildWithName ("EMBED").getNumChildren(), 5)
        << "space.wav, id_rsa, secret.txt, notes.txt and the secret again through the dots";

    const auto [rig, status] = share::importRig (doc, factory.dirs, "Gift", false);
    ASSERT_EQ (status, "");
    const auto folder = RigStore::importedFilesDir().getChildFile ("Gift");
    const auto copy = folder.getChildFile ("space.wav").getFullPathName();
    // Compares the whole set of keys, so a reference that should have gone fails as surely as one
    // that is missing. The sort is case-sensitive, and the expected keys have to be listed in that
    // order.
    const auto expectKeys = [] (const juce::ValueTree& files, const juce::StringArray& keys) {
        juce::StringArray names;
        for (int i = 0; i < files.getNumProperties(); ++i)
            names.add (files.getPropertyName (i).toString());
        names.sort (false);
        EXPECT_EQ (names.joinIntoString (","), keys.joinIntoString (","));
    };
    // "irB" and "irB2" are both unresolved factory references, but only the one without dots is
    // kept. The path in `capFolder` goes, while its index, being no path, stays.
    expectKeys (filesOf (rig), { "capFolderIndex", "irB2", "pedalCapture0", "spaceIr" });
    expectKeys (filesOf (rig, true), {}); // "/users/ANN/space.wav" is another file than the copy brought
    EXPECT_EQ (filesOf (rig)["spaceIr"].toString(), copy);
    EXPECT_EQ (filesOf (rig)["pedalCapture0"].toString(), localAmp.getFullPathName());
    EXPECT_EQ (filesOf (rig)["irB2"].toString(), "vorn-factory:IRs/cab.wav") << "not installed here: reported missing";
    EXPECT_TRUE (RigStore::load (RigStore::rigsDir(), "Gift", ".vornrig").isEquivalentTo (rig)) << "saved as returned";

    // Shares the rig as loaded from disk, not the tree in memory, because the saved file is what a
    // later share starts from.
    const auto next = share::makeShare (RigStore::load (RigStore::rigsDir(), "Gift", ".vornrig"), "", "v1", factory.dirs);
    const auto embed = next.getChild (0).getChildWithName ("EMBED");
    ASSERT_EQ (embed.getNumChildren(), 1) << "the next share carries only what the first one brought";
    EXPECT_EQ (embed.getChild (0)["path"].toString(), copy);
    EXPECT_EQ (filesOf (next.getChild (0))["pedalCapture0"].toString(), "vorn-factory:Captures/Clean/amp.nam");

    // A refused save unpacks nothing.
    folder.deleteRecursively();
    EXPECT_EQ (share::importRig (doc, factory.dirs, "Gift", false).second, "A preset called \"Gift\" already exists");
    EXPECT_EQ (share::importRig (doc, factory.dirs, "  ", false).second, "Please enter a name");
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (share::importRig (juce::ValueTree ("VORN_SHARE"), factory.dirs, "x", false).second, "That VORN preset is empty.");
}

// A disk that refuses one of the copies refuses the import: nothing saved, nothing left unpacked,
// the rigs already there as they were, and the message says why.
TEST (Share, ImportOnAFullDiskSavesNothingAndSaysSo)
{
    UserDirScope scope;
    const Factory factory (scope.root);
    const auto old = rigWith ({ { "ir0", "/x/old.wav" } });
    ASSERT_EQ (RigStore::save (RigStore::rigsDir(), "Old", ".vornrig", old, false), "");
    const auto oldFile = RigStore::rigsDir().getChildFile ("Old.vornrig");
    const auto oldText = oldFile.loadFileAsString();

    const std::string big (64 * 1024, 'c');
    // The small file comes first and fits under the limit of 16 KiB, the second has 64 KiB and
    // does not. The failure thus strikes when one copy is already written, which is the case where
    // something has to be taken back.
    const auto doc = received (rigWith ({ { "ir0", "/Users/ann/small.wav" }, { "ampCapture", "/Users/ann/big.nam" } }),
                              { { "/Users/ann/small.wav", "small.wav", "SMALL" }, { "/Users/ann/big.nam", "big.nam", big.c_str() } });
    // Declared outside the block so that the limit is gone before the checks run and only the
    // import itself works under it.
    vorn::share::ReadResult result;
    {
        ResourceLimit disk (RLIMIT_FSIZE, 16 * 1024);
        result = share::importRig (doc, factory.dirs, "Gift", false);
    }
    EXPECT_EQ (result.first.isValid(), false);
    EXPECT_TRUE (result.second.startsWith ("Couldn't write ")) << result.second;
    EXPECT_TRUE (result.second.contains ("big.nam")) << result.second;
    EXPECT_FALSE (RigStore::exists (RigStore::rigsDir(), "Gift", ".vornrig"));
    EXPECT_FALSE (RigStore::importedFilesDir().getChildFile ("Gift").exists()) << "the small copy went again";
    EXPECT_EQ (oldFile.loadFileAsString(), oldText);

    // With room again the same document imports whole.
    const auto [rig, status] = share::importRig (doc, factory.dirs, "Gift", false);
    ASSERT_EQ (status, "");
    EXPECT_EQ (juce::File (filesOf (rig)["ampCapture"].toString()).getSize(), (juce::int64) big.size());
}

// A received rig keeps what a rig holds: its own properties, parameters, file references and
// chain B's rig. Other children, a chain inside chain B and values past any real one's length go,
// so a short code cannot unpack into a rig of tens of megabytes that every rig listing reads.
TEST (Share, ReceivedRigsKeepOnlyWhatARigHolds)
{
    UserDirScope scope;
    const Factory factory (scope.root);
    auto rig = rigWith ({ { "ir0", "/x/cab.wav" } }, { { "ampCapture", "/x/b.nam" } });
    juce::ValueTree params ("PARAMS");
    params.setProperty ("ampGain", 0.25, nullptr);
    params.setProperty ("outGain", juce::String::repeatedString ("7", 1000), nullptr);
    rig.appendChild (params, nullptr);
    rig.setProperty ("pedalOrder", "pulsar,vodove", nullptr);
    rig.setProperty ("padding", juce::String::repeatedString ("x", 1 << 20), nullptr);
    // The handle from filesOf leads into `rig`, so this lengthens a reference of the rig under
    // test. Over-long values are thus tried in three places: on the root, in PARAMS and in FILES.
    filesOf (rig).setProperty ("spaceIr", "/x/" + juce::String::repeatedString ("y", 5000) + ".wav", nullptr);
    for (int i = 0; i < 100; ++i)
    {
        juce::ValueTree junk ("JUNK");
        junk.setProperty ("v", juce::String::repeatedString ("z", 1000), nullptr);
        rig.appendChild (junk, nullptr);
    }
    juce::ValueTree nested ("CHAIN_B");
    nested.appendChild (juce::ValueTree ("VORN_RIG"), nullptr);
    rig.getChildWithName ("CHAIN_B").getChild (0).appendChild (nested, nullptr);
    juce::ValueTree doc ("VORN_SHARE");
    doc.appendChild (rig, nullptr);

    const auto kept = share::rigFromShare (doc, factory.dirs);
    EXPECT_EQ (kept["gain"], juce::var (0.75));
    EXPECT_EQ (kept["pedalOrder"].toString(), "pulsar,vodove");
    EXPECT_FALSE (kept.hasProperty ("padding"));
    EXPECT_EQ (kept.getChildWithName ("PARAMS")["ampGain"], juce::var (0.25));
    EXPECT_FALSE (kept.getChildWithName ("PARAMS").hasProperty ("outGain"));
    EXPECT_FALSE (filesOf (kept).hasProperty ("spaceIr"));
    EXPECT_FALSE (kept.getChildWithName ("JUNK").isValid());
    EXPECT_EQ (filesOf (kept, true)["ampCapture"].toString(), "/x/b.nam");
    EXPECT_TRUE (kept.getChildWithName ("CHAIN_B").getChild (0).isValid());
    EXPECT_FALSE (kept.getChildWithName ("CHAIN_B").getChild (0).getChildWithName ("CHAIN_B").isValid());
    // The checks above name what must be gone; this one catches the rest. The rig went in with
    // more than a million characters of padding and 100 children of 1000 characters each, so
    // anything let through in bulk exceeds 4096.
    EXPECT_LT (kept.toXmlString().length(), 4096);
}

TEST (Share, NamesStartingWithATildeStayInTheirFolders)
{
    // JUCE reads a child name that starts with "~" as a home folder: "~" the player's, "~root"
    // root's, and a name like "~Lead" names nobody's and falls to the working folder.
    UserDirScope scope;
    const WorkingFolderScope cwd (scope.root.getChildFile ("cwd"));
    const juce::File places[] = { scope.root.getChildFile ("home"), scope.root.getChildFile ("cwd") };
    // Adding, renaming or removing an entry updates a folder's modification time, so even a
    // temporary file that is gone again leaves a trace. The call throws for a missing folder, so
    // both places have to exist by now.
    const auto changed = [] (const juce::File& folder) {
        return std::filesystem::last_write_time (folder.getFullPathName().toStdString());
    };
    const decltype (changed (places[0])) untouched[] = { changed (places[0]), changed (places[1]) };
    // Joins the path as text. getChildFile would itself read a leading "~" as a home folder, and
    // the checks would then look in the wrong place, just as the code under test must not.
    const auto byHand = [] (const juce::File& folder, const juce::String& name) {
        return juce::File (folder.getFullPathName() + "/" + name);
    };

    for (const juce::String name : { "~", "~root", "~Lead" })
    {
        // Saved rigs and presets.
        const auto presets = RigStore::presetsDir ("TIME LAB");
        ASSERT_EQ (RigStore::save (presets, name, ".vornpreset", juce::ValueTree ("VORN_PRESET"), false), "") << name;
        EXPECT_TRUE (byHand (presets, name + ".vornpreset").existsAsFile()) << name;
        EXPECT_TRUE (RigStore::list (presets, ".vornpreset").contains (name)) << name;
        EXPECT_TRUE (RigStore::load (presets, name, ".vornpreset").isValid()) << name;

        // Extracted files.
        const auto folder = scope.root.getChildFile ("extract");
        // The reference and the embedded entry carry the same path, as unpacking requires. The
        // file name is the tilde name itself, so here the copy is at stake, while the import
        // further down puts a plain cab.wav into a folder of that name.
        auto rig = rigWith ({ { "ampCapture", "/x/" + name } });
        juce::ValueTree embed ("EMBED");
        embed.appendChild (vorntest::embedEntry ("/x/" + name, name, "AMP"), nullptr);
        rig.appendChild (embed, nullptr);
        EXPECT_EQ (RigStore::extractEmbedded (rig, folder), 1) << name;
        EXPECT_EQ (filesOf (rig)["ampCapture"].toString(), byHand (folder, name).getFullPathName());
        EXPECT_EQ (byHand (folder, name).loadFileAsString(), "AMP") << name;

        // Imported rigs: the rig file and the folder of its files.
        const auto [imported, status] = share::importRig (received (rigWith ({ { "ir0", "/x/cab.wav" } }),
                                                                   { { "/x/cab.wav", "cab.wav", "CAB" } }),
                                                          {}, name, false);
        ASSERT_EQ (status, "") << name;
        EXPECT_TRUE (byHand (RigStore::rigsDir(), name + ".vornrig").existsAsFile()) << name;
        const auto files = byHand (RigStore::importedFilesDir(), name);
        EXPECT_EQ (filesOf (imported)["ir0"].toString(), byHand (files, "cab.wav").getFullPathName());
        EXPECT_EQ (byHand (files, "cab.wav").loadFileAsString(), "CAB") << name;
        EXPECT_TRUE (RigStore::remove (RigStore::rigsDir(), name, ".vornrig").isEmpty()) << name;
    }

    // Nothing was written to the home or working folder, not even a temporary moved away again.
    for (int i = 0; i < 2; ++i)
    {
        // An empty folder shows that nothing was left there, and the unchanged time that nothing
        // passed through. Only both together rule out a write that was undone.
        EXPECT_EQ (places[i].getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << places[i].getFullPathName();
        EXPECT_TRUE (changed (places[i]) == untouched[i]) << places[i].getFullPathName();
    }
}
} // namespace share_test
