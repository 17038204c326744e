#pragma once

namespace vorn
{

class VornProcessor;

/** The main instance's swap fade, the last step of a chunk. A re-preparation request, or a model
    waiting in a capture slot (chain B's while it is heard, the multi-capture amp's while it plays
    or is switched on), fades the output out (4 ms, 15 ms with a hold) and holds it silent until
    the models are in place; the post effects and the cabinet's level followers restart clean in
    the silence, and a raised-cosine fade of 50 ms brings the sound back. A watchdog ends a silence
    longer than 1.5 s. Audio thread. */
struct SwapFade
{
    /** Runs on the chunk's nCh channels of `length` samples in place. */
    static void run (VornProcessor& p, float* const* io, int nCh, int length) noexcept;

    /** True while one of p's front capture slots holds a model, full or light, waiting to go live. */
    static bool anyFrontSlotPending (const VornProcessor& p) noexcept;
};

} // namespace vorn
