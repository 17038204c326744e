#pragma once

namespace vorn
{

class VornProcessor;

/** The tail of chain A's guitar chain while the dual rig plays: chain B runs on the conditioned
    guitar that chain A handed it, and the two chains are mixed into chain A's output with their
    own levels and pans, B's polarity and delay, both aligned for their latencies, and the bass
    kept in the middle when the chains are split hard left and right.

    Audio thread, main instance only; allocation-, lock- and wait-free. */
class DualRigMix
{
public:
    /** Forces chain B's routing values, runs chain B on `chainBInput` and mixes. `io` holds
        nCh working channels of chain A's result; nOut is the device's output channel count
        (below 2 the mix is folded to mono into every working channel). */
    static void run (VornProcessor& a, float* const* io, int nCh, int nOut, int n) noexcept;

    /** After chain B has run: the level, pan, polarity and delay targets, the pair's latency,
        and the mix. */
    static void mixChains (VornProcessor& a, float* const* io, int nCh, int nOut, int n) noexcept;

    /** The per-sample mix alone: B's result in `chainBInput`, A's in io. */
    static void mix (VornProcessor& a, float* const* io, int nCh, int nOut, int n, bool mono, bool hardSplit) noexcept;

    /** One read of a delay line `delay` samples behind the slot just written (`written`). From two
        samples up a four-point Catmull-Rom cubic; below two a straight line between the two
        neighbours, so that no read reaches the ring's oldest slot. */
    static float readDelayed (const float* line, int mask, int written, float delay) noexcept;
};

} // namespace vorn
