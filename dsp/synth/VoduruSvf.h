#pragma once

#include <algorithm>
#include <cmath>

namespace vorn::dsp::voduru
{

/** The synth's trapezoidal state-variable filter: coefficients g, k, a1..a3, then the two
    integrator states. Plain record; one step per call, no allocation. */
struct Svf
{
    float g = 0.0f, k = 1.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1eq = 0.0f, ic2eq = 0.0f;

    struct Out
    {
        float bp, lp, hp, bpUnit;
    };

    /** Designs for frequency f (Hz) and quality q at the given rate; below 5 Hz it sits at 5 Hz,
        above 0.48 of the rate it is held there. */
    void design (double f, double q, double rate) noexcept { designK (f, 1.0 / std::max (q, 0.05), rate); }

    /** As design(), with the damping k set directly. */
    void designK (double f, double kValue, double rate) noexcept
    {
        const double fc = f < 5.0 ? 5.0 : std::min (f, 0.48 * rate);
        g = (float) std::tan (3.14159265358979323846 * fc / rate);
        k = (float) kValue;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    Out step (float x) noexcept
    {
        const float d = x - ic2eq;
        const float bp = a1 * ic1eq + a2 * d;
        const float lp = ic2eq + a2 * ic1eq + a3 * d;
        ic1eq = 2.0f * bp - ic1eq;
        ic2eq = 2.0f * lp - ic2eq;
        return { bp, lp, x - k * bp - lp, k * bp };
    }

    void clear() noexcept { ic1eq = ic2eq = 0.0f; }
};

/** Fractional MIDI pitch to Hz (A4 = 69 = 440 Hz). */
inline double midiToHz (double pitch) noexcept { return 440.0 * std::pow (2.0, (pitch - 69.0) / 12.0); }

/** Soft clipper of the synth's output stages, clamped to -3..3 first. */
inline float softClip (float u) noexcept
{
    u = std::clamp (u, -3.0f, 3.0f);
    return u * (27.0f + u * u) / (27.0f + 9.0f * u * u);
}

} // namespace vorn::dsp::voduru
