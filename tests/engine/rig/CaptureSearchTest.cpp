/*
 * Checks how a stored capture path is turned into a file again, by looking for its file name in a
 * fixed order of folders and in an optional hint folder. The fixture keeps the content folder, the
 * user data root and home inside a temporary tree; its tests place empty files there and compare
 * the File that comes back. The plain tests after it cover the rules that go by name alone, and
 * the last resort when a capture is missing: switching to a built-in amp and returning a message.
 */
#include "engine/Params.h"
#include "engine/rig/CaptureSearch.h"
#include "store/ContentFolders.h"
#include "store/RigStore.h"
#include "support/EnvScope.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>

namespace capture_search_test
{
using vorn::CaptureSearch;

namespace
{
/** Sets one environment variable while it lives. */
/** Every search root in a fresh temporary folder: the factory content (roots 1 and 2), the user
    data root's "Captures" (3), the imported rigs' files (4) and a home folder for "~" hints. */
class CaptureSearchTest : public ::testing::Test
{
protected:
    // fallbackForTests is static and outlives the fixture, so it is saved here, emptied for the
    // test and put back in TearDown. The home folder is not created here; a test that needs it
    // makes it through touch.
    void SetUp() override
    {
        savedFallback = vorn::ContentFolders::fallbackForTests;
        vorn::ContentFolders::fallbackForTests = juce::File();
        factory().createDirectory();
        userCaptures().createDirectory();
        imported().createDirectory();
    }
    void TearDown() override { vorn::ContentFolders::fallbackForTests = savedFallback; }

    juce::File factory() const { return user.root.getChildFile ("content/captures"); }
    juce::File userCaptures() const { return vorn::RigStore::rootDir().getChildFile ("Captures"); }
    juce::File imported() const { return vorn::RigStore::importedFilesDir(); }
    juce::File home() const { return user.root.getChildFile ("home"); }

    // Empty files are enough, since the search goes by name and kind of file and these tests do
    // not load what it finds.
    static juce::File touch (const juce::File& f)
    {
        f.getParentDirectory().createDirectory();
        f.create();
        return f;
    }

