/*
 * Drives RigStore's static calls on real files: settings kept as one JSON file, and rigs saved,
 * listed, loaded, renamed and trashed as XML files. Every test but the sanitizing one works inside
 * a UserDirScope. Writing calls answer with an empty string on success and otherwise with a
 * message, so the tests compare whole messages. Files are also written behind the store's back, to
 * stand for hand edits, other programs and damage. Failures come from process limits or from a
 * file or folder placed in the way.
 */
#include "store/NameText.h"
#include "store/RigStore.h"
#include "support/ResourceLimit.h"
#include "support/UserDirScope.h"
#include "support/WriteFailureLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace rig_store_test
{
using vorn::RigStore;

namespace
{
// Holds the dot as well, so it can be joined straight onto a stem: "a" + ext gives a.vornrig.
const juce::String ext (".vornrig");

// The tree has no "name" property, so a name seen later in a file or a loaded tree was put there
// by save or rename. The marker tells which of several saves under one name is on disk.
juce::ValueTree rig (const juce::String& marker = "x")
{
    juce::ValueTree t ("VORN_RIG");
    t.setProperty ("gain", 0.5, nullptr);
    t.setProperty ("marker", marker, nullptr);
    return t;
}

// Writes around RigStore, for content that save would not produce. The folder is made first
// because a new scope has no Rigs folder until something creates it.
juce::File writeFile (const juce::File& f, const juce::String& content)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText (content);
    return f;
}

// Raw bytes, so that line ends count in a comparison. A file that cannot be read gives an empty
// block, not an error.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}
} // namespace

// Forbidden characters are dropped, not replaced: "a/b:c" gives "abc". Blanks at the ends go
// before the leading dots do, which is why ". hidden" keeps its inner space. "Untitled" is chosen
// last, once nothing is left, so "///" gets it as well as a blank name.
TEST (RigStore, SanitizeTurnsDisplayNamesIntoFileNames)
{
    const struct { const char* in; const char* out; } cases[] = {
        { "   ", "Untitled" },
        { "a/b:c", "abc" },
        { "...x", "x" },
        { "///", "Untitled" },
        { "  Lead *Tone*?  ", "Lead Tone" },
        { ". hidden", " hidden" },     // the space after the dots stays at the front
        { "\"#@,;<>^|\\", "Untitled" },
        { "Ünïcode Rig", "Ünïcode Rig" },
    };
    // The pointers are wrapped as UTF-8 because a juce::String made from a plain char pointer
    // expects ASCII, and the last row is not.
    for (const auto& c : cases)
        EXPECT_EQ (RigStore::sanitize (juce::CharPointer_UTF8 (c.in)), juce::String (juce::CharPointer_UTF8 (c.out))) << c.in;

    // 200 characters come back as 128. length() counts characters, not bytes, so an accented name
    // of that length takes more than 128 bytes on disk.
    const auto longName = juce::String::repeatedString ("a", 200);
    EXPECT_EQ (RigStore::sanitize (longName).length(), 128);
}

TEST (RigStore, RootFollowsTheEnvironmentAndIsNeverCreatedByAsking)
{
    UserDirScope scope;
    EXPECT_EQ (RigStore::rootDir(), scope.user());
    EXPECT_EQ (RigStore::rigsDir(), scope.user().getChildFile ("Rigs"));
    EXPECT_EQ (RigStore::presetsDir ("TIME LAB"), scope.user().getChildFile ("Presets/TIME LAB"));
    EXPECT_EQ (RigStore::importedFilesDir(), scope.user().getChildFile ("Rigs/Files"));

    ::setenv ("VORN_USER_DIR", "", 1);
    // The choice falls through in steps: a VORN_USER_DIR with content wins, then XDG_CONFIG_HOME
    // with "VORN" below it, then .config/VORN in the home folder once that variable is gone too.
    EXPECT_EQ (RigStore::rootDir(), scope.root.getChildFile ("config/VORN")) << "an empty variable means the default";
    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (RigStore::rootDir(), scope.root.getChildFile ("home/.config/VORN"));
    ::setenv ("VORN_USER_DIR", "~/elsewhere", 1);
    // No shell expands the "~" here, so the store has to do it. The player's own folder is taken
    // as it is, with no "VORN" added.
    EXPECT_EQ (RigStore::rootDir(), scope.root.getChildFile ("home/elsewhere"));
    EXPECT_FALSE (RigStore::rootDir().exists());
}

