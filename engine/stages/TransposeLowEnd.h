#pragma once

namespace vorn
{

class VornProcessor;

/** The low end a downward transposition thins, put back: a 200 Hz peak and a 150 Hz shelf whose
    gain grows with the square of the interval (2.5 dB at an octave down) and glides over 50 ms.
    Chain A only; a post stage. Audio thread. */
struct TransposeLowEnd
{
    /** Runs on the first two of nCh channels of `length` samples in place; costs nothing at rest. */
    static void run (VornProcessor& p, float* const* io, int nCh, int length) noexcept;
};

} // namespace vorn
