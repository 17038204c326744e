#pragma once

#include "dsp/core/Biquad.h"

#include <vector>

namespace vorn::dsp
{

/** Decay shaping of a downward-transposed guitar: a real low string loses its mids and highs as
    it rings out, a shifted higher string does not. While a downward shift is set and the input
    has a strong low band, the upper bands are lowered as a note falls below its held level: up
    to 6 dB, more from 130 Hz to 2 kHz than above 2 kHz, nothing below 130 Hz. Attacks pass at
    full brightness; the darkening grows with the depth of the shift and the note's decay.

    Two halves: analyse() hears the guitar before the shifter and queues two gains per sample,
    `lead` samples ahead (the shifter's latency); apply() runs after the cabinet and reads them
    back aligned with the shifted signal. Rings are allocated by prepare(); audio thread after. */
class TransposeShape
{
public:
    /** Fixed settings: split corners (Hz), mid and high reduction factors, largest reduction
        (dB), tracker times (ms), onset ratio, bass-share range (dB), low-band corner (Hz). */
    struct Settings
    {
        double midHz = 130.0, highHz = 2000.0;
        double midScale = 0.8, highScale = 0.4;
        double floorDb = 6.0;
        double levelMs = 10.0, holdMs = 3000.0, riseMs = 2.0, fallMs = 30.0;
        double onsetFastMs = 3.0, onsetSlowMs = 60.0, onsetRatio = 2.0;
        double balanceLowDb = -16.0, balanceHighDb = -10.0;
        double lowBandHz = 120.0, balanceMs = 50.0;
    };

    /** The amount target for a transposition of `semitones` (rounded): (-t / 12)^2 below 0, else 0. */
    static double amountFor (int semitones) noexcept;

    /** Rate sr (Hz), the largest chunk (samples) and the lead (the shifter's latency, samples):
        sizes both gain rings, computes the coefficients, designs the sections and clears.
        Allocates: not for the audio thread. */
    void prepare (double sr, int block, int lead);

    /** Back to rest: trackers and lanes 0, held level 1e-9, sustain state, sections cleared,
        both rings 1, amount 0, inactive. */
    void clear() noexcept;

    /** The analysis for one chunk of the guitar before the shifter, with amount target `target`
        (0..1): measures and queues the two gains per sample. Does nothing at rest. */
    void analyse (const float* x, int n, double target) noexcept;

    /** After the cabinet: applies the queued gains of the chunk's n samples to left (and right
        when not null), restores the read entries to 1, and returns to rest once the shift is
        back at 0 and both lanes have recovered. */
    void apply (float* left, float* right, int n) noexcept;

    Settings settings;
    double sampleRate = 48000.0;
    int lookAhead = 0, ringLength = 0, ringMask = 0, writeIndex = 0;
    std::vector<float> midGainRing, highGainRing;
    double cLevel = 0.0, cHold = 0.0, cRise = 0.0, cFall = 0.0, cFast = 0.0, cSlow = 0.0, cBalance = 0.0,
           cAmount = 0.0;
    double levelPow = 0.0, fastPow = 0.0, slowPow = 0.0;
    double heldLevel = 1e-9;
    double midDb = 0.0, highDb = 0.0;        // the two lanes (reductions, <= 0)
    double lowPow = 0.0, allPow = 0.0;
    double amount = 0.0, amountTarget = 0.0;
    bool sustain = true, active = false;
    Biquad lowBand[2];                       // 120 Hz low-pass twice
    Biquad midSplit[2], highSplit[2];        // per output channel
};

} // namespace vorn::dsp
