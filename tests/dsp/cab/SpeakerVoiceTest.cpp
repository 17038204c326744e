/*
 * Holds the filter sections designed by two speaker voicings against the analog shapes they are
 * meant to follow, and pins down the curve table and name lookup of the high-gain one. The design
 * tests share one path: fill an array of sections with leftover state, call design for a rate (and
 * a variant), then check stability, cleared state and the response in dB. Variants count from 1
 * while table rows count from 0, so variant 13 is compared with rows[12]. A variant of 0 stands
 * for no voicing, both in the lookup and in design.
 */
#include "support/AmpTestSupport.h"

#include "dsp/cab/CleanSpeakerVoice.h"
#include "dsp/cab/HighGainVoice.h"

#include <gtest/gtest.h>

#include <string>

namespace speaker_voice_test
{
using namespace amptest;
using vorn::dsp::Biquad;
using vorn::dsp::CleanSpeakerVoice;
using vorn::dsp::HighGainVoice;

namespace
{
// The loops below use only the entries under a quarter of the rate, so 48 kHz is checked up to 8
// kHz and 16 kHz up to 2 kHz.
constexpr double kCheckHz[] = { 20, 50, 100, 200, 500, 1000, 2000, 4000, 8000, 12000 };

// Non-zero delay state makes a design that sets only coefficients visible: the later checks for z1
// and z2 equal to 0.0 would then fail.
Biquad dirtySection()
{
    Biquad s;
    s.z1 = 0.3;
    s.z2 = -0.2;
    return s;
}
} // namespace

TEST (CleanSpeakerVoice, SectionsAtTheirCornersAndGains)
{
    // One sample rate with the shapes expected there, in the order in which design fills the
    // sections.
    struct Rate
    {
        double fs;
        Shape shapes[7];
    };
    // At 16 kHz the upper peaks are held to 0.4 of the rate and the low-passes to 0.45.
    const Rate rates[] = {
        { 48000.0, { Shape::LS (120, -9, 0.8), Shape::Peak (160, 1.4, 5.5), Shape::Peak (510, 2.0, -4.5),
                     Shape::Peak (4200, 2.2, 3.5), Shape::Peak (7800, 2.7, -11), Shape::LP (10900, 0.86),
                     Shape::LP (10900, 0.86) } },
        { 16000.0, { Shape::LS (120, -9, 0.8), Shape::Peak (160, 1.4, 5.5), Shape::Peak (510, 2.0, -4.5),
                     Shape::Peak (4200, 2.2, 3.5), Shape::Peak (6400, 2.7, -11), Shape::LP (7200, 0.86),
                     Shape::LP (7200, 0.86) } },
    };

    for (const auto& r : rates)
    {
        Biquad sections[7];
        // Every section starts dirty, so the checks on z1 and z2 prove that design resets them
        // itself.
        for (auto& s : sections)
            s = dirtySection();
        CleanSpeakerVoice::design (sections, r.fs);

        for (int i = 0; i < 7; ++i)
        {
            SCOPED_TRACE ("rate " + std::to_string (r.fs) + " section " + std::to_string (i + 1));
            EXPECT_TRUE (isStable (sections[i]));
            EXPECT_EQ (sections[i].z1, 0.0);
            EXPECT_EQ (sections[i].z2, 0.0);
            double worst = 0.0;
            // Near half the rate a digital section has to depart from its analog shape, so the
            // comparison stops below a quarter of it. The test is strict: 12000 is skipped at 48
            // kHz and 4000 at 16 kHz.
            for (double hz : kCheckHz)
                if (hz < r.fs / 4.0)
                    worst = std::max (worst, std::abs (sectionDb (sections[i], r.fs, hz) - r.shapes[i].analogDb (hz)));
            EXPECT_LT (worst, 0.5);
        }
    }

    // The reference numbers of the voicing, where each section acts alone.
    Biquad s[7];
    CleanSpeakerVoice::design (s, 48000.0);
    // A low shelf reaches its full gain at 0 Hz, which allows a much tighter tolerance than the
    // sweep above.
    EXPECT_NEAR (sectionDb (s[0], 48000.0, 0.0), -9.0, 1e-6);
    EXPECT_NEAR (sectionDb (s[1], 48000.0, 160.0), 5.5, 1e-3);
    EXPECT_NEAR (sectionDb (s[2], 48000.0, 510.0), -4.5, 1e-3);
    // The tolerance widens with the centre frequency, from 0.001 dB at 510 Hz to 0.3 dB at 7800
    // Hz, because the match with the analog peak is less exact higher up.
    EXPECT_NEAR (sectionDb (s[3], 48000.0, 4200.0), 3.5, 0.2);
    EXPECT_NEAR (sectionDb (s[4], 48000.0, 7800.0), -11.0, 0.3);
    // At its corner a second-order low-pass has a magnitude equal to its Q, here 20 log10(0.86),
    // about -1.31 dB. The seventh section has the same shape, so the pair in series gives about
    // -2.62 dB there.
    EXPECT_NEAR (sectionDb (s[5], 48000.0, 10900.0), 20.0 * std::log10 (0.86), 0.2);
}

TEST (HighGainVoice, CurveTableRows)
{
    const auto& rows = HighGainVoice::curves();
    // An assertion rather than an expectation, because rows[12] and rows[19] are indexed below and
    // must exist.
    ASSERT_EQ (rows.size(), 20u);

    // Complete rows checked against the table, first, middle and last.
    const auto& first = rows[0];
    EXPECT_STREQ (first.name, "METAL - BRUTAL V30");
    // The table values are compared exactly, which works as long as they are stored as doubles:
    // 132.6 kept in a float would no longer equal the literal.
    EXPECT_EQ (first.lowShelfHz, 132.6);
    EXPECT_EQ (first.lowShelfDb, -12.6);
    EXPECT_EQ (first.peaks[0].hz, 120.0); EXPECT_EQ (first.peaks[0].q, 1.52); EXPECT_EQ (first.peaks[0].dB, -6.0);
    EXPECT_EQ (first.peaks[1].hz, 180.0); EXPECT_EQ (first.peaks[1].q, 0.5);  EXPECT_EQ (first.peaks[1].dB, -3.0);
    EXPECT_EQ (first.peaks[2].hz, 1575.0); EXPECT_EQ (first.peaks[2].q, 0.7); EXPECT_EQ (first.peaks[2].dB, -6.0);
    EXPECT_EQ (first.peaks[3].hz, 3997.1); EXPECT_EQ (first.peaks[3].q, 0.8); EXPECT_EQ (first.peaks[3].dB, -7.0);
    EXPECT_EQ (first.highShelfHz, 6747.0);
    EXPECT_EQ (first.highShelfDb, 6.03);

    // Row index 12 belongs to variant 13. Its high shelf corner, 3000 Hz, lies below its fourth
    // peak at 8013.5 Hz, so the corners of a row need not rise from left to right.
    const auto& mids = rows[12];
    EXPECT_STREQ (mids.name, "CHUG - SALTED MIDS");
    EXPECT_EQ (mids.lowShelfHz, 50.0);
    EXPECT_EQ (mids.lowShelfDb, -4.13);
    EXPECT_EQ (mids.peaks[0].hz, 148.2); EXPECT_EQ (mids.peaks[0].q, 3.0);  EXPECT_EQ (mids.peaks[0].dB, 4.44);
    EXPECT_EQ (mids.peaks[1].hz, 227.4); EXPECT_EQ (mids.peaks[1].q, 0.5);  EXPECT_EQ (mids.peaks[1].dB, 5.57);
    EXPECT_EQ (mids.peaks[2].hz, 2154.0); EXPECT_EQ (mids.peaks[2].q, 0.5); EXPECT_EQ (mids.peaks[2].dB, 7.7);
    EXPECT_EQ (mids.peaks[3].hz, 8013.5); EXPECT_EQ (mids.peaks[3].q, 1.84); EXPECT_EQ (mids.peaks[3].dB, 10.0);
    EXPECT_EQ (mids.highShelfHz, 3000.0);
    EXPECT_EQ (mids.highShelfDb, 1.41);

    const auto& last = rows[19];
    EXPECT_STREQ (last.name, "CHUG - DRAVIK'S FATSO");
    EXPECT_EQ (last.lowShelfHz, 221.97);
    EXPECT_EQ (last.lowShelfDb, -14.95);
    EXPECT_EQ (last.peaks[0].hz, 120.0); EXPECT_EQ (last.peaks[0].q, 1.29); EXPECT_EQ (last.peaks[0].dB, 4.55);
    EXPECT_EQ (last.peaks[1].hz, 300.0); EXPECT_EQ (last.peaks[1].q, 0.8);  EXPECT_EQ (last.peaks[1].dB, 3.71);
    // The third peak sits below the second one (171.32 against 300 Hz). Peaks are matched by
    // position, so sorting a row by frequency would break this test.
    EXPECT_EQ (last.peaks[2].hz, 171.32); EXPECT_EQ (last.peaks[2].q, 2.0); EXPECT_EQ (last.peaks[2].dB, 7.91);
    EXPECT_EQ (last.peaks[3].hz, 10500.0); EXPECT_EQ (last.peaks[3].q, 2.0); EXPECT_EQ (last.peaks[3].dB, 10.0);
    EXPECT_EQ (last.highShelfHz, 11000.0);
    EXPECT_EQ (last.highShelfDb, -6.0);

    // Every row: a name, frequencies inside the audio band, sane qualities.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_GT (std::string (row.name).size(), 0u);
        EXPECT_GE (row.lowShelfHz, 20.0);
        EXPECT_LE (row.highShelfHz, 20000.0);
        for (const auto& p : row.peaks)
        {
            EXPECT_GE (p.hz, 20.0);
            EXPECT_LE (p.hz, 20000.0);
            EXPECT_GE (p.q, 0.5);
            EXPECT_LE (p.q, 3.34);
            // The 12 dB limit covers the peaks only; a low shelf may go further, as the -14.95 dB
            // of the last row does.
            EXPECT_LE (std::abs (p.dB), 12.0);
        }
    }
}