TEST (RigStore, SettingsAreCrLfJsonWithoutMarkAndKeepTheirOrder)
{
    UserDirScope scope;
    const auto file = scope.user().getChildFile ("ui-settings.json");
    EXPECT_TRUE (RigStore::uiSetting ("showTips").isVoid()) << "a missing file reads as empty";

    RigStore::setUiSetting ("showTips", false);
    RigStore::setUiSetting ("shareCreator", "Ann");
    // The var made from this pointer below takes a counted reference to the object, so nothing
    // here deletes it.
    auto setup = new juce::DynamicObject();
    setup->setProperty ("mode", 2);
    setup->setProperty ("name", "Interface");
    setup->setProperty ("trimDb", -3.5);
    RigStore::setUiSetting ("inputSetup", juce::var (setup));
    RigStore::setUiSetting ("showTips", true);   // replaced in place
    RigStore::setUiSetting ("defaultRig", juce::var());

    const auto bytes = bytesOf (file);
    const auto text = bytes.toString();
    ASSERT_GT (bytes.getSize(), 3u);
    EXPECT_NE ((unsigned char) text[0], 0xef) << "no byte-order mark";
    EXPECT_TRUE (text.contains ("\r\n"));
    // With each CR LF pair taken out, an LF still present would be one that had no CR before it.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";
    // showTips was written first and then once more after the other keys, so its place at the
    // front shows that a changed value keeps its position.
    EXPECT_LT (text.indexOf ("showTips"), text.indexOf ("shareCreator"));
    EXPECT_LT (text.indexOf ("shareCreator"), text.indexOf ("inputSetup"));
    // The text itself is searched because a stored null and a key that is absent both read back as
    // void, as the checks on "defaultRig" and "missing" show.
    EXPECT_TRUE (text.contains ("null"));

    EXPECT_EQ (RigStore::uiSetting ("showTips"), juce::var (true));
    EXPECT_EQ (RigStore::uiSetting ("shareCreator").toString(), "Ann");
    EXPECT_EQ ((int) RigStore::uiSetting ("inputSetup")["mode"], 2);
    EXPECT_DOUBLE_EQ ((double) RigStore::uiSetting ("inputSetup")["trimDb"], -3.5);
    EXPECT_TRUE (RigStore::uiSetting ("defaultRig").isVoid());
    EXPECT_TRUE (RigStore::uiSetting ("missing").isVoid());

    RigStore::removeUiSetting ("notThere");
    EXPECT_EQ (bytesOf (file), bytes) << "removing an absent key leaves the file byte for byte";
    RigStore::removeUiSetting ("shareCreator");
    EXPECT_TRUE (RigStore::uiSetting ("shareCreator").isVoid());
    EXPECT_EQ (RigStore::uiSetting ("showTips"), juce::var (true));
}

