#pragma once

#include "WavetableBank.h"

namespace vorn::dsp::voduru
{

/** One to seven detuned copies of a band-limited saw, pulse or wavetable, panned with an
    equal-power law, each drifting slowly in pitch, with optional vibrato and a strummed,
    scattered or scooped entry at a trigger. Audio thread only after prepare(); never allocates. */
struct UnisonStack
{
    static constexpr int kMax = 7;

    int voices = 5;
    int wave = 0; // 0 saw, 1 pulse, otherwise wavetable
    float detuneCents = 12.0f;
    float driftCents = 3.0f;
    float spread = 0.8f;
    float pulseWidth = 0.5f;
    float tablePos = 0.0f;
    float phase[kMax] {};
    float inc[kMax] {};
    float detuneOffset[kMax] {};
    float gainL[kMax] {}, gainR[kMax] {};
    float drift[kMax] {}, driftTarget[kMax] {};
    float driftCoef = 0.0f;
    float norm = 1.0f;
    int ctrlCount = 0;
    double sampleRate = 96000.0;
    unsigned int rng = 0x9E3779B9u;
    float vibDepthCents = 0.0f;
    float vibRateHz = 5.5f;
    float vibJitter = 0.0f;
    float vibPhase[kMax] {};
    float vibRateMul[kMax] {};
    float vibDepthMul[kMax] { 1, 1, 1, 1, 1, 1, 1 }, vibDepthTarget[kMax] { 1, 1, 1, 1, 1, 1, 1 };
    unsigned int vibRng = 0x9E3779B9u;
    float strumMs = 0.0f;
    float scatterCents = 0.0f;
    float scoopCents = 0.0f;
    float oscGain[kMax] { 1, 1, 1, 1, 1, 1, 1 };
    float pitchOffset[kMax] {};
    float scatterOffset[kMax] {};
    float scoopEnv[kMax] {};
    float gainCoef = 0.0f;
    int startDelay[kMax] {};
    unsigned int trigRng = 0x9E3779B9u;
    const WavetableBank* bank = nullptr;

    /** Rate, seeds (0 stands for 0x01234567), fresh phases and the shared bank; then layout(). */
    void prepare (double rate, unsigned int seed, const WavetableBank* sharedBank) noexcept;

    /** Clamps voices and derives the static detune, the pan gains and the normalisation. */
    void layout() noexcept;

    /** Once per control tick: drift, scoop and vibrato over `samples`, then every increment. */
    void setFreq (float hz, int samples, float detuneScale, float vibratoAmount) noexcept;

    /** Draws a note's strum delays, scatter and scoop; nothing when all three are off. */
    void trigger() noexcept;

    /** One sample of the stereo sum. */
    void tick (float& left, float& right) noexcept;
};

} // namespace vorn::dsp::voduru
