#pragma once

namespace vorn
{

class VornProcessor;

/** The three equalisers at the head of the post stages: the nine-band graphic EQ, the two peak
    bands and the TEN EQ, in that order, each under its on/off crossfade. Audio thread; allocates
    nothing. */
struct PostEqStage
{
    /** Runs the three EQs on the chunk's nCh (1 or 2) channels of n samples in place. */
    static void run (VornProcessor& p, float* const* io, int nCh, int n) noexcept;
};

} // namespace vorn
