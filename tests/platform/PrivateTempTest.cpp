/*
 * Checks the private folders and the file copies kept in them against a real file system, with the
 * runtime directory redirected for each test by a RuntimeDirScope. The first test follows the
 * folder from creation through repaired permissions to refusal when a link takes its place. The
 * second writes a copy, then spoils it in different ways and expects the next write to restore it.
 * Refusals show up as a null juce::File, which callers have to check for.
 */
#include "platform/PrivateTemp.h"
#include "support/RuntimeDirScope.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace private_temp_test
{
namespace
{
mode_t modeOf (const juce::File& f)
{
    // lstat describes a link itself, not its target. If the call fails, st stays zero and the mode
    // reads as 0, which no check here accepts.
    struct stat st {};
    ::lstat (f.getFullPathName().toRawUTF8(), &st);
    return st.st_mode & 0777;
}
} // namespace

TEST (PrivateTemp, FolderIsCreatedClosedAndRepairedButALinkIsRefused)
{
    RuntimeDirScope scope;
    const auto dir = vorn::platform::privateTempDir();
    ASSERT_EQ (dir, scope.root.getChildFile ("VORN"));
    EXPECT_EQ (modeOf (dir), 0700u);

    ::chmod (dir.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (vorn::platform::privateTempDir(), dir);
    EXPECT_EQ (modeOf (dir), 0700u) << "an opened-up folder is closed again before use";

    const auto sub = vorn::platform::privateTempSubDir ("VORN-builtin");
    EXPECT_EQ (sub, dir.getChildFile ("VORN-builtin"));
    EXPECT_EQ (modeOf (sub), 0700u);
    // Each of these would name the folder itself, its parent or something deeper, not a direct
    // child.
    for (auto bad : { "", ".", "..", "a/b" })
        EXPECT_EQ (vorn::platform::privateTempSubDir (bad), juce::File()) << bad;

    const auto child = vorn::platform::privateChildDir (sub, "rizuvirur");
    EXPECT_EQ (child, sub.getChildFile ("rizuvirur"));
    EXPECT_EQ (modeOf (child), 0700u);
    // A null parent gives a null result, so a refusal one level up carries through to the child.
    EXPECT_EQ (vorn::platform::privateChildDir (juce::File(), "rizuvirur"), juce::File());
    EXPECT_EQ (vorn::platform::privateChildDir (sub, "../x"), juce::File());

    // The real folder has to go first, as symlink fails when the name is taken.
    dir.deleteRecursively (false);
    const auto elsewhere = scope.root.getChildFile ("elsewhere");
    elsewhere.createDirectory();
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), dir.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (vorn::platform::privateTempDir(), juce::File()) << "a link in place of the folder is not ours";
}

TEST (PrivateTemp, CopyIsKeptOnlyWhenItsBytesMatch)
{
    RuntimeDirScope scope;
    const auto dir = vorn::platform::privateTempSubDir ("VORN-builtin");
    // sizeof counts the closing zero, so both arrays are 14 bytes and differ in one letter; size
    // alone cannot tell them apart.
    const char bytes[] = "capture bytes";
    const char other[] = "capture bytez";

    const auto f = vorn::platform::writePrivateCopy (dir, "a.nam", bytes, sizeof (bytes));
    ASSERT_TRUE (f.existsAsFile());
    EXPECT_TRUE (vorn::platform::fileHoldsBytes (f, bytes, sizeof (bytes)));
    EXPECT_FALSE (vorn::platform::fileHoldsBytes (f, other, sizeof (other)));
    // The first 13 bytes agree, but the file holds 14, so the length has to match as well.
    EXPECT_FALSE (vorn::platform::fileHoldsBytes (f, bytes, sizeof (bytes) - 1));

    // Same size, other bytes: rewritten, not trusted on size.
    f.replaceWithData (other, sizeof (other));
    EXPECT_EQ (vorn::platform::writePrivateCopy (dir, "a.nam", bytes, sizeof (bytes)), f);
    EXPECT_TRUE (vorn::platform::fileHoldsBytes (f, bytes, sizeof (bytes)));

    // A link under the name is replaced, and what it pointed at is left alone.
    const auto victim = scope.root.getChildFile ("victim.txt");
    victim.replaceWithText ("keep me");
    f.deleteFile();
    ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()), 0);
    // The target holds exactly these 7 bytes, so the refusal comes from the link, not the content.
    EXPECT_FALSE (vorn::platform::fileHoldsBytes (f, "keep me", 7));
    EXPECT_EQ (vorn::platform::writePrivateCopy (dir, "a.nam", bytes, sizeof (bytes)), f);
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    EXPECT_TRUE (vorn::platform::fileHoldsBytes (f, bytes, sizeof (bytes)));

    for (auto bad : { "", "..", "x/y.nam" })
        EXPECT_EQ (vorn::platform::writePrivateCopy (dir, bad, bytes, sizeof (bytes)), juce::File()) << bad;
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, "*.part").size(), 0) << "no temporary left behind";
}
} // namespace private_temp_test
