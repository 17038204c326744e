/*
 * Lowers the sample rate and bit depth of up to two channels in place. prepare() must run first;
 * process() then glides the knobs per sample, has redesign() turn the glided values into
 * coefficients every 16 samples, and sends each channel through low-pass, hold, quantiser and dry
 * mix. The channels share controls and coefficients but keep their own filter history and phase.
 */
#include "Stardust.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{
constexpr int kRedesignGrid = 16;  // samples between redesigns
}

float Stardust::holdRateHz (float rate, float rateHz) noexcept
{
    const float r = std::clamp (rate, 0.0f, 1.0f);
    // The exponent falls from 1 to 0 as the knob rises: at 48 kHz a knob of 0.5 gives 1000 x
    // 48^0.5, about 6928 Hz. The min keeps the hold from running faster than the stream.
    return std::min (1000.0f * std::pow (rateHz / 1000.0f, 1.0f - r), rateHz);
}

float Stardust::quantiserStep (float bits) noexcept
{
    // bits 0: 65536 levels, bits 1: 4 levels.
    return 2.0f / std::exp2 (16.0f - 14.0f * bits);
}

float Stardust::quantise (float v, float s) noexcept
{
    if (std::abs (v) < 0.25f * s)
        return 0.0f;
    // The offset is the largest float below 0.5; with exactly 0.5, a ratio just under one half
    // would round up to 1 in the sum and land on the next step.
    const float r = v / s + (v >= 0.0f ? 0.49999997f : -0.49999997f);
    return std::trunc (r) * s;
}

void Stardust::prepare (double sampleRate) noexcept
{
    sr = (float) sampleRate;
    reset();
}

void Stardust::reset() noexcept
{
    for (auto& c : chans)
        c = Channel {};
    bitsS = -1.0f;
    counter = 0;
}

void Stardust::redesign() noexcept
{
    const float R = holdRateHz (rateS, sr);
    step_ = R / sr;
    qStep = quantiserStep (bitsS);
    corner = std::min (0.45f * sr, 0.45f * R);
    // Second-order Butterworth low-pass by the bilinear transform; two of them in series.
    const float K = (float) std::tan (kPi * std::min (corner / sr, 0.49f));
    const float norm = 1.0f / (1.0f + K / 0.70710677f + K * K);
    b0 = K * K * norm;
    a1 = 2.0f * (K * K - 1.0f) * norm;
    a2 = (1.0f - K / 0.70710677f + K * K) * norm;
}

void Stardust::process (float* const* ch, int nch, int n, float bits, float rate, bool antiAlias, float mix) noexcept
{
    nch = std::clamp (nch, 0, 2);
    if (bitsS < 0.0f)
    {
        bitsS = bits;
        rateS = rate;
        mixS = mix;
        fade = antiAlias ? 1.0f : 0.0f;
    }

    const float k = (float) std::exp (-1.0 / (0.025 * sr));
    const float fadeStep = 1.0f / (0.02f * sr);
    const float fadeTarget = antiAlias ? 1.0f : 0.0f;

    for (int i = 0; i < n; ++i)
    {
        bitsS += (1.0f - k) * (bits - bitsS);
        rateS += (1.0f - k) * (rate - rateS);
        mixS += (1.0f - k) * (mix - mixS);
        fade = fade < fadeTarget ? std::min (fade + fadeStep, 1.0f) : std::max (fade - fadeStep, 0.0f);

        // The grid follows the running sample position, whatever the block sizes.
        if ((counter + i) % kRedesignGrid == 0)
            redesign();

        for (int c = 0; c < nch; ++c)
        {
            auto& s = chans[c];
            const float x = ch[c][i];

            // The low-pass runs even while fade is 0, so its history is current when the switch
            // turns it on.
            const float y1 = b0 * (x + 2.0f * s.x1 + s.x2) - a1 * s.y1 - a2 * s.y2;
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            s.y1 = y1;
            const float y2 = b0 * (y1 + 2.0f * s.u1 + s.u2) - a1 * s.v1 - a2 * s.v2;
            s.u2 = s.u1;
            s.u1 = y1;
            s.v2 = s.v1;
            s.v1 = y2;

            s.phase += step_;
            // A step this near 1 captures every sample; otherwise a phase just short of 1 would
            // now and then repeat the previous one.
            if (step_ >= 0.999f || s.phase >= 1.0f)
            {
                s.phase -= std::floor (s.phase);
                s.held = x + fade * (y2 - x);
            }

            const float q = quantise (s.held, qStep);
            ch[c][i] = x + mixS * (q - x);
        }
    }
    // Only the position on the 16-sample grid matters; keeping it small avoids overflow.
    counter = (counter + n) % kRedesignGrid;
}

} // namespace vorn::dsp
