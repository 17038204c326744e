#pragma once

#include <atomic>

namespace vorn::dsp
{

/** The NEUTRON compressor pedal on the mono guitar signal: a feed-forward compressor with a
    program-dependent detector (two power followers), a 10 dB soft knee, automatic make-up, an
    output level and a parallel dry/compressed blend, plus a "classic" mode that replaces the
    gain computer by a model of an OTA compressor circuit; changing mode crossfades over 20 ms.

    Knobs are raw 0..1 values. The chain sets `classic` before each call and owns the on/off
    fade. Audio thread only after prepareToPlay(), except `meter`, which any thread may read.
    Nothing here allocates, locks or logs. */
class Neutron
{
public:
    /** Sets the rate (Hz) and returns to the idle state (as reset()). Preparing thread. */
    void prepareToPlay (double rate) noexcept;

    /** The idle state of a fresh preparation: envelopes, OTA state and reduction cleared, knobs
        marked unset, the mode crossfade resting on the selected mode. Audio thread. */
    void reset() noexcept;

    /** Compresses n samples in place; publishes the block's largest reduction (dB) in `meter`. */
    void process (float* x, int n, float squeeze, float attack, float level, float blend) noexcept;

    /** While the pedal is fully off: follows the knobs and runs the level detector on the dry
        signal (leaving it untouched), so that switching on starts from a settled envelope. */
    void trackIdle (const float* x, int n, float squeeze, float attack, float level, float blend) noexcept;

    /** Gain reduction in dB of the modern gain computer at a detector level (dB) and squeeze. */
    static float modernReductionDb (float levelDb, float squeeze) noexcept;
    /** Automatic make-up of the modern path in dB at a squeeze. */
    static float makeUpDb (float squeeze) noexcept;
    /** The OTA path's normalising gain at a squeeze (the solved bias point). */
    static float biasGainFor (float squeeze) noexcept;

    double sampleRate = 48000.0;
    float fastEnv = 0.0f, slowEnv = 0.0f;
    float reduction = 0.0f;
    float squeezeNow = -1.0f, attackNow = 0.0f, levelNow = 0.0f, blendNow = 0.0f;
    std::atomic<float> meter { 0.0f };
    bool classic = false;
    float classicFade = 0.0f;
    float otaEnv = 0.0f, otaOut = 0.0f;
    double lastInput = 0.0, lastAntiderivative = 0.0;
    float biasGain = -1.0f, biasTarget = 1.0f;
    int sampleCounter = 0;
    float otaRelease = 0.0f, otaLowpass = 0.0f;

private:
    void followKnobs (float squeeze, float attack, float level, float blend) noexcept;
    float cachedAttack = -1.0f, attackCoef = 0.0f, otaAttackCoef = 0.0f;
    void updateAttack (float a) noexcept;
};

} // namespace vorn::dsp
