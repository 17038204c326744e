#pragma once

// Shared helpers of the drive, fuzz and crusher tests: test signals, section responses and a
// spectrum check that separates harmonics of a test tone from everything else (aliasing).

#include "dsp/core/Biquad.h"
#include "dsp/core/RadixTwoFft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace drivetest
{

constexpr double kPi = 3.14159265358979323846;

inline std::vector<float> sine (double rate, double hz, double dbfs, size_t n)
{
    std::vector<float> v (n);
    const double a = std::pow (10.0, dbfs / 20.0);
    for (size_t i = 0; i < n; ++i)
        v[i] = (float) (a * std::sin (2.0 * kPi * hz * (double) i / rate));
    return v;
}

inline double peakAbs (const float* x, size_t n)
{
    double m = 0.0;
    for (size_t i = 0; i < n; ++i)
        m = std::max (m, (double) std::abs (x[i]));
    return m;
}

inline double rms (const float* x, size_t n)
{
    double s = 0.0;
    for (size_t i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    return std::sqrt (s / (double) std::max<size_t> (n, 1));
}

/** Magnitude of a section at f Hz. */
inline double sectionGain (const vorn::dsp::Biquad& s, double sr, double f)
{
    const auto zi = std::polar (1.0, -2.0 * kPi * f / sr);
    return std::abs ((s.b0 + s.b1 * zi + s.b2 * zi * zi) / (1.0 + s.a1 * zi + s.a2 * zi * zi));
}

/** Same coefficients, to a relative tolerance. */
inline bool sameDesign (const vorn::dsp::Biquad& a, const vorn::dsp::Biquad& b, double tol = 1e-9)
{
    auto near = [tol] (double x, double y) { return std::abs (x - y) <= tol * std::max (1.0, std::abs (y)); };
    return near (a.b0, b.b0) && near (a.b1, b.b1) && near (a.b2, b.b2) && near (a.a1, b.a1) && near (a.a2, b.a2);
}

/** What the spectrum of a tone's response holds. Levels in dB relative to the fundamental. */
struct ToneSpectrum
{
    double fundamentalHz = 0;        // interpolated peak near the test tone
    double fundamentalDb = -400;     // absolute, of the windowed spectrum
    double worstOtherDb = -400;      // largest component that is not a harmonic, re the fundamental
    double worstOtherHz = 0;
    bool finite = true;
};

/** Analyses the last `size` samples (a power of two) of x for a tone at f0 Hz: a 4-term
    Blackman-Harris window (side lobes below -92 dB), harmonics h f0 below Nyquist excluded
    within `guardHz`, and everything below 20 Hz ignored. */
inline ToneSpectrum analyseTone (const std::vector<float>& x, double rate, double f0, int order, double guardHz = 8.0)
{
    ToneSpectrum r;
    const size_t N = (size_t) 1 << order;
    const size_t start = x.size() - N;
    for (size_t i = start; i < x.size(); ++i)
        if (! std::isfinite (x[i]))
            r.finite = false;
    if (! r.finite)
        return r;

    std::vector<std::complex<float>> in (N), out (N);
    for (size_t i = 0; i < N; ++i)
    {
        const double p = 2.0 * kPi * (double) i / (double) N;
        const double w = 0.35875 - 0.48829 * std::cos (p) + 0.14128 * std::cos (2 * p) - 0.01168 * std::cos (3 * p);
        in[i] = { (float) (w * x[start + i]), 0.0f };
    }
    vorn::dsp::RadixTwoFft fft;
    fft.prepare (order);
    fft.perform (in.data(), out.data());

    const double binHz = rate / (double) N;
    std::vector<double> db (N / 2);
    for (size_t k = 0; k < N / 2; ++k)
        db[k] = 20.0 * std::log10 (std::abs (out[k]) + 1e-30);

    // The fundamental: the largest bin within 5 Hz of f0, refined by a parabola.
    size_t peak = (size_t) std::lround ((f0 - 5.0) / binHz);
    for (size_t k = peak; k <= (size_t) std::lround ((f0 + 5.0) / binHz); ++k)
        if (db[k] > db[peak])
            peak = k;
    const double a = db[peak - 1], b = db[peak], c = db[peak + 1];
    const double offset = 0.5 * (a - c) / (a - 2 * b + c);
    r.fundamentalHz = ((double) peak + offset) * binHz;
    r.fundamentalDb = b;

    for (size_t k = 0; k < N / 2; ++k)
    {
        const double f = (double) k * binHz;
        if (f < 20.0)
            continue;
        const double h = std::round (f / f0);
        if (h >= 1.0 && std::abs (f - h * f0) <= guardHz)
            continue;
        if (db[k] - r.fundamentalDb > r.worstOtherDb)
        {
            r.worstOtherDb = db[k] - r.fundamentalDb;
            r.worstOtherHz = f;
        }
    }
    return r;
}

/** Runs `process(block, n)` over the signal in place in blocks of `block` samples. */
inline void inBlocks (std::vector<float>& x, int block, const std::function<void (float*, int)>& process)
{
    for (size_t i = 0; i < x.size(); i += (size_t) block)
        process (x.data() + i, (int) std::min<size_t> ((size_t) block, x.size() - i));
}

} // namespace drivetest
