#include "engine/factory/RigPresets.h"
#include "engine/factory/RigTrims.h"

#include <gtest/gtest.h>

#include <set>

namespace rig_trims_test
{
TEST (RigTrims, AreTheTableTrimOrTheOutputTargetLessTwoDecibelsWithTheRigsOwnLevel)
{
    const std::pair<int, float> cases[] = {
        { 0, -2.29f },     // CHUGS, its +1.41 dB level
        { 2, -3.71f },     // BLUES CRUNCH: its table trim, not its outGain target of -3, and its -0.63 dB level
        { 14, 2.62f },     // BASSMAN CRUNCH: 4.62 in the table, -2, no level of its own
        { 65, -2.0f },     // FX ONLY trims 0
        { 79, -7.87f },     // IIC+ RHYTHM: no table row, outGain -5.5, its -0.37 dB level
        { 80, -7.09f },     // IIC+ LEAD, its +0.41 dB level
        { 86, 21.45f },     // ROCKABILLY TAPE ECHO, the last rig, its -2.01 dB level
        { -1, -2.29f },    // clamped to the first rig
        { 1000, 21.45f },  // clamped to the last rig
    };
    for (const auto& [n, db] : cases)
        EXPECT_NEAR (vorn::rigTrimDb (n), db, 1e-5f) << "rig " << n;
    EXPECT_EQ (vorn::rigTrimDb (-1), vorn::rigTrimDb (0));
    EXPECT_EQ (vorn::rigTrimDb (1000), vorn::rigTrimDb (86));

    // The rig data's own level: by exact name, nothing for any other name or for none.
    EXPECT_FLOAT_EQ (vorn::rigLevelDb ("AQUA CLEAN"), -7.87f);
    EXPECT_EQ (vorn::rigLevelDb ("AQUA"), 0.0f);
    EXPECT_EQ (vorn::rigLevelDb ("FX ONLY"), 0.0f);
    EXPECT_EQ (vorn::rigLevelDb (nullptr), 0.0f);
}

// A misspelt name would silently fall back to the rig's outGain target.
TEST (RigTrims, TableNamesEveryFactoryRigButTheTwoIicRigs)
{
    const auto& table = vorn::rigTrimTable();
    EXPECT_EQ (table.size(), 85u);
    std::set<juce::String> rigNames, untrimmed;
    for (const auto& rig : vorn::rigPresets())
    {
        rigNames.insert (rig.name);
        if (table.count (rig.name) == 0)
            untrimmed.insert (rig.name);
    }
    for (const auto& [name, db] : table)
        EXPECT_EQ (rigNames.count (name), 1u) << name;
    EXPECT_EQ (untrimmed, (std::set<juce::String> { "IIC+ RHYTHM", "IIC+ LEAD" }));
}
} // namespace rig_trims_test
