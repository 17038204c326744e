#pragma once

#include "CabSim.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vorn::dsp
{

/** The dual-cab settings the chain and the cabinet page read together. Pans run -1..+1,
    levels and alignments in dB and ms, positions 0 (cone centre) .. 1 (edge). */
struct DualCabSettings
{
    bool on = false;
    bool aInvert = false;
    bool bInvert = false;
    bool autoAlign = true;
    bool autoLevel = true;
    bool loudnessMatch = true;
    bool stereo = true;
    float aLevelDb = 0.0f;
    float bLevelDb = 0.0f;
    float bPan = 0.0f;       // cab B's pan, moved by its mics' own pans
    float aPan = 0.0f;       // -bPan when cab A mirrors cab B, else centre
    float bAlignMs = 0.0f;
    float blend = 0.5f;
    float bMic1LevelDb = 0.0f;
    float bPos = 0.35f;
    bool bIrOn = true;
    bool bMic1On = true;
    bool bMic2On = false;
    bool bMic2IrOn = true;
    bool bMic1Invert = false;
    bool bMic2Invert = false;
    float bMic2LevelDb = -2.0f;
    float bMic2Pos = 0.55f;
    float bMicBlend = 0.5f;
    float bMic1AlignMs = 0.0f;
    float bMic2AlignMs = 0.0f;

    /** Parameters read, in the order of kParamIds; null = absent (the field keeps its default). */
    enum Param
    {
        pOn, pAInvert, pBInvert, pAutoAlign, pAutoLevel, pMatch, pStereo, pALevel, pBLevel, pBPan, pBAlign,
        pBlend, pBMic1Level, pBPos, pBIrOn, pBMic1On, pBMic2On, pBMic2IrOn, pBMic1Invert, pBMic2Invert,
        pBMic2Level, pBMic2Pos, pBMicBlend, pBMic1Align, pBMic2Align, pBMic1Pan, pBMic2Pan, numParams
    };
    static constexpr const char* kParamIds[numParams] {
        "cabBOn", "cabAInv", "cabBInv", "cabBAutoAlign", "cabBAutoLevel", "cabBMatch", "cabStereo", "cabALevel",
        "cabBLevel", "cabBPan", "cabBAlign", "cabBBlend", "cabBm1Level", "cabBPos", "cabBIrOn", "cabBm1On",
        "cabBm2On", "cabBm2IrOn", "cabBm1Inv", "cabBm2Inv", "cabBm2Level", "cabBm2Pos", "cabBMicBlend",
        "cabBm1Align", "cabBm2Align", "cabBm1Pan", "cabBm2Pan"
    };
    using Params = std::array<const std::atomic<float>*, numParams>;

    /** The settings from the parameter values, with the mic-pan rule and the mirror of cab A.
        Reads values only: no allocation, no lock; audio and message thread. */
    static DualCabSettings read (const Params& params, bool mirrorA) noexcept;
};

/** The second cabinet ("CAB B") beside the main one: its own simulator with two mics, built-in
    cabinets, user IRs and tone baking, played beside cab A and blended with it. */
class DualCab
{
public:
    /** Centres of the eight bands on which the two cabinets are compared and matched, Hz. */
    static constexpr double kBandHz[8] { 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };

    /** The mic-position shelf (2.2 kHz, +1.5 dB at the cone centre, position 0, down to -8.5 dB
        at the edge, position 1) over channel 0 of ir, in place, state from zero. The live path
        applies the same shelf per mic; the comparison of the two cabinets bakes it in. */
    static void applyPosition (juce::AudioBuffer<float>& ir, double sampleRate, float position);

    /** What the comparison of the two cabinets' responses found (message thread) for the mix
        and the cabinet page. The invalid values are the defaults. */
    struct Analysis
    {
        int alignSamples = 0;        // lag by which cab B is delayed to meet cab A (negative: A waits)
        float levelGain = 1.0f;      // brings cab B's 200 Hz - 5 kHz energy to cab A's, 0.125..8
        float energyA = 1.0f, energyB = 1.0f, crossAB = 0.0f;            // 200 Hz - 5 kHz
        float correlation = 0.0f;
        float notchDb = 0.0f, notchHz = 0.0f;                            // the blend's deepest band
        bool valid = false;
        float lowEnergyA = 1.0f, lowEnergyB = 1.0f, lowCross = 0.0f;     // 60 - 250 Hz
        float pinkEnergyA = 1.0f, pinkEnergyB = 1.0f, pinkCross = 0.0f;  // 70 Hz - 10 kHz, 1000/f weighted
    };

    /** Publishes a result for other threads: the message thread writes, any thread reads. */
    void publish (const Analysis& result) noexcept;
    /** Copies the last complete result into `into` and returns true; returns false and leaves
        `into` alone when a publication is under way, so a reader never mixes two results. Never
        waits. */
    bool readAnalysis (Analysis& into) const noexcept;

    /** Sizes cab B and its mix for sampleRate Hz and blocks of at most blockSize samples, all
        at rest (message thread, audio stopped). */
    void prepare (double sampleRate, int blockSize);

    /** Cab B's simulator. */
    CabSim cab;

    // ---- mix state (audio thread after prepare) ---------------------------------------------
    std::atomic<double> rate { 48000.0 };         // written by prepare, read by the chain and the cabinet page
    int maxBlock = 0;
    juce::AudioBuffer<float> input, right;        // cab B's input (then its mono output), right scratch
    std::array<std::vector<float>, 3> lines;      // alignment delays: cab A left, cab A right, cab B
    int lineMask = 0, lineWrite = 0;
    juce::SmoothedValue<float> alignSamples;      // + delays cab B, - delays cab A
    juce::SmoothedValue<float> blend, gainA, gainB, panB, panA, width, polarity;
    juce::SmoothedValue<float> matchFactor, lowFactor, peakFactor, loudness;
    Biquad split[2][4];                           // 165 Hz low-pass, high-pass chains on cab B
    Biquad shelf[2];                              // per output channel: restores the louder cab's lows
    float shelfGain = 1.0f;                       // the low factor the shelves were designed for
    int shelfCountdown = 0;
    float fade = 0.0f;                            // 0 cab A alone .. 1 the blend
    bool mixed = false;                           // the blend ran in this chunk: the traces hold it
    bool settling = false;
    int settleCount = 0;
    int freezeLeft = 0;                           // samples the match targets stay frozen
    float lastSign = 1.0f;
    std::vector<float> trace1, trace2;            // per-sample gain traces for the cabinet's loudness match
    Analysis seen;                                // the analysis as the mix last read it

    // What the output analysis reads: peak followers and running powers of cab A alone (1) and
    // of the blend before its match gain (2), and the match gain's target m.
    float q1 = 0.0f, q2 = 0.0f, m = 1.0f;
    double w1 = 0.0, w2 = 0.0;
    float peakDecay = 0.0f;
    double powerCoef = 0.0;

    /** Back to rest: delay lines, filters, smoothers and followers; the convolvers restart too. */
    void clearMix() noexcept;

    /** Forgets the levels heard so far: the peak followers and running powers to 0, the match
        gain (its target and its smoother) to 1 at once. Audio thread, at a swap's silence. */
    void restLevels() noexcept;

private:
    std::atomic<std::uint32_t> version { 0 };     // odd while a result is being written
    struct Words
    {
        std::atomic<int> alignSamples { 0 };
        std::atomic<float> levelGain { 1.0f }, energyA { 1.0f }, energyB { 1.0f }, crossAB { 0.0f },
            correlation { 0.0f }, notchDb { 0.0f }, notchHz { 0.0f };
        std::atomic<bool> valid { false };
        std::atomic<float> lowEnergyA { 1.0f }, lowEnergyB { 1.0f }, lowCross { 0.0f }, pinkEnergyA { 1.0f },
            pinkEnergyB { 1.0f }, pinkCross { 0.0f };
    } words;
};

} // namespace vorn::dsp
