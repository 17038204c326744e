#pragma once

#include "Notch.h"
#include "dsp/core/RadixTwoFft.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorn::dsp
{

/** Removes whistles from a capture's output: steady, narrow spectral lines that a strongly
    saturating capture leaves standing while the player is silent.

    Detection: the trap keeps the last fftSize samples of its own input (the slot's output, before
    any notch). Every half window it looks at how loud the slot's input, the guitar before the
    model, has been; only while that input sits at its noise floor and below a ceiling, and only
    while the slot's hiss limiter is engaged, it adds a Hann-windowed spectrum of its input to a
    running average in dB. Every eighth such frame it searches the average for sharp peaks and
    engages a notch on a peak that shows up at two updates in a row.

    Notching: up to 32 notches run in series (see Notch); a notch follows small drifts of its tone,
    is released when its tone is missing at three updates in a row, and fades with all the others
    when the hiss limiter lets go.

    Lives by value in a capture slot. prepare() runs on the thread that prepares the slot, never
    while the audio thread processes; measureInput() and process() run on the audio thread and
    neither allocate nor wait. Until prepared the trap does nothing. Tuned only by the environment
    (VORN_WHISTLE, VORN_WT_*); nothing of it is saved or shown. */
class WhistleTrap
{
public:
    /** A spectral peak found by an update. */
    struct Cand
    {
        double freqHz = 0.0;   // interpolated peak frequency, Hz
        float levelDb = 0.0f;  // the peak bin's value in the average spectrum, dB
    };

    WhistleTrap();
    ~WhistleTrap();

    WhistleTrap (const WhistleTrap&) = delete;
    WhistleTrap& operator= (const WhistleTrap&) = delete;

    /** Sizes the FFT and every buffer for the host rate in Hz, re-reads the VORN_WT_ tuning and
        clears all detection state and notches. Allocates: never on the audio thread's block path. */
    void prepare (double sampleRate);

    /** Meters the slot's input: the n samples the slot is about to feed to its model, after its
        own input filters. Audio thread, once per block, before process(); ignored while the
        trap is unprepared or n is not positive. */
    void measureInput (const float* samples, int n) noexcept;

    /** Runs the trap in place on the slot's output block of n samples at the host rate.
        hissEngaged: the slot's hiss limiter is engaged for this block (its corner is above 0 Hz).
        Audio thread. */
    void process (float* samples, int n, bool hissEngaged) noexcept;

    /** FFT size in samples; 0 until prepared, and while it is 0 the trap does nothing. */
    int getFftSize() const noexcept { return fftSize; }

    /** The environment variable `name` read as a leading decimal number (text without one reads
        as 0), or fallback when the variable is not set. Not for the audio thread. */
    static double env (const char* name, double fallback);

    /** True when VORN_WHISTLE is exactly "0": the trap passes everything. Read once per process. */
    static bool offForTests();

    /** True when VORN_WT_GUARD is exactly "0": notches never lift. Read once per process. */
    static bool guardOffForTests();

    static constexpr int kMaxNotches = 32;

private:
    friend struct WhistleTrapProbe;   // lets the unit tests watch the bank without widening the interface

    void hopBoundary (bool hissEngaged) noexcept;
    void analyseFrame() noexcept;
    void update (double binHz, int loBin, int hiBin, int base, int lastBandBin) noexcept;
    float magnitudeAt (int bin) const noexcept;

    double sampleRate = 48000.0;
    double bandwidthHz = 4.0;
    double prominenceDb = 10.0;
    double loHz = 1400.0;
    double hiHz = 6000.0;
    double powerCoeff = 0.002;
    double guardOnRatio = 2.512;
    double guardOffRatio = 1.585;
    bool guardEnabled = true;
    bool inputAboveCeiling = false;   // slot input louder than ceilingDb over 30 ms; set by measureInput
    double inputMeanSquare = 0.0;     // slot input, 30 ms one-pole stepped per block
    int32_t fftOrder = 0;             // analysis window is 2^fftOrder samples
    int32_t fftSize = 0;
    int32_t hopSize = 0;
    int32_t maxNotches = kMaxNotches; // candidates kept per update
    int32_t fifoPos = 0;              // next write index, also the oldest sample
    int32_t hopFill = 0;
    int32_t framesAnalysed = 0;
    int32_t framesSinceUpdate = 0;
    int32_t hopsSeen = 0;
    int32_t bandStart = 0, bandEnd = 0;  // bins of spectrumDb kept up to date
    double hopEnergy = 0.0;              // slot input energy since the last hop boundary
    double lastHopEnergy[2] = {};        // input energy of the two latest hops, by hop number mod 2
    float fastFloorDb = 0.0f, slowFloorDb = 0.0f;
    float ceilingDb = -50.0f;
    bool floorsValid = false;
    double previousFreqs[64] = {};       // candidates of the previous update
    int32_t previousCount = 0;

    // The real spectrum comes from a half-size complex transform of the frame packed as
    // (even, odd) pairs: half the work of a full complex transform and, unlike JUCE's own
    // real-only path, no scratch allocation at the larger window sizes.
    RadixTwoFft fft;                                  // complex, order fftOrder - 1
    std::vector<float> fifo;                          // fftSize input samples, circular
    std::vector<float> fftBuffer;                     // 2 * fftSize: windowed frame, then the transform
    std::vector<std::complex<float>> twiddles;        // e^(-2 pi i k / fftSize), k < fftSize / 2
    std::vector<float> window;                        // periodic Hann, fftSize
    std::vector<float> spectrumDb;                    // fftSize / 2 + 1 bins; bandStart..bandEnd maintained
    Notch notches[kMaxNotches];
    std::vector<Cand> cands;                          // capacity fftSize / 2 after prepare
    Notch::Context bank;                              // the notches' view of the settings above
};

} // namespace vorn::dsp
