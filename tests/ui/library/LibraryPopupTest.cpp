// The content menu's adapter: the juce::PopupMenu mirrors the model, and each choice does its
// one thing: a pick, the browse callback, a web page or a folder through the recorded platform
// opener (never a shell), and the IR folder chooser, whose new folder plays its first IR at once.

#include "platform/OpenExternally.h"
#include "store/ContentFolders.h"
#include "store/RigStore.h"
#include "support/EnvScope.h"
#include "support/UserDirScope.h"
#include "ui/library/LibraryPopup.h"

#include <gtest/gtest.h>

namespace library_popup_test
{
using vorn::RigStore;
using vorn::ContentFolders;
using vorn::ui::Library;
using vorn::ui::LibraryMenu;
using vorn::ui::LibraryPopup;
using Action = LibraryMenu::Action;

// Tests LibraryPopup in two ways without opening anything on screen. For the look, modelLines and
// popupLines turn a LibraryMenu and the juce::PopupMenu built from it into text of one format, so
// comparing two strings finds a difference at any depth. For the behaviour, the fixture's perform
// decodes a result number through the menu and hands the choice to LibraryPopup::perform, while
// lambdas put into the two static hooks record what would have been launched or asked. Menus that
// should list files are built after touch has created those files.
juce::File touch (const juce::File& f)
{
    // Writing the text does not create missing folders, so the parents come first; for
    // "mine/deep/two.wav" this makes both levels.
    f.getParentDirectory().createDirectory();
    f.replaceWithText ("x");
    return f;
}

/** Both menus as the same indented lines, sub-menus opened. */
void modelLines (const std::vector<LibraryMenu::Item>& items, juce::StringArray& lines, int depth)
{
    using Type = LibraryMenu::Item::Type;
    const auto indent = juce::String::repeatedString ("  ", depth);
    for (const auto& item : items)
    {
        if (item.type == Type::header)
            lines.add (indent + "[" + item.text + "]");
        else if (item.type == Type::separator)
            lines.add (indent + "---");
        else if (item.type == Type::subMenu)
        {
            lines.add (indent + "> " + item.text);
            // Children go one level deeper, so an item that slips out of its sub-menu changes its
            // indent and fails the comparison.
            modelLines (item.children, lines, depth + 1);
        }
        else
            lines.add (indent + item.text + " #" + juce::String (item.id) + (item.enabled ? "" : " off")
                       + (item.ticked ? " v" : ""));
    }
}

// Has to write exactly the format of modelLines: a change to a marker such as " off" or " v" in
// one belongs in the other too, or equal menus compare as different.
void popupLines (const juce::PopupMenu& menu, juce::StringArray& lines, int depth)
{
    const auto indent = juce::String::repeatedString ("  ", depth);
    // The iterator stands before the first item until next() is called, and it stays on this
    // level; sub-menus are opened by the recursion below, which knows their depth.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            lines.add (indent + "[" + item.text + "]");
        else if (item.isSeparator)
            lines.add (indent + "---");
        else if (item.subMenu != nullptr)
        {
            lines.add (indent + "> " + item.text);
            popupLines (*item.subMenu, lines, depth + 1);
        }
        else
            lines.add (indent + item.text + " #" + juce::String (item.itemID) + (item.isEnabled ? "" : " off")
                       + (item.isTicked ? " v" : ""));
    }
}

/** Fresh settings and content, the opener and the folder dialog recorded. */
struct LibraryPopupFixture : ::testing::Test
{
    // Declared first because the members below are initialised in order: content is built from
    // user.root, and contentDir from content.
    UserDirScope user;
    juce::File content = user.root.getChildFile ("content");
    EnvScope contentDir { "VORN_CONTENT_DIR", content.getFullPathName() };
    EnvScope tone { "VORN_TONE_HOST", nullptr };
    juce::StringArray opened;
    juce::Array<juce::File> dialogStarts;
    // The callback of the latest dialog request, empty until one is made. A test calls it to play
    // the user's answer, and may call it several times.
    LibraryPopup::PickCallback answerDialog;
    juce::Array<juce::File> picked;
    int browsed = 0;

    // Both hooks capture this, so they may stay installed only while the fixture lives.
    LibraryPopupFixture()
    {
        vorn::platform::externalLauncher() = [this] (const juce::StringArray& arguments)
        {
            // The bar keeps the argument boundaries visible: a program and its target given
            // separately read "xdg-open|target".
            opened.add (arguments.joinIntoString ("|"));
            return true;
        };
        LibraryPopup::folderDialog() = [this] (const juce::File& start, LibraryPopup::PickCallback done)
        {
            dialogStarts.add (start);
            answerDialog = std::move (done);
        };
    }
    // The hooks are reached through static functions and outlast the fixture; left in place, they
    // would call into a destroyed object.
    ~LibraryPopupFixture() override
    {
        vorn::platform::externalLauncher() = nullptr;
        LibraryPopup::folderDialog() = nullptr;
    }

    LibraryPopup::PickCallback onPick()
    {
        return [this] (const juce::File& f) { picked.add (f); };
    }
    std::function<void()> onBrowse()
    {
        return [this] { ++browsed; };
    }
    // Without withBrowse, the nullptr becomes an empty std::function, the case of a caller that
    // offers no browsing.
    void perform (const LibraryMenu& menu, int result, bool withBrowse = true)
    {
        LibraryPopup::perform (menu.decode (result), onPick(), withBrowse ? onBrowse() : nullptr);
    }
};

