/*
 * Turns a rig name into a variant number, and that number into coefficients for a cascade of
 * biquads. Both steps are table lookups: idFor scans the rig names, and design reads the matching
 * curve row, with usesAllSections deciding whether the last eight sections get real peaks or stay
 * flat. The tables are constant and the class keeps no state, so the caller's filters are the only
 * thing that changes.
 */
#include "HighGainVoice.h"

#include <algorithm>
#include <cstring>

namespace vorn::dsp
{

namespace
{
// Must stay character for character the name of one kCurves row, since usesAllSections finds the
// rig by string comparison. If the two drift apart, no variant matches and design leaves sections
// 6 to 13 flat without any error.
constexpr const char* kAllSectionsRig = "CHUG - DRAVIK'S FATSO";

// Frequencies in Hz, gains in dB; peaks are {Hz, Q, dB}.
constexpr std::array<HighGainVoice::Curve, HighGainVoice::numVariants> kCurves { {
    { "METAL - BRUTAL V30", 132.6, -12.6,
      { { 120.0, 1.52, -6.0 }, { 180.0, 0.5, -3.0 }, { 1575.0, 0.7, -6.0 }, { 3997.1, 0.8, -7.0 } }, 6747.0, 6.03 },
    { "DUAL RIVAVOVORA + DOZO", 131.1, -7.2,
      { { 120.0, 0.5, -4.7 }, { 500.0, 1.27, -3.0 }, { 795.4, 0.7, -6.0 }, { 4000.0, 0.7, -5.42 } }, 7249.0, 6.01 },
    { "MODERN LEAD", 160.0, -14.0,
      { { 228.6, 1.53, 4.0 }, { 210.9, 0.5, 4.0 }, { 1099.3, 3.0, 1.0 }, { 2806.8, 1.67, 1.0 } }, 8504.2, 2.61 },
    { "DIROD OVED OZI (v146voice, retired)", 121.2, -14.0,
      { { 202.5, 0.92, 4.0 }, { 500.0, 0.5, 0.0 }, { 1600.0, 0.7, 0.0 }, { 4000.0, 0.7, 0.0 } }, 4500.0, 0.0 },
    { "GRIND > RIVAVOVORA", 160.0, -14.0,
      { { 235.9, 1.61, 4.0 }, { 280.0, 1.55, 2.58 }, { 1100.0, 0.7, -3.43 }, { 2800.0, 0.7, -5.63 } }, 6500.0, 6.01 },
    { "METAL - DV-77 DJENT", 137.1, -12.8,
      { { 120.0, 0.5, -6.0 }, { 180.0, 0.51, 4.0 }, { 960.0, 0.95, -6.0 }, { 3556.8, 2.82, 1.0 } }, 9000.0, 6.01 },
    { "CHUGS UP FRONT", 90.0, -14.0,
      { { 105.0, 2.0, 5.0 }, { 280.0, 0.9, -4.5 }, { 2800.0, 0.9, 3.5 }, { 6670.5, 3.0, -7.0 } }, 8596.9, 7.39 },
    { "CHUG - TIGHT WAD", 156.0, -10.96,
      { { 159.6, 1.26, 9.05 }, { 473.1, 0.67, 4.42 }, { 1442.1, 3.0, 5.39 }, { 6585.1, 3.0, -7.62 } }, 3723.8, 6.4 },
    { "CHUG - DEEP THUMP", 127.2, -12.53,
      { { 299.0, 0.98, -4.89 }, { 849.8, 1.86, -8.91 }, { 2314.8, 0.88, -7.19 }, { 8382.3, 2.07, 10.0 } }, 3001.0, -10.59 },
    { "CHUG - GORILLA BITE", 168.0, -9.66,
      { { 258.0, 0.67, 2.24 }, { 150.0, 2.2, 6.22 }, { 3090.0, 3.0, 1.41 }, { 6539.0, 3.0, -10.12 } }, 5453.1, 3.48 },
    { "CHUG - IRON BAR", 187.2, -11.84,
      { { 166.7, 1.52, 7.77 }, { 502.4, 0.7, 4.43 }, { 1433.8, 1.82, 8.57 }, { 3087.8, 2.03, 6.68 } }, 6796.7, 11.7 },
    { "CHUG - CHUNKY", 161.1, -7.99,
      { { 159.1, 1.49, 8.81 }, { 408.8, 0.5, 7.46 }, { 1461.2, 3.0, 6.74 }, { 3108.0, 2.02, 7.17 } }, 7611.5, 8.47 },
    { "CHUG - SALTED MIDS", 50.0, -4.13,
      { { 148.2, 3.0, 4.44 }, { 227.4, 0.5, 5.57 }, { 2154.0, 0.5, 7.7 }, { 8013.5, 1.84, 10.0 } }, 3000.0, 1.41 },
    { "CHUG - SANDY CRUNCH", 190.0, -7.3,
      { { 130.5, 1.72, 3.58 }, { 176.0, 1.1, 7.8 }, { 1476.6, 3.0, 5.8 }, { 3075.5, 2.77, 5.74 } }, 6094.7, 5.35 },
    { "CHUG - GATED CHUG", 102.8, 4.93,
      { { 208.5, 1.32, 10.0 }, { 357.1, 1.68, 10.0 }, { 2625.8, 0.5, 10.0 }, { 8309.6, 1.67, 10.0 } }, 11999.2, -11.48 },
    { "CHUG - OCTAVE CHUG", 97.0, -18.0,
      { { 147.1, 1.65, 5.98 }, { 440.3, 0.8, 8.74 }, { 1460.0, 3.0, 5.2 }, { 8171.8, 1.82, 10.0 } }, 12000.0, -1.29 },
    { "CHUG - HIGH OCTAVE", 250.0, 2.31,
      { { 124.8, 1.49, -9.64 }, { 317.9, 0.71, 10.0 }, { 2381.3, 0.59, 8.35 }, { 7761.6, 2.46, 10.0 } }, 9367.7, -10.0 },
    { "CHUG - DROWNING", 50.0, -9.43,
      { { 108.6, 3.0, -7.45 }, { 451.1, 0.79, 10.0 }, { 1197.4, 0.5, 10.0 }, { 5268.1, 3.0, -9.69 } }, 9221.3, -12.0 },
    { "CLEAN CHUG - AMBIENT OCTAVE (retired)", 230.3, -8.72,
      { { 82.8, 1.64, -12.0 }, { 900.0, 0.5, -12.0 }, { 949.5, 1.22, 10.12 }, { 3400.4, 3.34, 12.0 } }, 3580.7, -2.48 },
    { "CHUG - DRAVIK'S FATSO", 221.97, -14.95,
      { { 120.0, 1.29, 4.55 }, { 300.0, 0.8, 3.71 }, { 171.32, 2.0, 7.91 }, { 10500.0, 2.0, 10.0 } }, 11000.0, -6.0 },
} };

// The eight further peaks of "CHUG - DRAVIK'S FATSO": a sub bump, the cabinet's own
// upper-mid detail and a steep fizz cut at the top.
constexpr HighGainVoice::Peak kFatsoExtras[8] = {
    { 44.33, 1.8, 6.0 },     { 94.61, 3.0, -1.37 },  { 1562.5, 2.68, 1.14 },   { 1379.4, 3.0, 2.12 },
    { 2520.0, 3.0, -1.45 },  { 6147.16, 3.0, -3.63 }, { 16243.17, 2.0, -15.45 }, { 19000.0, 3.0, -12.0 },
};

// The rigs that carry a high-gain voicing, by exact name. Variants 4, 5 and 19 belong to
// retired rigs and are no longer handed out; the retired rig name "METAL - DEAD STAR BINARY"
// plays the voicing of the rig that replaced it.
struct RigVariant
{
    const char* name;
    // Counts from 1, so the kCurves index is variant - 1 and 0 stays free to mean no voicing.
    int variant;
};

// The numbers follow the row order of kCurves: inserting or reordering rows there would silently
// give these rigs another voicing, so new rows belong at the end.
constexpr RigVariant kRigVariants[] = {
    { "METAL - BRUTAL V30", 1 },     { "METAL - DEAD STAR BINARY", 1 }, { "DUAL RIVAVOVORA + DOZO", 2 },
    { "MODERN LEAD", 3 },            { "METAL - DV-77 DJENT", 6 },      { "CHUGS UP FRONT", 7 },
    { "CHUG - TIGHT WAD", 8 },       { "CHUG - DEEP THUMP", 9 },        { "CHUG - GORILLA BITE", 10 },
    { "CHUG - IRON BAR", 11 },       { "CHUG - CHUNKY", 12 },           { "CHUG - SALTED MIDS", 13 },
    { "CHUG - SANDY CRUNCH", 14 },   { "CHUG - GATED CHUG", 15 },       { "CHUG - OCTAVE CHUG", 16 },
    { "CHUG - HIGH OCTAVE", 17 },    { "CHUG - DROWNING", 18 },         { "CHUG - DRAVIK'S FATSO", 20 },
};

// The centre has no audible effect at 0 dB but must stay below half the sample rate for a valid
// design: 1000 Hz at 48 kHz, 980 Hz at 2 kHz.
void passThrough (Biquad& s, double fs) noexcept
{
    // A 0 dB peak: numerator equal to denominator.
    s.peak (fs, std::min (1000.0, 0.49 * fs), 1.0, 0.0);
}
} // namespace

const std::array<HighGainVoice::Curve, HighGainVoice::numVariants>& HighGainVoice::curves() noexcept
{
    return kCurves;
}

bool HighGainVoice::usesAllSections (int variant) noexcept
{
    // The range test comes first because it guards the index: variant 0 would otherwise wrap to
    // the largest size_t.
    return variant >= 1 && variant <= numVariants
        && std::strcmp (kCurves[(size_t) variant - 1].name, kAllSectionsRig) == 0;
}

void HighGainVoice::design (Biquad (&s)[numSections], double fs, int variant) noexcept
{
    if (variant < 1 || variant > numVariants)
    {
        for (auto& section : s)
            passThrough (section, fs);
    }
    else
    {
        const auto& c = kCurves[(size_t) variant - 1];
        // Keeps the upper sections below half the sample rate. At 48 kHz the limit is 21600 Hz and
        // changes no table entry; at 32 kHz it is 14400 Hz and pulls the 16243.17 and 19000 Hz
        // peaks down to it.
        const double top = 0.45 * fs;

        // The low shelves and first two peaks in the table reach at most 900 Hz, so they are used
        // without the limit.
        s[0].lowShelf (fs, c.lowShelfHz, c.lowShelfDb, 0.8);
        s[1].peak (fs, c.peaks[0].hz, c.peaks[0].q, c.peaks[0].dB);
        s[2].peak (fs, c.peaks[1].hz, c.peaks[1].q, c.peaks[1].dB);
        s[3].peak (fs, std::min (c.peaks[2].hz, top), c.peaks[2].q, c.peaks[2].dB);
        s[4].peak (fs, std::min (c.peaks[3].hz, top), c.peaks[3].q, c.peaks[3].dB);
        s[5].highShelf (fs, std::min (c.highShelfHz, top), c.highShelfDb, 0.7);

        const bool extras = usesAllSections (variant);
        // Sections 6 to 13 are written on both paths, so peaks from an earlier design cannot
        // linger when the variant changes.
        for (int i = 0; i < 8; ++i)
        {
            auto& section = s[6 + i];
            if (extras)
                section.peak (fs, std::min (kFatsoExtras[i].hz, top), kFatsoExtras[i].q, kFatsoExtras[i].dB);
            else
                passThrough (section, fs);
        }
    }

    // The old states belong to the previous coefficients; redesigning during playback therefore
    // drops the filters' memory.
    for (auto& section : s)
        section.reset();
}

int HighGainVoice::idFor (const juce::String& rigName)
{
    // A curve row alone does not make a rig selectable: "GRIND > RIVAVOVORA" has one but no entry
    // here, so it returns 0, which design turns into a flat cascade.
    for (const auto& entry : kRigVariants)
        if (rigName == entry.name)
            return entry.variant;
    return 0;
}

} // namespace vorn::dsp
