#pragma once

#include "dsp/core/Biquad.h"

#include <atomic>

namespace vorn::dsp
{

/** CEPHEID, the lamp-and-photocell vibe. An LFO with a lopsided wave heats a lamp that glows
    fast and cools slowly; four photocells, each with its own coupling and response, set four
    first-order phase stages with soft saturation between them and a little feedback. Chorus
    averages the shifted signal with the dry one, vibrato plays it alone; tone filters follow
    the light and an output stage with a limiter keeps the level within about +-0.98 before a
    final -2.2 dB. DEEP deepens the throb. One channel per instance. Audio thread after
    `prepare`; allocation-free. */
class Cepheid
{
public:
    /** Clears the unit at sampleRate Hz with unstarted smoothers. */
    void prepare (double sampleRate) noexcept;

    /** n samples of one channel in place; speed, intensity, volume and expr are knobs 0..1;
        vibrato plays the shifted signal alone; exprOn takes the rate from expr. A non-finite
        result clears the unit and plays 0 for that sample. */
    void process (float* x, int n, float speed, float intensity, float volume, bool vibrato, bool exprOn,
                  float expr) noexcept;

    /** The DEEP target (0 or 1), set by the chain before each call. */
    void setDeep (float target) noexcept { deepTarget = target; }

    /** The lamp light 0..1 after the last call, for the pedal page (interface thread reads). */
    float light() const noexcept { return published.load(); }

    /** While the pedal is fully off its lamp reads dark. */
    void clearIndicator() noexcept { published.store (0.0f); }

private:
    void clear() noexcept;

    double sr = 48000.0;
    double phase = 0.0;
    float speedSmooth = -1.0f;
    float lamp = 0.0f;
    float lightValue = 0.0f;
    float cell[4] {};
    float stageState[4] {};
    float b0[4] {}, b1[4] {}, a1[4] {};
    float inputLow = 0.0f;
    float outputLow = 0.0f;
    float chorusSmooth = -1.0f;
    float volumeSmooth = -1.0f;
    float modeLevelSmooth = -1.0f;
    float cellAverage = -1.0f;
    std::atomic<float> published { 0.0f };  // audio thread writes, interface reads
    float inputEnvelope = 0.0f;
    float outputEnvelope = 0.0f;
    float normaliser = 1.0f;
    float limiterGain = 1.0f;
    float deepTarget = 0.0f;
    float deepSmooth = -1.0f;
    Biquad tonePeakA, tonePeakB;
    float presenceLow = 0.0f;
    float brightSmooth = -1.0f;
    float brightness = 0.0f;
    float feedback = 0.0f;
    float chorusLevelSmooth = -1.0f;
    Biquad bodyPeak;
    int counter = 0;
    Biquad deepPeak, deepShelf;
    float riseEnvelope = 0.0f;
    float previousBrightness = -1.0f;
    float slowBrightness = -1.0f;
};

} // namespace vorn::dsp
