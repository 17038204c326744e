// The content menu as a model, built on factory and user folders made by the test: grouping by
// file name or by a catalogue, the preferred group, the player's IR folder, the fixed items and
// the recommended links, and what each result identifier means.

#include "store/RigStore.h"
#include "support/EnvScope.h"
#include "support/UserDirScope.h"
#include "ui/library/LibraryMenu.h"

#include <gtest/gtest.h>

namespace library_menu_test
{
using vorn::RigStore;
using vorn::ui::Library;
using vorn::ui::LibraryMenu;
using Item = LibraryMenu::Item;
using Action = LibraryMenu::Action;

// Has to match the title the menu gives this sub-menu exactly. outline() uses it to leave the
// links out and find() uses it to reach them, so a changed title breaks both.
const juce::String kRecommended = "RECOMMENDED ON TONE3000 (download, then drop the file on VORN)";

// A single "x" is enough content: the menus below list such files by name and extension.
juce::File touch (const juce::File& f, const juce::String& text = "x")
{
    // replaceWithText() does not make missing folders and its result is ignored here, so without
    // this a name such as "a/b/deep.flac" would just be absent from the menu.
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text);
    return f;
}

/** The menu as indented lines: "[header]", "---", "> sub-menu", "text #id" with " off" when
    disabled and " v" when ticked. The recommended links' sub-menu is shown closed. */
void outline (const std::vector<Item>& items, juce::StringArray& lines, int depth)
{
    const auto indent = juce::String::repeatedString ("  ", depth);
    for (const auto& item : items)
        switch (item.type)
        {
            case Item::Type::header: lines.add (indent + "[" + item.text + "]"); break;
            case Item::Type::separator: lines.add (indent + "---"); break;
            case Item::Type::subMenu:
                lines.add (indent + "> " + item.text);
                // The links have their own test. Opening them here would repeat their texts in the
                // expected outline of the other tests.
                if (item.text != kRecommended)
                    outline (item.children, lines, depth + 1);
                break;
            case Item::Type::item:
                // The identifier is printed for disabled lines too, so an information line reads
                // "#-1 off" and a test can see that it cannot be mistaken for a file number.
                lines.add (indent + item.text + " #" + juce::String (item.id) + (item.enabled ? "" : " off")
                           + (item.ticked ? " v" : ""));
                break;
        }
}

// The lines are joined without a trailing newline, as in lines(), so that two outlines compare
// equal as whole strings and a failure prints both menus.
juce::String outline (const LibraryMenu& menu)
{
    juce::StringArray lines;
    outline (menu.items, lines, 0);
    return lines.joinIntoString ("\n");
}

/** Expected lines, joined as outline() joins them. */
juce::String lines (std::initializer_list<juce::String> expected)
{
    juce::StringArray all;
    for (const auto& line : expected)
        all.add (line);
    return all.joinIntoString ("\n");
}

/** The names of the top-level sub-menus, in order. */
juce::String topMenus (const LibraryMenu& menu)
{
    // Children are not visited, and headers, separators and plain items are skipped. The
    // recommended links are a sub-menu as well, so their title ends the expected orders.
    juce::StringArray names;
    for (const auto& item : menu.items)
        if (item.type == Item::Type::subMenu)
            names.add (item.text);
    return names.joinIntoString ("|");
}

/** Fresh user settings and a content root of our own. */
struct LibraryMenuFixture : ::testing::Test
{
    // The order of these members matters: content is taken from user.root and contentDir from
    // content, and members are initialised in the order they are declared. They are destroyed in
    // reverse, so the user folder outlives the settings that point into it.
    UserDirScope user;
    juce::File content = user.root.getChildFile ("content");
    // Nothing here creates the content folder. A test that touches no file in it therefore sees a
    // menu without factory content.
    EnvScope contentDir { "VORN_CONTENT_DIR", content.getFullPathName() };
    // The expected addresses below use the default hosts, so hosts set in the environment of the
    // test run must not reach the menu.
    EnvScope tone { "VORN_TONE_HOST", nullptr };
    EnvScope author { "VORN_IR_AUTHOR_HOST", nullptr };
    EnvScope firm { "VORN_IR_FIRM_HOST", nullptr };

    juce::File captures() const { return content.getChildFile ("captures"); }
    juce::File irs() const { return content.getChildFile ("irs"); }
};

