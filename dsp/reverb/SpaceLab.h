#pragma once

#include "AllpassRing.h"
#include "dsp/core/Biquad.h"
#include "dsp/core/DelayRing.h"
#include "PlateShim.h"
#include "ReverbIrSlot.h"
#include "ReverbSettings.h"
#include "SpaceFreeze.h"
#include "Strings.h"
#include "Tank.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorn::dsp
{

/** The stereo algorithmic reverb of the post stages: HALL, ROOM, PLATE and SPRING on an
    eight-line feedback delay network, or IR through a convolution engine; a spectral freeze; an
    onset admission that keeps short noises after a pause out of the tail; a silence sleep.

    Threads: `prepare` runs on the thread that prepares the chain while no block runs and is the
    only call that allocates (the twin engine included). `process` runs on the audio thread; it
    never allocates, locks, logs or waits. The IR loader hands responses to `irSlot` on the
    message thread and then stores `irLoaded`. */
class SpaceLab
{
public:
    /** Which engine's rules the network follows: the current one, or the older one that rigs
        saved before version 2 keep (loop-hold freeze, string-tank shimmer, no spectral freeze,
        twin or onset admission). The two share this code and nothing of their state. */
    enum class Flavour
    {
        current,
        legacy174
    };

    SpaceLab();
    /** An engine of the given flavour. */
    explicit SpaceLab (Flavour flavour);
    ~SpaceLab();

    SpaceLab (const SpaceLab&) = delete;
    SpaceLab& operator= (const SpaceLab&) = delete;

    /** Sizes and clears everything for a rate (Hz) and a largest block (samples, at least 32);
        builds the twin engine at the same rate and block. */
    void prepare (double sampleRate, int blockSize);

    /** Target line lengths for an algorithm and size; with `full` also the current lengths and
        the diffusers. */
    void configure (int algo, float size, bool full) noexcept;

    /** Clears the network's audio state; smoothed values, lengths and the freeze stay. */
    void reset() noexcept;

    /** The engine as a preparation at the same rate leaves it: the audio state cleared, the line
        modulation at its start phases, the glides restarted and the network configured afresh
        from the next block's settings. For a new sound that must not inherit the old one's
        sweep. Audio thread; allocates nothing. */
    void restart() noexcept;

    /** The level glides (reference compensation, input trim, shimmer loop scale and gate, wet
        filters' amounts, the low keep, the follower) back where construction starts them, so
        the engine does not glide from what an earlier rig set. Prepare calls it; the chain
        calls it when a rig is loaded. */
    void restartGlides() noexcept;

    /** Clears every shimmer state. */
    void shimReset() noexcept;

    /** Tunes the CLASSIC FB tank and strings and their glue coefficients for the prepared rate. */
    void vConfigure() noexcept;

    /** One block in place (numSamples <= the prepared block size). Audio thread. */
    void process (float* const* channels, int numChannels, int numSamples, const ReverbSettings& settings) noexcept;

    /** The network alone on one block, in place. Audio thread. */
    void processNet (float* const* channels, int numChannels, int numSamples, const ReverbSettings& settings) noexcept;

    /** The onset gate for one input sample pair: 1 admits it into the network, 0 keeps it out. */
    float gateInput (float inL, float inR, float freezeAmount) noexcept;

    /** Makes this engine continue exactly as `other` would (not the IR engine, the freeze or
        the onset-admission state). Allocates only when the rings differ in size. */
    void copyAudioFrom (const SpaceLab& other);

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    // Written by the chain before every block (audio thread).
    float inputTrim = 1.0f;       // linear gain on the network input
    float followAmount = 0.0f;    // 0..1: how far the wet follows the input's balance
    float healFade = 1.0f;        // input fade-in position; 0 starts a fade
    float healFadeStep = 0.0f;    // per-sample step of that fade

    /** The IR engine: a zero-latency partitioned convolution whose every block costs about the
        same. The message thread loads responses into it; the audio thread only processes. */
    ReverbIrSlot irSlot;
    /** Set by the IR loader after it has handed a response to `irSlot`; read per block. */
    std::atomic<bool> irLoaded { false };

    int clipCount = 0;  // line inputs soft-limited so far

private:
    friend struct SpaceLabInspector;

    bool judgeBlock (float* const* channels, int numChannels, int numSamples, const ReverbSettings& s) noexcept;
    void silenceBookkeeping (float* const* channels, int numChannels, int numSamples, bool quietIn) noexcept;
    void designCorner (Biquad& section, bool highPass, float hz) noexcept;
    void clearNetworkRings() noexcept;
    void shimLoopLimit() noexcept;
    void shimStyleChange (int style) noexcept;
    void shimStep (float send, int style) noexcept;
    void cfbStep (float send) noexcept;
    void shimReturn (float& wetL, float& wetR) noexcept;
    void stringTankStep (float send) noexcept;
    void loopHoldMeasure() noexcept;

    /** Everything that `copyAudioFrom` carries over: the running state of the network. */
    struct NetState
    {
        float shimLoopScale = 1.0f;
        bool asleep = false;
        int silentSamples = 0;
        float irDamp[2] {};
        DelayRing preDelay;
        DelayRing lines[8];
        float curLen[8] {};
        Biquad outHighPass[2];
        Biquad wetHighPass[2], wetLowPass[2];
        float wetHpHz = 0.0f, wetLpHz = 0.0f;
        float wetHpAmount = 0.0f, wetLpAmount = 0.0f;
        float lowState[2] {};
        float lowGain = 0.0f;
        float dampState[8] {};
        AllpassRing diffusers[4];
        AllpassRing springAllpass[6];
        float shimOutL = 0.0f, shimOutR = 0.0f;
        bool shimRan = false;
        int lastStyle = 0;
        double linePhase[8] { 0.0, 0.13, 0.27, 0.41, 0.55, 0.69, 0.83, 0.97 };
        float shimGate = 0.0f, shimFade = 0.0f;
        int algoCur = -1, algoPending = -1;
        float sizeCur = -1.0f;
        float targetLen[8] {};
        float decaySm = 2.4f, preSm = 20.0f, mixSm = 0.3f, dampSm = 0.4f;
        float modSm = 0.15f, freezeSm = 0.0f, shimmerSm = 0.5f;
        float algoFade = 1.0f;
        int algoFadeDir = 0;
        bool configured = false;
        float inputTrimSm = 1.0f;
        float envL = 0.0f, envR = 0.0f, envSum = 0.0f;
        float envCoef = 0.0f;
        float followSm = 0.0f, powL = 0.0f, powR = 0.0f, powPeak = 0.0f, balance = 0.0f, balanceSm = 0.0f;
        float shimLoopScaleSm = 1.0f, refCompSm = 1.0f;
        int overSamples = 0, strikes = 0, clipCountSeen = 0;
        float inPeakHold = 0.0f;
        // Shimmer send filters and the CLASSIC FB glue.
        Biquad cfbSendLp1, cfbSendLp2, cfbSendHp;
        float cfbEnvFast = 0.0f, cfbEnvSlow = 0.0f, cfbPeakHold = 0.0f, cfbSustain = 0.0f, cfbSwell = 0.08f;
        float cfbCoefFast = 0.0f, cfbCoefSlow = 0.0f, cfbCoefRise = 0.0f, cfbCoefFall = 0.0f;
        int cfbRefractory = 0;
        float cfbSinceOnset = 1.0e9f, cfbTiltEnv = 0.0f;
        float cfbTiltLp[2] {};
        float cfbTiltCoef = 0.0f, cfbTiltRise = 0.0f, cfbTiltFall = 0.0f;
        float cfbLevel = 1.0f, cfbLevelRise = 0.0f, cfbActive = 0.0f;
    };

    const Flavour flavour = Flavour::current;
    int blockSize = 512;
    double sampleRate = 48000.0;
    NetState net;
    juce::AudioBuffer<float> irBuffer;

    // Onset admission; lengths at their 48 kHz values until prepared.
    int closeAfter = 24000, commitAfter = 4800, holdSamples = 384, xfadeSamples = 960;
    int silenceCount = 0, gateCount = 0, holdCount = 0, xfadePos = 0;
    bool inputOpen = true, armed = false, isTwin = false, twinActive = false;
    std::unique_ptr<SpaceLab> twin;
    juce::AudioBuffer<float> twinScratch;
    std::vector<uint8_t> gateFlags;

    SpaceFreeze spectralFreeze;

    // Shimmer engines: CLASSIC FB's tank and strings, the VIOLIN and AIR plates.
    shimopen::Tank cfbTank;
    shimopen::Strings cfbStrings;
    PlateShim violinPlate, airPlate;

    // The older engine only: its loop-hold freeze and its string-tank shimmer.
    float holdEnergy = 0.0f, holdRefEnergy = 0.0f, holdGain = 1.0f;
    int frozenSamples = 0;
    shimopen::Tank tankA;
    shimopen::Strings stringsA;
    float tankEnvFast = 0.0f, tankEnvHold = 0.0f, tankGate = 1.0f;
    float tankEnvFastCoef = 0.0f, tankEnvHoldCoef = 0.0f, tankGateFallCoef = 0.0f, tankGateRiseCoef = 0.0f;
    int tankQuietCount = 0;
};

} // namespace vorn::dsp
