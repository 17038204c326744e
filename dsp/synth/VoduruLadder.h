#pragma once

#include "VoduruSvf.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp::voduru
{

/** One channel of the synth's 4-pole ladder low-pass: zero-delay feedback around four
    trapezoidal one-poles with a saturating input. Plain record, no allocation. */
struct Ladder
{
    float s[4] {};
    float g = 0.0f, G = 0.0f;
    float k = 0.0f;
    float drive = 1.0f;
    float comp = 0.5f;
    float out = 1.0f;
    double rate = 96000.0;

    void prepare (double sampleRate) noexcept
    {
        rate = sampleRate;
        set (std::min (0.42 * rate, 1000.0), 0.0f, 1.0f);
        clear();
    }

    /** Cutoff (Hz, 12 Hz .. 0.42 of the rate), resonance (self-oscillation near 1) and drive. */
    void set (double fc, float resonance, float driveSetting) noexcept
    {
        const double f = fc < 12.0 ? 12.0 : std::min (fc, 0.42 * rate);
        g = (float) std::tan (3.14159265358979323846 * f / rate);
        G = g / (1.0f + g);
        k = resonance < 0.0f ? 0.0f : 3.96f * std::min (resonance, 1.05f);
        drive = std::max (driveSetting, 1.0f);
        // Louder drive is pulled back so the level stays near the undriven one.
        out = 1.0f / (0.4f * drive + 0.6f);
    }

    float step (float x) noexcept
    {
        const float G2 = G * G;
        const float S = (G2 * G * s[0] + G2 * s[1] + G * s[2] + s[3]) / (1.0f + g);
        const float u = (x * drive * (1.0f + comp * k) - k * S) / (1.0f + k * G2 * G2);
        float y = softClip (u);
        for (auto& st : s)
        {
            const float v = (y - st) * G;
            y = v + st;
            st = y + v;
        }
        return y * out;
    }

    void clear() noexcept { s[0] = s[1] = s[2] = s[3] = 0.0f; }
};

} // namespace vorn::dsp::voduru
