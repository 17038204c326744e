#pragma once

namespace vorn
{

class VornProcessor;

/** The amp, the chain's step after the pedal board: on/off and model changes under a 20 ms
    crossfade (a new model waits 15 ms in silence), the built-in amps' captures with their bright
    peak, tone stack and speaker load, the DIVEZI DO path, the parametric amp (oversampled as the
    rig asks), the multi-capture amp's banks, the player's capture amp with its gain taper, the
    DOZO voicing, the output gain, the bass follow of the split-off low end, the latency it
    reports, and a heal of non-finite samples. Audio thread; allocates nothing. */
struct AmpStage
{
    /** Runs the amp on the working signal x (n samples) in place; handsToChainB while chain B
        hears the guitar too (the latency reached then is not published to the host). */
    static void run (VornProcessor& proc, float* x, int n, bool handsToChainB) noexcept;

    /** Clears the amp's input filters, the bright switch and the DIVEZI DO tone section. */
    static void clearFilters (VornProcessor& proc) noexcept;

    /** Moves the processor's glided load ratio toward the amp-to-speaker load ratio over about
        30 ms for a chunk of numSamples and returns it. */
    static float glideLoad (VornProcessor& proc, int numSamples) noexcept;
};

} // namespace vorn
