// Where the content folders are found: the factory folder per kind, the factory listing, the
// player's IR folder from the settings and its listing in natural order with its cap, and folder
// scans that survive link cycles and stop at their entry and level limits. Every folder is made by the test.

#include "store/ContentFolders.h"
#include "store/RigStore.h"
#include "support/EnvScope.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace content_folders_test
{
using vorn::ContentFolders;
using vorn::RigStore;

juce::File touch (const juce::File& f)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText ("x");
    return f;
}

juce::StringArray namesOf (const juce::Array<juce::File>& files, const juce::File& root)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getRelativePathFrom (root));
    return names;
}

/** Fresh user settings and a content root of our own. */
struct ContentFoldersFixture : ::testing::Test
{
    UserDirScope user;
    juce::File content = user.root.getChildFile ("content");
    EnvScope contentDir { "VORN_CONTENT_DIR", content.getFullPathName() };
};

TEST_F (ContentFoldersFixture, TheContentVariableNamesEachKindsFolderWhetherItExistsOrNot)
{
    // Only "captures" exists: the variable still decides for IRs, and its folders are lower case.
    content.getChildFile ("captures").createDirectory();
    content.getChildFile ("IRs").createDirectory();
    EXPECT_EQ (ContentFolders::factoryDir (ContentFolders::captures), content.getChildFile ("captures"));
    EXPECT_EQ (ContentFolders::factoryDir (ContentFolders::irs), content.getChildFile ("irs"));
    EXPECT_EQ (ContentFolders::factoryFile (ContentFolders::irs, "Cabs/a.wav"), content.getChildFile ("irs/Cabs/a.wav"));
}

TEST_F (ContentFoldersFixture, FactoryFilesAreTheKindsFilesDirectlyInTheFolderSortedIgnoringCase)
{
    const auto irs = content.getChildFile ("irs");
    for (const char* name : { "b.wav", "A.aiff", "C.FLAC", "d.aif", "notes.txt", "sub/e.wav", "x.nam" })
        touch (irs.getChildFile (name));
    irs.getChildFile ("folder.wav").createDirectory();   // a folder is no IR, whatever its name
    EXPECT_EQ (namesOf (ContentFolders::factoryFiles (ContentFolders::irs), irs).joinIntoString ("|"), "A.aiff|b.wav|C.FLAC|d.aif");

    const auto captures = content.getChildFile ("captures");
    touch (captures.getChildFile ("Lead.nam"));
    touch (captures.getChildFile ("amp.NAM"));
    touch (captures.getChildFile ("cab.wav"));
    EXPECT_EQ (namesOf (ContentFolders::factoryFiles (ContentFolders::captures), captures).joinIntoString ("|"), "amp.NAM|Lead.nam");
}

TEST_F (ContentFoldersFixture, TheUserIrFolderCountsOnlyAsAnAbsoluteOrHomePathToAnExistingFolder)
{
    const auto home = user.root.getChildFile ("home");
    const auto atHome = home.getChildFile ("my irs");
    atHome.createDirectory();
    touch (user.root.getChildFile ("a file"));

    const struct { juce::var setting; juce::File expected; } cases[] = {
        { juce::var(), {} },
        { atHome.getFullPathName(), atHome },
        { "~/my irs", atHome },
        { "home/my irs", {} },                                         // relative: not a folder we can trust
        { user.root.getChildFile ("gone").getFullPathName(), {} },    // moved away since
        { user.root.getChildFile ("a file").getFullPathName(), {} },
        { 42, {} },
    };
    for (const auto& c : cases)
    {
        RigStore::setUiSetting ("userIrFolder", c.setting);
        EXPECT_EQ (ContentFolders::userIrDir(), c.expected) << c.setting.toString();
    }
}

