#include "CleanSpeakerVoice.h"

#include <algorithm>

namespace vorn::dsp
{

void CleanSpeakerVoice::design (Biquad (&s)[numSections], double fs) noexcept
{
    s[0].lowShelf (fs, std::min (120.0, 0.49 * fs), -9.0, 0.8);
    s[1].peak (fs, 160.0, 1.4, 5.5);
    s[2].peak (fs, 510.0, 2.0, -4.5);
    s[3].peak (fs, std::min (4200.0, 0.4 * fs), 2.2, 3.5);
    s[4].peak (fs, std::min (7800.0, 0.4 * fs), 2.7, -11.0);

    // Two identical low-passes in series: a fourth-order roll-off above the speaker's top.
    s[5].lowPass (fs, std::min (10900.0, 0.45 * fs), 0.86);
    s[6].lowPass (fs, std::min (10900.0, 0.45 * fs), 0.86);

    for (auto& section : s)
        section.reset();
}

} // namespace vorn::dsp