// Each variant's first six sections follow its row: low shelf slope 0.8, four peaks, high
// shelf slope 0.7, the upper corners held to 0.45 of the rate. Sections 7 to 14 are
// pass-through except for the one rig that uses all fourteen.
TEST (HighGainVoice, VariantsFollowTheirRows)
{
    for (double fs : { 48000.0, 96000.0, 22050.0 })
        for (int variant = 1; variant <= 20; ++variant)
        {
            SCOPED_TRACE ("rate " + std::to_string (fs) + " variant " + std::to_string (variant));
            const auto& row = HighGainVoice::curves()[(size_t) variant - 1];
            // Of the three rates only 22.05 kHz makes this limit matter: it gives 9922.5 Hz, which
            // pulls down the 10500 Hz peak and 11000 Hz shelf of the last row. At 48 kHz it is
            // 21600 Hz, above the 20 kHz ceiling checked for the table.
            const double top = 0.45 * fs;
            // Only the last two peaks and the high shelf are limited; the low shelf and the first
            // two peaks are expected at their table frequencies at every rate.
            const Shape shapes[6] = {
                Shape::LS (row.lowShelfHz, row.lowShelfDb, 0.8),
                Shape::Peak (row.peaks[0].hz, row.peaks[0].q, row.peaks[0].dB),
                Shape::Peak (row.peaks[1].hz, row.peaks[1].q, row.peaks[1].dB),
                Shape::Peak (std::min (row.peaks[2].hz, top), row.peaks[2].q, row.peaks[2].dB),
                Shape::Peak (std::min (row.peaks[3].hz, top), row.peaks[3].q, row.peaks[3].dB),
                Shape::HS (std::min (row.highShelfHz, top), row.highShelfDb, 0.7),
            };

            Biquad sections[14];
            for (auto& s : sections)
                s = dirtySection();
            HighGainVoice::design (sections, fs, variant);

            // All fourteen sections are checked, since the unused ones must be stable and cleared
            // as well.
            for (int i = 0; i < 14; ++i)
            {
                EXPECT_TRUE (isStable (sections[i])) << i;
                EXPECT_EQ (sections[i].z1, 0.0) << i;
                EXPECT_EQ (sections[i].z2, 0.0) << i;
            }
            for (int i = 0; i < 6; ++i)
            {
                double worst = 0.0;
                for (double hz : kCheckHz)
                    if (hz < fs / 4.0)
                        worst = std::max (worst, std::abs (sectionDb (sections[i], fs, hz) - shapes[i].analogDb (hz)));
                // At 22.05 kHz the upper corners fall back to the bilinear design, which
                // cramps a little toward the top of the band.
                EXPECT_LT (worst, fs < 44100.0 ? 1.0 : 0.6) << "section " << i + 1;
            }

            const bool all = variant == 20;
            EXPECT_EQ (HighGainVoice::usesAllSections (variant), all);
            // The comparison works both ways: for variants 1 to 19 each of these eight sections
            // must be pass-through, and for variant 20 none of them may be.
            for (int i = 6; i < 14; ++i)
                EXPECT_EQ (isPassThrough (sections[i]), ! all) << "section " << i + 1;
        }
}

