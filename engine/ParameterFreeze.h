#pragma once

namespace vorn
{

class VornProcessor;

/** The parameter freeze around a model swap. While a swap fades out, the chain reads a snapshot
    of the parameters and of the published rig values taken on the last block before it, so the
    fade never steps; once the swap has reached silence the table points at the live values again.
    Chain B follows its owner block by block. Audio thread, once per block. */
struct ParameterFreeze
{
    /** Before the block: points the processor's table at the live values (taking the snapshot),
        or at the snapshot while a swap is about to fade out or fading. */
    static void freeze (VornProcessor& p) noexcept;

    /** After the block: back to the live values once the swap has reached silence. */
    static void release (VornProcessor& p) noexcept;

    /** A preparation starts a new stream, so nothing that played before it is held: the table
        points at the live values and the snapshot is taken from them, which the fade-out that
        opens the new stream then reads. Called by prepareToPlay with the audio callback stopped. */
    static void restart (VornProcessor& p) noexcept;
};

} // namespace vorn
