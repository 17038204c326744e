#pragma once

#include "FormantKeep.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::dsp
{

/** TRANSPOSE: the whole-guitar pitch shifter, -12..+12 semitones, at the front of the chain.

    A time-domain splicing shifter for single notes and chords alike. The input is written into
    history rings; up to four read voices move through the history at the pitch ratio; when the
    current voice drifts too far from the live input a new one starts at a point a normalised
    cross-correlation search picks, and the voices crossfade. Reads are 64-tap windowed-sinc
    interpolations whose cut-off drops as the pitch rises (no aliasing of raised material).
    Attacks re-synchronise the voices to the input. Shifting down, a formant path keeps the
    body where it was: the linear-prediction residual is shifted, coloured again with the
    envelope of its source position, joined to the plain shift above 200 Hz and evened out by
    FormantKeep.

    This class holds the state, the preparation and the analysis, search and read methods; the
    per-chunk loop that drives it is TransposeStage::shift (engine). Everything is allocated by
    prepare(); nothing afterwards. Audio thread only after prepare(). */
class Transpose
{
public:
    static constexpr int kOrder = 16;        // reflection coefficients per analysis frame
    static constexpr int kTaps = 64;         // interpolation kernel length
    static constexpr int kPhases = 129;      // kernel phases 0/128 .. 128/128
    static constexpr int kBands = 13;        // kernel cut-off sets, one per semitone raised 0..12
    static constexpr int kSearchWindow = 1024;

    /** Fixed settings (times in ms, levels in dB unless noted). */
    struct Settings
    {
        float latencyMs = 6.0f;          // a fresh voice starts this far behind the input
        float guardMs = 1.5f;            // shifting up: the closest a voice may come (at least 34 samples)
        float maxLagMs = 36.0f;          // the furthest a voice may fall behind, or be moved back
        float minJumpMs = 1.5f;          // shortest splice jump
        float spliceGapMs = 2.0f;        // between downward splice attempts; a quarter of it upward
        float matchThreshold = 0.95f;    // correlation a voluntary downward splice needs
        float maxBackJumpMs = 14.0f;     // longest backward jump while shifting up
        float fadeFactor = 0.35f;        // crossfade per sample of jump and per unit of |1 - ratio|
        float minFadeMs = 1.0f;
        float maxFadeMs = 14.0f;
        float searchWindowMs = 10.0f;    // splice search segment
        float searchReachMs = 8.0f;      // how far the search reference may look ahead
        float transientRatio = 10.0f;    // fast over delayed slow energy that marks an attack
        float transientFloorDb = -70.0f; // power floor of the attack detector
        float transientHoldMs = 45.0f;
        float transientLeadMs = 1.0f;    // the attack is placed this far before its detection
        float transientFadeMs = 1.2f;
        float glideMs = 40.0f;           // semitone glide time constant
        bool transientsOn = true;
        bool matchedFadesOn = true;      // correlation-aware crossfade level
        bool formantPathOn = true;
        float windowMs = 21.3f;          // analysis frame (at least 64 samples)
        float hopMs = 2.667f;            // analysis hop (at least 16 samples)
        float lagWindowHz = 180.0f;
        float noiseFloor = 0.0003f;      // white-noise correction of the analysis
        int emphasisOrder = 2;           // first-order pre-emphasis stages
        float emphasisCoef = 0.7f;
        float crossoverHz = 200.0f;      // plain shift below, formant-kept above
        float matchBandHz = 340.0f;      // where the two paths' levels are compared
        float matchTimeMs = 150.0f;
        float matchMaxDb = 12.0f;
        float matchMinDb = -24.0f;
        float ratioGainPower = 0.5f;     // the formant-kept band is lowered by ratio^0.5 shifting down
        float highFill = 1.0f;           // gain of the top-band fill
    };

    /** One single-precision section, transposed direct form II, cookbook designs. */
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, s1 = 0.0f, s2 = 0.0f;
        float process (float u) noexcept
        {
            const float y = b0 * u + s1;
            s1 = b1 * u - a1 * y + s2;
            s2 = b2 * u - a2 * y;
            return y;
        }
        void clear() noexcept { s1 = s2 = 0.0f; }
        void lowPass (double sr, double f, double q) noexcept;
        void highPass (double sr, double f, double q) noexcept;
        void bandPass (double sr, double f, double q) noexcept;   // 0 dB peak gain
    };

    /** One read voice (grain). */
    struct Voice
    {
        double pos = 0.0;            // source position in input samples
        float fade = 0.0f, fadeTarget = 0.0f, fadeDelta = 0.0f;
        float match = 1.0f;          // splice score it started with
        int kernelSet = 0;
        bool active = false;
        std::int64_t serial = 0;
    };

    Transpose();

    /** Sizes every ring and table for rate sr (Hz), designs the fixed sections and resets.
        Allocates: message thread (or the preparing thread), audio stopped. */
    void prepare (double sr);

    /** Clears all rings, frames, voices and filter states: idle, W 0, no current voice, wet mix
        0, currentSemis = targetSemis, last attack -1e18; FormantKeep's correction to 0 dB. */
    void reset() noexcept;

    /** 16 reflection coefficients of the emphasis ring's E samples ending at `position`
        (inclusive): sin^2 window, Gaussian lag window, white-noise correction, Levinson,
        each coefficient limited to +-0.995; all zero for a silent window. */
    void analyse (long long position, float* coefficients) noexcept;

    /** Coefficients for `position`: frame l - 1 moved toward frame l by the fraction of the hop,
        l = floor(floor(position) / H). */
    void kAt (double position, float* coefficients) const noexcept;

    /** Splice search: the lag in [lagMin, lagMax] (samples, forward for dir +1, backward for
        -1) at which the history best matches the signal at `position` by normalised
        cross-correlation; the score (at most 1) goes to `score`, and searchInterior tells whether
        the best lag lay strictly inside the range. coarseOnly searches the quarter-rate envelope
        ring alone and returns a multiple of 4. Uses the scratch buffers. */
    double search (double position, int dir, double lagMin, double lagMax, double lagExpected, double& score,
                   bool coarseOnly) const noexcept;

    /** Band-limited read of the history ring at a fractional position through kernel set `band`. */
    float readSincPlain (double position, int band) const noexcept;
    /** The same read of the residual ring. */
    float readSinc (double position, int band) const noexcept;

    /** Weighted normalised cross-correlation of the prepared reference (already weighted) with b. */
    float nccArr (const float* a, const float* b, int n) const noexcept;

    /** The two 64-term dot products of one sample window x with kernel rows k0 and k1. */
    static void dot2 (const float* k0, const float* k1, const float* x, float& d0, float& d1) noexcept;

    /** Pre-emphasis of one input value (updates the emphasis states). */
    float emphasise (float u) noexcept;
    /** The whitening lattice: residual of e under coefficients k (updates its states). */
    float whiten (float e, const float* k) noexcept;
    /** The colouring lattice, the inverse of whiten() for equal coefficients. */
    float recolour (float r, const float* k) noexcept;

    /** Samples of ms milliseconds at the prepared rate (not rounded). */
    double ms (float milliseconds) const noexcept { return 0.001 * (double) milliseconds * sampleRate; }

    /** Kernel b's row for phase p (64 taps). */
    const float* kernelRow (int band, int phase) const noexcept
    {
        return kernels.data() + ((std::size_t) band * kPhases + (std::size_t) phase) * kTaps;
    }

    Settings settings;

    // Sizes (set by prepare).
    double sampleRate = 48000.0;
    int N = 0, mask = 0;                 // history size (power of two) and mask
    int coarseSize = 0, coarseMask = 0;  // N / 4
    int L = 1, Lcapped = 1;              // base latency, and capped at 2047 for FormantKeep
    int frameLength = 64, hop = 16, frameCount = 4;
    int searchSpan = 0;                  // (36 + 6 + 10 + 8 + 30) ms of samples

    // Rings and tables.
    std::vector<float> plainRing, coarseRing, emphasisRing, residualRing;
    std::vector<float> frames;           // frameCount x 16
    std::vector<float> frameWindow, frameScratch;
    double lagWindow[kOrder + 1] {};
    std::vector<float> kernels;          // 13 x 129 x 64
    std::vector<float> searchWindow;     // 1024
    mutable std::vector<float> searchWeights, segmentA, segmentB;
    mutable std::vector<double> cumulative;
    mutable float refEnergy = 0.0f;
    mutable bool searchInterior = false;

    // Running state.
    std::int64_t W = 0;                  // write position: samples written since the reset
    float targetSemis = 0.0f, wet = 0.0f;
    double currentSemis = 0.0;           // double: a float glide stalls short of its 1e-5 snap
    bool active = false;
    float e1 = 0.0f, e2 = 0.0f;          // smoothers feeding the envelope ring
    Voice voices[4] {};
    int currentVoice = -1;
    std::int64_t serialCounter = 0;

    // Attack detector.
    Section onsetHp;
    float fastEnv = 0.0f, slowEnv = 0.0f, kFast = 0.0f, kSlow = 0.0f, onsetFloor = 1e-7f;
    std::vector<float> onsetRing;
    int onsetIndex = 0, holdCounter = 0;
    double lastTransient = -1e18;
    std::int64_t lastSplice = 0;
    bool resyncPending = false;
    double resyncSource = 0.0;
    std::int64_t resyncTime = 0;

    // Formant path.
    bool formantLive = false;
    float preX = 0.0f, preU1 = 0.0f;     // pre-emphasis states
    float latB[kOrder] {}, latC[kOrder] {};
    float deEmph1 = 0.0f, deEmph2 = 0.0f;
    float formantBlend = 0.0f, blendStep = 0.0f;
    Section fill[2];                     // top-band fill high-pass (fourth-order Butterworth)
    float fillRatio = -1.0f;
    Section matchPlain[2], matchForm[2]; // 340 Hz band-pass, twice on each path
    double powPlain = 0.0, powForm = 0.0;
    float matchCoef = 0.0f, formantMatchGain = 1.0f, matchMin = 0.0630957f, matchMax = 3.9810717f;
    Section crossLow[2], crossHigh[2];   // 200 Hz split, each applied twice
    float ratioGain = 1.0f, ratioGainFor = -1.0f;
    FormantKeep formantKeep;

private:
    float readRing (const std::vector<float>& ring, double position, int band) const noexcept;
};

} // namespace vorn::dsp
