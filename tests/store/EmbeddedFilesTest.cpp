/*
 * Follows files that travel inside a rig. Embedding returns a copy of the rig with an EMBED child,
 * whose entries hold each file's path, name and encoded data. Extraction takes such a rig, writes
 * the entries into a folder, points the matching FILES references of both chains at the written
 * files and removes EMBED. The path ties an entry to its references, while the name only suggests
 * what to call the file on disk. The later tests feed in clashing, unusable and excessive entries
 * and check that nothing lands outside the folder.
 */
#include "store/RigStore.h"
#include "support/RigTreeSupport.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace embedded_files_test
{
using vorn::RigStore;

namespace
{
using vorntest::writeFile;

/** A rig whose chain A and chain B refer to files by the given (key, path) pairs. */
juce::ValueTree rigWith (vorntest::FileRefs a, vorntest::FileRefs b = {})
{
    return vorntest::rigWith ("Embedded", a, b);
}

} // namespace

TEST (EmbeddedFiles, EmbedKeepsFirstMeetingOrderAndEachPathOnce)
{
    UserDirScope scope;
    const auto amp = writeFile (scope.root.getChildFile ("src/amp.nam"), "AMP");
    const auto ir = writeFile (scope.root.getChildFile ("src/cab.wav"), "IR");
    const auto pedal = writeFile (scope.root.getChildFile ("src/pedal.nam"), "PEDAL");
    const auto excluded = writeFile (scope.root.getChildFile ("factory/f.wav"), "F");

    // Three distinct files come out of these ten references: cab.wav first, then amp.nam, then
    // pedal.nam from chain B. The repeats of cab.wav and amp.nam add nothing, and the folder, the
    // index, the excluded file, the missing file and the factory reference are passed over.
    const auto rig = rigWith ({ { "ir0", ir.getFullPathName() },
                                { "ampCapture", amp.getFullPathName() },
                                { "ir1", ir.getFullPathName() },
                                { "capFolder", scope.root.getChildFile ("src").getFullPathName() },
                                { "capFolderIndex", "3" },
                                { "irB", excluded.getFullPathName() },
                                { "spaceIr", scope.root.getChildFile ("missing.wav").getFullPathName() },
                                { "pedalCapture0", "vorn-factory:Captures/x.nam" } },
                              { { "ampCapture", amp.getFullPathName() }, { "pedalCapture1", pedal.getFullPathName() } });
    // A ValueTree is a handle to shared data, so a plain copy would change along with the rig and
    // the comparison below could not fail.
    const auto before = rig.createCopy();

    // The filter answers true for a file that is to stay out.
    const auto out = RigStore::embedFiles (rig, [&] (const juce::File& f) { return f == excluded; });
    EXPECT_TRUE (rig.isEquivalentTo (before)) << "the caller's rig is not changed";
    // EMBED is expected as the last child, after all that the rig already had.
    const auto embed = out.getChild (out.getNumChildren() - 1);
    ASSERT_TRUE (embed.hasType ("EMBED"));
    ASSERT_EQ (embed.getNumChildren(), 3);
    const juce::File order[] = { ir, amp, pedal };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (embed.getChild (i)["path"].toString(), order[i].getFullPathName());
        EXPECT_EQ (embed.getChild (i)["name"].toString(), order[i].getFileName());
        juce::MemoryBlock data;
        EXPECT_TRUE (RigStore::decodeEmbedded (embed.getChild (i)["data"].toString(), data));
        EXPECT_EQ (data.toString(), order[i].loadFileAsString());
    }
    EXPECT_EQ (out.getChildWithName ("FILES")["ampCapture"].toString(), amp.getFullPathName()) << "paths stay as keys";
    // Files of both chains are gathered in the one EMBED at the top; the rig nested in chain B
    // gets none of its own.
    EXPECT_FALSE (out.getChildWithName ("CHAIN_B").getChild (0).getChildWithName ("EMBED").isValid());

    // With a missing file and an empty reference there is nothing to embed, and then no empty
    // EMBED is left behind either. An invalid tree gives an invalid tree back.
    const auto nothing = RigStore::embedFiles (rigWith ({ { "ir0", "/nowhere/x.wav" }, { "ir1", "" } }), {});
    EXPECT_FALSE (nothing.getChildWithName ("EMBED").isValid());
    EXPECT_FALSE (RigStore::embedFiles (juce::ValueTree(), {}).isValid());
}

