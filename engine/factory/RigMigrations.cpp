/*
 * Rewrites stored state in place so that old group values and rig names match the current catalog.
 * The group migration finds the rig by name in the catalog, then replaces or removes retired
 * values; the settings counterpart has no rig to look up, so it can only remove them. Order
 * matters between the two tree migrations: a state still marked artist counts as no factory rig,
 * so its retired group is removed unless migrateLegacyArtistRig has run first.
 */
#include "RigMigrations.h"

#include "RigCatalog.h"
#include "store/RigStore.h"

#include <cmath>

namespace vorn
{
namespace
{
// Serves both as tree properties and as settings keys, so a name added here is migrated in both
// places.
constexpr const char* kGroupProperties[] = { "rigGroup", "presetGroup", "factoryGroup",
                                             "browseGroup", "lastGroup", "lastBrowseGroup" };

bool isUserOrArtist (const juce::String& kind) { return kind == "user" || kind == "artist"; }
} // namespace

bool isRetiredCountryGroupValue (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString();
        return text.trim().equalsIgnoreCase ("COUNTRY") || text == "4";
    }
    // Compared at 64 bits because narrowing to int would let 4294967300 (2^32 + 4) pass as 4.
    if (value.isInt() || value.isInt64())
        return (juce::int64) value == 4;
    if (value.isDouble())
    {
        // Truncation to 4 means 4 <= d < 5; a value that is not finite, or too large for an int,
        // truncates to nothing and is no group at all.
        const double d = (double) value;
        return std::isfinite (d) && d >= 4.0 && d < 5.0;
    }
    return false;
}

void migrateRetiredFactoryGroup (juce::ValueTree tree)
{
    if (! tree.isValid())
        return;
    const bool rigTree = tree.hasType ("VORN_RIG");
    const auto name = tree.getProperty (rigTree ? "name" : "rigName").toString();
    const auto kind = rigTree ? juce::String() : tree.getProperty ("rigKind").toString();

    // Stays -1, which means removal below, for an empty name, a user or artist rig, or a name not
    // in the catalog. For a VORN_RIG tree the name alone decides.
    int group = -1;
    if (name.isNotEmpty() && ! isUserOrArtist (kind))
        if (const int rig = rigIndexByName (name); rig >= 0)
            group = factoryRigGroup (rig);

    for (const auto* id : kGroupProperties)
    {
        const juce::Identifier property (id);
        if (! tree.hasProperty (property) || ! isRetiredCountryGroupValue (tree.getProperty (property)))
            continue;
        if (group >= 0)
            tree.setProperty (property, group, nullptr);
        else
            tree.removeProperty (property, nullptr);
    }
}

void migrateRetiredFactoryGroupSettings()
{
    for (const auto* key : kGroupProperties)
        if (isRetiredCountryGroupValue (RigStore::uiSetting (key)))
            RigStore::removeUiSetting (key);
}

void migrateLegacyArtistRig (juce::ValueTree state)
{
    // These read the state afresh on each call, so the second rename step sees the name the first
    // one wrote.
    auto kind = [&state] { return state.getProperty ("rigKind").toString(); };
    auto name = [&state] { return state.getProperty ("rigName").toString(); };

    if (! isUserOrArtist (kind()) && (name() == "DEFAULT (PALM CHUG)" || name() == "RIVAVOVORA DEFAULT"))
        state.setProperty ("rigName", "CHUGS", nullptr);

    if (! isUserOrArtist (kind()))
        if (const auto current = renamedChugRig (name()); current.isNotEmpty())
            state.setProperty ("rigName", current, nullptr);

    if (kind() == "artist")
    {
        static constexpr const char* kPlaceholders[][2] = {
            { "SVT Classic - Clean (placeholder)", "BASS - SVT CLEAN" },
            { "SVT Classic - Grit (placeholder)", "BASS - SVT GRIT" },
            { "Inferno Bass - Drive (placeholder)", "BASS - SVT DRIVE" },
        };
        // Written only after the loop, since name() must keep returning the old name while the
        // rows are compared. An artist rig in no row ends up with an empty name.
        juce::String current;
        for (const auto& row : kPlaceholders)
            if (name() == row[0])
                current = row[1];
        state.setProperty ("rigName", current, nullptr);
        state.setProperty ("rigKind", "factory", nullptr);
        if (current.isNotEmpty())
            state.setProperty ("rigEdited", true, nullptr);
        state.removeProperty ("rigArtist", nullptr);
        state.removeProperty ("rigArtistUrl", nullptr);
    }
}

} // namespace vorn