TEST (RigStore, UnparsableSettingsAreKeptAsideBeforeAKeyIsWritten)
{
    UserDirScope scope;
    const auto file = scope.user().getChildFile ("ui-settings.json");
    const auto bad = scope.user().getChildFile ("ui-settings.json.bad");

    // The last one nests a million arrays: JUCE's own reader overflowed the stack on it. Each
    // is kept beside the ones before it, never over them.
    int kept = 0;
    // Cut short, valid JSON that is no object, not JSON at all, and nested too deeply: each counts
    // as broken, since settings need an object at the top.
    for (const juce::String broken : { juce::String ("{\"showTips\": fal"), juce::String ("[1, 2, 3]"), juce::String ("<!DOCTYPE x>"),
                                       "{\"a\":" + juce::String::repeatedString ("[", 1000000) })
    {
        // The first file kept is ui-settings.json.bad; the next three get a number before the
        // ending: ui-settings.json.2.bad, then 3 and 4.
        const auto aside = ++kept == 1 ? bad : scope.user().getChildFile ("ui-settings.json." + juce::String (kept) + ".bad");
        file.replaceWithText (broken);
        EXPECT_TRUE (RigStore::uiSetting ("showTips").isVoid()) << broken;
        // A file that gives no object has no key to remove, so nothing is written and nothing is
        // moved aside. The broken text must still be in place for the write that follows.
        RigStore::removeUiSetting ("showTips");
        EXPECT_EQ (file.loadFileAsString(), broken) << "a removal leaves a broken file alone";

        // This write is what moves the broken file aside; the new file then holds this key alone.
        RigStore::setUiSetting ("updAuto", false);
        EXPECT_EQ (aside.loadFileAsString(), broken) << "the player's file survives beside the new one";
        EXPECT_EQ (RigStore::uiSetting ("updAuto"), juce::var (false));
        EXPECT_TRUE (RigStore::uiSetting ("showTips").isVoid());
    }

    EXPECT_TRUE (bad.loadFileAsString().startsWith ("{\"showTips\"")) << "the first one kept is still there";
    // The plain ".bad" name has to be free again, or the check below would find the file kept in
    // the first round.
    bad.deleteFile();
    file.replaceWithText ("");
    RigStore::setUiSetting ("updAuto", true);
    EXPECT_FALSE (bad.exists()) << "an empty file holds nothing worth keeping";
}

TEST (RigStore, SaveListLoadFollowNamesAndTheirFiles)
{
    UserDirScope scope;
    const auto dir = RigStore::rigsDir();

    // A blank name is refused before the folder is made, while "///" below is accepted: it is not
    // blank, so it is stored as typed and only its file is called Untitled.vornrig.
    EXPECT_EQ (RigStore::save (dir, "  ", ext, rig(), false), "Please enter a name");
    EXPECT_FALSE (dir.exists()) << "a refused save creates nothing";
    EXPECT_EQ (RigStore::save (dir, "Blues", ext, juce::ValueTree(), false), "Couldn't serialise");

    EXPECT_EQ (RigStore::save (dir, "///", ext, rig(), false), "");
    EXPECT_TRUE (dir.getChildFile ("Untitled.vornrig").existsAsFile());
    EXPECT_EQ (RigStore::save (dir, " Lead 10 ", ext, rig ("first"), false), "");
    // The name is trimmed before the existence test, so this one meets the file that " Lead 10 "
    // made. The load after it shows that the refusal left the first rig untouched.
    EXPECT_EQ (RigStore::save (dir, "Lead 10", ext, rig ("second"), false), "A preset called \"Lead 10\" already exists");
    EXPECT_EQ (RigStore::load (dir, "Lead 10", ext)["marker"].toString(), "first");
    EXPECT_EQ (RigStore::save (dir, "Lead 10", ext, rig ("second"), true), "");
    EXPECT_EQ (RigStore::load (dir, "Lead 10", ext)["marker"].toString(), "second");
    EXPECT_EQ (RigStore::save (dir, "lead 9", ext, rig(), false), "");

    const auto text = dir.getChildFile ("Lead 10.vornrig").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("name=\"Lead 10\"")) << "the trimmed name is stored";
    EXPECT_TRUE (dir.findChildFiles (juce::File::findFiles, false, "*.tmp").isEmpty()) << "no temporary left";

    // Hand-renamed file: found and listed through its "name" attribute; a folder carrying a
    // file's name is not a rig.
    dir.getChildFile ("Untitled.vornrig").moveFileTo (dir.getChildFile ("renamed by hand.vornrig"));
    // The folder would pass a test on its name alone. With a file inside it is not empty, so a
    // rename over it cannot succeed either.
    writeFile (dir.getChildFile ("Folder.vornrig/inside.txt"), "keeps the folder from being replaced");
    dir.getChildFile ("broken.vornrig").replaceWithText ("<VORN_RIG name=");
    dir.getChildFile ("other.VORNRIG").replaceWithText ("<VORN_RIG name=\"case\"/>");
    // Listed in NameText order, where 9 comes before 10. "///" is the hand-renamed file under its
    // stored name, "broken" falls back to its file name because its root tag is cut, and "case"
    // comes from other.VORNRIG. The folder is left out.
    EXPECT_EQ (RigStore::list (dir, ext).joinIntoString ("|"), "///|broken|case|lead 9|Lead 10")
        << "the extension matches in any letter case, as on the player's usual volume";
    EXPECT_TRUE (RigStore::load (dir, "case", ext).isValid());
    EXPECT_EQ (RigStore::load (dir, "///", ext)["gain"], juce::var (0.5));
    EXPECT_FALSE (RigStore::load (dir, "LEAD 9", ext).isValid()) << "names are compared exactly on this file system";
    EXPECT_FALSE (RigStore::exists (dir, "Folder", ext));
    // exists says no for the folder, so a save without overwrite gets past the existence test and
    // is stopped only at the write.
    EXPECT_EQ (RigStore::save (dir, "Folder", ext, rig(), false),
               "Couldn't write " + dir.getChildFile ("Folder.vornrig").getFullPathName() + ": a folder has that name");
    // A rig can be listed and still not load: listing needs just a name, loading needs the whole
    // document to parse.
    EXPECT_FALSE (RigStore::load (dir, "broken", ext).isValid());
}

