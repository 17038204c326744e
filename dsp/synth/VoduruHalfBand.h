#pragma once

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn::dsp::voduru
{

/** The synth's 2:1 decimator: a 63-tap half-band low-pass (Blackman-Harris windowed sinc,
    unit gain at DC) taking two oversampled values per output sample. */
struct HalfBand
{
    static constexpr int kTaps = 63;
    float taps[kTaps] {};
    float line[2 * kTaps] {};
    int head = 0;

    void design() noexcept
    {
        constexpr double pi = 3.14159265358979323846;
        double h[kTaps];
        double sum = 0.0;
        for (int n = 0; n < kTaps; ++n)
        {
            const int m = n - 31;
            const double sinc = m == 0 ? 0.5 : std::sin (pi * m / 2.0) / (pi * m);
            const double w = 0.35875 - 0.48829 * std::cos (2.0 * pi * n / 62.0) + 0.14128 * std::cos (4.0 * pi * n / 62.0)
                             - 0.01168 * std::cos (6.0 * pi * n / 62.0);
            h[n] = sinc * w;
            sum += h[n];
        }
        for (int n = 0; n < kTaps; ++n)
            taps[n] = (float) (h[n] / sum);
        clear();
    }

    void clear() noexcept
    {
        std::fill (std::begin (line), std::end (line), 0.0f);
        head = 0;
    }

    /** Takes the two oversampled values a then b and returns one output sample. */
    float step (float a, float b) noexcept
    {
        line[head] = line[head + kTaps] = a;
        head = head + 1 == kTaps ? 0 : head + 1;
        line[head] = line[head + kTaps] = b;
        head = head + 1 == kTaps ? 0 : head + 1;
        const float* x = line + head;
        float y = taps[31] * x[31];
        // Even distances from the centre other than zero hold zero taps in a half-band design.
        for (int k = 0; k <= 30; k += 2)
            y += taps[k] * (x[k] + x[62 - k]);
        return y;
    }
};

} // namespace vorn::dsp::voduru
