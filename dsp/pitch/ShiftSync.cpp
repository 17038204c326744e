/*
 * Finds where a new grain should join the input history so that its waveform lines up with the one
 * already playing, and reads that history at fractional positions. jump() and classicJump() scan
 * whole-sample lags with correlate(), then refine() can settle the winner between samples. start()
 * and fadeOutAll() set the fades that advanceFade() moves by one sample at a time. Positions are
 * masked into the ring, so only the latest 16384 samples can be read back.
 */
#include "ShiftSync.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{

// Modified Bessel function of the first kind, order 0, by its power series (40 terms).
double besselI0Series (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    const double half = 0.5 * x;
    for (int k = 1; k < 40; ++k)
    {
        term *= half / (double) k;
        sum += term * term;
    }
    return sum;
}
} // namespace

ShiftSync::ShiftSync() : ring ((size_t) kSize, 0.0f)
{
    setRate (48000.0);
}

void ShiftSync::setRate (double sr) noexcept
{
    sampleRate = sr;
    // Kaiser (beta 9) windowed sinc, 24 taps centred between taps 11 and 12, 64 phases plus the
    // closing one; each row normalised to unit DC gain so a phase never changes the level.
    const double i0beta = besselI0Series (9.0);
    for (int r = 0; r < kRows; ++r)
    {
        double row[kTaps], sum = 0.0;
        for (int j = 0; j < kTaps; ++j)
        {
            // Row r serves a read r/64 of a sample past tap 11. Row 64 has its peak on tap 12,
            // which is row 0 moved on by one tap, so readF() can blend any phase with row r + 1.
            const double t = (double) (j - 11) - (double) r / 64.0;
            const double sinc = std::abs (t) < 1e-9 ? 1.0 : std::sin (kPi * t) / (kPi * t);
            const double u = t / 12.5;
            const double window = std::abs (u) < 1.0 ? besselI0Series (9.0 * std::sqrt (1.0 - u * u)) / i0beta : 0.0;
            row[j] = sinc * window;
            sum += row[j];
        }
        for (int j = 0; j < kTaps; ++j)
            kernel[r][j] = (float) (row[j] / sum);
    }
}

void ShiftSync::clear() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    count = 0;
    voices = {};
    current = -1;
}

float ShiftSync::readF (double pos) const noexcept
{
    const double fl = std::floor (pos);
    const auto i = (std::int64_t) fl;
    const double p = 64.0 * (pos - fl);
    // For a tiny negative pos the difference pos - fl can round to 1.0 and p to 64; the cap keeps
    // r + 1 on the last row. At pos 100.25, r is 16 and frac 0, so row 16 alone weighs samples 89
    // to 112.
    const int r = std::min ((int) p, 63);
    const float frac = (float) (p - (double) r);
    float a = 0.0f, b = 0.0f;
    const std::int64_t first = i - 11;
    for (int j = 0; j < kTaps; ++j)
    {
        const float s = at (first + j);
        a += kernel[r][j] * s;
        b += kernel[r + 1][j] * s;
    }
    return a + frac * (b - a);
}

// Both windows run backwards from their end sample. The result is a cosine between -1 and 1 that
// ignores level; eps keeps the division finite and makes silence score 0.
double ShiftSync::correlate (std::int64_t base, std::int64_t lag, int win, int stride, double eps) const noexcept
{
    double c = 0.0, e0 = 0.0, e1 = 0.0;
    for (int k = 0; k < win; k += stride)
    {
        const double a = at (base - k), b = at (base + lag - k);
        c += a * b;
        e0 += a * a;
        e1 += b * b;
    }
    return c / std::sqrt (e0 * e1 + eps);
}

double ShiftSync::refine (std::int64_t base, int best, int lo, int hi, int win, bool snapWhole) const noexcept
{
    const int from = std::max (best - 2, lo), to = std::min (best + 2, hi);
    double values[5] {};
    double top = -2.0;
    int fine = best;
    for (int l = from; l <= to; ++l)
    {
        const double v = correlate (base, l, win, 1, 1e-18);
        values[l - from] = v;
        if (v > top)
        {
            top = v;
            fine = l;
        }
    }
    double result = fine;
    if (fine > lo && fine < hi)
    {
        // A winner on the edge of its five-lag window has a neighbour the fine pass never
        // measured (on silence every lag ties and the window's first lag wins): measure it
        // the same way rather than read past the window.
        auto fineAt = [&] (int l)
        { return l >= from && l <= to ? values[l - from] : correlate (base, l, win, 1, 1e-18); };
        const double cm = fineAt (fine - 1), c0 = values[fine - from], cp = fineAt (fine + 1);
        // Parabola through three scores: 0.8, 1.0 and 0.9 give den -0.3 and move the peak 0.17 of
        // a sample towards the higher side. If den is not clearly negative there is no peak to fit
        // and the whole lag stands.
        const double den = cm - 2.0 * c0 + cp;
        if (den < -1e-12)
            result += std::clamp (0.5 * (cm - cp) / den, -0.5, 0.5);
        if (snapWhole && std::abs (result - std::round (result)) < 0.004)
            result = std::round (result);
    }
    return result;
}

