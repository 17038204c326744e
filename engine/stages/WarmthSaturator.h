#pragma once

namespace vorn
{

class VornProcessor;

/** A touch of even and odd harmonics on chain A's output ("harmWarmth"), driven by the rig's trims
    so it follows the rig's gain but never changes its level: band-limited around 200 Hz .. 6 kHz,
    with the drive glided over 50 ms. A post stage. Audio thread. */
struct WarmthSaturator
{
    /** Runs on the first two of nCh channels of `length` samples in place. */
    static void run (VornProcessor& proc, float* const* io, int nCh, int length) noexcept;
};

} // namespace vorn
