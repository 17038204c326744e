#pragma once

#include "dsp/pitch/Transpose.h"

namespace vorn
{

class VornProcessor;

/** Whole-guitar transposition, the chain's third step on chain A: the decay-shaping analysis,
    then the shifter with its formant path, in place on the working signal right after the gate,
    so chain B and every pedal, amp and cabinet hear the transposed guitar. Chain B never runs
    it; the keys pedal pass runs only the shaping analysis, asking for no shaping. The shaping
    gains are applied after the cabinet (CabOutputCorrections). Audio thread; allocation-,
    lock- and wait-free except prepare(). */
struct TransposeStage
{
    /** Sizes the shifter and the shaper for the processor's rate and block. Preparing thread. */
    static void prepare (VornProcessor& p);

    /** Chain step 3 on the working signal x (n samples); keysPass for the keys pedal pass. */
    static void run (VornProcessor& p, float* x, int n, bool keysPass) noexcept;

    /** The shifter's per-chunk loop: x (n samples) in place, `transpose` in semitones (rounded
        and clamped to -12..12). At 0 and at rest it only records the history. */
    static void shift (dsp::Transpose& t, float* x, int n, float transpose) noexcept;

private:
    static void activate (dsp::Transpose& t) noexcept;
    static void splice (dsp::Transpose& t, double r) noexcept;
    static void startVoice (dsp::Transpose& t, double pos, double len, double match, double r) noexcept;
    static void detectAttack (dsp::Transpose& t, float x, double r) noexcept;
    static float formantOutput (dsp::Transpose& t, float plain, float residual, double r, float x) noexcept;
};

} // namespace vorn
