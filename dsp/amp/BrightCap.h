#pragma once

#include "dsp/core/Biquad.h"

namespace vorn::dsp
{

/** The bright switch of the capture-based amps: a treble boost ahead of the capture
    (`runPre`) and a brightness voicing blended in after it (`run`), both faded in and out
    over 20 ms so the switch never clicks. Audio thread only after prepare(). */
class BrightCap
{
public:
    /** Designs the three filters for `rate` Hz and returns to idle. Message thread. */
    void prepare (double rate) noexcept;

    /** Back to idle without redesigning: filter states cleared, level 0, no amount or mix yet. */
    void reset() noexcept;

    /** Once per block before runPre()/run(): advances the on/off fade by `numSamples` and sets
        the boost amount (from `boostDb`, 0..12 dB) and voicing mix targets for the end of the
        block. Returns false, with nothing to do, once the stage is off and fully faded out. */
    bool begin (bool on, int numSamples, float boostDb, float mixTarget) noexcept;

    /** The pre-capture treble boost, in place; gains ramp across the block. */
    void runPre (float* block, int numSamples) noexcept;

    /** Blends the voicing `first` (then `second`, when given) in place, its mix ramping from
        `mixFrom` to `mixTo` across the block under the fade level. The chain hands in
        `voicePeak`, `voiceShelf` (or null when `useVoiceShelf` is clear), `mixStart` and `mix`. */
    void run (Biquad& first, Biquad* second, float* block, int numSamples,
              float mixFrom, float mixTo) noexcept;

    double sampleRate = 48000.0;
    Biquad preShelf;            // HS 1800 Hz, +12 dB, slope 0.8: the boost of runPre
    Biquad voicePeak;           // peak 2600 Hz, Q 0.9, +3.5 dB: first voicing filter
    Biquad voiceShelf;          // HS 6500 Hz, -3.5 dB, slope 0.7: second voicing filter
    bool useVoiceShelf = true;  // whether the chain hands voiceShelf to run()
    float level = 0.0f;         // fade level (0..1) at the end of the current block
    float levelStart = 0.0f, levelStep = 0.0f;
    float amount = -1.0f, mix = -1.0f;  // end-of-block targets; -1 = none yet
    float amountStart = 0.0f, mixStart = 0.0f;
    int blockLength = 1;        // samples in the current block, at least 1
    bool active = false;        // on, or still fading out

private:
    float fadeAt (int i) const noexcept;
};

} // namespace vorn::dsp
