#pragma once

// Shared helpers of the amp tests: section responses, the analog shapes the voicing tables
// are written in, and simple signal measures.

#include "dsp/core/Biquad.h"

#include <cmath>
#include <complex>
#include <vector>

namespace amptest
{

constexpr double kPi = 3.14159265358979323846;

/** Magnitude in dB of a section at f Hz (f = 0 gives the DC gain). */
inline double sectionDb (const vorn::dsp::Biquad& s, double sr, double f)
{
    const auto zi = std::polar (1.0, -2.0 * kPi * f / sr);
    const auto num = s.b0 + s.b1 * zi + s.b2 * zi * zi;
    const auto den = 1.0 + s.a1 * zi + s.a2 * zi * zi;
    return 20.0 * std::log10 (std::abs (num / den));
}

/** Numerator equal to denominator: the section passes audio unchanged. */
inline bool isPassThrough (const vorn::dsp::Biquad& s)
{
    return s.b0 == 1.0 && s.b1 == s.a1 && s.b2 == s.a2;
}

inline bool isStable (const vorn::dsp::Biquad& s)
{
    return std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.b2)
        && std::isfinite (s.a1) && std::isfinite (s.a2)
        && std::abs (s.a2) < 1.0 && std::abs (s.a1) < 1.0 + s.a2;
}

/** One filter as the voicing tables write it: HP(f, Q), LP(f, Q), peak(f, Q, dB),
    LS(f, dB, S), HS(f, dB, S), or pass-through. */
struct Shape
{
    enum Kind { hp, lp, peak, ls, hs, pass } kind;
    double f = 0, q = 0, dB = 0, slope = 0;

    static Shape HP (double f, double q) { return { hp, f, q, 0, 0 }; }
    static Shape LP (double f, double q) { return { lp, f, q, 0, 0 }; }
    static Shape Peak (double f, double q, double dB) { return { peak, f, q, dB, 0 }; }
    static Shape LS (double f, double dB, double s) { return { ls, f, 0, dB, s }; }
    static Shape HS (double f, double dB, double s) { return { hs, f, 0, dB, s }; }
    static Shape Pass() { return { pass, 0, 0, 0, 0 }; }

    /** The analog magnitude in dB at `hz` (s = j hz / f). */
    double analogDb (double hz) const
    {
        using C = std::complex<double>;
        const C s (0.0, hz / f);
        const double A = std::pow (10.0, dB / 40.0);
        const double shelfQ = 1.0 / std::sqrt ((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
        C h (1.0, 0.0);
        switch (kind)
        {
            case hp:   h = s * s / (s * s + s / q + 1.0); break;
            case lp:   h = 1.0 / (s * s + s / q + 1.0); break;
            case peak: h = (s * s + s * A / q + 1.0) / (s * s + s / (A * q) + 1.0); break;
            case ls:   h = A * (s * s + std::sqrt (A) / shelfQ * s + A) / (A * s * s + std::sqrt (A) / shelfQ * s + 1.0); break;
            case hs:   h = A * (A * s * s + std::sqrt (A) / shelfQ * s + 1.0) / (s * s + std::sqrt (A) / shelfQ * s + A); break;
            case pass: break;
        }
        return 20.0 * std::log10 (std::abs (h));
    }
};

/** Largest deviation in dB between a section and its shape over `freqs`. */
template <size_t N>
double worstDeviationDb (const vorn::dsp::Biquad& s, double sr, const Shape& shape, const double (&freqs)[N])
{
    double worst = 0.0;
    for (double hz : freqs)
        worst = std::max (worst, std::abs (sectionDb (s, sr, hz) - shape.analogDb (hz)));
    return worst;
}

inline std::vector<float> sine (double hz, double sr, int n, float amplitude)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * kPi * hz * i / sr);
    return v;
}

inline double rms (const float* x, int n)
{
    double acc = 0.0;
    for (int i = 0; i < n; ++i)
        acc += (double) x[i] * x[i];
    return std::sqrt (acc / n);
}

inline double toDb (double linear) { return 20.0 * std::log10 (linear); }

inline bool isSubnormal (float v) { return std::fpclassify (v) == FP_SUBNORMAL; }
inline bool isSubnormal (double v) { return std::fpclassify (v) == FP_SUBNORMAL; }

} // namespace amptest