TEST (EmbeddedFiles, SixtyFourMebibytesGoInAndOneByteMoreStaysOut)
{
    UserDirScope scope;
    const auto fits = scope.root.getChildFile ("fits.nam");
    const auto over = scope.root.getChildFile ("over.nam");
    fits.create();
    over.create();
    // truncate stretches the empty files to an exact length that reads as zeros, so the test need
    // not write the 64 MiB itself.
    ASSERT_EQ (::truncate (fits.getFullPathName().toRawUTF8(), RigStore::kMaxEmbeddedBytes), 0);
    ASSERT_EQ (::truncate (over.getFullPathName().toRawUTF8(), RigStore::kMaxEmbeddedBytes + 1), 0);

    const auto out = RigStore::embedFiles (rigWith ({ { "ampCapture", fits.getFullPathName() },
                                                      { "pedalCapture0", over.getFullPathName() } }), {});
    const auto embed = out.getChildWithName ("EMBED");
    // The limit is inclusive: the file of exactly kMaxEmbeddedBytes goes in, and the one a byte
    // longer is left out without spoiling the rest.
    ASSERT_EQ (embed.getNumChildren(), 1);
    EXPECT_EQ (embed.getChild (0)["path"].toString(), fits.getFullPathName());

    // And it comes back out whole.
    auto received = out.createCopy();
    // The target folder does not exist yet, so extraction has to create it.
    EXPECT_EQ (RigStore::extractEmbedded (received, scope.root.getChildFile ("in")), 1);
    EXPECT_EQ (scope.root.getChildFile ("in/fits.nam").getSize(), RigStore::kMaxEmbeddedBytes);
}

