#pragma once

#include "dsp/core/Biquad.h"

#include <vector>

namespace vorn::dsp
{

/** TIME LAB: the stereo delay of the post effects.

    Two delay lines with a modulated Catmull-Rom read tap each; hi-cut, low-cut and a soft
    saturator act only on what is fed back, so the first repeat is the input as played and
    every later one has passed the filters once more. Small time changes glide, large ones
    crossfade between an old and a new tap, and ping-pong turns the two lines into one delay
    bouncing between the sides with an adjustable width.

    prepare() allocates (preparing thread, audio stopped); reset() and process() run on the
    audio thread and allocate nothing, lock nothing. */
class TimeLab
{
public:
    /** Sizes both lines for 2.6 s at sampleRate (a power of two) and clears them. Allocates. */
    void prepare (double sampleRate);

    /** Clears both lines and the feedback filters; the next call snaps every smoother, takes the
        target delay at once, starts the modulation from its first phase and fades the input in
        over 10 ms. Audio thread. */
    void reset() noexcept;

    /** Processes numSamples of channel 0 (left) and channel min(numChannels, 2) - 1 (right) in
        place. timeMs delay (1 sample .. 2.5 s), feedback 0..1, mix 0..1, mod 0..1, hiCutHz and
        loCutHz the feedback filters' corners, pingPong on/off, width 0..1. numChannels >= 1. */
    void process (float* const* channels, int numChannels, int numSamples, float timeMs, float feedback,
                  float mix, float mod, float hiCutHz, float loCutHz, bool pingPong, float width) noexcept;

    /** A tap `distance` samples behind write index w (at least 2), Catmull-Rom interpolated. */
    static float read (const float* line, int mask, int w, double distance) noexcept;

    float balanceTarget = 0.0f;    // ping-pong balance, 0 or 1; written by the stage before each call
    float balance = 0.0f;          // smoothed balance
    std::vector<float> lineL;
    int writeL = 0, maskL = 0;
    std::vector<float> lineR;
    int writeR = 0, maskR = 0;
    Biquad hiCutL, hiCutR, loCutL, loCutR;
    double sampleRate = 48000.0;
    double lfoPhase = 0.0;         // cycles, 0 <= phase < 1
    double modSmooth = -1.0;       // -1 = unset
    double delayNow = -1.0;        // samples; -1 = unset
    double delayPrev = 0.0;        // the tap fading out during a time crossfade
    float hiCutDesigned = -1.0f, loCutDesigned = -1.0f;
    float hiCutSmooth = -1.0f, loCutSmooth = -1.0f;   // -1 marks the first call after a reset
    float fbSmooth = 0.0f, mixSmooth = 0.0f;
    float fadeIn = 1.0f;           // input fade-in after a reset, 0..1
    float xfade = 1.0f;            // delay-time crossfade, 1 = none running
    float pingPongAmount = 0.0f;   // ping-pong blend, 0..1
    float widthSmooth = 1.0f;
    bool snapPending = true;
};

} // namespace vorn::dsp
