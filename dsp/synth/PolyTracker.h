#pragma once

#include "VoduruSvf.h"

#include <array>
#include <vector>

namespace vorn::dsp::voduru
{

/** Guitar analysis for the synth: envelope, adaptive noise floor and gate, onsets, a continuous
    YIN pitch on a ~12 kHz decimated ring, and once per 96-sample hop a 4096-point spectrum from
    which the held notes (MIDI 38..88) and a melody note are found.

    The engine reads the public state directly. prepare() allocates (message thread or
    prepareToPlay); processSample(), reset() and contPitch() allocate nothing (audio thread). */
class PolyTracker
{
public:
    static constexpr int kNotes = 51;      // MIDI 38..88
    static constexpr int kLowestNote = 38;
    static constexpr int kRingSize = 2048;
    static constexpr int kHop = 96;        // analysis samples per hop
    static constexpr int kPitchStride = 24;
    static constexpr int kSaturate = 1 << 28;

    /** Sizes the buffers and coefficients for the input rate, then resets. */
    void prepare (double sampleRate);

    /** Silences the analysis; analysisCount advances so every reader sees a new analysis. */
    void reset() noexcept;

    /** Front end for one input sample; runs the pitch and hop analysis when they fall due. */
    void processSample (float x) noexcept;

    /** One YIN analysis of the newest ring samples; writes pitchValid and, when a pitch is found,
        pitchMidi, pitchConfidence, fundamentalRatio and the three harmonic flags. */
    void contPitch() noexcept;

    // Tunables, fixed at construction.
    float onsetRatio = 2.0f;
    float gateRelDb = -34.0f;
    float gateAbs = 0.0005f;
    float gateOpenDb = 12.0f;
    float gateHoldDb = 6.0f;
    float fftBlankMs = 35.0f;
    bool contFollow = false; // written by the engine
    float pitchBlankMs = 10.0f;
    int tauMin = 8, tauMax = 230;
    int decimation = 4;
    int maxBin = 900;
    float binHz = 2.93f;
    int fftSize = 4096, fftLog2 = 12;
    std::array<float, kNotes> binHzTable {};

    float weakRatio = 0.2f;
    float reattackGain = 1.6f;
    int lowNoteLimit = 45;
    int lowNoteHops = 5;
    float reattackWindowMs = 160.0f;
    float highNoteLimit = 74.0f;
    int melodyConfirmHops = 5;
    float octaveRejectRatio = 0.4f;
    float harmonicRejectRatio = 0.6f;
    float stopRatio = 0.06f;
    float subharmonicRatio = 0.8f;
    float melodyReattackSpan = 7.0f;

    double sampleRate = 48000.0;
    double analysisRate = 12000.0;

    Svf aa1, aa2, hp50, hp700;

    std::vector<float> ring, window, fftRe, fftIm, fftCos, fftSin, magnitude, yinFrame, yinCmnd;
    std::vector<int> bitRev;

    // Running state.
    float env = 0.0f, peakHold = 0.0f, noiseFloor = 1.0f;
    bool gateOpen = false;
    int samplesClosed = kSaturate;
    bool recentlyOpen = false;
    float hfEnv = 0.0f, hfSlow = 0.0f;
    int samplesSinceOnset = kSaturate;
    float onsetStrength = 0.0f;
    bool onsetForHop = false, onsetForSynth = false;
    bool reattackOpen = false;
    int hopsSinceOnset = 1 << 20;
    int decimCount = 0, ringWrite = 0, hopCount = 0;
    int analysisCount = 0;
    bool pitchValid = false;
    float pitchMidi = 0.0f, pitchConfidence = 0.0f, fundamentalRatio = 0.0f;
    bool fundamentalStrong = false, noHalfPartials = false, noSubOctave = false;

    // Note detection.
    std::vector<float> peaks, peaksFull;
    std::array<float, kNotes> salience {}, salienceAtOnset {};
    std::array<int, kNotes> onCount {}, offCount {};
    std::array<bool, kNotes> held {}, reattacked {};
    int melodyNote = -1;
    int melodyCandidate = -1;
    int melodyCandidateHops = 0;

private:
    struct Harmonics
    {
        std::array<float, 12> height {};
        std::array<int, 12> index {};
        int count = 0;
    };

    void decimatedStep() noexcept;
    void analysePitch() noexcept;
    void hop() noexcept;
    void spectrum() noexcept;
    void clearNotes() noexcept;
    void detectNotes() noexcept;
    void searchHarmonics (int bin, Harmonics& out) const noexcept;
    float noteSalience (int bin, Harmonics& h) const noexcept;
    float plainHarmonicSum (int bin) const noexcept;
    float goertzel (int n, float f) const noexcept;

    // Rate-dependent coefficients.
    float floorFall = 0.0f, floorRise = 1.0f, gateOpenMul = 1.0f, gateHoldMul = 1.0f, gateRelMul = 0.0f;
    float envAttack = 0.0f, envRelease = 0.0f, peakDecay = 1.0f;
    float hfAttack = 0.0f, hfRelease = 0.0f, hfSlowCoef = 0.0f;
    // Bin range of each note's harmonic windows (+-40 cents), fixed by the rate.
    std::array<std::array<int, 12>, kNotes> windowLo {}, windowHi {};
    std::array<int, kNotes> windowCount {};
    int closedLimit = 0, onsetSpacing = 0, fastPitchWindow = 0, pitchBlankSamples = 0, fftBlankSamples = 0;
};

} // namespace vorn::dsp::voduru
