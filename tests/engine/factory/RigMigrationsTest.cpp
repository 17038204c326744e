/*
 * Checks the clean-up of saved trees and settings that hold a retired group, a renamed rig or an
 * artist rig. The values that count as the retired group are pinned first. The tree tests then
 * show such a value replaced by the group of the factory rig the tree names, or removed when the
 * tree holds a user rig. The settings file has no rig to go by, so there the value is removed.
 * Migrations of trees are run twice, since a saved state may pass through them again.
 */
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigMigrations.h"
#include "store/RigStore.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <limits>

namespace rig_migrations_test
{
using namespace vorn;

TEST (RigMigrations, RetiredGroupValues)
{
    // Words match after trimming and without regard to case, but the digit string must be exactly
    // "4", so " 4" fails. Numbers are truncated first: 4.5 becomes 4 and matches, 3.99 becomes 3
    // and does not. The last row is 4294967300, whose low 32 bits are 4, so a plain cast to int
    // before the range check would wrongly match it.
    const struct { juce::var value; bool retired; } cases[] = {
        { " country ", true }, { "COUNTRY", true }, { "4", true }, { 4, true }, { (juce::int64) 4, true },
        { 4.5, true }, { 4.0, true },
        { "5", false }, { "Country Rock", false }, { " 4", false }, { true, false }, { juce::var(), false },
        { 3.99, false }, { 5.0, false }, { -4, false },
        // Numbers that truncate to no int at all are no group.
        { std::numeric_limits<double>::quiet_NaN(), false }, { std::numeric_limits<double>::infinity(), false },
        { juce::var ("1e400").toString().getDoubleValue(), false }, { (juce::int64) 4 + ((juce::int64) 1 << 32), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isRetiredCountryGroupValue (c.value), c.retired) << c.value.toString();
}

TEST (RigMigrations, RetiredGroupsTakeTheRigsGroupOrGo)
{
    {
        // A rig tree carries its name in "name" and has no rigKind, unlike the plugin state in the
        // next block. presetGroup holds a current value and must survive beside the replaced one.
        juce::ValueTree rig ("VORN_RIG");
        rig.setProperty ("name", "HONKY TONK CRUNCH", nullptr);
        rig.setProperty ("rigGroup", " country ", nullptr);
        rig.setProperty ("presetGroup", "CLEAN", nullptr);
        migrateRetiredFactoryGroup (rig);
        // The replacement is a number even though the retired value was text, so the type is
        // checked before the cast, which would also accept a numeric string.
        EXPECT_TRUE (rig["rigGroup"].isInt());
        EXPECT_EQ ((int) rig["rigGroup"], factoryRigGroup (rigIndexByName ("HONKY TONK CRUNCH")));
        EXPECT_EQ (rig["presetGroup"].toString(), "CLEAN");
    }
    {
        juce::ValueTree state ("VORN");
        state.setProperty ("rigKind", "factory", nullptr);
        // The group can be found only if the retired name is first resolved to CHUG - DROWNING.
        state.setProperty ("rigName", "CHUG - UNDERWATER", nullptr);   // a retired name
        state.setProperty ("lastGroup", 4, nullptr);
        migrateRetiredFactoryGroup (state);
        EXPECT_EQ ((int) state["lastGroup"], factoryRigGroup (rigIndexByName ("CHUG - DROWNING")));
        // Pins the actual group, so the check above cannot pass merely because both lookups failed
        // in the same way.
        EXPECT_EQ ((int) state["lastGroup"], (int) rigGroupHighGain);
        // A ValueTree is a handle to shared data, so a plain copy would change along with the
        // second run; createCopy() takes a separate snapshot.
        const auto once = state.createCopy();
        migrateRetiredFactoryGroup (state);
        EXPECT_TRUE (state.isEquivalentTo (once)) << "a second run changes nothing";
    }
    {
        juce::ValueTree state ("VORN");
        // A user rig may share a factory rig's name, so the name must not be used to find a group.
        // The retired "4" is therefore removed, while the other four values, which are no retired
        // group, stay as they are.
        state.setProperty ("rigKind", "user", nullptr);
        state.setProperty ("rigName", "HONKY TONK CRUNCH", nullptr);
        state.setProperty ("browseGroup", "4", nullptr);
        state.setProperty ("lastBrowseGroup", "5", nullptr);
        state.setProperty ("factoryGroup", "Country Rock", nullptr);
        state.setProperty ("lastGroup", true, nullptr);
        state.setProperty ("rigGroup", std::numeric_limits<double>::quiet_NaN(), nullptr);
        migrateRetiredFactoryGroup (state);
        EXPECT_FALSE (state.hasProperty ("browseGroup"));
        EXPECT_EQ (state["lastBrowseGroup"].toString(), "5");
        EXPECT_EQ (state["factoryGroup"].toString(), "Country Rock");
        EXPECT_TRUE ((bool) state["lastGroup"]);
        // Only presence is checked, because NaN does not compare equal even to itself.
        EXPECT_TRUE (state.hasProperty ("rigGroup"));
    }
    // A default-constructed tree is invalid and holds no properties.
    migrateRetiredFactoryGroup (juce::ValueTree()); // nothing to do, nothing fails
}

TEST (RigMigrations, SettingsLoseOnlyRetiredGroups)
{
    UserDirScope scope;
    // As a hand-edited file may hold them: a number far past any int is no group and stays.
    RigStore::rootDir().createDirectory();
    // "Country" and 4.2, which truncates to 4, are removed; 2 and 1e300 stay.
    RigStore::rootDir().getChildFile ("ui-settings.json").replaceWithText (
        "{ \"rigGroup\": \"Country\", \"lastGroup\": 2, \"browseGroup\": 4.2, \"presetGroup\": 1e300 }");
    migrateRetiredFactoryGroupSettings();
    EXPECT_TRUE (RigStore::uiSetting ("rigGroup").isVoid());
    EXPECT_TRUE (RigStore::uiSetting ("browseGroup").isVoid());
    EXPECT_EQ ((int) RigStore::uiSetting ("lastGroup"), 2);
    EXPECT_FALSE (RigStore::uiSetting ("presetGroup").isVoid());
}

TEST (RigMigrations, LegacyAndArtistRigs)
{
    // Known artist names turn into factory rigs marked as edited; an unknown one becomes a factory
    // rig with an empty name and no such mark. Renames apply when the kind is factory or absent,
    // while a user rig keeps its name even if it equals a retired one.
    const struct
    {
        const char* kind;   // null: absent
        const char* name;
        const char* newKind;
        const char* newName;
        bool edited;
    } cases[] = {
        { "artist", "SVT Classic - Grit (placeholder)", "factory", "BASS - SVT GRIT", true },
        { "artist", "SVT Classic - Clean (placeholder)", "factory", "BASS - SVT CLEAN", true },
        { "artist", "Inferno Bass - Drive (placeholder)", "factory", "BASS - SVT DRIVE", true },
        { "artist", "Someone's Rig", "factory", "", false },
        { "user", "RIVAVOVORA DEFAULT", "user", "RIVAVOVORA DEFAULT", false },
        { nullptr, "RIVAVOVORA DEFAULT", nullptr, "CHUGS", false },
        { "factory", "DEFAULT (PALM CHUG)", "factory", "CHUGS", false },
        { "factory", "CHUG - UNDERWATER", "factory", "CHUG - DROWNING", false },
        { "user", "CHUG - UNDERWATER", "user", "CHUG - UNDERWATER", false },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree state ("VORN");
        // The property is left out rather than set to an empty string, because the row with no
        // kind expects it to be still absent afterwards.
        if (c.kind != nullptr)
            state.setProperty ("rigKind", c.kind, nullptr);
        state.setProperty ("rigName", c.name, nullptr);
        state.setProperty ("rigArtist", "Someone", nullptr);
        state.setProperty ("rigArtistUrl", "https://example.invalid", nullptr);
        migrateLegacyArtistRig (state);
        SCOPED_TRACE (c.name);
        EXPECT_EQ (state["rigName"].toString(), c.newName);
        EXPECT_EQ (state.hasProperty ("rigKind"), c.newKind != nullptr);
        if (c.newKind != nullptr)
            EXPECT_EQ (state["rigKind"].toString(), c.newKind);
        EXPECT_EQ (state.hasProperty ("rigEdited"), c.edited);
        // Decided from the row and not from the state, whose kind has been rewritten to factory by
        // now.
        const bool wasArtist = c.kind != nullptr && juce::String (c.kind) == "artist";
        EXPECT_EQ (state.hasProperty ("rigArtist"), ! wasArtist);

        // Artist rows are factory rigs after the first run, so the second run takes them through
        // the factory rules, where neither the new name nor the empty one may change again.
        const auto once = state.createCopy();
        migrateLegacyArtistRig (state);
        EXPECT_TRUE (state.isEquivalentTo (once)) << "a second run changes nothing";
    }
}
} // namespace rig_migrations_test
