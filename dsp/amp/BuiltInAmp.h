#pragma once

#include "AmpSettings.h"
#include "dsp/core/Biquad.h"

namespace vorn::dsp
{

/** Parametric model of the three built-in guitar amps, VADUDA (model 0), DOZO (1) and
    RIVAVOVORA (2 and any other model): input filtering, bright switch, one to three
    clipping preamp stages, tone stack, a sagging power stage and output filtering.

    The chain plays it when a built-in amp's capture is not loaded, and always as the drive
    channel of the DIVEZI DO bass amp (with model 4 replaced by 0). It runs at the amp's
    working rate (the host rate times the oversampling factor).

    Audio thread only after prepare(); nothing here allocates, locks or logs. The chain
    writes `loadRatio` and `loadExponent` before every block. */
class BuiltInAmp
{
public:
    /** The sections by role, in the order a sample meets them (the three inter-stage filters
        sit between the nonlinear stages). */
    enum Section
    {
        inputHighPass = 0,
        brightShelf,
        preEmphasis,
        interStage1,
        interStage2,
        interStage3,
        postHighPass,
        bassShelf,
        midPeak,
        trebleShelf,
        presenceShelf,
        outputLowPass,
        dcHighPass,
        numSections
    };

    /** Sets the working rate in Hz (host rate x oversampling factor), clears every filter
        state and the envelope, and asks for a fresh design on the next block. */
    void prepare (double workingRate) noexcept;

    /** Clears the filter states and the power-stage envelope; coefficients stay. */
    void reset() noexcept;

    /** Processes a mono block in place at `sampleRate`. Redesigns first (on the audio
        thread) when any field of `settings` differs from the design, or after prepare();
        a block of 0 samples still redesigns and leaves the buffer alone. */
    void process (float* block, int numSamples, const AmpSettings& settings) noexcept;

    float loadRatio = 1.0f;      // amp-to-speaker load ratio, written by the chain; 1 = matched
    float loadExponent = 0.25f;  // strength of the load effect: 0.25 VADUDA's voicing, 0.5 the others
    double sampleRate = 48000.0; // working rate in Hz
    AmpSettings designed;        // the settings the current filters were made from
    bool needsDesign = true;     // set at construction and by every prepare()
    Biquad sections[numSections];
    float preGain = 1.0f, stage2Gain = 1.0f, stage3Gain = 1.0f, drive = 1.0f, outputTrim = 1.0f;
    float envelope = 0.0f;       // power-stage envelope follower

private:
    void design (const AmpSettings& s) noexcept;
};

} // namespace vorn::dsp
