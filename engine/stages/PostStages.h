#pragma once

namespace vorn
{

class VornProcessor;

/** The stages after the guitar chain, on both chains' mixed output: the three EQs, a heal of
    non-finite samples, the doubler, TIME LAB, the DUZOZ UDU reverb and the RorevIri harmoniser,
    a heal of a post stage gone hot, the mono collapse, the transposition's low end, the warmth
    saturator, the output gain with the rig's trims and the channel balance, and the tuner mute.
    Audio thread; allocates nothing. */
struct PostStages
{
    /** Runs the post stages on the chunk's nCh (1 or 2) channels of `length` samples in place. */
    static void run (VornProcessor& p, float* const* io, int nCh, int length) noexcept;
};

} // namespace vorn