TEST (RigStore, ListingReadsTheStoredNameFromTheRootTagOrFallsBackToTheWholeFile)
{
    UserDirScope scope;
    const auto dir = RigStore::rigsDir();
    // Each element is 19 characters, so 20,000 of them make 380,000 bytes against a head of
    // 262,144. The head therefore ends inside the body and is no complete document; the name must
    // be taken from the start tag alone.
    const juce::String bulk = juce::String::repeatedString ("<P id=\"x\" v=\"0.5\"/>", 20000);   // past the 256 KB head
    struct Case
    {
        const char* file;
        juce::String text;
        const char* listed;
    };
    // In "b" the ">" inside a quoted value must not be taken for the end of the tag. In "c" the
    // padding of 300,000 characters pushes the name attribute past the head.
    const Case cases[] = {
        { "a", "<?xml version=\"1.0\"?>\r\n<!-- by hand -->\n<VORN_RIG name=\"Stored A\">" + bulk + "</VORN_RIG>", "Stored A" },
        { "b", "<VORN_RIG note=\"a > in a value\" name='Stored B'>" + bulk + "</VORN_RIG>", "Stored B" },
        // A start tag longer than the head: the whole file is read.
        { "c", "<VORN_RIG pad=\"" + juce::String::repeatedString ("p", 300000) + "\" name=\"Stored C\"></VORN_RIG>", "Stored C" },
        // Refused by the safe reader, head and whole alike: listed by its file name.
        { "d", "<!DOCTYPE r [<!ENTITY e \"Evil\">]><VORN_RIG name=\"&e;\"/>", "d" },
    };
    for (const auto& c : cases)
        writeFile (dir.getChildFile (juce::String (c.file) + ext), c.text);
    // Cut inside a character, as a fuzzed file was: no read past the text's end.
    const char broken[] = "<VORN_RIG name=\"Broken \xc3";
    // Written as data, less the array's closing zero, so that the file ends on 0xC3, the first
    // byte of a two-byte UTF-8 character whose second byte is not there. No name can be read from
    // it, so "e" is expected.
    dir.getChildFile ("e" + ext).replaceWithData (broken, sizeof (broken) - 1);
    juce::StringArray expected ("e");
    for (const auto& c : cases)
        expected.add (c.listed);
    // Sorted with the comparison named in the store's own order, so a mismatch points at a wrong
    // name and not at a slip in ordering this list by hand.
    std::sort (expected.begin(), expected.end(), vorn::NameText::less);
    EXPECT_EQ (RigStore::list (dir, ext).joinIntoString ("|"), expected.joinIntoString ("|"));
}