TEST_F (LibraryPopupFixture, ThePopupMenuShowsTheModelItemForItem)
{
    for (const char* name : { "irs/Cab - A.wav", "irs/Room.wav", "irs/Ostrel B4x10 BP102 - DI.wav" })
        touch (content.getChildFile (name));
    const auto folder = user.root.getChildFile ("mine");
    touch (folder.getChildFile ("one.wav"));
    touch (folder.getChildFile ("deep/two.wav"));
    RigStore::setUiSetting ("userIrFolder", folder.getFullPathName());

    for (auto kind : { Library::irs, Library::captures })
    {
        const auto menu = LibraryMenu::build (kind, {}, content.getChildFile ("irs/Room.wav"));
        juce::StringArray fromModel, fromPopup;
        modelLines (menu.items, fromModel, 0);
        popupLines (LibraryPopup::toPopupMenu (menu), fromPopup, 0);
        // Guards the comparison below, which two empty menus would pass as well.
        EXPECT_GT (fromModel.size(), 10) << kind;
        EXPECT_EQ (fromPopup.joinIntoString ("\n"), fromModel.joinIntoString ("\n")) << kind;
    }
}

TEST_F (LibraryPopupFixture, EachChoiceDoesItsOneThing)
{
    touch (content.getChildFile ("irs/Room.wav"));
    const auto folder = user.root.getChildFile ("mine");
    const auto mine = touch (folder.getChildFile ("one.wav"));
    RigStore::setUiSetting ("userIrFolder", folder.getFullPathName());
    const auto menu = LibraryMenu::build (Library::irs, {}, {});

    // Id 2 is performed before id 1, so the expected order, one.wav and then Room.wav, shows that
    // the number selects the file and that the content IR is numbered before the user's own.
    perform (menu, 2);
    perform (menu, 1);
    EXPECT_EQ (picked, juce::Array<juce::File> ({ mine, content.getChildFile ("irs/Room.wav") }));

    perform (menu, LibraryMenu::browseId);
    perform (menu, LibraryMenu::browseId, false);   // no browse callback: nothing
    EXPECT_EQ (browsed, 1);

    perform (menu, LibraryMenu::siteId);
    perform (menu, LibraryMenu::firstLinkId + 1);
    perform (menu, LibraryMenu::showFolderId);
    EXPECT_EQ (opened.joinIntoString ("\n"), "xdg-open|https://tone3000.com/search?gear=ir&order=downloads-all-time\n"
                                              "xdg-open|https://harrowick.com/\n"
                                              "xdg-open|" + folder.getFullPathName());

    // Dismissed, an info line, or numbers nothing stands for: nothing at all.
    opened.clear();
    picked.clear();
    // Two files are listed, so ids 1 and 2 are picks and 3 is the first number past them.
    for (int result : { 0, -1, 3, 9005, 10003 })
        perform (menu, result);
    EXPECT_TRUE (opened.isEmpty());
    EXPECT_TRUE (picked.isEmpty());
    EXPECT_EQ (browsed, 1);
    EXPECT_TRUE (dialogStarts.isEmpty());

    // The folder has gone since the menu opened: nothing to show.
    folder.deleteRecursively();
    // The setting still names the deleted folder, and this menu is built after the deletion.
    perform (LibraryMenu::build (Library::irs, {}, {}), LibraryMenu::showFolderId);
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (LibraryPopupFixture, ANewIrFolderIsStoredAndItsFirstIrPlays)
{
    const auto menu = LibraryMenu::build (Library::irs, {}, {});

    // No folder yet: the dialog starts in the documents folder.
    perform (menu, LibraryMenu::chooseFolderId);
    // Stops the test here if no dialog was requested, as answerDialog would then be empty and
    // calling it would throw.
    ASSERT_EQ (dialogStarts.size(), 1);
    EXPECT_EQ (dialogStarts[0], juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    const auto folder = user.root.getChildFile ("new irs");
    // Created before "b 2.wav" and also first by plain character order, since '1' sorts before
    // '2'. Expecting "b 2.wav" to play therefore pins numeric order, 2 before 10.
    touch (folder.getChildFile ("b 10.wav"));
    const auto first = touch (folder.getChildFile ("b 2.wav"));
    touch (folder.getChildFile ("notes.txt"));
    answerDialog (folder);
    EXPECT_EQ (RigStore::uiSetting ("userIrFolder").toString(), folder.getFullPathName());
    EXPECT_EQ (picked, juce::Array<juce::File> ({ first }));
    EXPECT_EQ (ContentFolders::userIrDir(), folder);

    // Next time the dialog starts there; cancelling, or a file, changes nothing.
    perform (LibraryMenu::build (Library::irs, {}, {}), LibraryMenu::chooseFolderId);
    ASSERT_EQ (dialogStarts.size(), 2);
    EXPECT_EQ (dialogStarts[1], folder);
    // Three answers that are no existing folder: the empty file of a cancelled dialog, a file, and
    // a path that is not there. The setting and the pick count are checked after all three.
    answerDialog (juce::File());
    answerDialog (first);
    answerDialog (user.root.getChildFile ("missing"));
    EXPECT_EQ (RigStore::uiSetting ("userIrFolder").toString(), folder.getFullPathName());
    EXPECT_EQ (picked.size(), 1);

    // An empty folder is only stored.
    const auto empty = user.root.getChildFile ("empty");
    empty.createDirectory();
    answerDialog (empty);
    EXPECT_EQ (RigStore::uiSetting ("userIrFolder").toString(), empty.getFullPathName());
    EXPECT_EQ (picked.size(), 1);
}

} // namespace library_popup_test
