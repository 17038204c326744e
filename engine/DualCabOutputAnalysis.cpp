/*
 * Closes a feedback loop around cab B's blend level, once per output chunk. The first half works
 * from the peaks and band powers that earlier chunks left in the processor: it moves the gain
 * target and publishes the band ratios. The sample loop at the end then updates those peaks and
 * powers for the next chunk. A setting change starts a countdown in samples, and the peak found in
 * a window inside it replaces the running one.
 */
#include "DualCabOutputAnalysis.h"

#include "VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

void DualCabOutputAnalysis::run (VornProcessor& p, const float* const* io, int nCh, int n, double r) noexcept
{
    // The dirty flag below is taken only while this holds, so a change made with cab B off waits
    // and starts its cycle once cab B plays.
    const bool active = p.dualCabActive;

    // A dual-cab setting changed: a fresh 6 s cycle; its peak window runs from 1.5 s to 3 s.
    if (active && p.dualCabDirty.exchange (false))
    {
        p.dualCabPeak = 0.0f;
        p.dualCabMeasuring = false;
        p.dualCabMeasureLeft = (int) (6.0 * r);
    }
    else if (p.dualCabMeasureLeft > 0)
    {
        const int before = p.dualCabMeasureLeft, after = before - n;
        const int open = (int) (4.5 * r), close = (int) (3.0 * r);
        // The countdown drops by n at a time and can step over a mark, so the chunk that crosses
        // it acts: at 48 kHz the window opens at 216000 samples left and closes at 144000.
        if (before > open && open >= after)
        {
            p.dualCabMeasurePeak = 0.0f;
            p.dualCabMeasuring = true;
        }
        if (before > close && close >= after)
        {
            p.dualCabPeak = std::max (1.0e-6f, p.dualCabMeasurePeak);
            p.dualCabMeasuring = false;
        }
        p.dualCabMeasureLeft = after;
    }

    if (active)
    {
        if (! p.dualCabMatch)
        {
            p.dualGainTarget = 1.0f;
            p.dualCabPeak = 0.0f;
        }
        else if (p.dualCabPeak > 0.0f)
        {
            const auto& b = p.cabB;
            float expected = 1.0f;
            if (b.q1 > 1.0e-6f && b.w1 > 1.0e-14 && b.w2 > 1.0e-14)
                expected = (b.q2 / b.q1) * (float) std::sqrt (b.w2 / b.w1) * b.m;
            // With a held peak of 1.2 and an expected factor of 1.2, the quotient 1.0 is cut to
            // 0.7943 and t becomes about 0.66. Since t never exceeds 1, the match lowers the blend
            // but does not boost it.
            const float aim = juce::jlimit (0.7079f, 0.7943f, p.dualCabPeak / std::max (expected, 0.25f));
            const float t = juce::jlimit (0.5f, 1.0f, aim / p.dualCabPeak);
            if (p.dualGainTarget > t)
                p.dualGainTarget = t;
            else
            {
                const double tau = p.dualCabMeasureLeft > 0 ? 1.0 : 4.0;
                p.dualGainTarget += (t - p.dualGainTarget) * (float) (1.0 - std::exp (-n / (tau * r)));
            }
            if (t == 1.0f && p.dualGainTarget > 0.9999f)
                p.dualGainTarget = 1.0f;
        }
        for (int k = 0; k < 8; ++k)
        {
            const double out = p.dualCabOutPower[(size_t) k], ref = p.bandPower[(size_t) k];
            const double ratio = out > 1.0e-14 && ref > 1.0e-14 ? out / ref : 1.0;
            p.dualCabRatios[(size_t) k] = (float) juce::jlimit (1.0e-4, 1.0e4, ratio);
        }
    }
    else
    {
        p.dualGainTarget = 1.0f;
        p.dualCabPeak = 0.0f;
        for (int bank = 0; bank < 4; ++bank)
            for (auto& section : p.dualCabBands[bank])
                section.reset();
        p.bandPower.fill (0.0);
        p.dualCabOutPower.fill (0.0);
    }

    const bool measuring = p.dualCabMeasuring;
    if (! active && ! measuring)
        return;
    const float d = (float) std::exp (-1.0 / (10.0 * r));
    const double alpha = 1.0 - std::exp (-1.0 / (1.5 * r));
    const float* left = io[0];
    const float* right = nCh > 1 ? io[1] : io[0];
    // Dividing the peaks by the present gain keeps the target from chasing its own effect; the
    // floor bounds the quotient when that gain is near zero.
    const float level = std::max (p.dualGainNow, 0.05f);
    for (int i = 0; i < n; ++i)
    {
        float peak = 0.0f;
        for (int c = 0; c < nCh; ++c)
            peak = std::max (peak, std::abs (io[c][i]));
        if (active)
        {
            for (int k = 0; k < 8; ++k)
            {
                const float yl = (float) p.dualCabBands[2][k].process ((double) left[i]);
                const float yr = (float) p.dualCabBands[3][k].process ((double) right[i]);
                auto& power = p.dualCabOutPower[(size_t) k];
                power += alpha * (0.5 * ((double) yl * yl + (double) yr * yr) - power);
            }
            if (p.dualCabMatch)
                p.dualCabPeak = std::max (d * p.dualCabPeak, peak / level);
        }
        if (measuring)
            p.dualCabMeasurePeak = std::max (d * p.dualCabMeasurePeak, peak / level);
    }
}

} // namespace vorn