TEST (RigStore, LoadingByStoredNameSkipsOtherRigsByTheirRootTagAndCountsOnlyAWholeOne)
{
    // The name scan reads a rig whole only when its root's start tag may name the one asked for:
    // one whose root names it but whose body is broken is no match, whatever the folder's order.
    UserDirScope scope;
    const auto dir = RigStore::rigsDir();
    // None of the three files is called after its stored name, so load cannot go by the file name
    // and has to scan. Files "a" and "c" both claim "Twin"; stopping at the first matching root
    // tag could return nothing or the broken one.
    writeFile (dir.getChildFile ("a" + ext), "<VORN_RIG name=\"Twin\" marker=\"broken\"><PARAMS gain=");
    writeFile (dir.getChildFile ("b" + ext), "<VORN_RIG name=\"Other\" marker=\"other\"/>");
    writeFile (dir.getChildFile ("c" + ext), "<VORN_RIG name=\"Twin\" marker=\"whole\"><PARAMS gain=\"0.5\"/></VORN_RIG>");
    EXPECT_EQ (RigStore::load (dir, "Twin", ext)["marker"].toString(), "whole");
    EXPECT_EQ (RigStore::load (dir, "Other", ext)["marker"].toString(), "other");
    EXPECT_FALSE (RigStore::load (dir, "Nobody", ext).isValid());
}

TEST (RigStore, SettingsSurviveAFullDiskAndAFileThatCannotBeOpened)
{
    UserDirScope scope;
    const auto file = scope.user().getChildFile ("ui-settings.json");
    RigStore::setUiSetting ("showTips", true);
    RigStore::setUiSetting ("shareCreator", "Ann");
    const auto before = bytesOf (file);

    WriteFailureLog reported;
    // Only filled while the limits hold and checked after both blocks have closed, because the
    // checks open files themselves.
    juce::String full, noDescriptor, removal;
    {
        // The limit is on the size of a single file: 16 bytes is less than the settings need, so
        // the write breaks off partway, as on a full disk.
        ResourceLimit disk (RLIMIT_FSIZE, 16);
        full = RigStore::setUiSetting ("updAuto", false);
    }
    {
        // A file that cannot be opened now is no broken file: it is neither kept aside nor
        // replaced. (Another program wrote it last, so the settings read before do not stand in.)
        ASSERT_TRUE (file.replaceWithData (before.getData(), before.getSize()));
        // Only descriptor numbers 0 to 2 are allowed, which the standard streams normally hold, so
        // every new open fails although the file is there and intact.
        ResourceLimit descriptors (RLIMIT_NOFILE, 3);
        noDescriptor = RigStore::setUiSetting ("updAuto", false);
        removal = RigStore::removeUiSetting ("showTips");
    }
    EXPECT_EQ (full, "Couldn't write " + file.getFullPathName() + ": the file is larger than the disk allows");
    EXPECT_EQ (noDescriptor, "Couldn't read " + file.getFullPathName() + ": the setting was not saved");
    EXPECT_EQ (removal, noDescriptor);
    EXPECT_EQ (bytesOf (file), before) << "the settings stay byte for byte";
    // The one file is ui-settings.json itself; anything else left in the folder would raise the
    // count.
    EXPECT_EQ (scope.user().findChildFiles (juce::File::findFiles, false).size(), 1)
        << "no \".bad\" and no temporary left beside it";
    EXPECT_EQ (RigStore::uiSetting ("shareCreator").toString(), "Ann");
    EXPECT_EQ (RigStore::setUiSetting ("updAuto", false), "");
    EXPECT_EQ (RigStore::removeUiSetting ("showTips"), "");
    // Each refusal is told to the reporter the window shows, in order; the writes that succeed
    // tell nothing.
    EXPECT_EQ (reported.failures(), juce::StringArray (full, noDescriptor, removal));
}

