#pragma once

namespace vorn
{
class VornProcessor;

/** What completes, after the cabinet, work begun earlier in the chain: on chain A the decay
    shaping of a downward transposition darkens the cabinet's output; in bass mode the clean low
    band and the DI signal come back in, aligned with the amp's latency; with the DIVEZI DO bass
    amp its Ultra Lo and Ultra Hi filter sets blend in, faded in by the input level.
    Audio thread; allocation-, lock- and wait-free. */
class CabOutputCorrections
{
public:
    /** left (and right when the chain is stereo from the cabinet on, else null), n samples. */
    static void run (VornProcessor& p, float* left, float* right, int n) noexcept;

    /** The bass ring's read delay for an amp latency in samples: clamped to the ring. */
    static int bassDelay (int ampLatency) noexcept;
    /** Gain of the clean low band for `bxLow` 0..1; silent at 0.005 or below. */
    static float bassLowGain (float bxLow, bool follow, float followGain) noexcept;
    /** Gain of the DI signal for `bxDi` 0..1; silent at 0.005 or below. */
    static float bassDiGain (float bxDi, bool follow, float followGain) noexcept;

    /** Designs the Ultra filters and puts the bass ring and the Ultra amounts at rest. */
    static void prepare (VornProcessor& p) noexcept;

private:
    static void bassRecombination (VornProcessor& p, float* left, float* right, int n) noexcept;
    static void ultra (VornProcessor& p, float* left, float* right, int n) noexcept;
};

} // namespace vorn
