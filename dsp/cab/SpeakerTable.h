#pragma once

namespace vorn
{
/** Table row of each entry 1..7 of the speaker menus (entry 0 is "STOCK" or "AUTO"). */
inline constexpr int kSpkMenuRows[7] { 1, 7, 5, 3, 0, 11, 13 };
} // namespace vorn

namespace vorn::dsp
{

/** One guitar speaker of the table: its name, reference texts and measured magnitude response
    at 100 points log-spaced from 40 Hz to 12 kHz (point i at 40 * 300^(i/99) Hz), in dB.

    Speaker codes refer to the table: 0..14 a row, -1 none identified, -2 bass cabinet (no
    speaker processing), 1000 + 32 a + b a blend of rows a and b. */
struct SpeakerRow
{
    const char* name;
    const char* power;
    const char* character;
    bool fromIrs;        // curve derived from IR comparisons rather than a maker's chart
    const char* source;
    float dB[100];
};

inline constexpr int kNumSpeakerRows = 15;

/** The fifteen guitar speakers; row 1 (V30) is what the built-in cabinets count as. The V30
    curve is measured at every point; the others are known at eight points and follow the V30
    curve between them, offset by a smooth curve (in log frequency) through their differences
    from it (tools/gen_speaker_table.py writes the table). */
extern const SpeakerRow kSpkRows[kNumSpeakerRows];

/** Thiele-Small data of an 8-ohm driver. */
struct ThieleSmall
{
    double fs;   // resonance, Hz
    double re;   // voice-coil resistance, ohms
    double qms;
    double qes;
    double le;   // voice-coil inductance, henries
};

/** Thiele-Small row of a speaker; rows below 0 read row 0, above 14 row 14. */
const ThieleSmall& tsOf (int row) noexcept;

} // namespace vorn::dsp
