#pragma once

#include <cmath>

namespace vorn::dsp
{

/** The one second-order section of the engine: coefficients and transposed direct form II
    state, all in double precision even where the audio is float.

    Every designer writes b0..a2 only and never touches z1/z2, so a running section can be
    redesigned inside a block without a click or a reset. A default section is the identity.

    Design rule shared by every filter: a band at or above a 24th of the sample rate is
    designed by `matched`, which keeps the analog magnitude up to Nyquist (no bilinear cramping
    near the top of the band); lower bands, and bands `matched` refuses, use the bilinear
    cookbook form with the corner clamped to 5 Hz .. 0.49 of the sample rate.

    Designing allocates nothing and only calls the maths library, so it may run on the audio
    thread; a section is designed and run by the thread that owns it. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;  // feed-forward taps of x[n], x[n-1], x[n-2]
    double a1 = 0.0, a2 = 0.0;            // feedback taps of y[n-1], y[n-2]; a0 is 1
    double z1 = 0.0, z2 = 0.0;            // state words

    /** The 24 fit points of `matched` at one sample rate (log-spaced from 20 Hz to
        min(0.46 sr, 20 kHz)) with their magnitude basis terms. They depend on the rate only, so a
        unit that redesigns while a control glides makes them once in its preparation and the
        design costs no powers or sines per point. Results are bit-identical to the plain calls. */
    struct FitGrid
    {
        static constexpr int kPoints = 24;
        double sampleRate = 0.0;
        double f[kPoints] {};     // Hz
        double phi0[kPoints] {};  // cos^2(pi f / sr)
        double phi1[kPoints] {};  // sin^2(pi f / sr)
        double phi2[kPoints] {};  // 4 phi0 phi1

        FitGrid() = default;
        explicit FitGrid (double sr) noexcept;  // 24 powers and 24 sines
    };

    /** Numerator forms of `matched`. */
    enum Kind : int
    {
        general = 0,   // three free taps: peaks, shelves, band shapes
        lowPassForm = 1,   // b2 = 0
        highPassForm = 2   // b0 (1 - z^-1)^2: a double zero at DC
    };

    /** Runs one sample through the section; audio thread, allocation-free. */
    inline double process (double x) noexcept
    {
       #if defined (__FMA__)
        const double y = std::fma (b0, x, z1);
        z1 = std::fma (b1, x, std::fma (-a1, y, z2));
        z2 = std::fma (b2, x, -a2 * y);
       #else
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
       #endif
        return y;
    }

    /** Clears the running state; the coefficients stay. */
    inline void reset() noexcept { z1 = z2 = 0.0; }

    /** Peaking band of centre f Hz, quality q and gain dB at sample rate sr Hz.
        0 dB gives the exact identity. */
    void peak (double sr, double f, double q, double dB) noexcept;

    /** Second-order low-pass with corner f Hz and quality q at sample rate sr Hz. */
    void lowPass (double sr, double f, double q) noexcept;

    /** Second-order high-pass with corner f Hz and quality q at sample rate sr Hz. */
    void highPass (double sr, double f, double q) noexcept;

    /** High shelf of gain dB at corner f Hz with shelf slope `slope` (1 = steepest without
        overshoot) at sample rate sr Hz. */
    void highShelf (double sr, double f, double dB, double slope) noexcept;

    /** Low shelf of gain dB at corner f Hz with shelf slope `slope`; bilinear form only. */
    void lowShelf (double sr, double f, double dB, double slope) noexcept;

    /** Analog-matched design: poles of s^2 + (f0/Q) s + f0^2 mapped exactly by z = e^(sT), the
        numerator least-squares fitted so the digital magnitude follows |num(s)/den(s)|, where
        num = {N2, N1, N0} is N2 s^2 + N1 s + N0 with s = j f in Hz. `kind` is one of Kind.
        Returns false and leaves the section untouched when f0 >= 0.45 sr, Q <= 0.05 or the fit
        fails; true when it wrote new coefficients. */
    bool matched (double sr, int kind, const double* num, double f0, double Q) noexcept;

    /** The same designers on fit points made beforehand at grid.sampleRate. */
    void peak (const FitGrid& grid, double f, double q, double dB) noexcept;
    void lowPass (const FitGrid& grid, double f, double q) noexcept;
    void highPass (const FitGrid& grid, double f, double q) noexcept;
    bool matched (const FitGrid& grid, int kind, const double* num, double f0, double Q) noexcept;

private:
    bool matchedOn (double sr, const FitGrid* grid, int kind, const double* num, double f0, double Q) noexcept;
    void peakOn (double sr, const FitGrid* grid, double f, double q, double dB) noexcept;
    void lowPassOn (double sr, const FitGrid* grid, double f, double q) noexcept;
    void highPassOn (double sr, const FitGrid* grid, double f, double q) noexcept;
};

} // namespace vorn::dsp
