#include "Biquad.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{

// Gains at or below this (in dB) count as flat: the band is the exact identity.
constexpr double kFlatDb = 1e-6;

// Corner limits of every designer: a 5 Hz floor keeps the poles off z = 1, the 0.49 ceiling
// keeps a corner above Nyquist stable.
constexpr double kMinCornerHz = 5.0;
constexpr double kMaxCornerOfRate = 0.49;

// The matched design refuses corners this close to Nyquist and near-critically overdamped
// prototypes; the bilinear form takes over there.
constexpr double kMatchedMaxCornerOfRate = 0.45;
constexpr double kMatchedMinQ = 0.05;

// A quality of zero or below divides by zero or turns the damping negative (an unstable
// section); an infinite one puts the poles on the unit circle. Every designer holds q to this
// range, which is far outside any musical setting.
constexpr double kMinQ = 1e-4;
constexpr double kMaxQ = 1e4;

double clampQ (double q) noexcept
{
    if (! (q >= kMinQ)) // also catches NaN
        return kMinQ;
    return std::min (q, kMaxQ);
}

double clampCorner (double sr, double f) noexcept
{
    double fc = std::min (f, kMaxCornerOfRate * sr);
    if (f < kMinCornerHz)
        fc = kMinCornerHz;
    return fc;
}

bool wantsMatched (double sr, double f) noexcept
{
    return f >= sr / 24.0;
}

// Shelf shape term (A + 1/A)(1/slope - 1) + 2, which is 1/Qs^2. A slope of zero or one
// steeper than the gain allows would make it infinite or negative; it is held to the same
// Q range as the other designers.
double shelfTerm (double A, double slope) noexcept
{
    const double term = (A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0;
    if (! (term >= 1.0 / (kMaxQ * kMaxQ)))
        return 1.0 / (kMaxQ * kMaxQ);
    return std::min (term, 1.0 / (kMinQ * kMinQ));
}

// Gaussian elimination with partial pivoting (ties keep the upper row). False when a pivot
// is below 1e-300 in magnitude.
bool solve3 (double m[3][3], double v[3], double out[3]) noexcept
{
    for (int col = 0; col < 3; ++col)
    {
        int pivot = col;
        for (int row = col + 1; row < 3; ++row)
            if (std::abs (m[row][col]) > std::abs (m[pivot][col]))
                pivot = row;

        if (! (std::abs (m[pivot][col]) >= 1e-300))
            return false;

        if (pivot != col)
        {
            for (int k = 0; k < 3; ++k)
                std::swap (m[pivot][k], m[col][k]);
            std::swap (v[pivot], v[col]);
        }

        for (int row = col + 1; row < 3; ++row)
        {
            const double factor = m[row][col] / m[col][col];
            for (int k = col; k < 3; ++k)
                m[row][k] -= factor * m[col][k];
            v[row] -= factor * v[col];
        }
    }

    for (int row = 2; row >= 0; --row)
    {
        double acc = v[row];
        for (int k = row + 1; k < 3; ++k)
            acc -= m[row][k] * out[k];
        out[row] = acc / m[row][row];
    }
    return true;
}
} // namespace

Biquad::FitGrid::FitGrid (double sr) noexcept : sampleRate (sr)
{
    // 24 fit points log-spaced from 20 Hz to fmax inclusive: the audible band, kept clear of
    // the very top where the matched poles and the fitted zeros cannot agree.
    const double fmax = std::min (0.46 * sr, 20000.0);
    for (int k = 0; k < kPoints; ++k)
    {
        const double fk = 20.0 * std::pow (fmax / 20.0, (double) k / (double) (kPoints - 1));
        const double s = std::sin (kPi * fk / sr);
        f[k] = fk;
        phi1[k] = s * s;
        phi0[k] = 1.0 - phi1[k];
        phi2[k] = 4.0 * phi0[k] * phi1[k];
    }
}

bool Biquad::matched (double sr, int kind, const double* num, double f0, double Q) noexcept
{
    return matchedOn (sr, nullptr, kind, num, f0, Q);
}

bool Biquad::matched (const FitGrid& grid, int kind, const double* num, double f0, double Q) noexcept
{
    return matchedOn (grid.sampleRate, &grid, kind, num, f0, Q);
}