TEST_F (ContentFoldersFixture, UserIrsAreListedInNaturalOrderAndCutAfterTwoThousand)
{
    const auto folder = user.root.getChildFile ("irs");
    folder.createDirectory();
    for (int i = 1; i <= 2500; ++i)
        folder.getChildFile ("IR " + juce::String (i) + ".wav").create();
    const auto listed = ContentFolders::userIrs (folder);
    ASSERT_EQ (listed.size(), 2000);
    EXPECT_EQ (listed[0].getFileName(), "IR 1.wav");
    EXPECT_EQ (listed[1].getFileName(), "IR 2.wav");    // 2 before 10: digits compare by value
    EXPECT_EQ (listed[9].getFileName(), "IR 10.wav");
    EXPECT_EQ (listed[1999].getFileName(), "IR 2000.wav");

    // Sub-folders are listed by their paths below the folder; other files are left out.
    const auto small = user.root.getChildFile ("small");
    // An accented name sorts beside its base letter, not before "A"; Chinese after the Latin names.
    for (const char* name : { "b/a 10.wav", "B/a 9.aiff", "a.flac", "b/a 2.wav", "readme.txt", "\xc3\x89" "cho.wav", "\xe9\x9f\xb3.wav",
                              "f.wav" })
        touch (small.getChildFile (juce::CharPointer_UTF8 (name)));
    EXPECT_EQ (namesOf (ContentFolders::userIrs (small), small).joinIntoString ("|"),
               juce::String (juce::CharPointer_UTF8 ("a.flac|b/a 2.wav|B/a 9.aiff|b/a 10.wav|\xc3\x89" "cho.wav|f.wav|\xe9\x9f\xb3.wav")));
    EXPECT_TRUE (ContentFolders::userIrs (user.root.getChildFile ("missing")).isEmpty());
    EXPECT_TRUE (ContentFolders::userIrs (small.getChildFile ("a.flac")).isEmpty());
}

TEST_F (ContentFoldersFixture, ScansReadAFolderReachedThroughLinksOnceAndEnd)
{
    const auto root = user.root.getChildFile ("linked");
    touch (root.getChildFile ("top.wav"));
    touch (root.getChildFile ("a/inner.wav"));
    const auto link = [] (const juce::File& at, const char* target)
    { ASSERT_EQ (::symlink (target, at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName(); };
    link (root.getChildFile ("a/up"), "..");         // back to the top: a cycle
    link (root.getChildFile ("a/self"), ".");        // itself: a cycle
    link (root.getChildFile ("again"), "a");         // the same folder under a second name
    link (root.getChildFile ("a/loop"), "../again"); // a cycle through another link

    // "a" may be read under either of its names, but only once.
    juce::StringArray found;
    for (const auto& f : ContentFolders::scan (root, ContentFolders::irs, true))
        found.add (f.getFileName());
    found.sort (false);
    EXPECT_EQ (found.joinIntoString ("|"), "inner.wav|top.wav");
    EXPECT_EQ (ContentFolders::userIrs (root).size(), 2);
}

TEST_F (ContentFoldersFixture, ScansStopAtTheirEntryLimit)
{
    // Entries are counted across folders and whatever their kind.
    const auto root = user.root.getChildFile ("many");
    for (int i = 0; i < 4; ++i)
    {
        touch (root.getChildFile ("top " + juce::String (i) + ".wav"));
        touch (root.getChildFile ("sub/deep " + juce::String (i) + ".wav"));
        touch (root.getChildFile ("sub/note " + juce::String (i) + ".txt"));
    }
    EXPECT_EQ (ContentFolders::scan (root, ContentFolders::irs, true).size(), 8);
    for (int limit : { 0, 3, 5, 9, 12 })
        EXPECT_LE (ContentFolders::scan (root, ContentFolders::irs, true, limit).size(), limit) << limit;
    // The top folder's 5 entries leave no room for "sub" under a limit of 5.
    EXPECT_LE (ContentFolders::scan (root, ContentFolders::irs, true, 5).size(), 4);

    // A folder of IRs only gives exactly as many as the limit lets it read.
    const auto flat = user.root.getChildFile ("flat");
    for (int i = 0; i < 6; ++i)
        touch (flat.getChildFile (juce::String (i) + ".wav"));
    EXPECT_EQ (ContentFolders::scan (flat, ContentFolders::irs, false, 4).size(), 4);
    EXPECT_EQ (ContentFolders::scan (flat, ContentFolders::irs, false).size(), 6);
}

TEST_F (ContentFoldersFixture, ScansGoNoDeeperThanTheirLevelLimit)
{
    // One IR at each of the levels either side of the limit, the folder's own entries being level 1.
    const auto root = user.root.getChildFile ("deep");
    juce::File dir = root;
    for (int level = 1; level <= ContentFolders::maxScanLevels + 1; ++level)
    {
        if (level >= ContentFolders::maxScanLevels - 1)
            touch (dir.getChildFile ("level " + juce::String (level) + ".wav"));
        dir = dir.getChildFile ("d");
    }
    juce::StringArray found;
    for (const auto& f : ContentFolders::scan (root, ContentFolders::irs, true))
        found.add (f.getFileNameWithoutExtension());
    found.sort (true);
    EXPECT_EQ (found.joinIntoString ("|"), "level " + juce::String (ContentFolders::maxScanLevels - 1) + "|level "
                                               + juce::String (ContentFolders::maxScanLevels));
}

} // namespace content_folders_test
