#pragma once

#include <array>

namespace vorn::dsp
{

/** The band equaliser that keeps a downward-transposed guitar's tone colour close to the
    unshifted guitar's: it compares the two signals in eight octave bands (62.5 Hz .. 8 kHz),
    drives eight peaking sections on the shifted signal toward the input's balance (with fixed
    lifts in the three lowest bands, which a downward shift leaves thin), and holds the result
    within 1.4 times the input's recent peak. Double precision throughout.

    A member of the transposer; its per-sample step runs inside the transposer's formant path.
    Nothing allocates: the delay ring is inline. Audio thread only after prepare(). */
class FormantKeep
{
public:
    static constexpr int kBands = 8;
    static constexpr int kRing = 2048;

    /** Band offsets in dB added to every band's target: the lows come back a little fuller. */
    static constexpr double off[kBands] = { 3.0, 4.0, 4.0, 1.5, 0.0, 0.0, 0.0, 0.0 };

    /** One double-precision section, transposed direct form II. */
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0;
        double process (double u) noexcept
        {
            const double y = b0 * u + s1;
            s1 = b1 * u - a1 * y + s2;
            s2 = b2 * u - a2 * y;
            return y;
        }
    };

    /** Builds the band filters and coefficients for rate sr (Hz) and clears the state; the
        reference delay stays as set. Not for the audio thread while the unit runs. */
    void prepare (double sr) noexcept;

    /** The end of prepare(): correction sections back to 0 dB with cleared states, counter and
        reference peak 0, delay ring cleared, output gain 1. */
    void clearCorrection() noexcept;

    /** Sets the delay of the unshifted reference (samples, clamped to 0..2047): the shifter's
        base latency, so the reference lines up with the shifted signal. */
    void setDelay (int samples) noexcept;

    /** One sample: x the unshifted input, y the formant path's signal; returns y corrected and
        level-guarded. Starts afresh first when the unit was marked stale. */
    double process (double x, double y) noexcept;

    /** Marks the state stale: the next process() starts from cleared bands, 0 dB and unity gain. */
    void markStale() noexcept { fresh = false; }

    /** Gain in dB currently applied by correction band k (the second smoothing stage). */
    double bandGainDb (int k) const noexcept { return gain2[k]; }

    /** Designs `s` as the cookbook peaking section at f Hz (alpha = sin w / 2.82) with gain dB. */
    static void designPeak (Section& s, double sr, double f, double dB) noexcept;

private:
    void clearBands() noexcept;

    std::array<Section, kBands> referenceBank {}, shiftedBank {}, correctionEq {};
    double refE1[kBands] {}, refE2[kBands] {}, shiftE1[kBands] {}, shiftE2[kBands] {};
    double gain1[kBands] {}, gain2[kBands] {};
    double bandHz[kBands] {}, bandCoef[kBands] {};
    double sampleRate = 48000.0;
    double updateCoef = 0.0;
    std::array<float, kRing + 1> delayRing {};
    int writeIndex = 0, delay = 0;
    int counter = 0;
    double refPeak = 0.0, peakRelease = 0.0;
    double outGain = 1.0, gainRecovery = 0.0;
    bool fresh = false;
};

} // namespace vorn::dsp
