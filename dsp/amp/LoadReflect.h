#pragma once

namespace vorn::dsp
{

/** The speaker-load interaction after the built-in amp captures. With the amp driving a load
    above its rating (ratio above 1) the peaks are soft-clipped against a slow peak envelope,
    the way an under-loaded output stage runs out of swing; below its rating the gain dips with
    the signal envelope, the sag of an over-loaded stage. Ratio exactly 1 is a bypass.
    Audio thread only after prepare(). */
class LoadReflect
{
public:
    /** Sets the envelope coefficients for `rate` Hz and clears the envelopes. */
    void prepare (double rate) noexcept;

    /** Clears the envelopes. */
    void reset() noexcept;

    /** In place, with the glided amp-to-speaker `loadRatio` (held to 0.25..4) and the load
        effect's `exponent` (0.25 VADUDA, 0.5 DOZO and RIVAVOVORA). */
    void process (float* block, int numSamples, float loadRatio, float exponent) noexcept;

    float peakRelease = 0.0f;  // exp(-1 / (3 s x rate)): slow release of the peak envelope
    float attack = 0.0f;       // exp(-1 / (20 ms x rate)): level envelope rising
    float release = 0.0f;      // exp(-1 / (150 ms x rate)): level envelope falling
    float peak = 0.0f;         // peak envelope
    float level = 0.0f;        // level envelope
};

} // namespace vorn::dsp
