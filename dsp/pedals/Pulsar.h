#pragma once

#include "dsp/core/Biquad.h"

namespace vorn::dsp
{

/** The PULSAR overdrive pedal on the mono guitar signal: a tight high-pass, a mid boost that
    grows with drive, a pre-gain of +6..+42 dB, a biased soft clipper run at twice the sample
    rate with antiderivative anti-aliasing, a tone low-pass, a DC blocker and an output level,
    with optional automatic level compensation.

    The board owns the on/off fade and calls reset() when the pedal is switched on from fully
    off. Audio thread only after prepare(); nothing here allocates, locks or logs. */
class Pulsar
{
public:
    /** Drive-dependent loudness of the clipper in dB (index drive x 10): how much louder the
        pedal gets over the drive range, and the extra of the top half. Compensation takes
        0.85 of the first plus the second back off. */
    static const float driveRiseDb[11];
    static const float driveExtraDb[11];

    /** One second-order section of the 2x oversampling filter: b0, b1, b2, a1, a2. */
    struct OversamplingSection
    {
        double b0, b1, b2, a1, a2;
    };

    /** The fixed tenth-order elliptic low-pass at twice the sample rate shared by the
        upsampler and the downsampler: pass band to 0.2 of the doubled rate, gain 0.994 at DC,
        about -60 dB at a quarter of the doubled rate, about -100 dB beyond. */
    static const OversamplingSection (&oversamplingFilter())[5];

    /** Sets the rate in Hz, designs the 180 Hz tight and 15 Hz DC high-passes and clears every
        state (as reset()). Message thread, or the audio thread while the pedal is not run. */
    void prepare (double sampleRate) noexcept;

    /** Start-up from fully off: clears every filter, oversampling and clipper state and marks
        the compensation, the smoothed controls and the cached designs unset, so the next block
        starts at its knob values with freshly designed sections. Audio thread. */
    void reset() noexcept;

    /** Automatic level compensation on or off; the chain copies the rig's "puComp" here before
        every block. */
    void setCompensate (bool on) noexcept { compensate = on; }

    /** Drives n samples in place. drive, tone, level and tight are the raw knobs, 0..1. */
    void process (float* x, int n, float drive, float tone, float level, float tight) noexcept;

    /** Linear compensation gain at drive d: 1 when off or d <= 0, else the inverse of the
        pedal's loudness rise (about -10.6 dB at 0.5, -24.5 dB at 1). */
    static float compensationGain (float d, bool on) noexcept;

    /** Clipper pre-gain at drive d: +6..+42 dB, linear. */
    static double preGain (double d) noexcept;

    /** Mid boost at drive d in dB: 3..10 dB at 720 Hz. */
    static double midBoostDb (double d) noexcept;

    /** Clipper bias at drive d: 0.12 up to drive 0.7, rising to 0.45 at full drive. */
    static double bias (double d) noexcept;

    /** Tight high-pass corner in Hz for a smoothed tight knob t: 80..250 Hz. */
    static double tightCornerHz (double t) noexcept;

    /** Tone low-pass corner in Hz for a smoothed tone knob t: 900 Hz .. about 8021 Hz. */
    static double toneCornerHz (double t) noexcept;

    /** Output level in dB for a level knob: -24..+6 dB, 0.8 is unity. */
    static double levelDb (double level) noexcept;

    const Biquad& tightSection() const noexcept { return tight; }
    const Biquad& midSection() const noexcept { return mid; }
    const Biquad& toneSection() const noexcept { return toneLp; }
    const Biquad& dcSection() const noexcept { return dc; }
    float currentCompensation() const noexcept { return compGain; }

private:
    double clip (double u, double Q, double S) noexcept;

    Biquad tight, mid, toneLp, dc;
    double sr = 48000.0;
    float lastTone = -1.0f, lastDrive = -1.0f;
    bool compensate = false;
    float compGain = -1.0f;
    float smoothTight = -1.0f, lastTightCorner = -1.0f;
    float smoothDrive = -1.0f, smoothTone = 0.0f, smoothLevel = 0.0f;
    double clipPrev = 0.0, clipPrevAd = 0.0;
    bool clipPrimed = false;     // clipPrevAd belongs to clipPrev; false after a clear
    int countdown = 0;
    float compFrom = 1.0f, compTo = 1.0f;
    int compStep = 16;
    double up[10] = {}, down[10] = {};

    // Per-drive values, recomputed only when the smoothed drive or level moved.
    float gainForDrive = -1.0f, levelForGain = -1.0f;
    double g = 1.0, Q = 0.12, S = 0.0, levelGain = 1.0;
};

} // namespace vorn::dsp
