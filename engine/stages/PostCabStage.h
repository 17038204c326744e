#pragma once

namespace vorn
{

class VornProcessor;

/** The last section of the guitar chain, after the cabinet: the VODURU POST blend, the FX-loop
    pedals on the chain's working channels, the hand-over to the chunk's output channels and the
    four post-cab units (MAGNETAR, MIRA, SPINAR, STARDUST) in the player's post order. Chain A and
    chain B run it alike. */
class PostCabStage
{
public:
    /** Sizes and resets what the stage owns for the processor's prepared rate and block. Called
        from prepareToPlay with the audio callback stopped; allocates only when a size changed. */
    static void prepare (VornProcessor& p);

    /** Runs the stage on chainBuffer (channel 1 too when the cabinet left the chain stereo) and
        writes the result to out[0 .. nOut-1] (nOut 1 or 2), n samples at most the internal block.
        Audio thread; allocates, locks and waits for nothing. */
    static void run (VornProcessor& p, float* const* out, int nOut, int n) noexcept;

    /** Steps of run, public for the tests. */
    static void voduruPostBlend (VornProcessor& p, float* const* work, int nWork, int n) noexcept;
    static void bassAmounts (VornProcessor& p) noexcept;
    static void fxLoop (VornProcessor& p, float* const* work, int nWork, int n) noexcept;
    static void handOver (VornProcessor& p, float* const* work, int nWork, float* const* out, int nOut, int n) noexcept;
    static void postUnits (VornProcessor& p, float* const* out, int nOut, int n) noexcept;

    /** The MIRA rate (Hz) and the sync phase (cycles, -1 free running) the chain hands it. */
    struct MiraTiming
    {
        float rateHz;
        double syncPhase;
    };
    static MiraTiming miraTiming (const VornProcessor& p) noexcept;
};

} // namespace vorn