// The text before the first " - " names the group and the rest is the title, so "Pedal - Fuzz -
// Wide.nam" gives "Fuzz - Wide" under Pedal. A name without that separator, such as "Lead.nam",
// goes to Cabs.
TEST_F (LibraryMenuFixture, WithoutACatalogueCapturesAreGroupedByTheirNames)
{
    // Two of these must not appear: notes.txt has the wrong extension, and without a catalogue a
    // capture in a sub-folder is not listed.
    for (const char* name : { "AMP - Lead.nam", "Lead.nam", "AMP - Dravik Clean.nam", "Pedal - Boost.nam",
                              "Pedal - Fuzz - Wide.nam", "notes.txt", "Sub/AMP - Deep.nam" })
        touch (captures().getChildFile (name));
    // Ticked by path whatever the letter case.
    const auto current = captures().getChildFile ("amp - lead.NAM");

    const auto menu = LibraryMenu::build (Library::captures, {}, current);
    // Numbers follow the sorted file names, not the order of creation: "AMP - Dravik Clean" sorts
    // before "AMP - Lead" and gets 1. The shown title replaces "Dravik" with "VORN", while the
    // file keeps its name.
    EXPECT_EQ (outline (menu), lines ({ "[FACTORY]",
                                        "> AMP",
                                        "  VORN Clean #1",
                                        "  Lead #2 v",
                                        "> Cabs",
                                        "  Lead #3",
                                        "> Pedal",
                                        "  Boost #4",
                                        "  Fuzz - Wide #5",
                                        "---",
                                        "Browse for a .nam file... #9001",
                                        "GET CAPTURES  (opens TONE3000 in your browser) #9002",
                                        "> " + kRecommended }));
    // Skipped files take no number. Identifier n stands for entry n - 1 of files, so 2 decodes to
    // the second file, "AMP - Lead.nam".
    EXPECT_EQ (menu.files.size(), 5);
    EXPECT_EQ (menu.decode (2).file, captures().getChildFile ("AMP - Lead.nam"));
    EXPECT_EQ (menu.decode (3).file, captures().getChildFile ("Lead.nam"));

    // The pedal board asks for "Pedal" first; a group that does not exist changes nothing.
    const struct { const char* preferred; const char* order; } cases[] = {
        { "Pedal", "Pedal|AMP|Cabs" },
        { "Cabs", "Cabs|AMP|Pedal" },
        { "", "AMP|Cabs|Pedal" },
        { "pedal", "AMP|Cabs|Pedal" },
        { "Nothing", "AMP|Cabs|Pedal" },
    };
    // A preferred group moves to the front and the others keep their order. The match is by exact
    // letter case, so "pedal" changes nothing.
    for (const auto& c : cases)
        EXPECT_EQ (topMenus (LibraryMenu::build (Library::captures, c.preferred, {})), juce::String (c.order) + "|" + kRecommended)
            << c.preferred;
}

