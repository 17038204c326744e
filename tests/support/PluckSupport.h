#pragma once

#include "SignalSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plucksupport
{

/** A plucked string for the synth's tracker: harmonics k = 1..30 of sin(0.2 pi k) / k, each
    decaying with time constant 1 s / (1 + 0.4 (k - 1)), peak 0.3, with a 5 ms pick burst of noise
    at 0.05, after `leadSeconds` of -100 dBFS noise. `cents` detunes the whole note. */
inline std::vector<float> pluck (double sr, int midi, double seconds, double leadSeconds = 0.3, double cents = 0.0,
                                 uint32_t seed = 12345u)
{
    const double pi = 3.14159265358979323846;
    const double f0 = 440.0 * std::pow (2.0, (midi + cents / 100.0 - 69.0) / 12.0);
    const size_t lead = (size_t) (leadSeconds * sr);
    const size_t n = (size_t) (seconds * sr);
    std::vector<double> tone (n, 0.0);
    for (int k = 1; k <= 30; ++k)
    {
        if (k * f0 >= 0.5 * sr)
            break;
        const double amp = std::sin (0.2 * pi * k) / k;
        const double tau = 1.0 / (1.0 + 0.4 * (k - 1));
        for (size_t i = 0; i < n; ++i)
        {
            const double t = (double) i / sr;
            tone[i] += amp * std::exp (-t / tau) * std::sin (2.0 * pi * k * f0 * t);
        }
    }
    double peak = 1e-12;
    for (double v : tone)
        peak = std::max (peak, std::abs (v));

    uint32_t state = seed;
    auto noise = [&state]
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) (int32_t) state * (1.0f / 2147483648.0f);
    };
    std::vector<float> out (lead + n);
    for (size_t i = 0; i < lead; ++i)
        out[i] = 1e-5f * noise();
    const size_t burst = (size_t) (0.005 * sr);
    for (size_t i = 0; i < n; ++i)
        out[lead + i] = (float) (0.3 * tone[i] / peak) + (i < burst ? 0.05f * noise() : 1e-5f * noise());
    return out;
}

/** The pitch a listener hears in a synth's stereo output: the lowest spectral peak within 20 dB
    of the strongest one over [from, from + len) of (l + r) / 2, Hann-windowed, 2^18-point FFT. A
    unison stack is a cluster of detuned copies, so the peak's frequency is the power centroid of
    the cluster (within a quarter tone either side). 0 when nothing is found. */
inline double lowestStrongPartialHz (const std::vector<float>& l, const std::vector<float>& r, size_t from, size_t len,
                                     double sr)
{
    const double pi = 3.14159265358979323846;
    constexpr int order = 18;
    std::vector<float> mono (len);
    for (size_t i = 0; i < len; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) (len - 1));
        mono[i] = (float) (w * 0.5 * (l[from + i] + r[from + i]));
    }
    const auto db = vorntest::spectrumDb (mono, order);
    const double binHz = sr / (double) (1 << order);
    const size_t lo = (size_t) (20.0 / binHz);
    double strongest = -1e9;
    for (size_t k = lo; k + 1 < db.size(); ++k)
        strongest = std::max (strongest, db[k]);
    for (size_t k = lo; k + 1 < db.size(); ++k)
        if (db[k] >= strongest - 20.0 && db[k] >= db[k - 1] && db[k] > db[k + 1])
        {
            const size_t span = (size_t) (0.03 * (double) k) + 2;
            double power = 0.0, moment = 0.0;
            for (size_t j = k - std::min (span, k - 1); j <= k + span && j < db.size(); ++j)
            {
                const double w = std::pow (10.0, db[j] / 10.0);
                power += w;
                moment += w * (double) j;
            }
            return moment / power * binHz;
        }
    return 0.0;
}

} // namespace plucksupport
