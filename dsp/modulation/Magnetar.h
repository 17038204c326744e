#pragma once

#include "dsp/core/Biquad.h"
#include "ModDelayLine.h"

#include <atomic>
#include <cstdint>

namespace vorn::dsp
{

/** MAGNETAR, the post-cabinet flanger: one modulated, damped, saturating feedback delay per
    channel. NORMAL sweeps the delay exponentially with a resonance that rises at the top of the
    sweep; FILTER MATRIX stops the sweep so MANUAL alone sets a static comb; THROUGH-ZERO sweeps
    linearly through a fixed 6 ms reference tap that takes the dry signal's place. A mode change
    fades out to a level-matched dry signal (40 ms), switches and fades back in (80 ms).
    Audio thread after `prepare`; allocation-free. */
class Magnetar
{
public:
    enum Mode : int { normal = 0, filterMatrix = 1, throughZero = 2 };
    enum Shape : int { triangle = 0, sine = 1, random = 2 };

    /** Sizes the delay lines for sampleRate Hz (up to 40 ms) and resets. Message thread. */
    void prepare (double sampleRate);

    /** Clears the lines and the running state; used on a switch-on from fully off. */
    void reset() noexcept;

    /** n samples in place on ch[0] (and ch[1] when nch >= 2). rate in Hz; depth, manual, regen,
        mix and width 0..1; neg inverts the regeneration (and the wet in THROUGH-ZERO). */
    void process (float* const* ch, int nch, int n, float rate, float depth, float manual, float regen,
                  bool neg, float mix, float width, int mode, int shape) noexcept;

    /** The sweep rate in Hz for the rate knob (0..1): free 0.03 to 9 Hz, or with sync one LFO
        cycle per 32, 16, 8, 4, 2, 1 or 1/2 beats of tempoBpm. */
    static float rateHz (float rateKnob, bool sync, double tempoBpm) noexcept;

    /** The sweep position for the pedal page (LFO, or MANUAL in FILTER MATRIX). Written by the
        audio thread once a sample, read by the interface thread. */
    float position() const noexcept { return published.load (std::memory_order_relaxed); }

    /** Current delay of a channel in samples, the mode playing and the mode fade (for tests). */
    float delaySamples (int channel) const noexcept { return delaySmooth[channel]; }
    int activeMode() const noexcept { return active; }
    float fadePosition() const noexcept { return fade; }

private:
    void designPresence() noexcept;

    ModDelayLine line[2];
    double sr = 48000.0;
    double phase = 0.0;
    float delaySmooth[2] { 0.0f, 0.0f };
    float manual1 = 0.3f;
    float manual2 = -1.0f;
    float depthSmooth = 0.5f, mixSmooth = 0.5f, widthSmooth = 0.5f, regenSmooth = 0.0f;
    float randomValue[2] { 0.5f, 0.5f };
    float randomHold[2] { 0.5f, 0.5f };
    float lfo1[2] { 0.5f, 0.5f }, lfo2[2] { 0.5f, 0.5f };
    float feedbackSmooth[2] {};
    float feedbackLow[2] {};
    Biquad presence[2];
    float presenceGain = -99.0f;
    float damp1[2] {}, damp2[2] {}, dcIn[2] {}, dcOut[2] {};
    float refDamp1[2] {}, refDamp2[2] {}, refDcIn[2] {}, refDcOut[2] {};
    float dampSmooth[2] { 0.5f, 0.5f };
    Biquad sideHigh;
    double previousPhase[2] { 0.0, 0.0 };
    uint32_t randomState = 19088743u;
    int active = normal;
    int requested = normal;
    bool matrixSwitch = true;
    float fade = 1.0f;
    float dryEnergy[2] {}, outEnergy[2] {};
    float levelMatch[2] { 1.0f, 1.0f };

    // The interface thread reads this while the audio thread writes it.
    std::atomic<float> published { 0.0f };
};

} // namespace vorn::dsp