TEST (RigStore, TwoThreadsWritingDifferentKeysKeepEveryKey)
{
    // The update check writes its keys from its own thread while the window writes its own: no
    // read-change-write may write back a file read before the other's key went in.
    UserDirScope scope;
    constexpr int kKeysEach = 25;
    // The loss to rule out: one side reads the file, the other adds upd1, and the first then
    // writes back its older copy plus win0, which drops upd1. Reading, changing and writing must
    // therefore be one step that the other side cannot enter.
    const auto writeKeys = [] (const char* prefix)
    {
        for (int i = 0; i < kKeysEach; ++i)
            RigStore::setUiSetting (prefix + juce::String (i), i);
    };
    WriteFailureLog reported;
    std::thread update (writeKeys, "upd");
    writeKeys ("win");
    // Joined before the check, as keys still being written would count as lost.
    update.join();

    // Names the lost keys instead of counting them, so a failure shows which side was overwritten
    // and when.
    juce::StringArray missing;
    for (const auto* prefix : { "upd", "win" })
        for (int i = 0; i < kKeysEach; ++i)
            if (RigStore::uiSetting (prefix + juce::String (i)) != juce::var (i))
                missing.add (prefix + juce::String (i));
    EXPECT_EQ (missing.joinIntoString (" "), "");
    EXPECT_TRUE (reported.failures().isEmpty()) << reported.failures().joinIntoString ("\n");
}

// Two running windows write their keys into one settings file: neither may write back a file
// read before the other's key went in (the second program is a child of this one).
TEST (RigStore, TwoProgramsWritingDifferentKeysKeepEveryKey)
{
    UserDirScope scope;
    constexpr int kKeysEach = 100;
    const auto writeKeys = [] (const char* prefix)
    {
        for (int i = 0; i < kKeysEach; ++i)
            RigStore::setUiSetting (prefix + juce::String (i), i);
    };
    RigStore::setUiSetting ("first", true);   // both start from a file already read

    // The child starts with a copy of everything the store holds in memory, but from here on
    // neither process sees the other's memory. Whatever keeps their writes apart must work between
    // processes, and each must notice that the file has changed since it last read it.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // The child leaves through _exit straight after this, so it runs neither the rest of this
        // test, nor the tests after it, nor exit handlers that belong to the parent.
        writeKeys ("other");
        ::_exit (0);
    }
    writeKeys ("this");
    int status = 0;
    // Waiting here makes sure that all of the child's keys are on disk before they are counted,
    // and collects its exit status.
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    int kept = 0;
    for (const auto* prefix : { "this", "other" })
        for (int i = 0; i < kKeysEach; ++i)
            kept += RigStore::uiSetting (prefix + juce::String (i)) == juce::var (i) ? 1 : 0;
    // 100 keys from each process, 200 in all; the key written before the fork is checked on its
    // own.
    EXPECT_EQ (kept, 2 * kKeysEach);
    EXPECT_EQ (RigStore::uiSetting ("first"), juce::var (true));
}

TEST (RigStore, AFullDiskKeepsTheSavedRigAndAFailingTrashKeepsTheRemovedOne)
{
    UserDirScope scope;
    const auto dir = RigStore::rigsDir();
    ASSERT_EQ (RigStore::save (dir, "Lead", ext, rig ("old"), false), "");
    const auto file = dir.getChildFile ("Lead.vornrig");
    const auto before = bytesOf (file);

    juce::String status;
    {
        // Half the size of the old file, while the new rig has a longer marker and needs more than
        // the old one did, so the write must fail partway. The old bytes survive only if the new
        // text goes elsewhere first and takes the file's place when complete.
        ResourceLimit disk (RLIMIT_FSIZE, (rlim_t) before.getSize() / 2);
        status = RigStore::save (dir, "Lead", ext, rig ("a longer marker than the old one"), true);
    }
    EXPECT_EQ (status, "Couldn't write " + file.getFullPathName() + ": the file is larger than the disk allows");
    EXPECT_EQ (bytesOf (file), before);
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary left behind";

    // A trash that cannot be made (a file where its folder goes) deletes nothing for good.
    scope.trash().getParentDirectory().createDirectory();
    scope.trash().replaceWithText ("in the way");
    // The removal must stop here and not fall back to deleting the file outright, which the byte
    // comparison confirms.
    EXPECT_EQ (RigStore::remove (dir, "Lead", ext), "Couldn't move \"Lead\" to the trash; it is kept");
    EXPECT_EQ (bytesOf (file), before);
}

