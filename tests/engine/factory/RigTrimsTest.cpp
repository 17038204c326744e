#include "engine/factory/RigPresets.h"
#include "engine/factory/RigTrims.h"

#include <gtest/gtest.h>

#include <set>

namespace rig_trims_test
{
TEST (RigTrims, AreTheTableTrimOrTheOutputTargetLessTwoDecibelsWithTheRigsOwnLevel)
{
    const std::pair<int, float> cases[] = {
        { 0, -3.7f },      // CHUGS
        { 2, -1.61f },     // BLUES CRUNCH: its table trim, not its outGain target of -3, and its +1.47 dB level
        { 14, 3.79f },     // BASSMAN CRUNCH: 4.62 in the table, -2, its +1.17 dB level
        { 65, -2.0f },     // FX ONLY trims 0
        { 79, -7.5f },     // IIC+ RHYTHM: no table row, outGain -5.5
        { 80, -7.31f },    // IIC+ LEAD, its +0.19 dB level
        { 86, 21.56f },    // ROCKABILLY TAPE ECHO, the last rig, its -1.9 dB level
        { -1, -3.7f },     // clamped to the first rig
        { 1000, 21.56f },  // clamped to the last rig
    };
    for (const auto& [n, db] : cases)
        EXPECT_NEAR (vorn::rigTrimDb (n), db, 1e-5f) << "rig " << n;
    EXPECT_EQ (vorn::rigTrimDb (-1), vorn::rigTrimDb (0));
    EXPECT_EQ (vorn::rigTrimDb (1000), vorn::rigTrimDb (86));

    // The rig data's own level: by exact name, nothing for any other name or for none.
    EXPECT_FLOAT_EQ (vorn::rigLevelDb ("AQUA CLEAN"), -10.51f);
    EXPECT_EQ (vorn::rigLevelDb ("AQUA"), 0.0f);
    EXPECT_EQ (vorn::rigLevelDb ("TWIN CLEAN"), 0.0f);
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
