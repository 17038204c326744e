/*
 * Keeps a constant table of driver data and hands out one row by reference, with the index limited
 * to the table.
 */
#include "SpeakerTable.h"

#include <algorithm>

namespace vorn::dsp
{

const ThieleSmall& tsOf (int row) noexcept
{
    // Per-driver data sheets; the IR-derived rows (8..10) borrow the V30's, whose cabinets they
    // were compared against.
    static constexpr ThieleSmall kRows[kNumSpeakerRows] = {
        { 75, 6.7, 10.2, 0.56, 0.00038 },
        { 75, 7.3, 10.2, 0.56, 0.00038 },
        { 75, 6.7, 10.2, 0.56, 0.00038 },
        { 85, 6.77, 10.2, 0.56, 0.00038 },
        { 85, 6.7, 10.2, 0.56, 0.00038 },
        { 75, 6.4, 10.2, 0.56, 0.00038 },
        { 113, 6.05, 7.52, 1.18, 0.0009 },
        { 55, 5.6, 4.37, 0.245, 0.001 },
        { 75, 7.3, 10.2, 0.56, 0.00038 },
        { 75, 7.3, 10.2, 0.56, 0.00038 },
        { 75, 7.3, 10.2, 0.56, 0.00038 },
        { 75, 6.57, 10.2, 0.56, 0.00038 },
        { 75, 6.53, 10.2, 0.56, 0.00038 },
        { 89, 6.37, 11.98, 0.83, 0.00064 },
        { 91, 6.2, 11.66, 0.72, 0.00043 },
    };
    // Codes that are not rows are clamped too: -1 reads row 0, and 1039, the blend of rows 1 and
    // 7, reads row 14. Static storage keeps the reference valid after return.
    return kRows[std::clamp (row, 0, kNumSpeakerRows - 1)];
}

} // namespace vorn::dsp
