/*
 * Halves pitch by reading the input history at half a sample per sample. step writes the sample,
 * checks for an attack, then either restarts the reading at the input or, once the current grain
 * has fallen too far behind, crossfades to a new grain further ahead. The faded grains are summed
 * last, and the history count advances only after that, so all positions in one call share the
 * same now. reset must run first, because it sets the rate and the detector coefficients.
 */
#include "OctDown.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

void OctDown::reset (double sr) noexcept
{
    sampleRate = sr;
    sync.setRate (sr);
    sync.clear();
    mean = eFast = eSlow = 0.0f;
    holdoff = 0;
    cFast = (float) (1.0 - std::exp (-1.0 / (0.001 * sr)));
    cSlow = (float) (1.0 - std::exp (-1.0 / (0.030 * sr)));
}

float OctDown::read (double pos) const noexcept
{
    const double fl = std::floor (pos);
    const auto i = (std::int64_t) fl;
    // Below a quarter the position counts as whole; otherwise it counts as midway, and the taps
    // pair samples symmetrically around i + 0.5.
    if (pos - fl < 0.25)
        return sync.at (i);
    float sum = 0.0f;
    for (int k = 0; k < 8; ++k)
        sum += halfTaps[k] * (sync.at (i - k) + sync.at (i + 1 + k));
    return sum;
}

bool OctDown::onset (float x) noexcept
{
    const float d = x - mean;
    mean += 0.2f * d;
    const float e = d * d;
    eFast += cFast * (e - eFast);
    eSlow += cSlow * (e - eSlow);
    if (holdoff > 0)
        --holdoff;
    return holdoff == 0 && eFast > 6.25f * eSlow && eFast > 1e-8f;
}

float OctDown::step (float x, bool classicMode) noexcept
{
    const double sr = sampleRate;
    sync.write (x);
    const bool attack = onset (x);
    const double now = (double) sync.count;
    const float attackStep = (float) (1.0 / std::max (0.0015 * sr, 1.0));

    if (classicMode)
    {
        // The half-sample read reaches 8 samples past its position, so the lead of at least 14
        // keeps it inside written history.
        const double lead = std::max (0.0005 * sr, 14.0);
        if (attack || sync.current < 0)
        {
            double fade = 0.008 * sr;
            if (attack)
            {
                sync.fadeOutAll (attackStep);
                holdoff = (int) (0.05 * sr);
                fade = 0.0015 * sr;
            }
            sync.start (now - lead, fade);
        }
        else
        {
            auto& c = sync.voices[(size_t) sync.current];
            // This distance grows by half a sample per call. At 48 kHz a grain started 24 samples
            // behind reaches the 768-sample limit after 1488 calls, or 31 ms.
            const double behind = now - c.pos;
            if (behind >= 0.016 * sr)
            {
                const double jump = sync.classicJump (c.pos, behind - lead);
                c.target = 0.0f;
                c.step = (float) (1.0 / (0.008 * sr));
                sync.start (c.pos + jump, 0.008 * sr);
            }
        }
    }
    else
    {
        // Grains as long as whole periods (at least 6 ms) splice on matching cycles.
        const double lead = std::max (0.0006 * sr, 14.0);
        // At 48 kHz the minimum is 288 samples, so a period of 100 gives a grain of 300. A period
        // of 0 means none and must not reach the division.
        double grain = 0.006 * sr;
        if (period >= 8.0f)
            grain = std::ceil (grain / (double) period) * (double) period;
        if (attack || sync.current < 0)
        {
            double fade = 1.5 * grain;
            if (attack)
            {
                fade = 0.0015 * sr;
                sync.fadeOutAll (attackStep);
                holdoff = (int) (0.05 * sr);
            }
            sync.start (now - lead, fade);
            lastForced = true;
        }
        else
        {
            auto& c = sync.voices[(size_t) sync.current];
            const double behind = now - c.pos;
            double threshold = lead + grain;
            if (lastForced)
                threshold = std::max (threshold, 0.012 * sr);
            if (behind >= threshold)
            {
                const double jump = sync.jump (c.pos, behind - lead, (double) period, +1);
                // Falling behind by jump again takes about 2 * jump samples, so a fade of 1.5 *
                // jump normally ends before the next splice.
                const double fade = std::max (1.5 * jump, 0.0015 * sr);
                c.target = 0.0f;
                c.step = (float) (1.0 / fade);
                sync.start (c.pos + jump, fade);
                lastForced = false;
            }
        }
    }

    float sum = 0.0f;
    for (auto& v : sync.voices)
    {
        if (! v.active)
            continue;
        const float gain = ShiftSync::advanceFade (v);
        float value;
        if (classicMode)
        {
            // Steps of 0.5 keep a grain that starts on a whole or half position there, so the
            // short interpolator suffices. At 44.1 kHz the lead is 22.05 samples, which needs the
            // sinc read.
            const double frac = v.pos - std::floor (v.pos);
            value = frac < 0.0001 || std::abs (frac - 0.5) < 0.0001 ? read (v.pos) : readF (v.pos);
        }
        else
            value = readF (v.pos);
        sum += gain * value;
        v.pos += 0.5;
        if (v.target == 0.0f && v.fade <= 0.0f)
            v.active = false;
    }
    ++sync.count;
    return sum;
}

} // namespace vorn::dsp