// With a catalogue, sub-folders are searched too, and its categories replace the grouping by file
// name. Files it has no entry for are still listed, under Other.
TEST_F (LibraryMenuFixture, ACatalogueGroupsCapturesByItsCategoriesInItsOrder)
{
    // Keys are paths relative to the captures folder. An empty title falls back to the file name,
    // an empty category means Other, and a category missing from the list, here "Drums", hides the
    // file. The gear is shown after the title.
    touch (captures().getChildFile ("catalog.json"), R"({
        "categories": ["Amps", "Pedals"],
        "files": {
            "Clean/amp one.nam": { "title": "Amp One", "category": "Amps", "gear": "Dravik head" },
            "loose.nam": { "title": "", "category": "Amps" },
            "Deep/x/y.nam": { "title": "Dravik Y", "category": "Pedals" },
            "Deep/z.nam": { "title": "Z", "category": "Pedals" },
            "unlisted.nam": { "title": "U", "category": "Drums" },
            "blank.nam": { "title": "B", "category": "" }
        } })");
    for (const char* name : { "Clean/amp one.nam", "loose.nam", "Deep/x/y.nam", "Deep/z.nam", "unlisted.nam",
                              "blank.nam", "orphan.nam", "Clean/readme.txt" })
        touch (captures().getChildFile (name));

    // The preferred group has no say over a catalogue's order.
    const auto menu = LibraryMenu::build (Library::captures, "Other", captures().getChildFile ("Deep/z.nam"));
    // Within a category the files without a folder come first, then a sub-menu per first folder:
    // "Deep/x/y.nam" sits directly in Deep. Numbers come from the sorted paths: blank 1, Clean/amp
    // one 2, Deep/x/y 3, Deep/z 4, loose 5, orphan 6, unlisted 7.
    EXPECT_EQ (outline (menu), lines ({ "[FACTORY]",
                                        "> Amps",
                                        "  loose #5",
                                        "  > Clean",
                                                    juce::String::fromUTF8 ("    Amp One   \xc2\xb7  VORN head #2"),
                                        "> Pedals",
                                        "  > Deep",
                                        "    VORN Y #3",
                                        "    Z #4 v",
                                        "> Other",
                                        "  B #1",
                                        "  orphan #6",
                                        "---",
                                        "Browse for a .nam file... #9001",
                                        "GET CAPTURES  (opens TONE3000 in your browser) #9002",
                                        "> " + kRecommended }));
    // The hidden capture still holds its number: identifiers follow the file order.
    EXPECT_EQ (menu.decode (7).file, captures().getChildFile ("unlisted.nam"));

    // A catalogue that names "Other" itself puts it where it names it.
    const auto second = user.root.getChildFile ("second");
    // Takes the place of the fixture's content root for the rest of this test. The build below has
    // to look the variable up afresh to find the second catalogue.
    EnvScope elsewhere ("VORN_CONTENT_DIR", second.getFullPathName());
    touch (second.getChildFile ("captures/catalog.json"),
           R"({ "categories": ["Other", "Amps"], "files": { "a.nam": { "title": "A", "category": "Amps" } } })");
    touch (second.getChildFile ("captures/a.nam"));
    // Left out of the catalogue on purpose: it falls into Other and gives that group something to
    // show.
    touch (second.getChildFile ("captures/b.nam"));
    EXPECT_EQ (topMenus (LibraryMenu::build (Library::captures, {}, {})), "Other|Amps|" + kRecommended);
}

TEST_F (LibraryMenuFixture, IrsListTheFactoryGroupsThenThePlayersFolder)
{
    // The titles of the groups are reworked from the file names: the speaker size moves to the end
    // for the first, and the second ends in "Bass". "Room.wav" has no separator and goes to Cabs,
    // as a capture would.
    for (const char* name : { "Ostrel 4x12 Silver Wolf - SM57.wav", "Ostrel B4x10 BP102 - DI.wav", "Room.wav" })
        touch (irs().getChildFile (name));
    const auto folder = user.root.getChildFile ("My IRs");
    // Covers three accepted extensions, .wav, .aiff and .flac, and two files to be passed over: a
    // text file and a capture.
    for (const char* name : { "loose 10.wav", "loose 2.aiff", "a/x.wav", "a/b/deep.flac", "c.txt", "a/d.nam" })
        touch (folder.getChildFile (name));
    // The menu takes the folder from the stored settings, not from an argument, so this must come
    // before the build.
    RigStore::setUiSetting ("userIrFolder", folder.getFullPathName());

    const auto menu = LibraryMenu::build (Library::irs, {}, folder.getChildFile ("a/x.wav"));
    // The player's files continue the factory's numbers, 4 to 7 after 1 to 3. "loose 2" precedes
    // "loose 10" because digits are compared as numbers. Folders follow the loose files and are
    // named by relative path, so "a/b" stands beside "a", not inside it.
    EXPECT_EQ (outline (menu), lines ({ "[FACTORY]",
                                        "> Cabs",
                                        "  Room #3",
                                        "> Ostrel Silver Wolf 4x12",
                                        "  SM57 #1",
                                        "> Ostrel B4x10 Bass",
                                        "  DI #2",
                                        "---",
                                        "[USER IRs]",
                                        "> My IRs",
                                        "  loose 2 #6",
                                        "  loose 10 #7",
                                        "  > a",
                                        "    x #5 v",
                                        "  > a/b",
                                        "    deep #4",
                                        "Change IR folder... #9003",
                                        "Show IR folder #9004",
                                        "---",
                                        "Browse for an IR (.wav)... #9001",
                                        "GET IRs  (opens TONE3000 in your browser) #9002",
                                        "> " + kRecommended }));
    EXPECT_EQ (menu.decode (4).file, folder.getChildFile ("a/b/deep.flac"));
}

