#pragma once

namespace vorn
{

class VornProcessor;

/** The end of every chunk: the main instance's safety soft clip, and the clean-up and clamp every
    chain's output passes through. Both count what they touch for the diagnostics. Audio thread. */
struct OutputClip
{
    /** Rounds samples above the threshold (0.841, or 0.944 while the older reverb engine plays)
        with a tanh knee, so overs never reach the converter hard-clipped. Main instance. */
    static void softClip (VornProcessor& p, float* const* io, int nCh, int length) noexcept;

    /** Sets samples below 1e-15 and non-finite ones to 0, keeps the held peak and the count of
        overs, and clamps to -1..1. */
    static void clamp (VornProcessor& p, float* const* io, int nCh, int length) noexcept;
};

} // namespace vorn