    // Declaration order matters: content reads user.root while it is being built, so user has to
    // come before it.
    UserDirScope user;
    EnvScope content { "VORN_CONTENT_DIR", user.root.getChildFile ("content").getFullPathName() };
    juce::File savedFallback;
};
} // namespace

TEST_F (CaptureSearchTest, FindsTheStoredNameInTheRootsInOrder)
{
    // Roots 1 and 2 exist and hold other captures; root 3 holds the file directly, root 4 deeper.
    touch (factory().getChildFile ("Other.nam"));
    // Lead.nam also lies in root 4, so getting this one back shows that root 3 comes first.
    const auto direct = touch (userCaptures().getChildFile ("Lead.nam"));
    touch (imported().getChildFile ("rig/Lead.nam"));
    const auto deep = touch (imported().getChildFile ("a/b/c/Deep.nam"));
    touch (imported().getChildFile ("a/b/c/d/TooDeep.nam"));
    const auto lower = touch (imported().getChildFile ("x/lower case.nam"));

    // What counts is the part after the last slash or backslash. With an empty text or a trailing
    // slash no name is left, and the result is an empty File.
    const struct { const char* stored; juce::File expected; } cases[] = {
        { "C:\\Users\\me\\Captures\\Lead.nam", direct },   // written on another system
        { "/old/place/Lead.nam", direct },
        { "/old/Deep.nam", deep },                          // three folders below root 4
        { "/old/TooDeep.nam", {} },                          // four below: beyond the search
        { "/old/LOWER CASE.NAM", lower },                   // names match ignoring case
        { "/old/Missing.nam", {} },
        { "", {} },
        { "/old/folder/", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CaptureSearch::findCaptureByName (c.stored, {}), c.expected) << c.stored;
}

TEST_F (CaptureSearchTest, HiddenFoldersAreNotEnteredButHiddenFilesAreFound)
{
    touch (imported().getChildFile (".cache/Cached.nam"));
    const auto hiddenFile = touch (imported().getChildFile ("visible/.Hidden.nam"));
    EXPECT_EQ (CaptureSearch::findCaptureByName ("/x/Cached.nam", {}), juce::File());
    EXPECT_EQ (CaptureSearch::findCaptureByName ("/x/.Hidden.nam", {}), hiddenFile);
}

TEST_F (CaptureSearchTest, OnlyRegularFilesAreFound)
{
    // A pipe of the wanted name would block whoever reads the capture; the search passes it by.
    const auto pipeAt = [] (const juce::File& f) {
        f.getParentDirectory().createDirectory();
        // A failed ASSERT_EQ returns from the lambda alone, so the test itself would go on. The
        // macro also needs the lambda to return void.
        ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
    };
    // The pipe lies in an earlier root than the regular file, so the search has to go on after
    // meeting a name that fits but cannot be used.
    pipeAt (userCaptures().getChildFile ("Pipe.nam"));
    const auto real = touch (imported().getChildFile ("rig/Pipe.nam"));
    EXPECT_EQ (CaptureSearch::findCaptureByName ("/x/Pipe.nam", {}), real);

    pipeAt (imported().getChildFile ("deep/Only Pipe.nam"));
    EXPECT_EQ (CaptureSearch::findCaptureByName ("/x/Only Pipe.nam", {}), juce::File());

    // A folder of the wanted name is no capture either.
    imported().getChildFile ("Folder.nam").createDirectory();
    EXPECT_EQ (CaptureSearch::findCaptureByName ("/x/Folder.nam", {}), juce::File());
}

TEST_F (CaptureSearchTest, HintsAreAbsoluteAndTooBroadOnesGetOnlyTheDirectProbe)
{
    const auto inHome = touch (home().getChildFile ("InHome.nam"));
    touch (home().getChildFile ("music/BelowHome.nam"));
    const auto below = touch (home().getChildFile ("caps/amps/Below.nam"));
    // This folder is not one of the search roots, so only the hint could lead to Relative.nam.
    const auto elsewhere = user.root.getChildFile ("elsewhere");
    touch (elsewhere.getChildFile ("Relative.nam"));
    const auto relativeHint = elsewhere.getRelativePathFrom (juce::File::getCurrentWorkingDirectory());
    // Were this path absolute, the last case would no longer test a relative hint.
    ASSERT_FALSE (relativeHint.startsWithChar ('/'));

    const struct { const char* stored; juce::String hint; juce::File expected; } cases[] = {
        { "/x/InHome.nam", "~", inHome },                      // the home folder: direct probe only
        { "/x/BelowHome.nam", "~", {} },
        { "/x/Below.nam", "~/caps", below },                   // one level deeper: searched
        { "/x/Below.nam", home().getChildFile ("caps").getFullPathName(), below },
        { "/x/Relative.nam", relativeHint, {} },               // a relative hint is ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ (CaptureSearch::findCaptureByName (c.stored, c.hint), c.expected) << c.stored << " in " << c.hint;
}

TEST_F (CaptureSearchTest, DeepSearchStopsAfterFiveThousandEntries)
{
    // Level 1 holds "fill" and "a", level 2 the fillers and "a/b", level 3 the capture: the
    // capture is entry number fillers + 4 of the root's search.
    const auto root = imported();
    touch (root.getChildFile ("a/b/Far.nam"));
    const auto fill = root.getChildFile ("fill");
    fill.createDirectory();
    // The search goes level by level: 2 entries, then 4996 fillers and a/b, then Far.nam as number
    // 4996 + 4 = 5000, still within the limit. One more filler makes it number 5001, and it is
    // missed.
    for (int i = 0; i < 4996; ++i)
        fill.getChildFile ("f" + juce::String (i)).create();
    EXPECT_EQ (CaptureSearch::findCaptureByName ("/x/Far.nam", {}), root.getChildFile ("a/b/Far.nam"));

    fill.getChildFile ("one more").create();
    EXPECT_EQ (CaptureSearch::findCaptureByName ("/x/Far.nam", {}), juce::File());
}

TEST_F (CaptureSearchTest, TooBroadRoots)
{
    const auto homeDir = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The depth that is allowed depends on the place: /usr/share passes with two parts while
    // /home/someone does not, and below /run/media the user's name takes up a part, so a folder
    // passes only from the disk on.
    const struct { juce::String path; bool broad; } cases[] = {
        { "/", true },
        { "/tmp", true },                 // directly below the file-system root
        { "/home", true },
        { "/home/someone", true },        // a user's home
        { "/media/stick", true },         // mounted volume tops
        { "/mnt/disk", true },
        { "/run/media/someone", true },
        { "/Volumes/Disk", true },
        { "/Users/someone", true },
        { homeDir.getFullPathName(), true },
        { "/media/stick/captures", false },
        { "/home/someone/captures", false },
        { "/run/media/someone/disk", false },
        { "/usr/share", false },
        { homeDir.getChildFile ("caps").getFullPathName(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CaptureSearch::isTooBroadRoot (juce::File (c.path)), c.broad) << c.path;
    // A File without a path counts as too broad as well.
    EXPECT_TRUE (CaptureSearch::isTooBroadRoot (juce::File()));
}

TEST (CaptureSearch, TestCaptures)
{
    // Fixed names must match as a whole, in any case: LSTM.nam is a test capture, lstm2.nam is
    // not. The vorn-test mark has to begin the file name, so my vorn-test.nam is left out.
    const struct { const char* path; bool test; } cases[] = {
        { "/home/u/src/example_models/amp.nam", true },
        { "/home/u/proj/tests/models/amp.nam", true },
        { "/caps/VORN-TEST-amp.nam", true },
        { "/caps/vorn-Test-amp.nam", true },
        { "/caps/LSTM.nam", true },
        { "/caps/wavenet_a1_standard.nam", true },
        { "/caps/a2.nam", true },
        { "/caps/lstm2.nam", false },
        { "/caps/Example_Models/amp.nam", false },   // the folder test is case-sensitive
        { "/caps/my vorn-test.nam", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CaptureSearch::isTestCapture (juce::File (c.path)), c.test) << c.path;
}

TEST (CaptureSearch, ClosestBuiltinAmpByName)
{
    // The order of the words counts: Clean Bass gives 0 and Bass Clean gives 4. An empty name
    // gives 2.
    const struct { const char* name; int amp; } cases[] = {
        { "Bass Monster.nam", 4 }, { "My Clean Amp.nam", 0 }, { "Crunchy.nam", 1 }, { "Pedal Platform.nam", 1 },
        { "Lead.nam", 2 },         { "Clean Bass.nam", 0 },   { "Bass Clean.nam", 4 }, { "", 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vorn::VornProcessor::closestBuiltinAmpFor (c.name), c.amp) << c.name;
}

TEST (CaptureSearch, FallbackSwitchesOnlyACaptureAmp)
{
    UserDirScope user;
    // Other tests may use this processor too, so each case sets the model it starts from instead
    // of relying on what was left.
    auto& p = sharedProcessor();
    auto* model = p.apvts.getParameter ("ampModel");
    const auto setModel = [model] (int m) { model->setValueNotifyingHost (model->convertTo0to1 ((float) m)); };
    const auto current = [model] { return juce::roundToInt (model->convertFrom0to1 (model->getValue())); };

    // The replacement agrees with the name rules tested above: Clean gives 0, Bass gives 4, and an
    // empty path gives 2, with (no file) in the message where the name would be.
    const struct { int model; const char* stored; const char* message; int after; } cases[] = {
        { 3, "C:\\caps\\Clean Twin.nam",
          "Capture not found: Clean Twin.nam. Switched the amp to VADUDA. Put the .nam back in VORN's Captures "
          "folder, or pick one in the amp section.", 0 },
        { 3, "/caps/Bass Rig.nam",
          "Capture not found: Bass Rig.nam. Switched the amp to DIVEZI DO. Put the .nam back in VORN's Captures "
          "folder, or pick one in the amp section.", 4 },
        { 3, "",
          "Capture not found: (no file). Switched the amp to RIVAVOVORA. Put the .nam back in VORN's Captures "
          "folder, or pick one in the amp section.", 2 },
        { 1, "/caps/Clean Twin.nam", "", 1 },   // DOZO plays: nothing to report or change
    };
    for (const auto& c : cases)
    {
        setModel (c.model);
        EXPECT_EQ (p.fallbackFromMissingCapture (c.stored), c.message) << c.stored;
        EXPECT_EQ (current(), c.after) << c.stored;
    }
}
} // namespace capture_search_test
