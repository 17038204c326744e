#pragma once

#include "Biquad.h"

namespace vorn::dsp
{

/** The tone section of the DIVEZI DO bass amp: bass, middle (five selectable centres) and
    treble, three further fixed sections, and a nine-band graphic equaliser. The chain sets
    the gains while it runs, glides them on a 32-sample grid and filters with the sections;
    this object holds the sections, the glide state and the chosen middle frequency.
    Audio thread only after prepare(). */
class VodoveBxTone
{
public:
    enum Section
    {
        bass = 0,
        middle,
        treble,
        lowShelf,
        lowMidPeak,
        airShelf,
        firstBand,  // graphic bands firstBand .. firstBand + numBands - 1
        numSections = firstBand + 9
    };

    static constexpr int numBands = 9;

    /** Middle centres in Hz, indexed by `qbFreq`. */
    static constexpr float kFreqHz[5] = { 220.0f, 450.0f, 800.0f, 1600.0f, 3000.0f };

    /** Graphic band centres in Hz, band 1 to band 9 (`qbEq1` .. `qbEq9`). */
    static constexpr float kQbEqHz[numBands] = { 33.0f, 63.0f, 125.0f, 250.0f, 500.0f,
                                                 1000.0f, 2000.0f, 4000.0f, 8000.0f };

    /** Sets the rate in Hz and the 15 ms glide coefficient of the 32-sample grid, then reset(). */
    void prepare (double rate) noexcept;

    /** Clears and flattens the tone section: every state zeroed, every section designed at
        0 dB (numerator equal to denominator, so transparent) at its frequency and the current
        middle frequency, and the glide and gain state cleared so the next block designs
        without gliding. */
    void reset() noexcept;

    double sampleRate = 48000.0;
    Biquad sections[numSections];

    // Glide state kept here by the chain.
    double currentDb[numSections] {};  // gains now (dB)
    double targetDb[numSections] {};   // gains the glide moves toward (dB)
    float glide = 0.05f;               // 1 - exp(-32 / (15 ms x rate)): per grid point
    int gridPhase = 0;                 // sample position within the 32-sample grid
    bool designed = false;             // false: the next block designs at its targets directly

    float middleHz = kFreqHz[2];       // the chosen middle frequency (Hz)
};

} // namespace vorn::dsp
