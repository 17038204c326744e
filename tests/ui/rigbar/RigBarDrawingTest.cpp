// The rig bar's face: its hit areas (an area the rig on show cannot use counts as none), what the
// mouse does there, the tag, name, badge and EDITED mark it paints, the EDITED tooltip, and its
// own menus read as models and answered by id.

#include "tests/support/RecordingRigHost.h"
#include "support/ProcessorTestSupport.h"
#include "support/RecordingContext.h"
#include "support/ResourceLimit.h"
#include "support/UiEvents.h"
#include "support/UserDirScope.h"
#include "support/WriteFailureLog.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "platform/OpenExternally.h"
#include "store/RigStore.h"
#include "ui/Colours.h"
#include "ui/rigbar/NameDialog.h"
#include "ui/rigbar/RigBar.h"
#include "ui/rigbar/RigBarMenu.h"

#include <gtest/gtest.h>

#include <optional>

namespace rig_bar_drawing_test
{
using vorn::ui::RigBar;
using vorn::ui::RigBarMenu;
namespace colours = vorn::ui::colours;

struct BarHost : vorntest::RecordingRigHost
{
    bool browserAvailable = false;
    int browserOpens = 0, shares = 0, shareOpens = 0;

    bool openPresetMenu() override
    {
        ++browserOpens;
        return browserAvailable;
    }
    void shareRigFile() override { ++shares; }
    void openShare() override { ++shareOpens; }
};

struct RigBarFace : ::testing::Test
{
    UserDirScope userDir;
    vorn::VornProcessor& processor = sharedProcessor();
    BarHost host;
    std::unique_ptr<RigBar> bar;
    /** The menu the bar showed last, where it showed it, and its callback. */
    std::optional<RigBarMenu> shown;
    juce::Rectangle<int> shownArea;
    std::function<void (int)> answer;
    juce::StringArray launched;

    void SetUp() override
    {
        processor.apvts.state.setProperty ("rigName", juce::String(), nullptr);
        bar = std::make_unique<RigBar> (processor, host);
        bar->stopTimer();
        bar->setBounds (0, 0, 396, 64);
        bar->presentMenu = [this] (const RigBarMenu& menu, juce::Rectangle<int> area, std::function<void (int)> onResult)
        {
            shown = menu;
            shownArea = area;
            answer = std::move (onResult);
        };
        vorn::platform::externalLauncher() = [this] (const juce::StringArray& arguments)
        {
            launched.addArray (arguments);
            return true;
        };
    }
    void TearDown() override { vorn::platform::externalLauncher() = nullptr; }

