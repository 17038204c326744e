/*
 * Boosts the lows with two biquads in series, designed anew on each active call from a single
 * gliding gain in dB. The rounded transposition sets the target, transposeLowDb moves towards it,
 * and transposeLowState carries the filter memory from call to call. When both target and gain are
 * 0, the audio passes untouched.
 */
#include "TransposeLowEnd.h"

#include "engine/Params.h"
#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn
{

void TransposeLowEnd::run (VornProcessor& p, float* const* io, int nCh, int length) noexcept
{
    // Shifting down thins the low end; a gentle peak and shelf put the body back.
    const int t = (int) std::lround (p.raw (rp::transpose));
    const double x = (! p.isChainB && t < 0) ? -t / 12.0 : 0.0;
    // The square keeps small shifts subtle: -6 semitones gives x = 0.5 and 0.625 dB, while -12
    // gives the full 2.5 dB.
    const double target = 2.5 * x * x;
    if (target == 0.0 && p.transposeLowDb == 0.0)
        return;

    const double rate = p.sampleRate > 0.0 ? p.sampleRate : 48000.0;
    // The step depends on the chunk length, so the glide takes the same time at any block size. At
    // 48 kHz, 480 samples cover about 18 percent of the remaining distance.
    p.transposeLowDb += (target - p.transposeLowDb) * (1.0 - std::exp (-length / (0.05 * rate)));
    // An exponential glide only creeps towards its target; the snap lets the gain become exactly
    // 0, which the tests for rest need.
    if (std::abs (target - p.transposeLowDb) < 0.001)
        p.transposeLowDb = target;
    if (p.transposeLowDb == 0.0)
    {
        std::memset (p.transposeLowState, 0, sizeof (p.transposeLowState));
        return;
    }

    // RBJ peak (200 Hz, Q 1) and low shelf (150 Hz, slope 1, 1.6 times the gain).
    struct Coeffs { double b0, b1, b2, a1, a2; };
    Coeffs sections[2];
    {
        // The exponent divides by 40, not 20, because a is the square root of the peak's linear
        // gain.
        const double a = std::pow (10.0, p.transposeLowDb / 40.0);
        const double w = juce::MathConstants<double>::twoPi * 200.0 / rate;
        const double alpha = std::sin (w) / 2.0, cw = std::cos (w);
        const double a0 = 1.0 + alpha / a;
        sections[0] = { (1.0 + alpha * a) / a0, -2.0 * cw / a0, (1.0 - alpha * a) / a0, -2.0 * cw / a0, (1.0 - alpha / a) / a0 };
    }
    {
        const double a = std::pow (10.0, 1.6 * p.transposeLowDb / 40.0);
        const double w = juce::MathConstants<double>::twoPi * 150.0 / rate;
        const double cw = std::cos (w);
        const double alpha = std::sin (w) / 2.0 * std::sqrt ((a + 1.0 / a) * (1.0 / 1.0 - 1.0) + 2.0);
        const double sa = 2.0 * std::sqrt (a) * alpha;
        const double a0 = (a + 1.0) + (a - 1.0) * cw + sa;
        sections[1] = { a * ((a + 1.0) - (a - 1.0) * cw + sa) / a0, 2.0 * a * ((a - 1.0) - (a + 1.0) * cw) / a0,
                        a * ((a + 1.0) - (a - 1.0) * cw - sa) / a0, -2.0 * ((a - 1.0) + (a + 1.0) * cw) / a0,
                        ((a + 1.0) + (a - 1.0) * cw - sa) / a0 };
    }
    for (int c = 0; c < std::min (nCh, 2); ++c)
        for (int i = 0; i < length; ++i)
        {
            double v = io[c][i];
            for (int k = 0; k < 2; ++k)
            {
                auto& s = p.transposeLowState[c][k];
                const auto& f = sections[k];
                const double y = f.b0 * v + s[0];
                // Each state is updated from the old value of the next one, so s[0] has to be
                // written before s[1].
                s[0] = f.b1 * v - f.a1 * y + s[1];
                s[1] = f.b2 * v - f.a2 * y;
                v = y;
            }
            io[c][i] = (float) v;
        }
}

} // namespace vorn
