/*
 * Runs two peaking filters in series, in place, on up to two channels. Each 16-sample step first
 * moves frequency, gain and Q toward the caller's values and redesigns both bands, then filters
 * every channel with those shared coefficients, so only the filter state is per channel. prepare()
 * must come first, because the glide factor and the designs depend on the sample rate.
 */
#include "PeakBands.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{

// A band closer to flat than this is not run: it would only add rounding.
constexpr float kFlatDb = 1e-4f;
} // namespace

PeakBands::PeakBands() noexcept = default;

void PeakBands::prepare (double newRate) noexcept
{
    sampleRate = newRate;
    // One factor covers a whole step: at 48 kHz it is exp(-16/960), about 0.983, so 1.7% of the
    // remaining distance is covered per step.
    smoothing = (float) std::exp (-(double) kStep / (0.02 * newRate));
    reset();
}

void PeakBands::reset() noexcept
{
    for (auto& band : z)
        for (auto& channel : band)
            channel[0] = channel[1] = 0.0f;
}

PeakBands::Coefficients PeakBands::design (double sr, double freq, double gainDb, double q) noexcept
{
    // Staying below half the rate keeps sin(w0), and with it alpha, positive, which the poles need
    // to stay stable.
    const double f = freq < 20.0 ? 20.0 : std::min (freq, 0.45 * sr);
    const double w0 = 2.0 * kPi * f / sr;
    const double alpha = std::sin (w0) / (2.0 * std::max (q, 0.1));
    // The centre gain is A squared, hence 40 rather than 20: +12 dB gives A = 1.995 and a gain of
    // 3.98.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double a0 = 1.0 + alpha / A;
    Coefficients c;
    c.b0 = (float) ((1.0 + alpha * A) / a0);
    c.b1 = (float) (-2.0 * std::cos (w0) / a0);
    c.b2 = (float) ((1.0 - alpha * A) / a0);
    c.a1 = c.b1;
    c.a2 = (float) ((1.0 - alpha / A) / a0);
    return c;
}

void PeakBands::snap (const float* freq, const float* gain, const float* q) noexcept
{
    for (int b = 0; b < 2; ++b)
    {
        curFreq[b] = freq[b];
        curGain[b] = gain[b];
        curQ[b] = q[b];
        co[b] = design (sampleRate, curFreq[b], curGain[b], curQ[b]);
    }
    reset();
}

void PeakBands::process (float* const* ch, int nch, int n, const float* freq, const float* gain, const float* q) noexcept
{
    const int nc = std::min (nch, 2);
    for (int start = 0; start < n; start += kStep)
    {
        const int len = std::min (kStep, n - start);
        for (int b = 0; b < 2; ++b)
        {
            curFreq[b] = freq[b] + (curFreq[b] - freq[b]) * smoothing;
            curGain[b] = gain[b] + (curGain[b] - gain[b]) * smoothing;
            curQ[b] = q[b] + (curQ[b] - q[b]) * smoothing;
            co[b] = design (sampleRate, curFreq[b], curGain[b], curQ[b]);
        }

        for (int b = 0; b < 2; ++b)
        {
            // The negated test also skips a NaN gain.
            if (! (std::abs (curGain[b]) >= kFlatDb))
                continue;
            const Coefficients& c = co[b];
            for (int chan = 0; chan < nc; ++chan)
            {
                float* x = ch[chan] + start;
                float z1 = z[b][chan][0], z2 = z[b][chan][1];
                for (int i = 0; i < len; ++i)
                {
                    const float in = x[i];
                    const float y = c.b0 * in + z1;
                    // z1 must be updated before z2, since it needs the previous z2.
                    z1 = c.b1 * in - c.a1 * y + z2;
                    z2 = c.b2 * in - c.a2 * y;
                    x[i] = y;
                }
                z[b][chan][0] = z1;
                z[b][chan][1] = z2;
            }
        }
    }
}

} // namespace vorn::dsp
