/*
 * Checks a small JSON store of yes/no answers kept under a key made of a file's name and its size
 * in bytes. Each test opens a UserDirScope before it asks for a path, then goes through keyFor,
 * store and answerFor and looks at the files left on disk. A key without an answer must give
 * nullopt, which is different from a stored false. The later tests put a broken, unwritable,
 * unopenable or non-regular store in the way and check which answers survive.
 */
#include "engine/rig/FullRigChoices.h"
#include "support/ResourceLimit.h"
#include "support/UserDirScope.h"
#include "support/WriteFailureLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace full_rig_choices_test
{
using vorn::FullRigChoices;

TEST (FullRigChoices, OneAnswerPerFileNameAndSize)
{
    UserDirScope user;
    const auto write = [&user] (const char* path, const char* text) {
        const auto f = user.root.getChildFile (path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    };
    // The text is plain ASCII, so four characters are four bytes and the key below ends in "|4".
    const auto original = write ("a/Plexi Amp+Cab.nam", "1234");
    FullRigChoices::store (FullRigChoices::keyFor (original), true);
    EXPECT_EQ (FullRigChoices::keyFor (original), "Plexi Amp+Cab.nam|4");

    // Each row writes a new file in another folder and looks its key up. The first row has other
    // contents but is still four bytes long, so it finds the answer given for the original:
    // neither folder nor contents take part in the key. The name is compared with its case.
    const struct { const char* path; const char* text; std::optional<bool> answer; } cases[] = {
        { "b/Plexi Amp+Cab.nam", "abcd", true },            // same name and size elsewhere
        { "c/Plexi Amp+Cab.nam", "12345", std::nullopt },   // the size changed
        { "d/Plexi AMP+Cab.nam", "1234", std::nullopt },    // renamed
    };
    for (const auto& c : cases)
        EXPECT_EQ (FullRigChoices::answerFor (FullRigChoices::keyFor (write (c.path, c.text))), c.answer) << c.path;
    // A key can be built without a file to measure: an empty File gives an empty name, and a
    // missing file counts as size 0.
    EXPECT_EQ (FullRigChoices::keyFor (juce::File()), "|0");
    EXPECT_EQ (FullRigChoices::keyFor (user.root.getChildFile ("gone.nam")), "gone.nam|0");
}

TEST (FullRigChoices, StoringKeepsEveryOtherAnswer)
{
    UserDirScope user;
    FullRigChoices::store ("A.nam|10", true);
    FullRigChoices::store ("B.nam|20", false);
    // The first key again with the opposite answer. The text compared below must hold it once,
    // still in front of B, so a repeated key replaces its value instead of adding a second entry.
    FullRigChoices::store ("A.nam|10", false);
    EXPECT_EQ (FullRigChoices::answerFor ("A.nam|10"), false);
    EXPECT_EQ (FullRigChoices::answerFor ("B.nam|20"), false);
    EXPECT_EQ (FullRigChoices::answerFor ("C.nam|30"), std::nullopt);

    // One multi-line object with CR LF line ends, written through a temporary that is gone.
    const auto text = FullRigChoices::file().loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // Only CR LF pairs and spaces are stripped, so a line feed on its own would stay in the text
    // and fail the comparison.
    EXPECT_EQ (text.replace ("\r\n", "").removeCharacters (" "), "{\"A.nam|10\":false,\"B.nam|20\":false}");
    EXPECT_EQ (FullRigChoices::file().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                                 | juce::File::ignoreHiddenFiles, "*"),
               1);
    // The count above skips hidden entries, so dot files are looked for separately; a leftover
    // temporary with such a name would show only here.
    EXPECT_EQ (FullRigChoices::file().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}

TEST (FullRigChoices, AStoreThatDoesNotParseIsKeptAsideBeforeItIsReplaced)
{
    UserDirScope user;
    const auto file = FullRigChoices::file();
    const auto bad = file.getSiblingFile ("fullrig-choices.json.bad");
    file.getParentDirectory().createDirectory();
    // Takes the plain ".bad" name beforehand, which forces the stores set aside in the loop onto
    // numbered names.
    bad.replaceWithText ("an older broken store");

    // Each broken store goes beside the ones kept before it, never over them.
    const juce::String cases[] = { "{\"A.nam|10\": true, ", "[true, false]", "\"text\"" };
    // Counts the ".bad" already there as the first, so the three rounds expect ".2.bad", ".3.bad"
    // and ".4.bad". The first case is cut off in the middle of an object; the other two hold no
    // object at the top level, which makes them just as unusable.
    int kept = 1;
    for (const auto& broken : cases)
    {
        file.replaceWithText (broken);
        EXPECT_EQ (FullRigChoices::answerFor ("A.nam|10"), std::nullopt) << broken;
        FullRigChoices::store ("B.nam|20", true);
        EXPECT_EQ (file.getSiblingFile ("fullrig-choices.json." + juce::String (++kept) + ".bad").loadFileAsString(), broken);
        EXPECT_EQ (FullRigChoices::answerFor ("B.nam|20"), true) << broken;
    }

    EXPECT_EQ (bad.loadFileAsString(), "an older broken store");

    // An empty store holds no answers to keep: nothing is put aside.
    bad.deleteFile();
    // With the older file still in place, the exists() check below could not tell whether this
    // store had been put aside under the same name.
    file.replaceWithText (" \r\n");
    FullRigChoices::store ("C.nam|30", false);
    EXPECT_FALSE (bad.exists());
    EXPECT_EQ (FullRigChoices::answerFor ("C.nam|30"), false);
}

TEST (FullRigChoices, AFullDiskOrAStoreThatCannotBeOpenedKeepsEveryAnswer)
{
    UserDirScope user;
    const auto file = FullRigChoices::file();
    FullRigChoices::store ("A.nam|10", true);
    FullRigChoices::store ("B.nam|20", false);
    juce::MemoryBlock before;
    file.loadFileAsData (before);

    WriteFailureLog reported;
    juce::String full, noDescriptor;
    {
        // No file may grow past 16 bytes here, and a store with three answers is longer than that,
        // so the write fails partway. Each limit has its own block so that the reads after it run
        // without it.
        ResourceLimit disk (RLIMIT_FSIZE, 16);
        full = FullRigChoices::store ("C.nam|30", true);
    }
    {
        // Descriptors 0, 1 and 2 are the standard streams, so a limit of 3 leaves no number free
        // and opening the store fails. The call must then give up: going on as if the store were
        // empty would write C alone and lose A and B.
        ResourceLimit descriptors (RLIMIT_NOFILE, 3);
        noDescriptor = FullRigChoices::store ("C.nam|30", true);
    }
    EXPECT_EQ (full, "Couldn't write " + file.getFullPathName() + ": the file is larger than the disk allows");
    EXPECT_EQ (noDescriptor, "Couldn't read " + file.getFullPathName() + ": the answer was not saved");
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, before) << "the old answers byte for byte";
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1) << "no \".bad\", no temporary";
    EXPECT_EQ (FullRigChoices::answerFor ("A.nam|10"), true);
    EXPECT_EQ (reported.failures(), juce::StringArray (full, noDescriptor)) << "both told to the window's reporter";
}

TEST (FullRigChoices, OnlyARegularFileIsRead)
{
    // A pipe in the store's place would block a plain reader for good.
    UserDirScope user;
    const auto file = FullRigChoices::file();
    file.getParentDirectory().createDirectory();
    // Asserted because without the pipe the lookup below would also give nullopt, for the plain
    // reason that no store exists.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (FullRigChoices::answerFor ("A.nam|10"), std::nullopt);
    FullRigChoices::store ("A.nam|10", true);
    // Since a pipe is not read, getting the answer back shows that store put a regular file in its
    // place.
    EXPECT_EQ (FullRigChoices::answerFor ("A.nam|10"), true);
}
} // namespace full_rig_choices_test
