#pragma once

#include "dsp/core/DelayRing.h"
#include "dsp/pitch/Grain.h"

#include <cstdint>

namespace vorn::dsp::shimopen
{

/** The tuning of a shimmer tank, in record order. */
struct Tune
{
    float decaySec = 18.0f, dampHz = 7000.0f, loCutHz = 150.0f, lineModMs = 1.0f, grainALevel = 0.35f,
          grainBLevel = 0.12f, grainHpHz = 350.0f, grainLpHz = 6000.0f, grainMs = 50.0f, width = 1.0f,
          presence = 0.0f, lineMs = 110.0f, diffusion = 0.65f, inputHpHz = 120.0f, apModMs = 1.0f, lines = 8.0f,
          grainMode = 0.0f, mix = 0.0f, lowDecaySec = 0.0f, lowHz = 500.0f, lowBoostDb = 0.0f, alignMs = 0.0f,
          lowOrder = 1.0f;
};

/** The shimmer tank: per side a diffused input into up to 12 feedback lines with modulated
    allpasses, damping, a low-decay shelf and a Householder mix; its previous mid output, band-
    limited and shifted up an octave (and an octave and a fifth) by two grain shifters, is fed
    back into the input, so the shimmer regenerates inside the loop. String voices can be added
    straight into the lines through `voiceBank`.

    Threads: `prepare` allocates while no audio runs; `configure`, `process`, `clear` and copy
    assignment between equally prepared tanks run on the audio thread without allocating. */
class Tank
{
public:
    struct ModAllpass
    {
        DelayRing ring;
        float baseDelay = 1.0f, modDepth = 0.0f, coefficient = 0.0f;
        double lfoPhase = 0.0, lfoStep = 0.0;
        float sizeFactor = 1.0f, rateFactor = 1.0f;
        float process (float x) noexcept;
    };

    struct TankLine
    {
        DelayRing ring;
        ModAllpass allpass[4];
        float sizeFactor = 1.0f, rateFactor = 1.0f, lineDelay = 1.0f, lineDepth = 0.0f;
        float feedback = 0.0f, lowRatio = 1.0f, lowRatioRoot = 1.0f, lastOut = 0.0f;
        double lfoPhase = 0.0, lfoStep = 0.0;
        float lp = 0.0f, hp = 0.0f, shelf1 = 0.0f, shelf2 = 0.0f;
        float lpPole = 0.0f, hpPole = 0.0f, shelfPole = 0.0f;
    };

    void prepare (double sampleRate);
    void configure (const Tune& t) noexcept;
    void process (float in, float& outL, float& outR) noexcept;
    /** Silences the tank. A tank that has not played since it was last cleared is silent
        already and is left as it is: clearing its megabytes of lines on every reverb restart
        cost the audio thread a whole block's time for an engine that had not run. */
    void clear() noexcept;

    Tune tune;
    float shimmerOut = 0.0f;
    float returnGain = 1.0f;
    float shimmerGain = 1.0f;
    float voiceBank[2][12] {};
    double sampleRate = 48000.0;
    int lineCount = 8;

private:
    ModAllpass inputAllpass[2][4];
    TankLine line[2][12];
    Grain grainA, grainB { {}, 2400.0f, 2.9966f };
    float srcLp = 0.0f, srcHp1 = 0.0f, srcHp2 = 0.0f, presLo = 0.0f, presHi = 0.0f, inHp = 0.0f;
    float boost[2][2] {};
    float prevMid = 0.0f;
    float srcLpPole = 0.0f, srcHpPole = 0.0f, inHpPole = 0.0f, boostPole = 0.0f, pres900 = 0.0f, pres2600 = 0.0f;
    float boostGain = 0.0f;
    bool twoStage = false;
    bool atRest = false; // cleared, and not played since (copied with the rest of the state)

    friend struct TankInspector;
};

} // namespace vorn::dsp::shimopen