bool Biquad::matchedOn (double sr, const FitGrid* grid, int kind, const double* num, double f0, double Q) noexcept
{
    // Non-finite or non-positive corners and qualities would give poles on or outside the
    // unit circle; they are refused like the other out-of-range designs.
    if (! (f0 > 0.0) || ! std::isfinite (f0) || ! std::isfinite (Q))
        return false;
    if (f0 >= kMatchedMaxCornerOfRate * sr || Q <= kMatchedMinQ)
        return false;

    if (grid == nullptr)
    {
        const FitGrid local (sr);
        return matchedOn (sr, &local, kind, num, f0, Q);
    }

    // Poles: the analog pair mapped exactly by z = e^(sT).
    const double zeta = 1.0 / (2.0 * Q);
    const double w0 = 2.0 * kPi * f0 / sr;
    const double r = std::exp (-zeta * w0);
    const double na1 = zeta <= 1.0 ? -2.0 * r * std::cos (w0 * std::sqrt (1.0 - zeta * zeta))
                                   : -2.0 * r * std::cosh (w0 * std::sqrt (zeta * zeta - 1.0));
    const double na2 = std::exp (-2.0 * zeta * w0);

    // |den(e^jw)|^2 = A0 phi0 + A1 phi1 + A2 phi2, with phi1 = sin^2(w/2), phi0 = 1 - phi1,
    // phi2 = 4 phi0 phi1; the numerator's magnitude has the same form in B0, B1, B2.
    const double A0 = (1.0 + na1 + na2) * (1.0 + na1 + na2);
    const double A1 = (1.0 - na1 + na2) * (1.0 - na1 + na2);
    const double A2 = -4.0 * na2;

    const double N2 = num[0], N1 = num[1], N0 = num[2];

    double M[3][3] = {};
    double v[3] = {};
    double logSum = 0.0;
    int used = 0;

    for (int k = 0; k < FitGrid::kPoints; ++k)
    {
        const double fk = grid->f[k];
        const double phi0 = grid->phi0[k];
        const double phi1 = grid->phi1[k];
        const double phi2 = grid->phi2[k];

        const double numRe = N0 - N2 * fk * fk;
        const double numIm = N1 * fk;
        const double denRe = f0 * f0 - fk * fk;
        const double denIm = f0 * fk / Q;
        const double H2 = (numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm);
        const double T = (A0 * phi0 + A1 * phi1 + A2 * phi2) * H2;

        if (! (T > 1e-30)) // also skips NaN
            continue;

        ++used;

        if (kind == highPassForm)
        {
            logSum += std::log (T / (16.0 * phi1 * phi1));
            continue;
        }

        const double p[3] = { phi0 / T, phi1 / T, kind == lowPassForm ? 0.0 : phi2 / T };
        for (int i = 0; i < 3; ++i)
        {
            v[i] += p[i];
            for (int j = 0; j < 3; ++j)
                M[i][j] += p[i] * p[j];
        }
    }

    double nb0, nb1, nb2;

    if (kind == highPassForm)
    {
        if (used == 0)
            return false;
        // Geometric-mean gain of the double zero at DC over the fit points.
        nb0 = std::sqrt (std::exp (logSum / used));
        nb1 = -2.0 * nb0;
        nb2 = nb0;
    }
    else
    {
        if (kind == lowPassForm)
            M[2][2] = 1.0; // pins B2 to 0, so b2 comes out 0

        double B[3] = {};
        if (! solve3 (M, v, B))
            return false;

        const double s0 = std::sqrt (std::max (B[0], 0.0));
        const double s1 = std::sqrt (std::max (B[1], 0.0));
        const double W = (s0 + s1) / 2.0;
        nb0 = (W + std::sqrt (std::max (W * W + B[2], 0.0))) / 2.0;
        if (! (nb0 > 1e-300))
            return false;
        nb1 = (s0 - s1) / 2.0;
        nb2 = -B[2] / (4.0 * nb0);
    }

    if (! std::isfinite (nb0 + nb1 + nb2 + na1 + na2))
        return false;

    b0 = nb0;
    b1 = nb1;
    b2 = nb2;
    a1 = na1;
    a2 = na2;
    return true;
}

void Biquad::peak (double sr, double f, double q, double dB) noexcept { peakOn (sr, nullptr, f, q, dB); }
void Biquad::peak (const FitGrid& grid, double f, double q, double dB) noexcept { peakOn (grid.sampleRate, &grid, f, q, dB); }
void Biquad::lowPass (double sr, double f, double q) noexcept { lowPassOn (sr, nullptr, f, q); }
void Biquad::lowPass (const FitGrid& grid, double f, double q) noexcept { lowPassOn (grid.sampleRate, &grid, f, q); }
void Biquad::highPass (double sr, double f, double q) noexcept { highPassOn (sr, nullptr, f, q); }
void Biquad::highPass (const FitGrid& grid, double f, double q) noexcept { highPassOn (grid.sampleRate, &grid, f, q); }