TEST_F (LibraryMenuFixture, MissingContentAndFoldersAreShownAsLinesInTheMenu)
{
    // No factory content and no IR folder chosen yet.
    auto menu = LibraryMenu::build (Library::irs, {}, {});
    // With no folder chosen there is one item to choose it and none to show it. It shares
    // identifier 9003 with "Change IR folder...", since both lead to the same action.
    EXPECT_EQ (outline (menu), lines ({ "[FACTORY]",
                                        "(factory content not installed) #-1 off",
                                        "---",
                                        "[USER IRs]",
                                        "Choose your IR folder... #9003",
                                        "---",
                                        "Browse for an IR (.wav)... #9001",
                                        "GET IRs  (opens TONE3000 in your browser) #9002",
                                        "> " + kRecommended }));
    // Information lines carry -1 and add nothing to files, so they cannot shift the numbers of
    // real entries.
    EXPECT_TRUE (menu.files.isEmpty());

    // A chosen folder without IRs, and factory files of the other kind only.
    touch (irs().getChildFile ("not an ir.nam"));
    const auto empty = user.root.getChildFile ("Empty");
    // The chosen folder exists and even has a sub-folder, but no IR at any depth. That must give
    // the information line, not an empty sub-menu.
    touch (empty.getChildFile ("sub/readme.txt"));
    RigStore::setUiSetting ("userIrFolder", empty.getFullPathName());
    menu = LibraryMenu::build (Library::irs, {}, {});
    // Cuts out the lines between the player's header and the next separator, so this check does
    // not depend on the factory part or the fixed items.
    EXPECT_EQ (outline (menu).fromFirstOccurrenceOf ("[USER IRs]\n", false, false).upToFirstOccurrenceOf ("\n---", false, false),
               "> Empty\n  (no IRs in this folder yet) #-1 off\nChange IR folder... #9003\nShow IR folder #9004");
    // The trailing separator is part of the check: it shows that the .nam file in the IR folder
    // added no line.
    EXPECT_TRUE (outline (menu).contains ("[FACTORY]\n(factory content not installed) #-1 off\n---"));
}

TEST_F (LibraryMenuFixture, RecommendedLinksAreListedWithTheirAddresses)
{
    // Each address is fetched through decode() with the item's own identifier, so text, number and
    // link are checked as belonging together. A missing sub-menu gives an empty list, which the
    // checks below report.
    const auto links = [] (const LibraryMenu& menu)
    {
        juce::StringArray lines;
        const auto* sub = menu.find ({ kRecommended });
        if (sub != nullptr)
            for (const auto& item : sub->children)
                lines.add (juce::String (item.id) + " " + item.text + " -> " + menu.decode (item.id).url);
        return lines;
    };

    const auto captureLinks = links (LibraryMenu::build (Library::captures, {}, {}));
    ASSERT_EQ (captureLinks.size(), 6);
    EXPECT_EQ (captureLinks[0], "10000 Fender Deluxe Reverb (A2)  -  (see page)  (clean amp + cab, ~70K downloads) -> "
                                "https://tone3000.com/tones/fender-deluxe-reverb-a2-65227");
    EXPECT_EQ (captureLinks[1], "10001 The Best \"5150-Style Pedal\" Ever  -  (see page)  (5150 III head + Deluxe + pedal) -> "
                                "https://tone3000.com/tones/the-best-jxw-pedal-ever-40979");
    EXPECT_EQ (captureLinks[5], "10005 6505 Full Pack  -  (see page)  (high gain) -> https://tone3000.com/tones/6505-full-pack-70977");

    // The IR links start at 10000 again. An identifier has a meaning only together with the menu
    // it came from, so a result must be decoded by that same menu.
    const auto irLinks = links (LibraryMenu::build (Library::irs, {}, {}));
    EXPECT_EQ (irLinks.joinIntoString ("\n"),
               "10000 Marshall 1960BV V30 and G12T-75  -  (see page)  (4x12 IRs) -> "
               "https://tone3000.com/tones/marshall-1960bv-v30-and-g12t75-51086\n"
               "10001 Harrowick's Emerald Pack (Marshall 1960AX Greenback)  -  Harrowick  (free 4x12 IRs (Brutal Pack is bundled)) -> "
               "https://harrowick.com/\n"
               "10002 Origin Effects IR Cab Library  -  Origin Effects  (142 free IRs, 7 classic cabs (no redistribution)) -> "
               "https://origineffects.com/product/ir-cab-library/");

    // The hosts are settings.
    EnvScope toneHost ("VORN_TONE_HOST", "tones.example.org");
    EnvScope authorHost ("VORN_IR_AUTHOR_HOST", "author.example.org");
    EnvScope firmHost ("VORN_IR_FIRM_HOST", "firm.example.org");
    // Built again after the hosts were set. Only the host part of the addresses changes; paths and
    // search terms stay as they were.
    const auto moved = LibraryMenu::build (Library::irs, {}, {});
    EXPECT_EQ (moved.decode (LibraryMenu::siteId).url, "https://tones.example.org/search?gear=ir&order=downloads-all-time");
    EXPECT_EQ (moved.decode (10000).url, "https://tones.example.org/tones/marshall-1960bv-v30-and-g12t75-51086");
    EXPECT_EQ (moved.decode (10001).url, "https://author.example.org/");
    EXPECT_EQ (moved.decode (10002).url, "https://firm.example.org/product/ir-cab-library/");
}

