/*
 * Checks the Space Lab presets at two levels: the id and value pairs that a row produces, and the
 * parameter values and host events that follow when the row is applied to a plugin state. The
 * first level catches the writes of spaceLabInto in a list and needs no processor. The second
 * applies rows with applySpaceLab to a LayoutProcessor and reads the parameters back. The gesture
 * test joins both by building its expected host events from the caught writes.
 */
#include "engine/factory/SpaceLabPresets.h"
#include "support/LayoutStateSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <utility>
#include <vector>

namespace space_lab_presets_test
{
using namespace vorn;

namespace
{
using Writes = std::vector<std::pair<juce::String, float>>;

// Hands spaceLabInto a callback that appends to a list, so the order of the writes and a repeated
// id stay visible.
Writes writesOf (int n)
{
    Writes writes;
    spaceLabInto ([&writes] (const juce::String& id, float value) { writes.emplace_back (id, value); }, n);
    return writes;
}
} // namespace

TEST (SpaceLabPresets, RowZeroWritesNineParametersInOrder)
{
    // The pairs are compared with exact float equality, order included. The pre-delay is a
    // product, 0.02f * 250.0f, which comes to 5 ms.
    const Writes expected = {
        { "slAlgo", 1.0f }, { "slDecay", 0.7f }, { "slSize", 0.35f }, { "slPre", 0.02f * 250.0f }, { "slMix", 0.18f },
        { "slDamp", 0.45f }, { "slMod", 0.05f }, { "slFreeze", 0.0f }, { "slOn", 1.0f },
    };
    EXPECT_EQ (writesOf (0), expected);
}

TEST (SpaceLabPresets, RowIndexIsClampedToTheTable)
{
    ASSERT_EQ (spaceLabPresets().size(), 10u);
    // If both end rows wrote the same values, the cases below could not tell a clamp to 0 from a
    // clamp to 9.
    ASSERT_NE (writesOf (0), writesOf (9));
    const struct
    {
        int n, row;
    } cases[] = { { -3, 0 }, { INT_MIN, 0 }, { 10, 9 }, { 11, 9 }, { INT_MAX, 9 } };
    for (const auto& c : cases)
        EXPECT_EQ (writesOf (c.n), writesOf (c.row)) << "n " << c.n;
}

TEST (SpaceLabPresets, RowsWriteTheirAlgorithmPreDelayAndFreeze)
{
    const struct
    {
        const char* name;
        float algo, preMs, freeze;
    } rows[] = {
        { "ROOM", 1, 5.0f, 0 },          { "PLATE BRIGHT", 2, 12.5f, 0 }, { "HALL", 0, 20.0f, 0 },
        { "BIG HALL", 0, 30.0f, 0 },     { "CATHEDRAL", 0, 45.0f, 0 },    { "SPRING-ISH", 3, 0.0f, 0 },
        { "LUSH HALL", 0, 30.0f, 0 },    { "AMBIENT WASH", 0, 50.0f, 0 }, { "SMALL STUDIO", 1, 2.5f, 0 },
        { "FROZEN PAD", 0, 25.0f, 1 },
    };
    ASSERT_EQ (spaceLabPresets().size(), std::size (rows));
    for (int i = 0; i < (int) std::size (rows); ++i)
    {
        const auto& r = rows[i];
        const auto writes = writesOf (i);
        ASSERT_EQ (writes.size(), 9u);
        EXPECT_STREQ (spaceLabPresets()[(size_t) i].name, r.name);
        EXPECT_EQ (writes[0].second, r.algo) << r.name;
        EXPECT_NEAR (writes[3].second, r.preMs, 1e-4f) << r.name;
        EXPECT_EQ (writes[7].second, r.freeze) << r.name;
        EXPECT_EQ (writes[8].second, 1.0f) << r.name;
    }
}

TEST (SpaceLabPresets, ValuesAtARangeEndArriveExactly)
{
    LayoutProcessor p;
    const struct
    {
        int row;
        const char* id;
        float value;
    } cases[] = {
        { 4, "slSize", 1.0f },   // CATHEDRAL, the largest room
        { 5, "slPre", 0.0f },    // SPRING-ISH, no pre-delay
        { 8, "slMod", 0.0f },    // SMALL STUDIO, no modulation
        { 9, "slFreeze", 1.0f }, // FROZEN PAD
        { 9, "slOn", 1.0f },
    };
    for (const auto& c : cases)
    {
        applySpaceLab (p.state, c.row);
        EXPECT_EQ (p.plain (c.id), c.value) << c.id << " row " << c.row;
    }
}

TEST (SpaceLabPresets, ApplyingSetsThePlainValuesOnTheParameters)
{
    LayoutProcessor p;
    applySpaceLab (p.state, 7); // AMBIENT WASH
    EXPECT_EQ (p.plain ("slAlgo"), 0.0f);
    EXPECT_NEAR (p.plain ("slDecay"), 12.0f, 1e-3f);
    EXPECT_NEAR (p.plain ("slSize"), 0.95f, 1e-6f);
    EXPECT_NEAR (p.plain ("slPre"), 50.0f, 1e-3f);
    EXPECT_NEAR (p.plain ("slMix"), 0.45f, 1e-6f);
    EXPECT_EQ (p.plain ("slFreeze"), 0.0f);
}

TEST (SpaceLabPresets, EveryWriteIsItsOwnGestureEvenWhenNothingChanges)
{
    LayoutProcessor p;
    applySpaceLab (p.state, 3);
    // The log starts after the first apply, so it holds just the events of the second one: nine
    // writes with three events each, 27 in all.
    HostEventLog host (p);
    applySpaceLab (p.state, 3); // every value is already in place

    std::vector<juce::String> expected;
    for (const auto& w : writesOf (3))
        for (const char* what : { "begin ", "value ", "end " })
            expected.push_back (what + w.first);
    EXPECT_EQ (host.events, expected); // and no other parameter (shimmer, IR) is touched
}
} // namespace space_lab_presets_test
