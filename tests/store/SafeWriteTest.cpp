#include "store/SafeWrite.h"
#include "support/ResourceLimit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace safe_write_test
{
using vorn::SafeWrite;

namespace
{
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

juce::MemoryBlock pattern (size_t size)
{
    juce::MemoryBlock m (size);
    for (size_t i = 0; i < size; ++i)
        static_cast<char*> (m.getData())[i] = (char) ('a' + i % 26);
    return m;
}

/** Every entry of the folder, hidden ones (a temporary) included. */
int entriesIn (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}
} // namespace

TEST (SafeWrite, AFullDiskKeepsTheOldFileByteForByteAndSaysWhy)
{
    const auto dir = juce::File::createTempFile ("safewrite");
    dir.createDirectory();
    const auto target = dir.getChildFile ("settings.json");
    target.replaceWithText ("the old contents\r\n");
    const auto old = bytesOf (target);
    const auto tooLarge = "Couldn't write " + target.getFullPathName() + ": the file is larger than the disk allows";

    // Where the disk runs out: in the one write the close finds, past the first of several
    // buffers, or in the very last buffer (the write JUCE's streams never checked).
    const struct { const char* where; size_t size; rlim_t room; } cases[] = {
        { "a small file", 100, 50 },
        { "a file of many buffers", 300000, 100000 },
        { "the last buffer", 64 * 1024 + 100, 64 * 1024 + 10 },
    };
    for (const auto& c : cases)
    {
        const auto data = pattern (c.size);
        juce::String whole, streamed;
        {
            ResourceLimit disk (RLIMIT_FSIZE, c.room);
            whole = SafeWrite::replace (target, data.getData(), data.getSize());
            SafeWrite w (target);
            auto stream = w.createStream();
            for (size_t at = 0; at < c.size; at += 1000)
                stream->write (static_cast<const char*> (data.getData()) + at, std::min<size_t> (1000, c.size - at));
            streamed = w.commit();
        }
        EXPECT_EQ (whole, tooLarge) << c.where;
        EXPECT_EQ (streamed, tooLarge) << c.where;
        EXPECT_EQ (bytesOf (target), old) << c.where;
        EXPECT_EQ (entriesIn (dir), 1) << c.where << ": no temporary left behind";
    }

    const auto data = pattern (300000);
    EXPECT_EQ (SafeWrite::replace (target, data.getData(), data.getSize()), "");
    EXPECT_EQ (bytesOf (target), data);
    EXPECT_EQ (entriesIn (dir), 1);
    dir.deleteRecursively();
}

TEST (SafeWrite, WritesBesideTheTargetOnlyAndKeepsItsPermissions)
{
    const auto dir = juce::File::createTempFile ("safewrite");
    dir.createDirectory();

    // A private file stays private.
    const auto privateFile = dir.getChildFile ("private.json");
    privateFile.replaceWithText ("{}");
    ::chmod (privateFile.getFullPathName().toRawUTF8(), 0600);
    EXPECT_EQ (SafeWrite::replaceWithText (privateFile, "{\n}"), "");
    struct stat st {};
    ASSERT_EQ (::stat (privateFile.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0600u);
    EXPECT_EQ (privateFile.loadFileAsString(), "{\r\n}") << "line ends written as asked";

    // Names JUCE would read as a home folder, and names at the file system's length limit (in
    // bytes: 60 guitars of four bytes each and the extension), are written in the folder itself.
    const auto guitars = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb8")), 60) + ".vornrig";
    ASSERT_EQ (guitars.getNumBytesAsUTF8(), 248u);
    for (const auto& name : { juce::String ("~demo.vornrig"), juce::String ("~"), juce::String::repeatedString ("n", 255), guitars })
    {
        const juce::File target (dir.getFullPathName() + "/" + name);
        EXPECT_EQ (SafeWrite::replaceWithText (target, "x"), "") << name;
        EXPECT_EQ (target.loadFileAsString(), "x") << name;
    }
    EXPECT_EQ (entriesIn (dir), 5);

    // Places that cannot take the file say so in plain words and change nothing.
    const auto folder = dir.getChildFile ("folder");
    folder.getChildFile ("inside").create();
    const auto missing = dir.getChildFile ("missing/x.json");
    EXPECT_EQ (SafeWrite::replaceWithText (folder, "x"), "Couldn't write " + folder.getFullPathName() + ": a folder has that name");
    EXPECT_EQ (SafeWrite::replaceWithText (missing, "x"), "Couldn't write " + missing.getFullPathName() + ": its folder is missing");
    EXPECT_TRUE (folder.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (entriesIn (dir), 6);
    dir.deleteRecursively();
}

TEST (SafeWrite, AStreamWriterMayGoBackToRewriteItsHeader)
{
    const auto dir = juce::File::createTempFile ("safewrite");
    dir.createDirectory();
    const auto target = dir.getChildFile ("take.wav");
    target.replaceWithText ("old take");

    juce::String status;
    {
        SafeWrite w (target);
        auto stream = w.createStream();
        stream->write ("....", 4);
        stream->write (pattern (100000).getData(), 100000);
        EXPECT_EQ (stream->getPosition(), 100004);
        EXPECT_TRUE (stream->setPosition (0));
        stream->write ("HEAD", 4);
        EXPECT_EQ (target.loadFileAsString(), "old take") << "nothing replaced before the commit";
        status = w.commit();
    }
    EXPECT_EQ (status, "");
    const auto written = bytesOf (target);
    ASSERT_EQ (written.getSize(), 100004u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (written.getData()), 4), "HEAD");

    // A writer that gives up leaves the old file: nothing is renamed without a commit.
    {
        SafeWrite w (target);
        w.write ("half", 4);
    }
    EXPECT_EQ (bytesOf (target), written);
    EXPECT_EQ (entriesIn (dir), 1);
    dir.deleteRecursively();
}
} // namespace safe_write_test