TEST (HighGainVoice, FatsoExtraPeaks)
{
    const double fs = 48000.0;
    Biquad s[14];
    HighGainVoice::design (s, fs, 20);

    // These peaks are not in the curve table. Entry i belongs to index 6 + i, after the six
    // sections that come from the row, and the order is not by frequency.
    const Shape extras[8] = {
        Shape::Peak (44.33, 1.8, 6), Shape::Peak (94.61, 3, -1.37), Shape::Peak (1562.5, 2.68, 1.14),
        Shape::Peak (1379.4, 3, 2.12), Shape::Peak (2520, 3, -1.45), Shape::Peak (6147.16, 3, -3.63),
        Shape::Peak (16243.17, 2, -15.45), Shape::Peak (19000, 3, -12),
    };
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE ("section " + std::to_string (i + 7));
        // The two fizz cuts near the top of the band come out a little shallower than their
        // analog shapes at their centres; below 12 kHz every peak follows its shape.
        EXPECT_NEAR (sectionDb (s[6 + i], fs, extras[i].f), extras[i].dB, extras[i].f > 12000.0 ? 2.0 : 0.6);
        EXPECT_LT (worstDeviationDb (s[6 + i], fs, extras[i], kCheckHz), 0.6);
    }

    // At 32 kHz the two top peaks are held to 0.45 of the rate (14.4 kHz).
    HighGainVoice::design (s, 32000.0, 20);
    // Indexes 12 and 13 are the 16243.17 and 19000 Hz cuts. Half of 32 kHz is 16 kHz, so without
    // the limit both centres would lie beyond the band. The bound of -6 dB leaves room for cuts of
    // -15.45 and -12 dB to come out shallower.
    for (int i = 12; i < 14; ++i)
    {
        EXPECT_TRUE (isStable (s[i]));
        EXPECT_LT (sectionDb (s[i], 32000.0, 14400.0), -6.0);
    }
}

