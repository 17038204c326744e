/*
 * Checks the speaker curve table, the lookup that interpolates it, and the codes that name a
 * speaker or a blend of two. A code from 0 to 14 is a table row, -1 is an unknown speaker and -2 a
 * bass cabinet. A blend is 1000 + 32 * first + second, so 1289 is row 9 with row 1. File names are
 * turned into such codes, and the curve lookup and the labels both read them back, so a change to
 * the encoding touches all three.
 */
#include "dsp/cab/CabSim.h"
#include "dsp/cab/SpeakerTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace speaker_table_test
{
using vorn::dsp::CabSim;

TEST (SpeakerTable, EveryRowMeetsItsGivenPoints)
{
    // Indices into the curve, whose points 0 to 99 are spaced evenly in log frequency from 40 Hz
    // to 40 * 300 = 12000 Hz.
    const int points[8] = { 0, 20, 40, 60, 70, 80, 90, 99 };
    const double given[15][8] = {
        { -16.80, -2.80, -3.02, -1.97, 5.31, 4.39, -18.02, -23.74 },
        { -15.31, -4.96, -2.34, -1.59, 4.07, 1.84, -19.34, -25.93 },
        { -13.48, -2.46, -2.03, -4.40, 5.01, 3.29, -18.11, -24.61 },
        { -14.41, -3.42, -2.29, -2.98, 6.03, -2.22, -20.29, -24.86 },
        { -14.96, -4.77, -2.51, -2.12, 5.60, 4.18, -16.55, -22.88 },
        { -16.51, -3.64, -2.62, -3.19, 5.83, 3.46, -16.25, -25.19 },
        { -26.17, -0.20, -5.48, 2.63, 7.05, 3.27, -9.25, -34.42 },
        { -24.30, -3.53, -1.66, -1.10, 1.47, 1.12, -18.63, -29.79 },
        { -13.69, -5.08, -1.61, -3.60, 1.37, 0.32, -19.44, -21.93 },
        { -14.00, -4.38, -1.25, -0.85, 3.09, -1.83, -20.61, -20.34 },
        { -15.55, -2.91, -1.43, -1.99, 2.51, -1.81, -21.47, -27.56 },
        { -15.08, -3.27, -3.15, -4.52, 6.34, 3.47, -19.97, -23.63 },
        { -17.43, -6.24, -2.47, -4.06, 5.45, 5.09, -13.99, -24.41 },
        { -17.00, -2.61, -2.25, -2.54, 6.42, 0.31, -15.13, -24.54 },
        { -16.66, -2.24, -2.47, -3.03, 6.99, 0.83, -13.37, -25.03 },
    };
    for (int row = 0; row < 15; ++row)
    {
        for (int k = 0; k < 8; ++k)
        {
            EXPECT_FLOAT_EQ (vorn::dsp::kSpkRows[row].dB[points[k]], (float) given[row][k]) << row << " " << k;
            // The same formula the lookup has to invert: reading a row at a point's own frequency
            // must return that point's value.
            const double hz = 40.0 * std::pow (300.0, points[k] / 99.0);
            EXPECT_NEAR (CabSim::speakerCurveDb (row, hz), given[row][k], 0.005) << row << " " << hz;
        }
        // Between its points a row is the V30 curve plus a difference that never overshoots the
        // differences at the two points around it.
        const auto& v30 = vorn::dsp::kSpkRows[1].dB;
        const auto& db = vorn::dsp::kSpkRows[row].dB;
        for (int k = 0; k + 1 < 8; ++k)
        {
            // The bounds come from the two given points around the index. The 0.011 margin leaves
            // room for both curves being rounded to 0.01 dB, up to 0.005 each. Row 1 differs from
            // itself by 0 and passes trivially.
            const float d0 = db[points[k]] - v30[points[k]], d1 = db[points[k + 1]] - v30[points[k + 1]];
            for (int i = points[k]; i <= points[k + 1]; ++i)
            {
                EXPECT_GE (db[i] - v30[i], std::min (d0, d1) - 0.011f) << row << " " << i;
                EXPECT_LE (db[i] - v30[i], std::max (d0, d1) + 0.011f) << row << " " << i;
            }
        }
    }
}

TEST (SpeakerTable, CurveLookupHoldsTheEndsAndAveragesBlends)
{
    // Frequencies outside 40 to 12000 Hz take the nearest end value. That includes 0 Hz, whose
    // logarithm is not finite.
    EXPECT_NEAR (CabSim::speakerCurveDb (1, 20.0), -15.31, 1e-6);
    EXPECT_NEAR (CabSim::speakerCurveDb (1, 15000.0), -25.93, 1e-6);
    EXPECT_NEAR (CabSim::speakerCurveDb (1, 0.0), -15.31, 1e-6);

    // Half-way between two points in log frequency is the mean of the two.
    const double mid = 40.0 * std::pow (300.0, 49.5 / 99.0);
    // Index 49.5 lies between points 49 and 50, which hold 0.00 and -0.04 dB, so the result is
    // -0.02.
    EXPECT_NEAR (CabSim::speakerCurveDb (1, mid), 0.5 * (0.00 + -0.04), 1e-4);

    for (double hz : { 60.0, 1000.0, 5000.0 })
    {
        // A blend averages the two curves in dB. When the second row is outside the table, as with
        // 20 below, it counts as 0 dB and half of the first curve remains.
        EXPECT_NEAR (CabSim::speakerCurveDb (1000 + 32 * 9 + 1, hz),
                     0.5 * (CabSim::speakerCurveDb (9, hz) + CabSim::speakerCurveDb (1, hz)), 1e-9);
        EXPECT_NEAR (CabSim::speakerCurveDb (1000 + 32 * 3 + 20, hz), 0.5 * CabSim::speakerCurveDb (3, hz), 1e-9);
        // Codes without a curve are flat at exactly 0 dB: 15 is one past the last row and 999 one
        // below the first blend code.
        for (int code : { -1, -2, 15, 999 })
            EXPECT_EQ (CabSim::speakerCurveDb (code, hz), 0.0) << code;
    }
}

TEST (SpeakerTable, FileNamesGuessTheSpeaker)
{
    // Signs of a bass cabinet win over a speaker name, as in the greenback and v30 cases that give
    // -2. Two names form a blend in the order they appear, so V30 before Rockdriver gives 1042 and
    // the reverse gives 1321.
    const std::pair<const char*, int> cases[] = {
        { "Mesa V30 SM57 cap", 1 },
        { "my greenback 412", 0 },
        { "Emerald 2x12", 0 },
        { "BASS greenback", -2 },
        { "b4x10 v30", -2 },
        { "Ampeg 8x10", -2 },
        { "silver wolf 57", 8 },
        { "DV-77 and V30 blend", 1289 },
        { "V30 + Rockdriver mix", 1042 },
        { "rockdriver V30 dv-77", 1000 + 32 * 10 + 1 }, // a third is ignored
        { "Recto 4x12 close", 1 },
        { "Plain IR", -1 },
        { "", -1 },
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ (CabSim::speakerSourceFor (name), code) << name;
}

TEST (SpeakerTable, LabelsNameRowsBlendsAndTheSpecialCodes)
{
    // A blend with a row outside the table keeps the separator and leaves that name empty: 1000 +
    // 480 + 1 splits into rows 15 and 1. Negative codes other than -2 read as unknown, while codes
    // between the table and the blends have no label.
    const std::pair<int, const char*> cases[] = {
        { 1, "V30" },
        { 14, "MAN O WAR" },
        { 1289, "DV-77 + V30" },
        { 1042, "V30 + ROCKDRIVER JR" },
        { 1000 + 20, "GREENBACK + " },   // second row out of the table
        { 1000 + 480 + 1, " + V30" },     // first row out of the table
        { -2, "BASS CAB" },
        { -1, "UNKNOWN" },
        { -7, "UNKNOWN" },
        { 15, "" },
        { 20, "" },
        { 999, "" },
    };
    for (const auto& [code, label] : cases)
        EXPECT_EQ (CabSim::sourceLabel (code), juce::String (label)) << code;
}

TEST (SpeakerTable, ThieleSmallRowsClampAndMenuRowsAreTableRows)
{
    // An index below the table reads row 0, and one far above it is held to the last row.
    EXPECT_EQ (vorn::dsp::tsOf (-5).re, vorn::dsp::tsOf (0).re);
    EXPECT_EQ (vorn::dsp::tsOf (40).fs, 91.0);
    EXPECT_EQ (vorn::dsp::tsOf (7).qes, 0.245);
    // The menu has its own order, so its entries are matched by name. Reordering the table without
    // updating the menu's row numbers fails here.
    const char* menu[7] = { "V30", "EVM12L", "ALNICO BLUE", "G12T-75", "GREENBACK", "HERITAGE GREENBACK", "LEGEND V12" };
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ (vorn::dsp::kSpkRows[vorn::kSpkMenuRows[i]].name, menu[i]);
}
} // namespace speaker_table_test