void Biquad::peakOn (double sr, const FitGrid* grid, double f, double q, double dB) noexcept
{
    q = clampQ (q);
    const double A = std::pow (10.0, dB / 40.0);
    const double fc = clampCorner (sr, f);

    if (wantsMatched (sr, f) && std::abs (dB) > kFlatDb)
    {
        const double num[3] = { 1.0, fc * A / q, fc * fc };
        if (matchedOn (sr, grid, general, num, fc, q * A))
            return;
    }

    const double w0 = 2.0 * kPi * fc / sr;
    const double alpha = std::sin (w0) / (2.0 * q);
    const double a0 = 1.0 + alpha / A;
    b0 = (1.0 + alpha * A) / a0;
    b1 = -2.0 * std::cos (w0) / a0;
    b2 = (1.0 - alpha * A) / a0;
    a1 = b1;
    a2 = (1.0 - alpha / A) / a0;
}

void Biquad::lowPassOn (double sr, const FitGrid* grid, double f, double q) noexcept
{
    q = clampQ (q);
    const double fc = clampCorner (sr, f);

    if (wantsMatched (sr, f))
    {
        const double num[3] = { 0.0, 0.0, fc * fc };
        if (matchedOn (sr, grid, lowPassForm, num, fc, q))
            return;
    }

    const double w0 = 2.0 * kPi * fc / sr;
    const double c = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    b0 = (1.0 - c) / 2.0 / a0;
    b1 = (1.0 - c) / a0;
    b2 = b0;
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
}

void Biquad::highPassOn (double sr, const FitGrid* grid, double f, double q) noexcept
{
    q = clampQ (q);
    const double fc = clampCorner (sr, f);

    if (wantsMatched (sr, f))
    {
        const double num[3] = { 1.0, 0.0, 0.0 };
        if (matchedOn (sr, grid, highPassForm, num, fc, q))
            return;
    }

    const double w0 = 2.0 * kPi * fc / sr;
    const double c = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    b0 = (1.0 + c) / 2.0 / a0;
    b1 = -(1.0 + c) / a0;
    b2 = b0;
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
}

void Biquad::highShelf (double sr, double f, double dB, double slope) noexcept
{
    const double A = std::pow (10.0, dB / 40.0);
    const double fc = clampCorner (sr, f);
    const double term = shelfTerm (A, slope);
    const double sqrtA = std::sqrt (A);

    if (wantsMatched (sr, f) && std::abs (dB) > kFlatDb)
    {
        const double Qs = 1.0 / std::sqrt (term);
        const double num[3] = { A * A, A * sqrtA * fc / Qs, A * fc * fc };
        if (matched (sr, general, num, fc * sqrtA, Qs))
            return;
    }

    const double w0 = 2.0 * kPi * fc / sr;
    const double c = std::cos (w0);
    const double alphaS = std::sin (w0) / 2.0 * std::sqrt (term);
    const double twoSqrtAAlpha = 2.0 * sqrtA * alphaS;
    const double a0 = (A + 1.0) - (A - 1.0) * c + twoSqrtAAlpha;
    b0 = A * ((A + 1.0) + (A - 1.0) * c + twoSqrtAAlpha) / a0;
    b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0;
    b2 = A * ((A + 1.0) + (A - 1.0) * c - twoSqrtAAlpha) / a0;
    a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0;
    a2 = ((A + 1.0) - (A - 1.0) * c - twoSqrtAAlpha) / a0;
}

void Biquad::lowShelf (double sr, double f, double dB, double slope) noexcept
{
    const double A = std::pow (10.0, dB / 40.0);
    const double fc = clampCorner (sr, f);
    const double term = shelfTerm (A, slope);
    const double sqrtA = std::sqrt (A);

    const double w0 = 2.0 * kPi * fc / sr;
    const double c = std::cos (w0);
    const double alphaS = std::sin (w0) / 2.0 * std::sqrt (term);
    const double twoSqrtAAlpha = 2.0 * sqrtA * alphaS;
    const double a0 = (A + 1.0) + (A - 1.0) * c + twoSqrtAAlpha;
    b0 = A * ((A + 1.0) - (A - 1.0) * c + twoSqrtAAlpha) / a0;
    b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0;
    b2 = A * ((A + 1.0) - (A - 1.0) * c - twoSqrtAAlpha) / a0;
    a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c) / a0;
    a2 = ((A + 1.0) + (A - 1.0) * c - twoSqrtAAlpha) / a0;
}

} // namespace vorn::dsp
