#pragma once

#include "CabSim.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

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

    /** Cab B's simulator. */
    CabSim cab;
};

} // namespace vorn::dsp
