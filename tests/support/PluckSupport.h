#pragma once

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

} // namespace plucksupport
