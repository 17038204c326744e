#pragma once

// What the synth benchmarks share: a block timer in thread CPU time (a busy machine preempting
// the benchmark does not pass for the engine's own cost) and the chord they play.

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace vornbench
{
inline double threadSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1e-9 * (double) ts.tv_nsec;
}

/** An A7 chord in close voicing (E3, G3, A3, C#4) struck every 2 s for 6 s, 20 ms between
    strings, harmonics decaying as a plucked string's. `floor` adds a faint tone beneath, so
    the silence between strikes never holds exact zeros. */
inline std::vector<float> strummedChords (double rate, bool floor)
{
    const int notes[] = { 52, 55, 57, 61 };
    const size_t n = (size_t) (6.0 * rate);
    std::vector<double> mix (n, 0.0);
    for (int strike = 0; strike < 3; ++strike)
        for (int s = 0; s < 4; ++s)
        {
            const size_t start = (size_t) ((0.2 + 2.0 * strike + 0.02 * s) * rate);
            const size_t end = std::min (n, start + (size_t) (2.0 * rate));
            const double f0 = 440.0 * std::pow (2.0, (notes[s] - 69) / 12.0);
            for (int k = 1; k <= 30 && k * f0 < 0.5 * rate; ++k)
            {
                const double amp = std::sin (0.2 * M_PI * k) / k / 4.0;
                const double tau = 1.0 / (1.0 + 0.4 * (k - 1));
                for (size_t i = start; i < end; ++i)
                {
                    const double t = (double) (i - start) / rate;
                    mix[i] += amp * std::exp (-t / tau) * std::sin (2.0 * M_PI * k * f0 * t);
                }
            }
        }
    std::vector<float> out (n);
    for (size_t i = 0; i < n; ++i)
        out[i] = (float) (0.4 * mix[i])
               + (floor ? 1e-5f * (float) std::sin (0.37 * (double) i * (double) (i % 7 + 1)) : 0.0f);
    return out;
}
} // namespace vornbench
