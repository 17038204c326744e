/*
 * Chooses the coefficient table for factor 4, or for 2 on any other request, and sizes zeroed
 * histories to a block plus one phase's taps.
 */
#include "NamOs.h"

#include <algorithm>
#include <iterator>

namespace vorn::dsp
{

void NamOs::prepare (int f, int block)
{
    factor = f == 4 ? 4 : 2;
    taps = factor == 4 ? kNamOs4H : kNamOsH;
    tapsPerPhase = (int) (factor == 4 ? std::size (kNamOs4H) : std::size (kNamOsH)) / factor;

    const auto length = (size_t) (std::max (block, 0) + tapsPerPhase);
    history.assign (length, 0.0f);
    phaseHistory.assign ((size_t) factor, std::vector<float> (length, 0.0f));
}

} // namespace vorn::dsp