TEST (HighGainVoice, OutOfRangeVariantsArePassThrough)
{
    // 0 and 21 are the nearest values outside the valid range 1 to 20; the others are a negative
    // number and one far too large.
    for (int variant : { 0, 21, -1, 1000 })
    {
        Biquad sections[14];
        // The sections start dirty here too: an unknown variant must still overwrite the array,
        // not return early and leave old filters running.
        for (auto& s : sections)
            s = dirtySection();
        HighGainVoice::design (sections, 48000.0, variant);
        for (int i = 0; i < 14; ++i)
        {
            EXPECT_TRUE (isPassThrough (sections[i])) << "variant " << variant << " section " << i;
            EXPECT_EQ (sections[i].z1, 0.0);
            EXPECT_EQ (sections[i].z2, 0.0);
        }
        EXPECT_FALSE (HighGainVoice::usesAllSections (variant));
    }
}

TEST (HighGainVoice, IdForMapsRigNames)
{
    // The variant expected for a rig name, with 0 for a name that has no voicing.
    struct Case
    {
        const char* name;
        int variant;
    };
    const Case cases[] = {
        { "METAL - BRUTAL V30", 1 },   { "METAL - DEAD STAR BINARY", 1 }, { "DUAL RIVAVOVORA + DOZO", 2 },
        { "MODERN LEAD", 3 },          { "METAL - DV-77 DJENT", 6 },      { "CHUGS UP FRONT", 7 },
        { "CHUG - TIGHT WAD", 8 },     { "CHUG - GORILLA BITE", 10 },     { "CHUG - DROWNING", 18 },
        { "CHUG - DRAVIK'S FATSO", 20 },
        // Retired voicings are no longer handed out; other rigs have none.
        { "GRIND > RIVAVOVORA", 0 },   { "DIROD OVED OZI", 0 },           { "CHUGS", 0 },
        { "CLEAN CHUG - AMBIENT OCTAVE (retired)", 0 },                   { "", 0 },
        // Names compare exactly.
        { "chug - drowning", 0 },      { "CHUG - DROWNING ", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HighGainVoice::idFor (c.name), c.variant) << c.name;

    // Every variant handed out names its own row (the retired alias aside).
    for (const auto& row : HighGainVoice::curves())
    {
        // Going from row to name to variant and back must end at the same name, which catches a
        // lookup that has slipped out of step with the table order.
        const int id = HighGainVoice::idFor (row.name);
        // Names that map to 0 are skipped; 0 - 1 as a size_t would wrap to a huge index.
        if (id != 0)
        {
            EXPECT_STREQ (HighGainVoice::curves()[(size_t) id - 1].name, row.name);
        }
    }
}
} // namespace speaker_voice_test
