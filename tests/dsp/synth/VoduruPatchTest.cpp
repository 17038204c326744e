/*
 * Pins down the contents of the factory patch table, so that an accidental edit to a patch, a
 * shared column or a default shows up as a failure. One test walks the whole table for order,
 * names and columns with a fixed rule; the other samples single values from each patch. Both read
 * the one table that factoryPatches() returns by reference.
 */
#include "dsp/synth/VoduruPatch.h"

#include <gtest/gtest.h>

#include <string>

namespace voduru_patch_test
{
using vorn::dsp::voduru::factoryPatches;

TEST (VoduruPatch, FactoryTableOrderAndEnsembles)
{
    // Order matters as much as spelling, because the engine tests select patches by index, such as
    // 13 for SOLO VIOLIN, and the engine's behaviour depends on that exact name.
    const char* const names[] = { "5-17 ENGINE TEST", "STRINGS ENGINE TEST", "CHOIR ENGINE TEST", "GRANULAR ENGINE TEST",
                                  "ORCHESTRA SWELL", "BRASS SECTION", "WOODWINDS", "CINEMATIC", "PULSAR LEAD",
                                  "GLASS FIFTHS", "TIDE SWELL", "SPACE VOICE", "VOICE OF GOD", "SOLO VIOLIN" };
    const auto& table = factoryPatches();
    // This has to stop the test on a mismatch, since a longer table would make the loop read past
    // the end of names.
    ASSERT_EQ (table.size(), 14u);
    for (size_t i = 0; i < table.size(); ++i)
    {
        EXPECT_STREQ (table[i].name, names[i]);
        // Patches 4 to 7, 11 and 12 are the ensembles; these are also the ones whose sections are
        // sampled in the spot checks below.
        const bool ensemble = i == 4 || i == 5 || i == 6 || i == 7 || i == 11 || i == 12;
        EXPECT_EQ (table[i].ensembleMode, ensemble ? 1 : 0) << names[i];
        EXPECT_EQ (table[i].lfoBShape, 5);
        EXPECT_EQ (table[i].lfoAShape, 0);
        EXPECT_EQ (table[i].thumpDropSemis, 12.0f);
    }
    EXPECT_EQ (&factoryPatches(), &table); // built once
}

// Spot values per patch, from each group of overrides, the shared columns and the defaults.
TEST (VoduruPatch, FactoryPatchSpotValues)
{
    const auto& p = factoryPatches();
    struct Case
    {
        // Used only in the failure message. The value itself is picked by the p[...] expression
        // beside it, so both indices must be changed together.
        int index;
        const char* what;
        // One float type serves every row, so voice counts and modes are cast, and a switch is
        // written as 1 or 0.
        float actual, expected;
    };
    // Rows marked as default check values that come from the type's defaults, so changing a
    // default can fail here with the patch's own overrides untouched.
    const Case cases[] = {
        { 0, "stack 0 voices", (float) p[0].synthStacks[0].voices, 7.0f },
        { 0, "stack 2 tablePos", p[0].synthStacks[2].tablePos, 2.0f },
        { 0, "transpose", p[0].transpose, -12.0f },
        { 0, "thumpLevel", p[0].thumpLevel, 0.32f },
        { 0, "clickHz", p[0].clickHz, 4200.0f },
        { 0, "splitHz", p[0].splitHz, 600.0f },
        { 0, "melodyHoldMs (default)", p[0].melodyHoldMs, 160.0f },
        { 1, "stack 2 pulseWidth", p[1].synthStacks[2].pulseWidth, 0.38f },
        { 1, "chordSpanSemis", p[1].chordSpanSemis, 14.0f },
        { 1, "resonatorMix", p[1].resonatorMix, 0.55f },
        { 2, "strumMs", p[2].strumMs, 110.0f },
        { 2, "upperFormantDb", p[2].upperFormantDb, 18.0f },
        { 2, "outputDb", p[2].outputDb, 2.0f },
        { 3, "grainOnsetBurst", p[3].grainOnsetBurst, 10.0f },
        { 3, "grainNoteHigh", p[3].grainNoteHigh, 96.0f },
        { 3, "stack 1 detune (default)", p[3].synthStacks[1].detuneCents, 12.0f },
        { 4, "section 1 cutoffMaxHz", p[4].sections[1].cutoffMaxHz, 1000.0f },
        { 4, "section 4 level", p[4].sections[4].stack.level, 0.4f },
        { 4, "section 4 detune (section default)", p[4].sections[4].stack.detuneCents, 10.0f },
        { 5, "section 1 rangeHigh", p[5].sections[1].rangeHigh, 69.0f },
        { 5, "section 0 accentAmount", p[5].sections[0].accentAmount, 0.8f },
        { 6, "section 2 voices", (float) p[6].sections[2].stack.voices, 2.0f },
        { 6, "section 1 tablePos", p[6].sections[1].stack.tablePos, 7.0f },
        { 6, "formantMix", p[6].formantMix, 0.55f },
        { 7, "sectionDelayMs", p[7].sectionDelayMs, 150.0f },
        { 7, "section 4 rangeHigh", p[7].sections[4].rangeHigh, 47.0f },
        { 8, "glideStartWaitMs", p[8].glideStartWaitMs, 40.0f },
        { 8, "noteDelayMs", p[8].noteDelayMs, 100.0f },
        { 9, "stack 1 semitones", p[9].synthStacks[1].semitones, 19.0f },
        { 9, "outputDb", p[9].outputDb, -1.25f },
        { 10, "envToCutoffOct", p[10].envToCutoffOct, 3.2f },
        { 10, "shelfHz (default)", p[10].shelfHz, 6000.0f },
        { 11, "section 0 scoopCents", p[11].sections[0].scoopCents, 140.0f },
        { 11, "choirMode", (float) p[11].choirMode, 1.0f },
        { 11, "grainInputGain", p[11].grainInputGain, 0.0f },
        { 12, "vowelOpen", p[12].vowelOpen, -1.4f },
        { 12, "lowCutHz", p[12].lowCutHz, 29.0f },
        { 12, "section 2 rangeLow", p[12].sections[2].rangeLow, 28.0f },
        { 13, "stereoWidth", p[13].stereoWidth, 0.15f },
        { 13, "stack 0 on", p[13].synthStacks[0].on ? 1.0f : 0.0f, 0.0f },
        { 13, "dynamicsDepth", p[13].dynamicsDepth, 1.0f },
    };
    // The comparison allows a few units in the last place, and a failed row does not stop the
    // rest, so one run lists each wrong value.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.actual, c.expected) << "patch " << c.index << ": " << c.what;
}
} // namespace voduru_patch_test