TEST (EmbeddedFiles, ExtractNumbersClashesReusesTwinsAndRewritesReferences)
{
    UserDirScope scope;
    const auto folder = scope.root.getChildFile ("Files/My Rig");
    // Two of these names are taken by other content, which forces a numbered name; the third holds
    // the same bytes as its entry and can be reused.
    writeFile (folder.getChildFile ("amp.nam"), "someone else's amp");
    writeFile (folder.getChildFile ("cab"), "other cab");
    writeFile (folder.getChildFile ("same.wav"), "SAME");

    auto rig = rigWith ({ { "ampCapture", "/Users/a/amp.nam" }, { "ir0", "/Users/a/cab" }, { "ir1", "/Users/a/same.wav" },
                          { "irB", "/Users/a/bad.wav" }, { "spaceIr", "/Users/a/noname" }, { "ir2", "/users/A/CAB" } },
                        { { "ampCapture", "/Users/a/amp.nam" }, { "ir0", "/Users/a/dots" }, { "ir1", "/Users/a/three" },
                          { "irB", "/Users/a/four" } });
    juce::ValueTree embed ("EMBED");
    embed.appendChild (vorntest::embedEntry ("/Users/a/amp.nam", "amp.nam", "AMP"), nullptr);
    embed.appendChild (vorntest::embedEntry ("/Users/a/cab", "cab", "CAB"), nullptr);
    embed.appendChild (vorntest::embedEntry ("/Users/a/same.wav", "same.wav", "SAME"), nullptr);
    embed.appendChild (vorntest::embedEntry ("/Users/a/noname", "///", "NONAME"), nullptr);
    embed.appendChild (vorntest::embedEntry ("/Users/a/dots", "..", "DOTS"), nullptr);
    embed.appendChild (vorntest::embedEntry ("/Users/a/three", "...", "THREE"), nullptr);
    embed.appendChild (vorntest::embedEntry ("/Users/a/four", "....", "FOUR"), nullptr);
    // All six bad entries carry the path that irB refers to. Had one of them been accepted, irB
    // would be rewritten and the count below would be more than 7.
    for (const char* badData : { "-1.AAAA", "99999999999.A", "3.AB", "4.AB?D", "", "no dot" })
    {
        // Built by hand because the data must stay the raw text given here.
        juce::ValueTree bad ("FILE");
        bad.setProperty ("path", "/Users/a/bad.wav", nullptr);
        bad.setProperty ("name", "bad.wav", nullptr);
        bad.setProperty ("data", badData, nullptr);
        embed.appendChild (bad, nullptr);
    }
    rig.appendChild (embed, nullptr);

    // Counts the entries that found a file, not the files written: same.wav is among the 7
    // although its twin on disk is reused.
    EXPECT_EQ (RigStore::extractEmbedded (rig, folder), 7);
    EXPECT_FALSE (rig.getChildWithName ("EMBED").isValid());
    const auto files = rig.getChildWithName ("FILES");
    const auto filesB = rig.getChildWithName ("CHAIN_B").getChild (0).getChildWithName ("FILES");

    // The number goes before the extension, so amp.nam becomes "amp (2).nam" and cab becomes "cab
    // (2)". A name with nothing usable in it becomes "file", and the four such entries are
    // numbered in the order they stand in EMBED. Both chains name the same amp, so both references
    // must end at the same file.
    const struct { juce::String value; const char* file; const char* content; } expected[] = {
        { files["ampCapture"], "amp (2).nam", "AMP" },
        { filesB["ampCapture"], "amp (2).nam", "AMP" },
        { files["ir0"], "cab (2)", "CAB" },
        { files["ir1"], "same.wav", "SAME" },     // identical file reused
        { files["spaceIr"], "file", "NONAME" },
        { filesB["ir0"], "file (2)", "DOTS" },    // ".." never names the parent folder
        { filesB["ir1"], "file (3)", "THREE" },   // JUCE lists no file named only with dots
        { filesB["irB"], "file (4)", "FOUR" },
    };
    for (const auto& e : expected)
    {
        EXPECT_EQ (e.value, folder.getChildFile (e.file).getFullPathName()) << e.file;
        EXPECT_EQ (folder.getChildFile (e.file).loadFileAsString(), e.content) << e.file;
    }
    EXPECT_EQ (files["irB"].toString(), "/Users/a/bad.wav") << "undecodable data is skipped";
    EXPECT_EQ (files["ir2"].toString(), "/users/A/CAB") << "a path in other letters names another file";
    // Three files were there before. Six are new: one for amp, one for cab and four called "file".
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 3 + 6) << "every file written is listed";
    EXPECT_EQ (folder.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 0)
        << "nothing is written outside the folder";
    // The first call took EMBED out of the rig, so a second one finds nothing to do.
    EXPECT_EQ (RigStore::extractEmbedded (rig, folder), 0);

    // Importing the same rig again writes nothing new.
    auto again = rigWith ({ { "ampCapture", "/Users/a/amp.nam" }, { "ir0", "/Users/a/amp3.nam" } });
    juce::ValueTree embed2 ("EMBED");
    embed2.appendChild (vorntest::embedEntry ("/Users/a/amp.nam", "amp.nam", "AMP"), nullptr);
    embed2.appendChild (vorntest::embedEntry ("/Users/a/amp3.nam", "amp.nam", "AMP 3"), nullptr);
    again.appendChild (embed2, nullptr);
    // Looking for a twin goes on through the numbered names. "AMP" differs from amp.nam but equals
    // "amp (2).nam", which is reused; "AMP 3" matches neither and goes to "amp (3).nam". Both
    // count.
    EXPECT_EQ (RigStore::extractEmbedded (again, folder), 2);
    EXPECT_EQ (again.getChildWithName ("FILES")["ampCapture"].toString(), folder.getChildFile ("amp (2).nam").getFullPathName());
    EXPECT_EQ (folder.getChildFile ("amp (3).nam").loadFileAsString(), "AMP 3");
}

