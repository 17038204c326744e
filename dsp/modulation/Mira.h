#pragma once

#include <cstdint>

namespace vorn::dsp
{

/** MIRA, the post-cabinet tremolo. OPTICAL follows the LFO through a lamp-and-cell lag with a
    soft law, BIAS through a hardened, asymmetric power-amp bias curve, HARMONIC splits the
    signal at 650 Hz and pulses the two bands in opposite phase (swapped on the right channel
    with stereo on). A normaliser redone every 64 samples keeps the average loudness independent
    of depth, shape and mode; mode changes blend the gain laws over 25 ms; the LFO can be pulled
    into phase with the host's beat. Audio thread after `prepare`; allocation-free. */
class Mira
{
public:
    enum Mode : int { optical = 0, bias = 1, harmonic = 2 };

    /** Readies the unit at sampleRate Hz: unstarted, so the first block takes every setting
        without a glide or a blend. Also the switch-on state. */
    void prepare (double sampleRate) noexcept;

    /** n samples in place on ch[0] (and ch[1] when nch >= 2). rate in Hz; depth and shape 0..1;
        stereo swaps the HARMONIC bands on the right; sync is the host's LFO phase (cycles) at the
        block's first sample, or negative to run free. */
    void process (float* const* ch, int nch, int n, int mode, float rate, float depth, float shape,
                  bool stereo, double sync) noexcept;

    /** Beats per LFO cycle of a sync division (0..8, clamped) and its name for the choice. */
    static double divBeats (int division) noexcept;
    static const char* divName (int division) noexcept;

    /** The LFO rate in Hz for the rate knob (0..1) free, or for a division at tempoBpm synced. */
    static float rateHz (float rateKnob, bool sync, int division, double tempoBpm) noexcept;

    /** The blend between the previous and the current mode (1 = none running). */
    float modeFade() const noexcept { return fade; }

private:
    struct Gains
    {
        float high, low;
    };
    Gains gainsOf (int mode, float x, float depth) const noexcept;
    float levelTarget (int mode, float drive, float depth) const noexcept;

    float sr = 48000.0f;
    double phase = 0.0;
    float lamp1 = 0.0f, lamp2 = 0.0f;
    float lowL1 = 0.0f, lowR1 = 0.0f, lowL2 = 0.0f, lowR2 = 0.0f;
    float rateSmooth = -1.0f, depthSmooth = 0.0f, shapeSmooth = 0.0f, stereoSmooth = 0.0f;
    float fade = 1.0f;
    int fadeDone = 0;  // samples of the running mode blend
    float levelGain = 1.0f;
    float level = 1.0f;
    int current = -1, previous = -1;
    uint32_t counter = 0;
    float lampUp1 = 0.0f, lampDown1 = 0.0f, lampUp2 = 0.0f, lampDown2 = 0.0f;
};

} // namespace vorn::dsp
