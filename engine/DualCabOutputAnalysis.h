#pragma once

namespace vorn
{
class VornProcessor;

/** While cab B plays, the main instance measures its own output at the end of each chunk (before
    the safety soft clip): the octave-band ratios of the output against the cabinet output, and a
    level target for cab B's blend that keeps the output's held peak between -3 and -2 dB of what
    cab A alone would give, falling at once and rising slowly. It never changes the audio.
    Audio thread; allocation-, lock- and wait-free. */
class DualCabOutputAnalysis
{
public:
    /** One chunk of the output: nCh channels of n samples at rate Hz. */
    static void run (VornProcessor& p, const float* const* io, int nCh, int n, double rate) noexcept;
};

} // namespace vorn