TEST (EmbeddedFiles, OnlyCopiesTheRigNamesAreWrittenAndTheirCountIsBounded)
{
    // A hostile rig: thousands of copies of one name, every one named by a reference, and as
    // many that nothing names. Each name's clash is settled once, and the count is bounded.
    UserDirScope scope;
    const auto folder = scope.root.getChildFile ("Files/Many");
    auto rig = rigWith ({});
    // This handle shares the rig's own FILES node: properties set through it become references of
    // the rig, and after extraction it reads the rewritten values.
    auto files = rig.getChildWithName ("FILES");
    juce::ValueTree embed ("EMBED");
    for (int i = 0; i < 2000; ++i)
    {
        files.setProperty ("f" + juce::String (i), "/x/" + juce::String (i) + ".nam", nullptr);
        embed.appendChild (vorntest::embedEntry ("/x/" + juce::String (i) + ".nam", "a.nam", "copy " + juce::String (i)), nullptr);
        embed.appendChild (vorntest::embedEntry ("/y/" + juce::String (i) + ".nam", "b.nam", "unnamed " + juce::String (i)), nullptr);
    }
    rig.appendChild (embed, nullptr);

    // The unnamed entries stand between the named ones, yet the full number of named copies is
    // written, so an entry that nothing refers to does not use up the bound.
    EXPECT_EQ (RigStore::extractEmbedded (rig, folder), RigStore::kMaxEmbeddedFiles);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), RigStore::kMaxEmbeddedFiles);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "b*"), 0) << "a copy nothing names is not written";
    EXPECT_EQ (files["f0"].toString(), folder.getChildFile ("a.nam").getFullPathName());
    // Copy 0 takes a.nam and copy i takes "a (i + 1).nam", so copy 255 is the 256th and last file.
    // Copy 256 is one too many.
    EXPECT_EQ (folder.getChildFile ("a (256).nam").loadFileAsString(), "copy 255");
    EXPECT_EQ (files["f256"].toString(), "/x/256.nam") << "past the bound a reference keeps its text";
}

TEST (EmbeddedFiles, ExtractNeverFollowsALinkOutOfTheFolder)
{
    UserDirScope scope;
    const auto folder = scope.root.getChildFile ("Files/Linked");
    folder.createDirectory();
    const auto outside = scope.root.getChildFile ("outside.nam");
    // The target does not exist, so a plain existence check, which follows links, would report
    // amp.nam as free, and writing to it would create outside.nam.
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), folder.getChildFile ("amp.nam").getFullPathName().toRawUTF8()), 0);

    auto rig = rigWith ({ { "ampCapture", "/x/amp.nam" } });
    juce::ValueTree embed ("EMBED");
    embed.appendChild (vorntest::embedEntry ("/x/amp.nam", "amp.nam", "AMP"), nullptr);
    rig.appendChild (embed, nullptr);
    EXPECT_EQ (RigStore::extractEmbedded (rig, folder), 1);
    EXPECT_FALSE (outside.exists()) << "a dangling link is not written through";
    // The link itself counts as taking the name, so the file moves on to the next number.
    EXPECT_EQ (rig.getChildWithName ("FILES")["ampCapture"].toString(), folder.getChildFile ("amp (2).nam").getFullPathName());
}

TEST (EmbeddedFiles, ANameStartingWithATildeStaysInTheFolder)
{
    // JUCE reads a child name that starts with "~" as a home folder: such a name once landed in
    // the working folder of the program.
    UserDirScope scope;
    const auto folder = scope.root.getChildFile ("Files/Tilde");
    // The working folder belongs to the whole process, so it is kept here and put back right after
    // the extraction. A failing ASSERT between the switch and the restore would return early and
    // leave later tests in the temporary folder.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (scope.root.getChildFile ("cwd").createDirectory());
    scope.root.getChildFile ("cwd").setAsCurrentWorkingDirectory();

    auto rig = rigWith ({ { "ampCapture", "/x/amp.nam" } });
    juce::ValueTree embed ("EMBED");
    embed.appendChild (vorntest::embedEntry ("/x/amp.nam", "~amp.nam", "AMP"), nullptr);
    rig.appendChild (embed, nullptr);
    EXPECT_EQ (RigStore::extractEmbedded (rig, folder), 1);
    cwd.setAsCurrentWorkingDirectory();

    // The leading "./" keeps JUCE from reading the tilde as a home folder in the check itself. The
    // expected reference below is joined as plain text for the same reason.
    EXPECT_TRUE (folder.getChildFile ("./~amp.nam").existsAsFile());
    EXPECT_EQ (scope.root.getChildFile ("cwd").getNumberOfChildFiles (juce::File::findFiles), 0);
    EXPECT_EQ (rig.getChildWithName ("FILES")["ampCapture"].toString(),
               folder.getFullPathName() + "/~amp.nam");
}
} // namespace embedded_files_test
