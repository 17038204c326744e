// The rig bar's arrows and setlist: reading the stored setlist, the setlist editor's items, the
// walk through a setlist and through every rig, and where an unsaved rig enters the walk.

#include "tests/support/RecordingRigHost.h"
#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "store/RigStore.h"
#include "ui/rigbar/NameDialog.h"
#include "ui/rigbar/RigBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace rig_bar_setlist_test
{
using vorn::ui::RigBar;
using Entry = RigBar::NavEntry;

using StepHost = vorntest::RecordingRigHost;

struct Setlist : ::testing::Test
{
    UserDirScope userDir;
    vorn::VornProcessor& processor = sharedProcessor();
    StepHost host;
    std::unique_ptr<RigBar> bar;

    void SetUp() override
    {
        processor.apvts.state.setProperty ("rigName", juce::String(), nullptr);
        bar = std::make_unique<RigBar> (processor, host);
    }
    void saveUserRig (const juce::String& name)
    {
        ASSERT_TRUE (vorn::RigStore::save (vorn::RigStore::rigsDir(), name, ".vornrig", processor.makeRigTree (name), true).isEmpty());
    }
    static void storeSetlist (const juce::String& text) { vorn::RigStore::setUiSetting ("setlist", text); }
    static int factory (const char* name) { return vorn::rigIndexByName (name); }
    static Entry entry (const char* name) { return { 1, factory (name), name }; }
    /** Steps and answers what got loaded: the factory name, or the user rig's name. */
    juce::String stepped (int dir)
    {
        bar->step (dir);
        return bar->name;
    }
};

TEST_F (Setlist, ReadingKeepsOnlyRigsThatExistUpToSix)
{
    saveUserRig ("Gig Rig");
    const int chugs = factory ("CHUGS");

    storeSetlist ("2|Gig Rig\n1|NOT A RIG\n3|CHUGS\n1|CHUGS");
    EXPECT_EQ (bar->setlist(), (std::vector<Entry> { { 2, -1, "Gig Rig" }, { 1, chugs, "CHUGS" } }));

    // Lines without a bar or a name, a rig whose file is gone and a name that differs in case
    // are dropped; CRLF lines read like LF lines.
    storeSetlist ("CHUGS\r\n1|\r\n2|Gone Rig\r\n2|gig rig\r\n1|CHUGS");
    EXPECT_EQ (bar->setlist(), (std::vector<Entry> { { 1, chugs, "CHUGS" } }));

    juce::StringArray seven;
    for (const auto* name : { "CHUGS", "BLUES CRUNCH", "CLEAN SPARKLE", "CHUGS", "BLUES CRUNCH", "CLEAN SPARKLE", "CHUGS" })
        seven.add (juce::String ("1|") + name);
    storeSetlist (seven.joinIntoString ("\n"));
    const auto six = bar->setlist();
    ASSERT_EQ (six.size(), 6u);
    EXPECT_EQ (six[5], entry ("CLEAN SPARKLE"));

    // Writing keeps six and the stored form: kind, bar, name, no line feed after the last.
    auto longer = six;
    longer.push_back (entry ("CHUGS"));
    bar->setSetlist ({ entry ("BLUES CRUNCH"), { 2, -1, "Gig Rig" } });
    EXPECT_EQ (vorn::RigStore::uiSetting ("setlist").toString(), "1|BLUES CRUNCH\n2|Gig Rig");
    bar->setSetlist (longer);
    EXPECT_EQ (bar->setlist(), six);
}

TEST_F (Setlist, AddingRefusesNoRigAListedRigAndASeventh)
{
    EXPECT_FALSE (bar->addCurrentToSetlist());   // unsaved rig

    bar->loadFactory (factory ("BLUES CRUNCH"));
    storeSetlist ("1|BLUES CRUNCH\n1|BLUES CRUNCH");
    EXPECT_EQ (bar->setlist().size(), 2u);
    EXPECT_FALSE (bar->addCurrentToSetlist());

    storeSetlist ("1|CHUGS\n1|CHUGS\n1|CHUGS\n1|CHUGS\n1|CHUGS\n1|CHUGS");
    EXPECT_FALSE (bar->addCurrentToSetlist());

    storeSetlist ("1|CHUGS");
    EXPECT_TRUE (bar->addCurrentToSetlist());
    EXPECT_EQ (bar->setlist(), (std::vector<Entry> { entry ("CHUGS"), entry ("BLUES CRUNCH") }));
}

TEST_F (Setlist, ArrowsWrapRoundTheSetlistAndEnterItAtItsEnds)
{
    storeSetlist ("1|CHUGS\n1|BLUES CRUNCH\n1|CLEAN SPARKLE");

    // A rig outside the setlist: next enters at the first entry, previous at the last.
    EXPECT_EQ (stepped (+1), "CHUGS");
    int outside = 0;
    while (outside == factory ("CHUGS") || outside == factory ("BLUES CRUNCH") || outside == factory ("CLEAN SPARKLE"))
        ++outside;
    bar->loadFactory (outside);
    EXPECT_EQ (stepped (-1), "CLEAN SPARKLE");

    EXPECT_EQ (stepped (+1), "CHUGS");          // last -> first
    EXPECT_EQ (stepped (-1), "CLEAN SPARKLE");  // first -> last
    EXPECT_EQ (stepped (-7), "BLUES CRUNCH");   // only the sign counts
    EXPECT_EQ (stepped (0), "CLEAN SPARKLE");
    EXPECT_EQ (host.factoryLoads.back(), factory ("CLEAN SPARKLE"));

    // A user rig in the setlist loads from its file.
    saveUserRig ("Gig Rig");
    storeSetlist ("1|CLEAN SPARKLE\n2|Gig Rig");
    EXPECT_EQ (stepped (+1), "Gig Rig");
    EXPECT_EQ (bar->kind, 2);
    EXPECT_EQ (host.toasts[host.toasts.size() - 1], "RIG: Gig Rig");

    // Clearing the setlist makes the arrows walk every rig at once.
    bar->clearSetlist();
    EXPECT_TRUE (bar->setlist().empty());
    EXPECT_EQ (stepped (+1), bar->fullList().front().name);
}

TEST_F (Setlist, TheFullWalkIsCleanCrunchChugBassThenUserRigs)
{
    saveUserRig ("b rig");
    saveUserRig ("A Rig 10");
    saveUserRig ("A Rig 2");
    const auto all = RigBar::fullList();
    const int factoryCount = (int) vorn::rigPresets().size();
    ASSERT_EQ ((int) all.size(), factoryCount + 3);

    std::vector<int> seen;
    int lastGroup = 0;
    bool bassAmpStarted = false;
    for (int i = 0; i < factoryCount; ++i)
    {
        const auto& e = all[(size_t) i];
        ASSERT_EQ (e.kind, 1);
        EXPECT_EQ (e.name, juce::String (vorn::rigPresets()[(size_t) e.index].name));
        const int group = vorn::factoryRigGroup (e.index);
        EXPECT_GE (group, lastGroup) << e.name;
        lastGroup = group;
        // Within BASS, the guitar list's rigs come before the bass-amp rigs.
        if (vorn::isBassRig (e.index))
            bassAmpStarted = true;
        else
            EXPECT_FALSE (bassAmpStarted) << e.name;
        seen.push_back (e.index);
    }
    std::sort (seen.begin(), seen.end());
    EXPECT_TRUE (std::adjacent_find (seen.begin(), seen.end()) == seen.end());
    EXPECT_EQ (vorn::factoryRigGroup (all.front().index), 0);
    EXPECT_EQ (all[(size_t) factoryCount].name, "A Rig 2");   // natural order
    EXPECT_EQ (all.back(), (Entry { 2, -1, "b rig" }));

    // Wrapping: next from the last user rig is the first CLEAN rig, and back again.
    bar->loadUser ("b rig");
    EXPECT_EQ (stepped (+1), all.front().name);
    EXPECT_EQ (stepped (-1), "b rig");
    EXPECT_EQ (stepped (-1), "A Rig 10");
}

TEST_F (Setlist, WithoutUserRigsTheFirstCleanRigStepsBackToTheLastBassRig)
{
    const auto all = RigBar::fullList();
    bar->loadFactory (all.front().index);
    bar->step (-1);
    EXPECT_EQ (bar->factoryIndex, all.back().index);
    EXPECT_TRUE (vorn::isBassRig (bar->factoryIndex));
}

TEST_F (Setlist, AnUnsavedRigEntersTheRigsOfTheAmpSideInUse)
{
    const auto all = RigBar::fullList();
    std::vector<int> bassAmp, guitar;
    for (const auto& e : all)
        (vorn::isBassRig (e.index) ? bassAmp : guitar).push_back (e.index);
    ASSERT_FALSE (bassAmp.empty());

    auto* bassOn = processor.apvts.getParameter ("bassOn");
    struct Case
    {
        bool bassMode;
        int dir;
        int want;
    };
    for (const auto& c : { Case { true, +1, bassAmp.front() }, Case { true, -1, bassAmp.back() },
                           Case { false, +1, guitar.front() }, Case { false, -1, guitar.back() } })
    {
        bassOn->setValueNotifyingHost (c.bassMode ? 1.0f : 0.0f);
        bar->restoreIdentity (juce::ValueTree ("RIG_ID"));   // unsaved again
        ASSERT_EQ (bar->kind, 0);
        bar->step (c.dir);
        EXPECT_EQ (bar->factoryIndex, c.want) << "bass " << (int) c.bassMode << " dir " << c.dir;
    }
    bassOn->setValueNotifyingHost (0.0f);
}

/** The items of a menu, sub-menus included: id -> (text, enabled). */
std::map<int, std::pair<juce::String, bool>> itemsOf (const juce::PopupMenu& menu)
{
    std::map<int, std::pair<juce::String, bool>> items;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID != 0)
            items[it.getItem().itemID] = { it.getItem().text, it.getItem().isEnabled };
    return items;
}

