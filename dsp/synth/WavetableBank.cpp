/*
 * Fills one block of floats with additively synthesised single-cycle waveforms. build() asks
 * harmonic() for the amplitude of each partial up to the level's limit, sums the sine waves in
 * double precision, scales the cycle to a peak of 1 and stores it where table() looks it up by the
 * same index formula. build() must have run before table() is used, because until then the block
 * is empty.
 */
#include "WavetableBank.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp::voduru
{
namespace
{

// Gaussian weight around harmonic c: 1 at k = c and about 0.61 at a distance of w, so w must not
// be zero.
double bump (double k, double c, double w) noexcept
{
    const double d = (k - c) / w;
    return std::exp (-0.5 * d * d);
}
} // namespace

double WavetableBank::harmonic (int t, int k) noexcept
{
    const double kd = (double) k;
    switch (t)
    {
        case 0: return 1.0 / kd; // saw
        case 1: return (k % 2) == 1 ? 1.0 / kd : 0.0; // square
        case 2: return (1.0 / kd) * (1.0 + 1.6 * bump (kd, 7.0, 1.8) + 1.1 * bump (kd, 15.0, 3.0)); // brass
        // Every fourth harmonic falls on a zero of the sine; rounding can leave it tiny rather
        // than exactly 0, in which case build() still adds it.
        case 3: return std::abs (std::sin (kPi * kd / 4.0)) / kd; // 25 % pulse
        case 4: return (1.0 / std::sqrt (kd)) * (bump (kd, 3.0, 1.2) + 0.6 * bump (kd, 9.0, 2.0) + 0.05); // vocal
        case 5: // glass: a few inharmonic-sounding partials over the fundamental
            if (k == 1)
                return 1.0;
            return (k == 2 || k == 5 || k == 9 || k == 14) ? 0.45 / std::sqrt (kd) : 0.0;
        case 6: // soft
            if (k == 1)
                return 1.0;
            return k <= 6 ? 0.32 * std::pow (0.45, kd - 2.0) : 0.0;
        case 7: // reed: odd harmonics, tapering above the 13th
            if (k == 1)
                return 1.0;
            if (k % 2 == 1)
                return 0.85 / std::pow (kd, 0.9) * (k >= 14 ? std::exp (-(kd - 13.0) / 5.0) : 1.0);
            return 0.05 / kd;
        default: // bowed
            return (1.0 / std::sqrt (kd)) * (0.35 + bump (kd, 4.0, 1.8)) * (k >= 13 ? std::exp (-(kd - 12.0) / 4.0) : 1.0);
    }
}

void WavetableBank::build()
{
    if (built)
        return;
    data.assign ((size_t) kFloats, 0.0f);
    std::vector<double> work ((size_t) kSize);
    std::vector<double> sines ((size_t) kSize);
    for (int n = 0; n < kSize; ++n)
        sines[(size_t) n] = std::sin (2.0 * kPi * n / kSize);
    for (int t = 0; t < kTables; ++t)
        for (int level = 0; level < kLevels; ++level)
        {
            const int h = std::max (1, 1024 >> level);
            std::fill (work.begin(), work.end(), 0.0);
            for (int k = 1; k <= h; ++k)
            {
                const double a = harmonic (t, k);
                if (a == 0.0)
                    continue;
                // The top 30 % of the harmonics fade out so the band edge does not ring.
                const double r = (double) k / h;
                // With h = 4, harmonic 3 has r = 0.75 and keeps about 0.93 of its amplitude, while
                // harmonic 4 fades to 0.
                const double taper = r < 0.7 ? 1.0 : 0.5 + 0.5 * std::cos (kPi * (r - 0.7) / 0.3);
                const double w = a * taper;
                if (w == 0.0)
                    continue;
                for (int n = 0; n < kSize; ++n)
                    work[(size_t) n] += w * sines[(size_t) ((k * n) % kSize)];
            }
            // The floor keeps a silent level from dividing by zero.
            double peak = 1e-9;
            for (double v : work)
                peak = std::max (peak, std::abs (v));
            float* out = data.data() + (t * kLevels + level) * kStride;
            for (int n = 0; n < kSize; ++n)
                out[n] = (float) (work[(size_t) n] / peak);
            // Lets a reader interpolate past the last sample without wrapping its index.
            out[kSize] = out[0];
        }
    built = true;
}

} // namespace vorn::dsp::voduru