double ShiftSync::jump (double pos, double maxJump, double period, int direction) const noexcept
{
    const double sr = sampleRate;
    const int y = (int) std::floor (maxJump);
    // The shortest lag is the largest of 0.8 periods, 1.5 ms and half of maxJump, then raised so
    // the scan spans at most 1.25 periods or 15 ms, whichever is longer. At 48 kHz, maxJump 2000.5
    // and period 200 raise lo from 1000 to 1280 and make win 400.
    int lo = (int) std::max ({ 0.8 * period, 0.0015 * sr, 0.5 * maxJump });
    lo = std::max (lo, y - (int) std::max (1.25 * period, 0.015 * sr));
    const int win = period >= 8.0 ? (int) std::clamp (2.0 * period, 0.004 * sr, 0.020 * sr) : (int) (0.010 * sr);
    if (lo + 2 >= y)
        return std::max (y, 1);

    const auto base = (std::int64_t) std::floor (pos);
    const int dir = direction < 0 ? -1 : 1;
    double top = -2.0;
    int best = y;
    // Walking down from the longest lag with a strict comparison gives ties to the longer jump;
    // the bonus of up to 0.02 tips near ties the same way.
    for (int l = y; l >= lo; l -= 2)
    {
        const double score = correlate (base, (std::int64_t) dir * l, win, 2, 1e-18)
                           + 0.02 * (double) (l - lo) / (double) (y - lo);
        if (score > top)
        {
            top = score;
            best = l;
        }
    }
    // refine() correlates at positive lags from base, so a backward search keeps its whole-sample
    // lag.
    const double found = dir > 0 ? refine (base, best, lo, y, win, false) : (double) best;
    return std::min (maxJump, found);
}

double ShiftSync::classicJump (double pos, double maxJump) const noexcept
{
    const double sr = sampleRate;
    const int y = (int) std::floor (maxJump);
    const int z = std::max (1, (int) ((double) y - 0.015 * sr));
    const int win = (int) (0.010 * sr);
    const auto base = (std::int64_t) std::floor (pos);
    int best = y;
    if (y >= z)
    {
        double top = -2.0;
        for (int l = y; l >= z; --l)
        {
            const double score = correlate (base, l, win, 2, 1e-12) + 0.05 * (double) (l - z) / (double) std::max (1, y - z);
            if (score > top)
            {
                top = score;
                best = l;
            }
        }
        return std::min (maxJump, refine (base, best, z, y, win, true));
    }
    return std::min (maxJump, (double) best);
}

int ShiftSync::start (double pos, double fadeLength) noexcept
{
    int pick = -1;
    for (int v = 0; v < 4 && pick < 0; ++v)
        if (! voices[(size_t) v].active)
            pick = v;
    if (pick < 0)
    {
        pick = 0;
        for (int v = 1; v < 4; ++v)
            if (voices[(size_t) v].fade < voices[(size_t) pick].fade)
                pick = v;
    }
    auto& g = voices[(size_t) pick];
    g.pos = pos;
    g.fade = 0.0f;
    g.target = 1.0f;
    g.step = (float) (1.0 / std::max (fadeLength, 1.0));
    g.active = true;
    current = pick;
    return pick;
}

// A grain that was just started is turned round as well, so a cross-fade has to call this before
// start().
void ShiftSync::fadeOutAll (float step) noexcept
{
    for (auto& g : voices)
        if (g.active)
        {
            g.target = 0.0f;
            g.step = step;
        }
}

float ShiftSync::advanceFade (Voice& v) noexcept
{
    if (v.fade < v.target)
        v.fade = std::min (v.target, v.fade + v.step);
    else if (v.fade > v.target)
        v.fade = std::max (v.target, v.fade - v.step);
    // Fades at f and 1 - f give gains that add to 1, such as 0.146 and 0.854 for 0.25 and 0.75, so
    // two aligned grains cross over at constant level.
    return 0.5f - 0.5f * std::cos ((float) kPi * v.fade);
}

} // namespace vorn::dsp
