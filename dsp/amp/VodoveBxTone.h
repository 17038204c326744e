#pragma once

#include "dsp/core/Biquad.h"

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

    /** Sets the targets the glide moves toward: bass, middle and treble from the amp knobs
        (0..10, 5 = flat, 2.4 dB a step), the middle centre by `freqIndex` (0..4), and the
        graphic bands in dB (clamped to +-12; all flat when `eqOn` is false). A gain under
        0.01 dB counts as flat. Audio thread. */
    void setTargets (float bassKnob, float midKnob, float trebleKnob, int freqIndex, bool eqOn,
                     const float* bandDb) noexcept;

    /** Filters `numSections` in place through the sections that are not flat, gliding gains and
        the middle centre toward their targets on the 32-sample grid (15 ms time constant) with
        coefficients that move linearly between grid points. The first block after reset()
        designs at the targets directly. Audio thread, allocation-free. */
    void process (float* block, int numSamples) noexcept;

    double sampleRate = 48000.0;
    Biquad sections[numSections];

    // Glide state kept here by the chain.
    double currentDb[numSections] {};  // gains now (dB)
    double targetDb[numSections] {};   // gains the glide moves toward (dB)
    float glide = 0.05f;               // 1 - exp(-32 / (15 ms x rate)): per grid point
    int gridPhase = 0;                 // sample position within the 32-sample grid
    bool designed = false;             // false: the next block designs at its targets directly

    float middleHz = kFreqHz[2];       // the middle frequency now (Hz)
    float middleTargetHz = kFreqHz[2]; // the middle frequency the glide moves toward (Hz)

private:
    static constexpr int kGrid = 32;
    void design (int section, double gainDb, Biquad& into) const noexcept;

    // Per section: the coefficient ramp toward the latest design, the last two inputs (kept
    // while the section rests flat, so it comes back primed) and whether it ran last time.
    double rampStep[numSections][5] {};
    double rampTarget[numSections][5] {};
    int rampLeft[numSections] {};
    double lastIn[numSections][2] {};
    bool active[numSections] {};
};

} // namespace vorn::dsp
