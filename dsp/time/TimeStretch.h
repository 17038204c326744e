#pragma once

#include "dsp/core/RadixTwoFft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <complex>
#include <memory>
#include <vector>

namespace vorn::dsp
{

/** A phase vocoder for the slow-down player: 2048-point frames with a Hann window, four-fold
    overlap (a synthesis hop of 512) and identity phase locking around spectral peaks, so a
    track plays at another speed with its pitch kept.

    Both channels share one complex transform (left in the real part, right in the imaginary
    part), which gives each channel exactly what its own real transform would.

    prepare() allocates; frame(), take() and reset() run on the audio thread without allocation
    or locks. */
class TimeStretch
{
public:
    static constexpr int kSize = 2048, kBins = kSize / 2 + 1, kHop = 512, kRing = 4096;

    /** Allocates the transform and every buffer, fills the window and resets. */
    void prepare();

    /** Clears the rings and the phase tracks; the next frame takes its analysis phases as they are. */
    void reset() noexcept;

    /** Analyses kSize samples of each channel of the track from pos (track samples; outside the
        track counts as silence) for playback at `rate` (speed, 1 = natural) and adds a frame to
        the rings, of which kHop samples become available. */
    void frame (const juce::AudioBuffer<float>& track, double pos, double rate) noexcept;

    /** Takes the next output pair when one is available; false otherwise. */
    bool take (float& left, float& right) noexcept
    {
        if (available <= 0)
            return false;
        left = olaL[(size_t) readIndex];
        right = olaR[(size_t) readIndex];
        olaL[(size_t) readIndex] = olaR[(size_t) readIndex] = 0.0f;
        readIndex = (readIndex + 1) & (kRing - 1);
        --available;
        return true;
    }

    // Phases are kept as unit phasors (e^(i phase)): the phase arithmetic of the vocoder becomes
    // complex products, and only the spectral peaks need an arctangent and a sine-cosine pair.
    RadixTwoFft fft;
    std::vector<float> hannWindow;
    std::vector<float> fftWork;     // one complex frame: left in the real parts, right in the imaginary
    std::vector<float> fftOut;      // the transform's output
    std::vector<float> binMagnitude;
    std::vector<std::complex<float>> binPhase;                 // this frame's phases
    std::vector<float> olaL, olaR;
    std::vector<std::complex<float>> prevPhaseL, prevPhaseR;   // the previous frame's phases
    std::vector<std::complex<float>> synthPhaseL, synthPhaseR; // running synthesis phases
    std::vector<std::complex<float>> peakTurn;                 // per peak: synthesis minus analysis phase
    std::vector<int> peaks;
    int readIndex = 0;
    int available = 0;
    bool firstFrame = true;

private:
    /** One channel's analysis (spectrum `spec`, kBins complex values) to its synthesis spectrum
        written back into `spec`. */
    void resynthesise (std::complex<float>* spec, std::vector<std::complex<float>>& prev,
                       std::vector<std::complex<float>>& synth, double rate) noexcept;
};

} // namespace vorn::dsp
