/*
 * Takes the low band out of a block before an effect and puts it back afterwards. split saves the
 * dry input and fades the signal toward its high-passed version; restore low-passes that saved
 * copy and adds it with the same per-sample ramp, so it must follow split with the same ramp ends
 * and dry buffers. set designs one low-pass and one high-pass and shares their coefficients among
 * both cascaded sections of both channels.
 */
#include "LowKeep.h"
#include "dsp/core/MathConstants.h"

#include <cmath>

namespace vorn::dsp
{
namespace
{
constexpr double kButterworthQ = 0.70710678;

// Bilinear (cookbook) Butterworth high-pass at fc.
void bilinearHighPass (Biquad& s, double fs, double fc) noexcept
{
    const double w0 = 2.0 * kPi * fc / fs;
    const double c = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * (1.0 / std::sqrt (2.0)));
    const double a0 = 1.0 + alpha;
    s.b0 = (1.0 + c) / 2.0 / a0;
    s.b1 = -(1.0 + c) / a0;
    s.b2 = s.b0;
    s.a1 = -2.0 * c / a0;
    s.a2 = (1.0 - alpha) / a0;
}

// Butterworth high-pass with its analog poles mapped by z = e^(sT) and a double zero at DC,
// the gain fitted in the log domain to the analog magnitude over 24 log-spaced points. Returns
// false when no point is usable or a coefficient is not finite.
bool matchedHighPass (Biquad& s, double fs, double fc) noexcept
{
    const double theta = 2.0 * kPi * fc / fs;
    // The analog poles lie at the corner times -0.7071 plus or minus 0.7071i, so the constant for
    // Q also serves as their real and imaginary parts.
    const double a1 = -2.0 * std::exp (-kButterworthQ * theta) * std::cos (kButterworthQ * theta);
    const double a2 = std::exp (-1.41421356 * theta);

    const double top = std::min (0.46 * fs, 20000.0);
    double sumLog = 0.0;
    int used = 0;
    for (int k = 0; k < 24; ++k)
    {
        const double f = 20.0 * std::pow (top / 20.0, k / 23.0);
        const double r = f / fc;
        const double r4 = r * r * r * r;
        const double analog = r4 / ((1.0 - r * r) * (1.0 - r * r) + 2.0 * r * r);  // |Ha|^2, Q = 1/sqrt 2

        const double w = 2.0 * kPi * f / fs;
        const double re = 1.0 + a1 * std::cos (w) + a2 * std::cos (2.0 * w);
        const double im = -a1 * std::sin (w) - a2 * std::sin (2.0 * w);
        const double den = re * re + im * im;  // |A|^2

        const double sn = std::sin (kPi * f / fs);
        const double zeros = 16.0 * sn * sn * sn * sn;  // |1 - z^-1|^4
        const double product = analog * den;
        // Skips points where the logarithm or the division below would break down.
        if (product <= 1.0e-30 || zeros <= 0.0)
            continue;
        // With numerator g (1 - z^-1)^2 the squared gain is g^2 zeros / den, so this quotient is
        // the g^2 that would match the analog curve at this point. Averaging logs weighs errors in
        // dB evenly.
        sumLog += std::log (product / zeros);
        ++used;
    }

    if (used == 0)
        return false;

    const double g = std::sqrt (std::exp (sumLog / used));
    if (! std::isfinite (g) || ! std::isfinite (a1) || ! std::isfinite (a2))
        return false;

    s.b0 = g;
    s.b1 = -2.0 * g;
    s.b2 = g;
    s.a1 = a1;
    s.a2 = a2;
    return true;
}
} // namespace

void LowKeep::set (double fs, float f) noexcept
{
    // Compares with the last designed frequency, not the last requested one, so slow drift adds
    // up: from 100 Hz, steps of 0.1 Hz cause a redesign at 100.3. The initial lastHz lies far
    // enough away to force the first design.
    if (std::abs (f - lastHz) <= 0.2f)
        return;

    const double fc = f < 5.0f ? 5.0 : std::min ((double) f, 0.49 * fs);

    // Biquad::lowPass designs by the matched method from fs/24 up, falls back to the bilinear
    // form when that refuses, and uses the bilinear form below fs/24.
    Biquad low = keepLow[0][0];
    // Works on a copy; only the five coefficients go back to the running sections.
    low.lowPass (fs, fc, kButterworthQ);

    Biquad high = splitHigh[0][0];
    // At 48 kHz the matched form serves corners from 2000 Hz to just under 21600 Hz; the rest, and
    // a refused fit, take the bilinear form.
    const bool matchedRange = fc >= fs / 24.0 && fc < 0.45 * fs;
    if (! (matchedRange && matchedHighPass (high, fs, fc)))
        bilinearHighPass (high, fs, fc);

    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 2; ++s)
        {
            auto& lp = keepLow[c][s];
            // Copies coefficient by coefficient, because assigning the whole Biquad would also
            // overwrite each section's running state.
            lp.b0 = low.b0; lp.b1 = low.b1; lp.b2 = low.b2; lp.a1 = low.a1; lp.a2 = low.a2;
            auto& hp = splitHigh[c][s];
            hp.b0 = high.b0; hp.b1 = high.b1; hp.b2 = high.b2; hp.a1 = high.a1; hp.a2 = high.a2;
        }

    lastHz = f;
}

void LowKeep::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 2; ++s)
        {
            keepLow[c][s].reset();
            splitHigh[c][s].reset();
        }
}

void LowKeep::split (float* const* ch, int nch, int n, float keepPrev, float keepNow, float* const* dry) noexcept
{
    // The ramp reaches keepNow on the last sample, so the next chunk continues without a jump: 0
    // to 1 over four samples gives 0.25, 0.5, 0.75, 1. The test avoids dividing by zero on an
    // empty block.
    const float step = n > 0 ? (keepNow - keepPrev) / (float) n : 0.0f;
    for (int c = 0; c < nch; ++c)
    {
        float* x = ch[c];
        float* d = dry[c];
        auto& s0 = splitHigh[c][0];
        auto& s1 = splitHigh[c][1];
        for (int i = 0; i < n; ++i)
        {
            // Saved before x[i] is overwritten, since the effect then works in place on the same
            // buffer.
            d[i] = x[i];
            const float mid = (float) s0.process (x[i]);
            const float high = (float) s1.process (mid);
            const float k = keepPrev + step * (float) (i + 1);
            // At k = 0 the input passes unchanged; at k = 1 only the high band is left.
            x[i] = x[i] + k * (high - x[i]);
        }
    }
}

void LowKeep::restore (float* const* ch, int nch, int n, float keepPrev, float keepNow, float* const* dry) noexcept
{
    const float step = n > 0 ? (keepNow - keepPrev) / (float) n : 0.0f;
    for (int c = 0; c < nch; ++c)
    {
        float* x = ch[c];
        const float* d = dry[c];
        auto& s0 = keepLow[c][0];
        auto& s1 = keepLow[c][1];
        for (int i = 0; i < n; ++i)
        {
            const float mid = (float) s0.process (d[i]);
            const float low = (float) s1.process (mid);
            const float k = keepPrev + step * (float) (i + 1);
            // Added on top of the effect's output, with the same k that split used at this sample.
            x[i] += k * low;
        }
    }
}

} // namespace vorn::dsp