TEST_F (Setlist, TheEditorMenuOffersWhatTheSetlistAllows)
{
    auto empty = itemsOf (bar->setlistEditorMenu ({}));
    EXPECT_EQ (empty[9], std::make_pair (juce::String ("No rigs in the setlist yet"), false));
    EXPECT_FALSE (empty[1].second);   // nothing loaded
    EXPECT_FALSE (empty[2].second);

    bar->loadFactory (factory ("BLUES CRUNCH"));
    storeSetlist ("1|BLUES CRUNCH\n1|CHUGS\n1|BLUES CRUNCH");
    const auto entries = bar->setlist();
    const auto menu = bar->setlistEditorMenu (entries);
    auto items = itemsOf (menu);
    EXPECT_EQ (items.count (9), 0u);
    EXPECT_FALSE (items[1].second);   // the current rig is listed already
    EXPECT_TRUE (items[2].second);
    EXPECT_FALSE (items[200].second);  // move up on the first
    EXPECT_TRUE (items[201].second);
    EXPECT_TRUE (items[301].second);
    EXPECT_FALSE (items[302].second);  // move down on the last
    EXPECT_EQ (items[402].first, "Remove");

    juce::StringArray titles;
    juce::Array<bool> ticks;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr)
        {
            titles.add (it.getItem().text);
            ticks.add (it.getItem().isTicked);
        }
    EXPECT_EQ (titles.joinIntoString ("|"), "1   BLUES CRUNCH|2   CHUGS|3   BLUES CRUNCH");
    EXPECT_EQ (ticks, (juce::Array<bool> { true, false, true }));
}