TEST_F (LibraryMenuFixture, AResultMeansAListedFileFirstThenAFixedItemElseNothing)
{
    const auto folder = user.root.getChildFile ("irs folder");
    folder.createDirectory();
    RigStore::setUiSetting ("userIrFolder", folder.getFullPathName());

    // A small menu: the fixed identifiers are free.
    auto menu = LibraryMenu::build (Library::irs, {}, {});
    // The files are put in by hand and need not exist: decode() goes by position alone. With two
    // entries, 1 and 2 are files and 3 is nothing.
    menu.files = { juce::File ("/f/1.wav"), juce::File ("/f/2.wav") };
    // Covers both sides of the ranges: 9005 lies just past the fixed items, 9999 just before the
    // links, and 10003 just past the last of the three IR links, 10000 to 10002.
    const struct { int result; Action::Type type; juce::String detail; } cases[] = {
        { 0, Action::Type::none, {} },   // dismissed
        { -1, Action::Type::none, {} },  // an info line
        { 1, Action::Type::pick, "/f/1.wav" },
        { 2, Action::Type::pick, "/f/2.wav" },
        { 3, Action::Type::none, {} },
        { 9001, Action::Type::browse, {} },
        { 9002, Action::Type::openAddress, "https://tone3000.com/search?gear=ir&order=downloads-all-time" },
        { 9003, Action::Type::chooseFolder, {} },
        { 9004, Action::Type::revealFolder, folder.getFullPathName() },
        { 9005, Action::Type::none, {} },
        { 10002, Action::Type::openAddress, "https://origineffects.com/product/ir-cab-library/" },
        { 10003, Action::Type::none, {} },
        { 9999, Action::Type::none, {} },
    };
    for (const auto& c : cases)
    {
        const auto action = menu.decode (c.result);
        EXPECT_EQ (action.type, c.type) << c.result;
        // Only an address is compared through url. The other kinds go through file, whose path is
        // empty when an action carries none, which matches the empty detail in the table.
        EXPECT_EQ (action.type == Action::Type::openAddress ? action.url : action.file.getFullPathName(), c.detail) << c.result;
    }
    auto captures = LibraryMenu::build (Library::captures, {}, {});
    EXPECT_EQ (captures.decode (9002).url, "https://tone3000.com/search?order=downloads-all-time");

    // So many files that their numbers reach the fixed identifiers: the files win.
    menu.files.clearQuick();
    // File i is named after its own identifier, i.wav, so a shift by one in decode() would show in
    // the name. 10001 entries cover the four fixed items and the first two links.
    for (int i = 1; i <= 10001; ++i)
        menu.files.add (juce::File ("/many/" + juce::String (i) + ".wav"));
    for (int id : { 9001, 9002, 9003, 9004, 10000, 10001 })
    {
        const auto action = menu.decode (id);
        EXPECT_EQ (action.type, Action::Type::pick) << id;
        EXPECT_EQ (action.file.getFileName(), juce::String (id) + ".wav");
    }
    // The first number past the files has its usual meaning again, here the third link.
    EXPECT_EQ (menu.decode (10002).type, Action::Type::openAddress);
}

} // namespace library_menu_test
