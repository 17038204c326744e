#pragma once

namespace vorn::dsp
{

/** The two free peaking bands of the post stages (after the graphic EQ).

    Frequency, gain and Q glide toward the controls with a 20 ms time constant, taken in steps
    of 16 samples, and both bands are redesigned (bilinear, in double, stored as float) at every
    step. A band within 1e-4 dB of flat is not run at all, so it leaves the signal untouched.
    Float coefficients and float state. Audio thread only after prepare(); nothing allocates. */
class PeakBands
{
public:
    PeakBands() noexcept;

    /** Sample rate in Hz: sets the per-step glide and clears the states. */
    void prepare (double sampleRate) noexcept;

    /** Clears both bands' states; the glide and the designs stay. */
    void reset() noexcept;

    /** Processes n samples of the first min(nch, 2) channels in place. freq (Hz), gain (dB) and
        q each hold two values, band 1 then band 2, straight from the controls. */
    void process (float* const* ch, int nch, int n, const float* freq, const float* gain, const float* q) noexcept;

    /** Jumps both bands to the given controls and designs them, with cleared states, so a fade
        in from off starts on the current settings without a glide. The chain calls it every
        block while the unit is fully off. */
    void snap (const float* freq, const float* gain, const float* q) noexcept;

    /** One designed band: b0, b1, b2, a1, a2 (a0 = 1). */
    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    /** The design rule of both bands at sample rate sr: the corner is held to 20 Hz ..
        0.45 sr and Q to at least 0.1. */
    static Coefficients design (double sr, double freq, double gainDb, double q) noexcept;

    const Coefficients& coefficients (int band) const noexcept { return co[band]; }
    float currentFreq (int band) const noexcept { return curFreq[band]; }
    float currentGain (int band) const noexcept { return curGain[band]; }
    float currentQ (int band) const noexcept { return curQ[band]; }

    static constexpr int kStep = 16;

private:
    Coefficients co[2];
    double sampleRate = 48000.0;
    float smoothing = 0.0f;  // retention per 16-sample step
    float curFreq[2] { 1600.0f, 3000.0f };
    float curGain[2] {};
    float curQ[2] { 2.0f, 2.0f };
    float z[2][2][2] {};     // band, channel, z1/z2
};

} // namespace vorn::dsp