    void saveUserRig (const juce::String& name)
    {
        ASSERT_TRUE (vorn::RigStore::save (vorn::RigStore::rigsDir(), name, ".vornrig", processor.makeRigTree (name), true).isEmpty());
    }
    /** The identity as the bar would hold it; the tests need no load to draw it. */
    void show (int kind, const juce::String& name, bool edited)
    {
        bar->kind = kind;
        bar->name = kind != 0 ? name : juce::String();
        bar->factoryIndex = kind == 1 ? vorn::rigIndexByName (name) : -1;
        bar->edited = edited;
    }
    void click (float x, float y) { bar->mouseUp (testui::mouseUpAt (*bar, x, y, false)); }
    /** Glyphs painted in exactly colour c. */
    int glyphsIn (juce::Colour c)
    {
        testui::Canvas canvas (396, 64);
        bar->paint (canvas.g);
        return (int) std::count (canvas.context.glyphColours.begin(), canvas.context.glyphColours.end(), c);
    }
    static juce::String textOf (const RigBarMenu& menu, int id)
    {
        const auto* item = menu.find (id);
        return item != nullptr ? item->text : juce::String ("<none>");
    }
};

TEST_F (RigBarFace, HitTableSkipsAreasTheRigCannotUse)
{
    struct Case
    {
        int kind;
        bool edited;
        float x, y;
        int code;
    };
    const Case cases[] = {
        // Bounds: lower included, upper excluded, and the gaps between areas are none.
        { 1, false, 8.0f, 3.0f, 7 },     { 1, false, 33.9f, 20.9f, 7 }, { 1, false, 34.0f, 10.0f, 10 },
        { 1, false, 36.0f, 3.0f, 8 },    { 1, false, 62.0f, 10.0f, 10 }, { 1, false, 20.0f, 21.0f, 10 },
        { 1, false, 20.0f, 2.9f, 10 },   { 1, false, 218.0f, 3.0f, 1 },  { 1, false, 295.9f, 20.9f, 1 },
        { 1, false, 296.0f, 10.0f, 10 }, { 1, false, 300.0f, 2.0f, 9 },  { 1, false, 361.9f, 21.9f, 9 },
        { 1, false, 362.0f, 10.0f, 10 }, { 1, false, 364.0f, 3.0f, 6 },  { 1, false, 390.0f, 10.0f, 10 },
        { 1, false, 200.0f, 40.0f, 10 },
        // DELETE only for the player's own rig; SAVE only for an edited rig or an unsaved one.
        { 1, false, 114.0f, 3.0f, 10 },  { 1, false, 172.0f, 10.0f, 10 }, { 1, true, 172.0f, 10.0f, 0 },
        { 1, true, 150.0f, 10.0f, 10 },  { 2, false, 114.0f, 3.0f, 3 },   { 2, false, 171.9f, 20.9f, 3 },
        { 2, false, 200.0f, 10.0f, 10 }, { 2, true, 217.9f, 10.0f, 0 },   { 0, false, 172.0f, 3.0f, 0 },
        { 0, false, 150.0f, 10.0f, 10 },
    };
    for (const auto& c : cases)
    {
        show (c.kind, c.kind == 2 ? "Gig Rig" : "CHUGS", c.edited);
        EXPECT_EQ (bar->hit ({ c.x, c.y }), c.code) << "kind " << c.kind << " edited " << c.edited << " at " << c.x << "," << c.y;
    }
}

TEST_F (RigBarFace, HoverFollowsTheMouseAndLeavesWithIt)
{
    show (1, "CHUGS", false);
    const auto move = [this] (float x, float y)
    {
        bar->mouseMove (testui::mouseUpAt (*bar, x, y, false));
        return bar->hover;
    };
    EXPECT_EQ (move (40.0f, 10.0f), 8);
    EXPECT_EQ (move (150.0f, 10.0f), 10) << "DELETE of a factory rig is not an area";
    EXPECT_EQ (move (320.0f, 10.0f), 9);
    bar->mouseExit (testui::mouseUpAt (*bar, 320.0f, 10.0f, false));
    EXPECT_EQ (bar->hover, 10);
}

TEST_F (RigBarFace, ClicksOpenTheirMenusStepShareAndTheBrowser)
{
    show (1, "CHUGS", false);
    const int chugs = vorn::rigIndexByName ("CHUGS");

    click (250.0f, 10.0f);
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (textOf (*shown, 2), "Save as Default");
    EXPECT_EQ (shownArea, bar->localAreaToGlobal (juce::Rectangle<int> (218, 3, 78, 18)));

    shown.reset();
    click (377.0f, 12.0f);
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (textOf (*shown, 4), "Show rigs folder");

    click (320.0f, 12.0f);
    EXPECT_EQ (host.shares, 1);

    host.factoryLoads.clear();
    click (45.0f, 10.0f);
    click (20.0f, 10.0f);
    ASSERT_EQ (host.factoryLoads.size(), 2u);
    EXPECT_NE (host.factoryLoads[0], chugs);
    EXPECT_EQ (host.factoryLoads[1], chugs) << "next then previous comes back";

    // The name well: the browser when the window has one, else the flat list, current rig ticked.
    shown.reset();
    host.browserAvailable = true;
    click (200.0f, 40.0f);
    EXPECT_EQ (host.browserOpens, 1);
    EXPECT_FALSE (shown.has_value());
    host.browserAvailable = false;
    click (200.0f, 40.0f);
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (shownArea, bar->localAreaToGlobal (juce::Rectangle<int> (8, 25, 380, 30)));
    const auto* ticked = shown->find (2000 + chugs);
    ASSERT_NE (ticked, nullptr);
    EXPECT_TRUE (ticked->ticked);

    // Outside the well and every area: nothing at all.
    shown.reset();
    click (4.0f, 40.0f);
    click (200.0f, 60.0f);
    EXPECT_FALSE (shown.has_value());
    EXPECT_EQ (host.browserOpens, 2);
}

TEST_F (RigBarFace, TagNamesTheSetlistPlaceOrTheKind)
{
    for (const auto* rig : { "Rig A", "Rig B" })
        saveUserRig (rig);
    vorn::RigStore::setUiSetting ("setlist", "1|CLEAN SPARKLE\n2|Rig A\n1|CHUGS\n2|Rig B\n1|BLUES CRUNCH");

    struct Case
    {
        int kind;
        const char* name;
        const char* text;
        bool lit;
    };
    const Case cases[] = {
        { 1, "CHUGS", "SET 3/5", true },  { 2, "Rig B", "SET 4/5", true }, { 1, "TWIN CLEAN", "FACTORY", false },
        { 2, "Elsewhere", "USER", true }, { 0, "", "", false },
    };
    for (const auto& c : cases)
    {
        show (c.kind, c.name, false);
        const auto tag = bar->tag();
        EXPECT_EQ (tag.text, c.text) << c.name;
        EXPECT_EQ (tag.lit, c.lit) << c.name;
    }

    // The paint shows it in the tag's colour: the six glyphs of "SET 3/5" in amber.
    show (1, "CHUGS", false);
    EXPECT_EQ (glyphsIn (colours::amber.withAlpha ((juce::uint8) 0xd9)), 6);
}

TEST_F (RigBarFace, PaintShowsUnsavedDisabledWordsDefaultBadgeAndEditedMark)
{
    // An unsaved rig: "UNSAVED RIG" in dim, no tag; SAVE live, DELETE faint.
    show (0, "", false);
    EXPECT_EQ (glyphsIn (colours::dim), 10);
    EXPECT_EQ (glyphsIn (colours::dim.withAlpha ((juce::uint8) 0x66)), 6);
    EXPECT_TRUE (bar->editedDot.isEmpty());

    // A factory rig as loaded: SAVE and DELETE both faint.
    show (1, "CHUGS", false);
    EXPECT_EQ (glyphsIn (colours::dim.withAlpha ((juce::uint8) 0x66)), 10);

    // The default rig shows DEFAULT until edited; then the EDITED mark takes its place.
    const auto badge = colours::dim.withAlpha ((juce::uint8) 0xcc);
    const auto editedWord = colours::amber.withAlpha ((juce::uint8) 0xeb);
    vorn::RigStore::setUiSetting ("defaultRig", "CHUGS");
    EXPECT_EQ (glyphsIn (badge), 7);
    EXPECT_EQ (glyphsIn (editedWord), 0);
    show (1, "CHUGS", true);
    EXPECT_EQ (glyphsIn (badge), 0);
    EXPECT_EQ (glyphsIn (editedWord), 6);
    EXPECT_FALSE (bar->editedDot.isEmpty());
    EXPECT_GT (bar->editedDot.getX(), 198.0f) << "right of the centred name";

    // A long name fills the well: the dot stays, the word that would touch it goes.
    show (2, "The Longest Rig Name Anybody Ever Typed", true);
    EXPECT_EQ (glyphsIn (editedWord), 0);
    EXPECT_FALSE (bar->editedDot.isEmpty());
}

TEST_F (RigBarFace, EditedTooltipOnlyOverTheWellOfAnEditedRig)
{
    struct Case
    {
        int kind;
        bool edited;
        juce::Point<int> at;
        const char* expected;
    };
    const Case cases[] = {
        { 2, true, { 200, 40 },
          "EDITED: changed since it was loaded or saved. SAVE keeps the changes; pick \"Gig Rig\" again to go back to the saved rig" },
        { 1, true, { 8, 25 },
          "EDITED: changed since it was loaded. SAVE AS keeps your version; pick \"CHUGS\" again to go back to the original" },
        { 1, true, { 387, 54 }, "EDITED: changed since it was loaded. SAVE AS keeps your version; pick \"CHUGS\" again to go back to the original" },
        { 1, true, { 388, 40 }, "" }, { 1, true, { 200, 55 }, "" }, { 1, true, { 200, 24 }, "" }, { 1, false, { 200, 40 }, "" },
        { 1, false, { 380, 12 }, "More: rename, import or export a rig file, show the rigs folder, share, load the default rig" },
    };
    for (const auto& c : cases)
    {
        show (c.kind, c.kind == 2 ? "Gig Rig" : "CHUGS", c.edited);
        EXPECT_EQ (bar->tooltipAt (c.at), c.expected) << c.at.toString();
    }
}

TEST_F (RigBarFace, SaveAsDefaultWritesTheDefaultRigAndResetForgetsIt)
{
    EXPECT_FALSE (RigBarMenu::saveAs (false).find (3)->enabled);
    EXPECT_FALSE (RigBarMenu::saveAs (false).find (99)->enabled);
    EXPECT_TRUE (RigBarMenu::saveAs (false).find (2)->amber);

    saveUserRig ("Gig Rig");
    bar->loadUser ("Gig Rig");
    bar->showSaveAsMenu();
    answer (2);
    const auto file = vorn::RigStore::rootDir().getChildFile ("Default").getChildFile ("DefaultRig.vornrig");
    ASSERT_TRUE (file.existsAsFile());
    const auto stored = vorn::RigStore::load (file.getParentDirectory(), "DefaultRig", ".vornrig");
    EXPECT_TRUE (stored.hasType ("VORN_RIG"));
    EXPECT_EQ (stored.getProperty ("defaultName").toString(), "Gig Rig");
    EXPECT_EQ (stored.getProperty ("defaultKind").toString(), "user");
    EXPECT_EQ (vorn::RigStore::uiSetting ("defaultRig").toString(), "Gig Rig");
    EXPECT_EQ (host.toasts.strings.getLast(), "VORN opens on \"Gig Rig\" from now on");

    bar->showSaveAsMenu();
    EXPECT_TRUE (shown->find (3)->enabled);
    answer (3);
    EXPECT_TRUE (vorn::RigStore::uiSetting ("defaultRig").isVoid());
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (host.toasts.strings.getLast(), "VORN opens on BLUES CRUNCH again");

    // An unsaved rig goes in under its shown name, as a factory kind.
    show (0, "", false);
    bar->saveAsChosen (2);
    EXPECT_EQ (vorn::RigStore::load (file.getParentDirectory(), "DefaultRig", ".vornrig").getProperty ("defaultKind").toString(), "factory");
    EXPECT_EQ (vorn::RigStore::uiSetting ("defaultRig").toString(), "UNSAVED RIG");

    // A store that cannot write: the reason is shown and the setting stays.
    ASSERT_TRUE (file.getParentDirectory().deleteRecursively());
    ASSERT_TRUE (file.getParentDirectory().replaceWithText ("not a folder"));
    show (1, "CHUGS", false);
    bar->saveAsChosen (2);
    EXPECT_TRUE (host.toasts.strings.getLast().startsWith ("Can't create ")) << host.toasts.strings.getLast();
    EXPECT_EQ (vorn::RigStore::uiSetting ("defaultRig").toString(), "UNSAVED RIG");

    // Dismissed, or the note: nothing.
    const auto toasts = host.toasts.size();
    bar->saveAsChosen (0);
    bar->saveAsChosen (99);
    EXPECT_EQ (host.toasts.size(), toasts);
}

TEST_F (RigBarFace, ADefaultRigIsAnnouncedOnlyWhenItsSettingWasKept)
{
    saveUserRig ("Gig Rig");
    bar->loadUser ("Gig Rig");
    bar->saveAsChosen (2);
    const auto rigFile = vorn::RigStore::rootDir().getChildFile ("Default").getChildFile ("DefaultRig.vornrig");
    ASSERT_TRUE (rigFile.existsAsFile());
    const auto rigBytes = rigFile.getSize();
    // A settings file four times the rig's size on a disk with room for twice the rig: the rig is
    // written, its setting is not.
    vorn::RigStore::setUiSetting ("filler", juce::String::repeatedString ("x", (int) rigBytes * 4));
    const auto settings = vorn::RigStore::rootDir().getChildFile ("ui-settings.json");
    const auto refused = "Couldn't write " + settings.getFullPathName() + ": the file is larger than the disk allows";
    const auto toasts = host.toasts.size();
    WriteFailureLog reported;
    {
        ResourceLimit disk (RLIMIT_FSIZE, (rlim_t) rigBytes * 2);
        show (1, "CHUGS", false);
        bar->saveAsChosen (2);
        bar->saveAsChosen (3);
    }
    EXPECT_EQ (host.toasts.size(), toasts) << "no \"opens on\" for a setting not kept: " << host.toasts.strings.getLast();
    EXPECT_EQ (reported.failures(), juce::StringArray (refused, refused)) << "the window toasts these instead";
    EXPECT_EQ (vorn::RigStore::uiSetting ("defaultRig").toString(), "Gig Rig");
}

TEST_F (RigBarFace, MoreMenuLoadsTheDefaultRigOrTheStartRigAndRefusesRenamingAFactoryRig)
{
    // Without a saved default both menus name the rig the window starts on.
    EXPECT_EQ (textOf (RigBarMenu::more (false, {}), 5), "Load default rig: BLUES CRUNCH");
    EXPECT_TRUE (textOf (RigBarMenu::saveAs (true), 3).endsWith (" BLUES CRUNCH"));
    EXPECT_EQ (textOf (RigBarMenu::more (false, "Gig Rig"), 5), "Load default rig: GIG RIG");
    EXPECT_FALSE (RigBarMenu::more (false, {}).find (1)->enabled);
    EXPECT_TRUE (RigBarMenu::more (true, {}).find (1)->enabled);

    // Without a default: the start rig from the table, through the window.
    show (1, "TWIN CLEAN", false);
    bar->moreChosen (5);
    ASSERT_EQ (host.factoryLoads.size(), 1u);
    EXPECT_EQ (host.factoryLoads[0], vorn::rigIndexByName ("BLUES CRUNCH"));
    EXPECT_EQ (bar->name, "BLUES CRUNCH");

    // With one: the stored rig under its own name and kind, not edited.
    saveUserRig ("Gig Rig");
    bar->loadUser ("Gig Rig");
    bar->saveAsChosen (2);
    show (1, "TWIN CLEAN", true);
    bar->showMoreMenu();
    EXPECT_EQ (textOf (*shown, 5), "Load default rig: GIG RIG");
    answer (5);
    EXPECT_EQ (host.factoryLoads.size(), 1u);
    EXPECT_EQ (bar->kind, 2);
    EXPECT_EQ (bar->name, "Gig Rig");
    EXPECT_FALSE (bar->edited);
    EXPECT_EQ (bar->settleTicks, 2);
    EXPECT_EQ (host.toasts.strings.getLast(), "RIG: Gig Rig");

    show (1, "CHUGS", false);
    bar->moreChosen (1);
    EXPECT_EQ (host.toasts.strings.getLast(), "Only your own rigs can be renamed");
    bar->moreChosen (6);
    EXPECT_EQ (host.shareOpens, 1);

    // Show rigs folder: made when missing, then shown through the platform's opener.
    vorn::RigStore::rigsDir().deleteRecursively();
    bar->moreChosen (4);
    EXPECT_TRUE (vorn::RigStore::rigsDir().isDirectory());
    EXPECT_TRUE (launched.joinIntoString (" ").contains (vorn::RigStore::rigsDir().getFullPathName())) << launched.joinIntoString (" ");
}

TEST_F (RigBarFace, RigListAndManageMenuActOnTheNamesTheyWereBuiltFrom)
{
    const auto empty = RigBarMenu::manage ({});
    ASSERT_EQ (empty.items.size(), 1u);
    EXPECT_EQ (empty.items[0].text, "No saved rigs yet: use SAVE AS");
    EXPECT_FALSE (empty.items[0].enabled);
    const auto emptyList = RigBarMenu::rigList ({}, 0, {}, -1, 396);
    EXPECT_EQ (emptyList.items[1].text, "No saved rigs yet: use SAVE AS");
    EXPECT_EQ (emptyList.find (2000 + (int) vorn::rigPresets().size() - 1)->text,
               juce::String (juce::CharPointer_UTF8 (vorn::rigPresets().back().name)));
    EXPECT_EQ (emptyList.minimumWidth, 380);
    EXPECT_EQ (emptyList.standardItemHeight, 24);

    for (const auto* rig : { "Lead 10", "Lead 2" })
        saveUserRig (rig);
    bar->loadUser ("Lead 10");
    bar->showClassicList();
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (textOf (*shown, 1000), "Lead 2") << "natural order";
    EXPECT_TRUE (shown->find (1001)->ticked);
    EXPECT_FALSE (shown->find (1000)->ticked);
    EXPECT_EQ (textOf (*shown, 4001), "Delete...");
    EXPECT_EQ (textOf (*shown, 5000), "Save current rig as...");

    // The copy decides: a rig saved after the list was built is not what 1000 loads.
    saveUserRig ("Lead 1");
    answer (1000);
    EXPECT_EQ (bar->name, "Lead 2");
    answer (1005);   // beyond the copy: an empty name, which the load refuses
    EXPECT_EQ (host.toasts.strings.getLast(), "Couldn't read rig \"\"");
    answer (2000);
    EXPECT_EQ (host.factoryLoads.back(), 0);

    vorn::RigStore::rigsDir().deleteRecursively();
    answer (5001);
    EXPECT_TRUE (vorn::RigStore::rigsDir().isDirectory());

    bar->showManageMenu();
    EXPECT_EQ (shownArea, bar->localAreaToGlobal (juce::Rectangle<int> (8, 25, 380, 30)));
}

} // namespace rig_bar_drawing_test