TEST_F (Setlist, TheEditorsChoicesChangeTheSetlistAndSayWhetherToReopen)
{
    storeSetlist ("1|CHUGS\n1|BLUES CRUNCH\n1|CLEAN SPARKLE");
    const auto copy = bar->setlist();

    EXPECT_TRUE (bar->setlistEditorChosen (300, copy));   // CHUGS down
    EXPECT_EQ (bar->setlist()[1].name, "CHUGS");
    EXPECT_TRUE (bar->setlistEditorChosen (201, copy));   // and up again
    EXPECT_EQ (bar->setlist()[0].name, "CHUGS");
    EXPECT_TRUE (bar->setlistEditorChosen (402, copy));
    EXPECT_EQ (bar->setlist(), (std::vector<Entry> { entry ("CHUGS"), entry ("BLUES CRUNCH") }));

    // Load takes the entry of the list the menu was built from.
    EXPECT_FALSE (bar->setlistEditorChosen (102, copy));
    EXPECT_EQ (bar->name, "CLEAN SPARKLE");
    EXPECT_FALSE (bar->setlistEditorChosen (105, copy));
    EXPECT_FALSE (bar->setlistEditorChosen (0, copy));
    EXPECT_EQ (bar->name, "CLEAN SPARKLE");

    host.toasts.clear();
    EXPECT_TRUE (bar->setlistEditorChosen (1, copy));
    EXPECT_EQ (bar->setlist().back(), entry ("CLEAN SPARKLE"));
    EXPECT_TRUE (bar->setlistEditorChosen (1, copy));   // listed now: no toast, still reopens
    EXPECT_EQ (host.toasts.joinIntoString ("|"), "Added \"CLEAN SPARKLE\" to the setlist: < > now step through the setlist");

    EXPECT_FALSE (bar->setlistEditorChosen (2, copy));
    EXPECT_TRUE (bar->setlist().empty());
    EXPECT_EQ (host.toasts[host.toasts.size() - 1], "Setlist cleared: < > step through every rig again");
}
} // namespace rig_bar_setlist_test
