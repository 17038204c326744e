// The bounded breadth-first folder walk: its level, entry and visitor stops, hidden folders left
// unread at the visitor's word, and a link back up the tree read once. Every folder is made by
// the test.

#include "store/FolderWalk.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>

namespace folder_walk_test
{
using vorn::FolderWalk;

/** root: a.txt, sub/ (b.txt, deeper/c.txt, up -> root), .hid/d.txt. Eight entries over three
    levels; the link is seen as an entry but its folder, the root, is not read again. */
struct FolderWalkTest : ::testing::Test
{
    // Runs before each test, once the members below are built. Each parent folder is made before
    // its file, and the link comes last because it needs sub to exist.
    void SetUp() override
    {
        for (const char* name : { "a.txt", "sub/b.txt", "sub/deeper/c.txt", ".hid/d.txt" })
        {
            root.getChildFile (name).getParentDirectory().createDirectory();
            root.getChildFile (name).replaceWithText ("x");
        }
        ASSERT_EQ (::symlink (root.getFullPathName().toRawUTF8(), root.getChildFile ("sub/up").getFullPathName().toRawUTF8()), 0);
    }

    UserDirScope user;
    // Initialised from user, so it must stay declared after it.
    juce::File root = user.root.getChildFile ("walk");
};

// Each case changes one limit or one answer of the visitor. Using up a limit exactly is still
// complete, as with 8 entries or 3 levels; the walk counts as cut only when something is left
// unread because of a limit.
TEST_F (FolderWalkTest, BoundsVisitorAndLinks)
{
    // Set as high as an int goes so that this limit decides no case; the entry and level limits on
    // either side of it do.
    constexpr auto noTime = (juce::uint32) INT_MAX;
    const auto all = "a.txt|sub|.hid|sub/b.txt|sub/deeper|sub/up|.hid/d.txt|sub/deeper/c.txt";
    const struct
    {
        const char* what;
        FolderWalk::Limits limits;
        bool skipHidden;
        const char* stopAt;
        FolderWalk::End end;
        const char* seen;   // sorted by level, then by name
    } cases[] = {
        { "everything, the loop read once", { 100, noTime, 64 }, false, "", FolderWalk::End::complete, all },
        { "three levels reach everything", { 100, noTime, 3 }, false, "", FolderWalk::End::complete, all },
        { "two levels leave the third unread", { 100, noTime, 2 }, false, "", FolderWalk::End::cut,
          "a.txt|sub|.hid|sub/b.txt|sub/deeper|sub/up|.hid/d.txt" },
        { "one level", { 100, noTime, 1 }, false, "", FolderWalk::End::cut, "a.txt|sub|.hid" },
        { "exactly the eight entries", { 8, noTime, 64 }, false, "", FolderWalk::End::complete, all },
        { "one entry short", { 7, noTime, 64 }, false, "", FolderWalk::End::cut, nullptr },
        { "a hidden folder left unread", { 100, noTime, 64 }, true, "", FolderWalk::End::complete,
          "a.txt|sub|.hid|sub/b.txt|sub/deeper|sub/up|sub/deeper/c.txt" },
        { "the visitor stops", { 100, noTime, 64 }, false, "sub/b.txt", FolderWalk::End::stopped, nullptr },
    };
    for (const auto& c : cases)
    {
        juce::StringArray seen;
        int lastLevel = 0;
        bool inOrder = true;
        const auto end = FolderWalk::walk (root, c.limits, [&] (const juce::DirectoryEntry& entry)
        {
            const auto path = entry.getFile().getRelativePathFrom (root);
            // The level is the number of path parts, so "sub/deeper/c.txt" is on level 3. Breadth
            // first means that this number never falls from one visit to the next.
            const int level = juce::StringArray::fromTokens (path, "/", {}).size();
            inOrder = inOrder && level >= lastLevel;   // breadth first
            lastLevel = level;
            seen.add (path);
            if (path == c.stopAt)
                return FolderWalk::Visit::stop;
            // The folder itself has been seen by now and stays in the list; only its content,
            // .hid/d.txt, is missing. The walk still ends as complete, since the visitor chose
            // this and no limit did.
            if (c.skipHidden && entry.isDirectory() && entry.isHidden())
                return FolderWalk::Visit::skipFolder;
            return FolderWalk::Visit::next;
        });
        EXPECT_EQ (end, c.end) << c.what;
        EXPECT_TRUE (inOrder) << c.what;
        // The entry that asked for the stop must be the last one seen, so no visit may follow it.
        if (c.end == FolderWalk::End::stopped)
            EXPECT_EQ (seen.strings.getLast(), c.stopAt) << c.what;
        // Entries of one folder come in whatever order the file system gives, so which ones are
        // seen before an early end is not fixed. Only their number can be checked.
        if (c.seen == nullptr)
        {
            EXPECT_LT (seen.size(), 8) << c.what;
            continue;
        }
        auto expected = juce::StringArray::fromTokens (c.seen, "|", {});
        // Both lists go through this sort, because the order within a folder is not fixed and the
        // expected text is not in strict name order either: it has .hid after sub. The slashes
        // give the level, so "sub/up" with one comes before "sub/deeper/c.txt" with two.
        const auto byLevelThenName = [] (juce::StringArray names)
        {
            std::sort (names.begin(), names.end(), [] (const juce::String& x, const juce::String& y)
            {
                const int lx = x.retainCharacters ("/").length(), ly = y.retainCharacters ("/").length();
                return lx != ly ? lx < ly : x < y;
            });
            return names;
        };
        EXPECT_EQ (byLevelThenName (seen), byLevelThenName (expected)) << c.what;
    }

    // No folder: nothing to read.
    int visits = 0;
    // A missing folder ends as complete and not as cut, and the visitor is not called.
    const auto none = FolderWalk::walk (root.getChildFile ("gone"), { 100, noTime, 64 }, [&] (const juce::DirectoryEntry&)
    {
        ++visits;
        return FolderWalk::Visit::next;
    });
    EXPECT_EQ (none, FolderWalk::End::complete);
    EXPECT_EQ (visits, 0);
}
} // namespace folder_walk_test