TEST (RigStore, SaveReportsAFolderThatCannotBeMade)
{
    UserDirScope scope;
    const auto blocker = scope.user().getChildFile ("Rigs");
    scope.user().createDirectory();
    blocker.replaceWithText ("a file where the folder should be");
    EXPECT_EQ (RigStore::save (blocker, "x", ext, rig(), false), "Can't create " + blocker.getFullPathName());
}

TEST (RigStore, RenameAndRemove)
{
    UserDirScope scope;
    const auto dir = RigStore::rigsDir();
    // The stored name is "a:b" but the file is ab.vornrig, which sets up the rename to the same
    // file name further down.
    ASSERT_EQ (RigStore::save (dir, "a:b", ext, rig ("ab"), false), "");
    ASSERT_EQ (RigStore::save (dir, "Other", ext, rig ("other"), false), "");

    EXPECT_EQ (RigStore::rename (dir, "nope", "x", ext), "\"nope\" not found");
    EXPECT_EQ (RigStore::rename (dir, "a:b", " ", ext), "Please enter a name");
    EXPECT_EQ (RigStore::rename (dir, "a:b", "Other", ext), "A preset called \"Other\" already exists");

    // Same file name: no existence test, the file is rewritten with the new name, nothing deleted.
    EXPECT_EQ (RigStore::rename (dir, "a:b", "ab", ext), "");
    // Still two: ab.vornrig, rewritten in place, and Other.vornrig.
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, "*.vornrig").size(), 2);
    EXPECT_EQ (RigStore::load (dir, "ab", ext)["name"].toString(), "ab");

    // Case-only rename on a case-sensitive file system: a new file, the old one goes.
    EXPECT_EQ (RigStore::rename (dir, "ab", "AB", ext), "");
    EXPECT_TRUE (dir.getChildFile ("AB.vornrig").existsAsFile());
    EXPECT_FALSE (dir.getChildFile ("ab.vornrig").existsAsFile());
    // The "ab" here is the marker given at the first save, not the old name: the content has come
    // through both renames.
    EXPECT_EQ (RigStore::load (dir, "AB", ext)["marker"].toString(), "ab");

    EXPECT_EQ (RigStore::remove (dir, "missing", ext), "\"missing\" not found");
    EXPECT_EQ (RigStore::remove (dir, "AB", ext), "");
    EXPECT_FALSE (dir.getChildFile ("AB.vornrig").exists());
    // The layout is that of the desktop trash: the file goes under "files", and a record with the
    // same name plus .trashinfo goes under "info", holding the absolute path needed to restore it.
    const auto trashed = scope.trash().getChildFile ("files/AB.vornrig");
    EXPECT_TRUE (trashed.existsAsFile()) << "removed rigs go to the trash";
    const auto info = scope.trash().getChildFile ("info/AB.vornrig.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=/"));
    EXPECT_TRUE (info.contains ("/Rigs/AB.vornrig\nDeletionDate="));

    // A second rig of the same name gets its own place in the trash.
    ASSERT_EQ (RigStore::save (dir, "AB", ext, rig ("again"), false), "");
    EXPECT_EQ (RigStore::remove (dir, "AB", ext), "");
    // The number goes before the extension, and the file and its record must get the same one,
    // since they are matched by name.
    EXPECT_TRUE (scope.trash().getChildFile ("files/AB 2.vornrig").existsAsFile());
    EXPECT_TRUE (scope.trash().getChildFile ("info/AB 2.vornrig.trashinfo").existsAsFile());
}
} // namespace rig_store_test
