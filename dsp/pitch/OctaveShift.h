#pragma once

#include "dsp/core/RadixTwoFft.h"

#include <complex>
#include <vector>

namespace vorn::dsp
{

/** Shifts a mono signal up one octave (and optionally two) with a phase vocoder whose peaks keep
    their neighbouring bins phase-locked: the pitch stage of the plate shimmer. Frames of 2048
    samples at a hop of 512; the output follows the input 2048 samples later. Each voice is
    band-limited in the spectrum by a second-order low-pass and high-pass weighting.

    Threads: `prepare` sizes everything (frame lists included) while no audio runs; `process`,
    `reset` and `copyAudioFrom` between equally prepared shifters run on the audio thread and
    allocate nothing. The transforms run on our own lock-free FFT. */
class OctaveShift
{
public:
    static constexpr int kSize = 2048, kHop = 512, kBins = kSize / 2 + 1;

    OctaveShift (float octaveLevel = 1.0f, float twoOctaveLevel = 0.0f, float octaveHiHz = 2000.0f,
                 float twoOctaveHiHz = 3000.0f, float lowHz = 200.0f) noexcept;

    /** Stores the rate, sizes every array and clears. */
    void prepare (double sampleRate);

    /** Zeroes the rings and phase memories and restarts the hop count. */
    void reset() noexcept;

    /** One sample in, one out: the input shifted and 2048 samples late. */
    float process (float x) noexcept;

    /** One analysis and synthesis step over the last 2048 inputs. */
    void frame() noexcept;

    /** Adds one voice shifted by `ratio` (2 or 4) at `level` into the output spectrum. */
    void voice (int ratio, float level, float hiHz, float lowCornerHz, std::vector<float>& synthPhase,
                const std::vector<int>& peaks, const std::vector<int>& regionStart,
                const std::vector<int>& regionEnd) noexcept;

    /** Makes this shifter continue exactly as `other` would (the transform tables stay). */
    void copyAudioFrom (const OctaveShift& other);

    float octLevel, oct2Level;
    float octHiHz, loHz, oct2HiHz;

private:
    double sampleRate = 48000.0;
    int writeIndex = 0, hopCount = 0;
    RadixTwoFft fft;
    std::vector<float> inRing, outRing, fftBuffer, window;
    std::vector<float> magnitude, phase, lastPhase, trueFreq;
    std::vector<float> synthPhase1, synthPhase2, outRe, outIm;
    // Frame work space, sized in prepare so a frame never allocates.
    std::vector<float> newPhase;
    std::vector<int> peaks, regionStart, regionEnd;
    std::vector<std::complex<float>> spectrumIn, spectrumOut;
};

} // namespace vorn::dsp
