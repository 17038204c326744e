#pragma once

namespace vorn::dsp
{

/** The STARDUST bit crusher of the post-cab stage: a sample-and-hold at a lower rate, a
    quantiser to fewer levels, and a mix with the dry signal. An optional fourth-order
    anti-alias low-pass in front of the hold fades in and out over 20 ms.

    The chain owns the on/off fade and calls reset() when the unit is switched on from fully
    off. Audio thread only after prepare(); nothing here allocates, locks or logs. */
class Stardust
{
public:
    /** Sets the rate in Hz and clears everything (as reset()). */
    void prepare (double sampleRate) noexcept;

    /** Start-up from fully off: filter histories, holds, held values and the sample counter
        cleared, the phases at 1 so the first sample is captured, and the controls unset so
        the next block starts at its knob values. */
    void reset() noexcept;

    /** Crushes n samples of nch channels (at most two) in place. bits and rate are the raw
        knobs (0..1), antiAlias the switch, mix 0..1 (0 passes the input unchanged). */
    void process (float* const* ch, int nch, int n, float bits, float rate, bool antiAlias, float mix) noexcept;

    /** Hold rate in Hz for a rate knob at sample rate sr: sr at 0, 1000 Hz at 1, geometric
        in between. */
    static float holdRateHz (float rate, float sr) noexcept;

    /** Quantiser step for a bits knob: 2 / 2^(16 - 14 bits). */
    static float quantiserStep (float bits) noexcept;

    /** The quantiser: 0 inside a quarter step of zero, else the nearest multiple of the step
        (halves away from zero). */
    static float quantise (float v, float step) noexcept;

    float phaseStep() const noexcept { return step_; }
    float step() const noexcept { return qStep; }
    /** Present anti-alias corner in Hz (0.45 of the hold rate, at most 0.45 of the rate). */
    float antiAliasCornerHz() const noexcept { return corner; }
    int sampleCount() const noexcept { return counter; }

private:
    struct Channel
    {
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;   // first section
        float u1 = 0, u2 = 0, v1 = 0, v2 = 0;   // second section
        float phase = 1.0f;
        float held = 0.0f;
    };

    void redesign() noexcept;

    Channel chans[2];
    float sr = 48000.0f;
    float bitsS = -1.0f, rateS = 0.0f, mixS = 0.0f;
    float fade = 0.0f;
    float step_ = 1.0f;      // hold rate / sample rate
    float qStep = 2.0f / 65536.0f;
    float b0 = 1.0f, a1 = 0.0f, a2 = 0.0f;
    float corner = 0.0f;
    int counter = 0;
};

} // namespace vorn::dsp
