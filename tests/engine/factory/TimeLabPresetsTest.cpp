/*
 * Tests the Time Lab presets from the table row to the parameter. A row is first turned into a
 * list of id and value pairs through timeLabInto, which shows order, timing and cut frequencies
 * without a processor. The scale functions for the two cuts are then held against the ranges of
 * the real parameters. At the end, applyTimeLab writes rows into a LayoutProcessor, where the
 * tests read back plain values, compare the host's event log with the caught writes and try a
 * layout that lacks some of the parameters.
 */
#include "engine/factory/TimeLabPresets.h"
#include "support/LayoutStateSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <utility>
#include <vector>

namespace time_lab_presets_test
{
using namespace vorn;

namespace
{
using Writes = std::vector<std::pair<juce::String, float>>;

Writes writesOf (int n)
{
    Writes writes;
    timeLabInto ([&writes] (const juce::String& id, float value) { writes.emplace_back (id, value); }, n);
    return writes;
}

// Returns the first write with this id. ADD_FAILURE marks the test as failed without ending it, so
// a value must still come back; -1 is not expected for any id in these tests.
float written (const Writes& writes, const char* id)
{
    for (const auto& w : writes)
        if (w.first == id)
            return w.second;
    ADD_FAILURE() << id << " not written";
    return -1.0f;
}
} // namespace

TEST (TimeLabPresets, RowZeroWritesElevenParametersInOrder)
{
    const auto writes = writesOf (0);
    // A tolerance of 0 asks for exact equality. Only the two cut frequencies get a margin, 1 Hz
    // for the high cut and 0.01 Hz for the low cut.
    const struct
    {
        const char* id;
        float value;
        float tolerance;
    } expected[] = {
        { "tlSync", 0.0f, 0.0f },      { "tlTime", 110.0f, 0.0f },  { "tlNote", 7.0f, 0.0f },
        { "tlFb", 0.08f, 0.0f },       { "tlMix", 0.3f, 0.0f },     { "tlMod", 0.0f, 0.0f },
        { "tlHiCut", 6034.6f, 1.0f },  { "tlLoCut", 53.18f, 0.01f }, { "tlPingPong", 0.0f, 0.0f },
        { "tlWidth", 100.0f, 0.0f },   { "tlOn", 1.0f, 0.0f },
    };
    ASSERT_EQ (writes.size(), std::size (expected));
    for (size_t i = 0; i < writes.size(); ++i)
    {
        EXPECT_EQ (writes[i].first, expected[i].id) << "write " << i;
        if (expected[i].tolerance == 0.0f)
            EXPECT_EQ (writes[i].second, expected[i].value) << expected[i].id;
        else
            EXPECT_NEAR (writes[i].second, expected[i].value, expected[i].tolerance) << expected[i].id;
    }
}

TEST (TimeLabPresets, RowIndexIsClampedToTheTable)
{
    ASSERT_EQ (timeLabPresets().size(), 11u);
    ASSERT_NE (writesOf (0), writesOf (10)); // the two ends are told apart by what they write
    // Indices just outside the table stand beside the int extremes, where arithmetic on the index
    // before the clamp could overflow.
    const struct
    {
        int n, row;
    } cases[] = { { -3, 0 }, { -1, 0 }, { INT_MIN, 0 }, { 11, 10 }, { 12, 10 }, { INT_MAX, 10 } };
    for (const auto& c : cases)
        EXPECT_EQ (writesOf (c.n), writesOf (c.row)) << "n " << c.n;
}

TEST (TimeLabPresets, RowsWriteTheirNamedTimingAndCuts)
{
    // Cut frequencies as the presets were voiced, rounded to the shown digits.
    const struct
    {
        const char* name;
        float sync, note, hiCutKhz, loCutHz, pingPong;
    } rows[] = {
        { "SLAPBACK", 0, 7, 6.03f, 53.2f, 0 },        { "QUARTER AMBIENT", 1, 7, 4.47f, 43.7f, 0 },
        { "DOTTED EIGHTH", 1, 6, 8.14f, 43.7f, 0 },    { "TAPE ECHO WARM", 0, 7, 2.85f, 64.7f, 0 },
        { "ANALOG DARK", 0, 7, 1.57f, 53.2f, 0 },      { "PING-PONG WIDE", 1, 4, 6.03f, 43.7f, 1 },
        { "LEAD DELAY", 0, 7, 5.19f, 64.7f, 0 },       { "MODULATED SWELL", 1, 8, 3.85f, 53.2f, 0 },
        { "DUB FEEDBACK", 1, 7, 2.46f, 78.6f, 0 },     { "AMBIENT LONG", 0, 7, 3.31f, 43.7f, 0 },
        { "STEREO PING-PONG", 1, 6, 6.03f, 43.7f, 1 },
    };
    ASSERT_EQ (timeLabPresets().size(), std::size (rows));
    for (int i = 0; i < (int) std::size (rows); ++i)
    {
        const auto& r = rows[i];
        const auto writes = writesOf (i);
        EXPECT_STREQ (timeLabPresets()[(size_t) i].name, r.name);
        EXPECT_EQ (written (writes, "tlSync"), r.sync) << r.name;
        EXPECT_EQ (written (writes, "tlNote"), r.note) << r.name;
        // SLAPBACK writes about 6034.6 Hz, so 6.0346 kHz is held against 6.03: 0.0046 apart, just
        // inside 0.005, which is half of the last shown digit.
        EXPECT_NEAR (written (writes, "tlHiCut") / 1000.0f, r.hiCutKhz, 0.005f) << r.name;
        EXPECT_NEAR (written (writes, "tlLoCut"), r.loCutHz, 0.05f) << r.name;
        EXPECT_EQ (written (writes, "tlPingPong"), r.pingPong) << r.name;
        EXPECT_EQ (written (writes, "tlWidth"), 100.0f) << r.name;
        EXPECT_EQ (written (writes, "tlOn"), 1.0f) << r.name;
    }
}

TEST (TimeLabPresets, CutScaleEndsAreTheParameterRangeEndsExactly)
{
    LayoutProcessor p;
    const struct
    {
        const char* id;
        float hz;
        float rangeEnd;
    } cases[] = {
        { "tlHiCut", timeLabHiCutHz (0.0f), 1000.0f },
        { "tlHiCut", timeLabHiCutHz (1.0f), 20000.0f },
        { "tlLoCut", timeLabLoCutHz (0.0f), 20.0f },
        { "tlLoCut", timeLabLoCutHz (1.0f), 1000.0f },
    };
    for (const auto& c : cases)
    {
        // Equality is exact because a result one rounding step off would either miss the limit or
        // land beyond the range.
        EXPECT_EQ (c.hz, c.rangeEnd) << c.id;
        const auto& range = p.state.getParameter (c.id)->getNormalisableRange();
        // The limits are read from the parameter too, so the numbers in the table above and the
        // layout cannot drift apart unnoticed.
        EXPECT_TRUE (c.rangeEnd == range.start || c.rangeEnd == range.end) << c.id;
    }
}

TEST (TimeLabPresets, ApplyingSetsThePlainValuesOnTheParameters)
{
    LayoutProcessor p;
    applyTimeLab (p.state, 2); // DOTTED EIGHTH
    EXPECT_EQ (p.plain ("tlSync"), 1.0f);
    EXPECT_NEAR (p.plain ("tlTime"), 375.0f, 0.01f);
    EXPECT_EQ (p.plain ("tlNote"), 6.0f);
    EXPECT_NEAR (p.plain ("tlFb"), 0.32f, 1e-6f);
    EXPECT_NEAR (p.plain ("tlHiCut"), 8141.0f, 1.0f);
    EXPECT_NEAR (p.plain ("tlLoCut"), 43.73f, 0.01f);
    // Values at a range end arrive exactly, not a rounding step inside it.
    EXPECT_EQ (p.plain ("tlWidth"), 100.0f);
    EXPECT_EQ (p.plain ("tlOn"), 1.0f);

    // Applied over row 2 with no reset in between: tlSync has to go from 1 back to 0, which shows
    // that a preset writes its zeros too.
    applyTimeLab (p.state, 0); // SLAPBACK: no modulation, no sync
    EXPECT_EQ (p.plain ("tlMod"), 0.0f);
    EXPECT_EQ (p.plain ("tlSync"), 0.0f);
    EXPECT_NEAR (p.plain ("tlTime"), 110.0f, 0.01f);
}

TEST (TimeLabPresets, EveryWriteIsItsOwnGestureEvenWhenNothingChanges)
{
    LayoutProcessor p;
    applyTimeLab (p.state, 5);
    // Opened after the first apply, so that the log covers the second one alone.
    HostEventLog host (p);
    applyTimeLab (p.state, 5); // every value is already in place

    std::vector<juce::String> expected;
    for (const auto& w : writesOf (5))
        for (const char* what : { "begin ", "value ", "end " })
            expected.push_back (what + w.first);
    EXPECT_EQ (host.events, expected); // and no other parameter is touched
}

TEST (TimeLabPresets, ApplyingSkipsParametersTheStateDoesNotHave)
{
    // This layout has just two of the eleven ids. Their defaults, 0.35 and off, differ from the
    // 0.82 and on of row 8, so the values read below must come from the preset.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "tlFb", 1 }, "Feedback", 0.0f, 1.0f, 0.35f));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "tlOn", 1 }, "Time Lab On", false));
    LayoutProcessor p (std::move (layout));
    applyTimeLab (p.state, 8); // DUB FEEDBACK
    EXPECT_NEAR (p.plain ("tlFb"), 0.82f, 1e-6f);
    EXPECT_EQ (p.plain ("tlOn"), 1.0f);
}
} // namespace time_lab_presets_test
