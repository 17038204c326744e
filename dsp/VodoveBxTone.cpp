/*
 * Prepares the tone section in a flat, silent state, from which the caller glides the gains.
 */
#include "VodoveBxTone.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn::dsp
{

void VodoveBxTone::prepare (double rate) noexcept
{
    sampleRate = rate;
    // At 48 kHz this is 1 - exp(-32 / 720), about 0.043 per grid point.
    glide = (float) (1.0 - std::exp (-32.0 / (0.015 * rate)));
    reset();
}

void VodoveBxTone::reset() noexcept
{
    const double fs = sampleRate;
    const double top = 0.49 * fs;
    auto& s = sections;

    s[bass].lowShelf (fs, std::min (60.0, top), 0.0, 0.8);
    s[middle].peak (fs, std::max ((double) middleHz, 5.0), 0.9, 0.0);
    s[treble].highShelf (fs, std::min (4000.0, top), 0.0, 0.8);
    s[lowShelf].lowShelf (fs, std::min (40.0, top), 0.0, 0.8);
    s[lowMidPeak].peak (fs, 500.0, 0.7, 0.0);
    s[airShelf].highShelf (fs, std::min (8000.0, top), 0.0, 0.8);
    // Centres are capped at 0.4 of the rate: at 16 kHz the 8 kHz band moves to 6.4 kHz.
    for (int b = 0; b < numBands; ++b)
        s[firstBand + b].peak (fs, std::min ((double) kQbEqHz[b], 0.4 * fs), 1.4, 0.0);

    for (auto& section : s)
        section.reset();

    std::fill (std::begin (currentDb), std::end (currentDb), 0.0);
    std::fill (std::begin (targetDb), std::end (targetDb), 0.0);
    gridPhase = 0;
    // Makes the next block take its target gains without a glide.
    designed = false;
}

} // namespace vorn::dsp
