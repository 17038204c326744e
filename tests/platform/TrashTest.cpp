/*
 * Moves one item to the trash across a file system boundary twice, first under a file size limit
 * that breaks the copy, then without it. The failed move must leave the item whole and the trash
 * empty; the second must leave the bytes in the trash alone. Where both folders report the same
 * device, the test skips itself, as nothing would need copying.
 */
#include "platform/Trash.h"
#include "support/ResourceLimit.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace trash_test
{
using vorn::platform::moveToTrash;

TEST (Trash, AFullDiskKeepsAnItemThatMustBeCopiedToAnotherFileSystem)
{
    // The trash is under the data folder; an item on another file system is copied there and
    // deleted only once its copy is whole.
    UserDirScope scope;
    const auto elsewhere = juce::File ("/dev/shm").getNonexistentChildFile ("vorn-trash-test", "");
    struct stat a {}, b {};
    if (! elsewhere.createDirectory() || ::stat (elsewhere.getFullPathName().toRawUTF8(), &a) != 0
        || ::stat (scope.root.getFullPathName().toRawUTF8(), &b) != 0 || a.st_dev == b.st_dev)
    {
        elsewhere.deleteRecursively();
        GTEST_SKIP() << "no second file system here";
    }

    const auto item = elsewhere.getChildFile ("Lead.vornrig");
    juce::MemoryBlock content (200000);
    for (size_t i = 0; i < content.getSize(); ++i)
        content[i] = (char) (i * 7);
    ASSERT_TRUE (item.replaceWithData (content.getData(), content.getSize()));

    bool full = true;
    {
        // The item has 200000 bytes, so its last 1000 do not fit under this limit. The inner block
        // ends the limit's scope before the second move, which needs the full size.
        ResourceLimit disk (RLIMIT_FSIZE, 199000);   // room for all but the last buffer
        full = moveToTrash (item);
    }
    EXPECT_FALSE (full);
    juce::MemoryBlock kept;
    item.loadFileAsData (kept);
    EXPECT_EQ (kept, content) << "the item stays whole";
    EXPECT_EQ (scope.trash().getChildFile ("files").getNumberOfChildFiles (juce::File::findFiles), 0);
    EXPECT_EQ (scope.trash().getChildFile ("info").getNumberOfChildFiles (juce::File::findFiles), 0);

    EXPECT_TRUE (moveToTrash (item));
    EXPECT_FALSE (item.exists());
    juce::MemoryBlock trashed;
    scope.trash().getChildFile ("files/Lead.vornrig").loadFileAsData (trashed);
    EXPECT_EQ (trashed, content);
    elsewhere.deleteRecursively();
}
} // namespace trash_test
