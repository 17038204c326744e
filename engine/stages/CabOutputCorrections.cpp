/*
 * Finishes the signal behind the cabinet, in place and on one or two channels.
 * CabOutputCorrections::run applies chain A's transposition shaping, adds the clean bass bands
 * back and ends with the ultra boosts, so those boosts also act on the returned bass. It relies on
 * earlier stages of the same chunk: BassSplitStage fills bassSplit and sets bassSplitWritten, and
 * AmpStage leaves the latency, the follow gain and the active model. CabOutputCorrections::prepare
 * has to set the filters and ultraStep for the sample rate before the boosts can run.
 */
#include "CabOutputCorrections.h"

#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{
namespace
{
constexpr int kDivezi = 4; // the DIVEZI DO bass amp's model number
} // namespace

int CabOutputCorrections::bassDelay (int ampLatency) noexcept
{
    return juce::jlimit (0, 8191, ampLatency);
}

float CabOutputCorrections::bassLowGain (float bxLow, bool follow, float followGain) noexcept
{
    if (bxLow <= 0.005f)
        return 0.0f;
    // Knob 0.5 gives 5.5 dB times the follow gain here, against -12 dB in the fixed law below. At
    // 0.005 or less the band is fully muted.
    if (follow)
        return std::pow (10.0f, (5.5f + 24.0f * (bxLow - 0.5f)) / 20.0f) * followGain;
    return std::pow (10.0f, (-30.0f + 36.0f * bxLow) / 20.0f);
}

float CabOutputCorrections::bassDiGain (float bxDi, bool follow, float followGain) noexcept
{
    if (bxDi <= 0.005f)
        return 0.0f;
    return std::pow (10.0f, (-30.0f + 36.0f * bxDi) / 20.0f) * (follow ? followGain : 1.0f);
}

void CabOutputCorrections::run (VornProcessor& p, float* left, float* right, int n) noexcept
{
    // Transposition shaping (chain A): the decay gains the analysis queued before the shifter.
    if (! p.isChainB)
        p.transposeShape.apply (left, right, n);
    if (p.bassSplitWritten)
        bassRecombination (p, left, right, n);
    ultra (p, left, right, n);
}

void CabOutputCorrections::bassRecombination (VornProcessor& p, float* left, float* right, int n) noexcept
{
    const int length = (int) p.bassRing.size();
    // Held below the ring's length so the read position cannot wrap onto the sample just written.
    const int delay = std::min (bassDelay (p.ampLatency), length - 1);
    const float lowTarget = bassLowGain (p.raw (rp::bxLow), p.bassFollowOn, p.bassFollowGain);
    const float diTarget = bassDiGain (p.raw (rp::bxDi), p.bassFollowOn, p.bassFollowGain);
    if (lowTarget != p.bassLowGain.getTargetValue())
        p.bassLowGain.setTargetValue (lowTarget);
    if (diTarget != p.bassDiGain.getTargetValue())
        p.bassDiGain.setTargetValue (diTarget);

    const float* low = p.bassSplit.getReadPointer (0);
    const float* di = p.bassSplit.getReadPointer (1);
    float* ring = p.bassRing.data();
    int w = p.bassRingWrite;
    for (int i = 0; i < n; ++i)
    {
        // Written before it is read, so a delay of 0 returns this very sample. With a ring of
        // 8192, delay 100 and w 30, the read lands on 8122, written 100 samples ago.
        ring[w] = low[i] * p.bassLowGain.getNextValue() + di[i] * p.bassDiGain.getNextValue();
        // The amp's latency delays the played signal; the clean bands wait as long.
        const float r = ring[(length - delay + w) % length];
        w = (w + 1) % length;
        left[i] += r;
        if (right != nullptr)
            right[i] += r;
    }
    p.bassRingWrite = w;
}

void CabOutputCorrections::ultra (VornProcessor& p, float* left, float* right, int n) noexcept
{
    const bool divezi = p.ampModelActive == kDivezi;
    // Another model leaves early only once both amounts are 0; until then the boosts still have to
    // ramp out.
    if (! divezi && p.ultraLoAmount == 0.0f && p.ultraHiAmount == 0.0f)
        return;

    // Below -66 dBFS of input the boosts would only lift hiss; they are in by -54 dBFS.
    const float f = juce::jlimit (0.0f, 1.0f, (p.inputPeak.load (std::memory_order_relaxed) - 0.0005f) / 0.0015f);
    const bool loOn = p.raw (rp::qbUltraLo) > 0.5f, hiOn = p.raw (rp::qbUltraHi) > 0.5f;
    // f scales the boost with the input: a peak of 0.00125 gives 0.5, so half the boost.
    const float loTarget = divezi && loOn ? f : 0.0f;
    const float hiTarget = divezi && hiOn ? f : 0.0f;
    // With chain A's swap gain at 0 and no swap fade running, the amounts can jump to their
    // targets without a ramp.
    if (! p.isChainB && p.swapGain <= 0.0f && ! p.swapFading)
    {
        p.ultraLoAmount = loTarget;
        p.ultraHiAmount = hiTarget;
    }

    float* channels[2] { left, right };
    const int nCh = right != nullptr ? 2 : 1;
    if (p.ultraLoAmount == 0.0f && p.ultraHiAmount == 0.0f && divezi && ! loOn && ! hiOn)
    {
        // Idle, but the filters keep listening so a switch turns on without a start-up thump.
        for (int c = 0; c < nCh; ++c)
            for (int i = 0; i < n; ++i)
            {
                double y = channels[c][i];
                for (auto& s : p.ultraLo[c])
                    y = s.process (y);
                double z = channels[c][i];
                for (auto& s : p.ultraHi[c])
                    z = s.process (z);
            }
        return;
    }

    const float step = p.ultraStep;
    // Rounding must not leave a last sliver after the full 20 ms.
    auto toward = [step] (float value, float target)
    {
        if (std::abs (target - value) <= step * 1.05f)
            return target;
        return value < target ? value + step : value - step;
    };
    for (int i = 0; i < n; ++i)
    {
        p.ultraLoAmount = toward (p.ultraLoAmount, loTarget);
        p.ultraHiAmount = toward (p.ultraHiAmount, hiTarget);
        // The amounts move once per sample, outside this loop, so both channels get the same
        // boost.
        for (int c = 0; c < nCh; ++c)
        {
            const double x = channels[c][i];
            double y = x;
            for (auto& s : p.ultraLo[c])
                y = s.process (y);
            // Amount 0 leaves x, 1 gives the filtered signal at its gain. The high section then
            // takes u, so the two boosts work in series.
            const double u = x + p.ultraLoAmount * (VornProcessor::kUltraLoGain * y - x);
            double z = u;
            for (auto& s : p.ultraHi[c])
                z = s.process (z);
            channels[c][i] = (float) (u + p.ultraHiAmount * (z - u));
        }
    }
}

// Clears the filter states and both amounts, so it belongs where playback is being set up; in
// mid-signal it would cut an active boost off at once.
void CabOutputCorrections::prepare (VornProcessor& p) noexcept
{
    const double sr = p.sampleRate;
    p.ultraStep = 1.0f / (float) (0.02 * sr);
    for (int c = 0; c < 2; ++c)
    {
        auto& lo = p.ultraLo[c];
        lo[0].highPass (sr, 30.0, 0.70710678);
        lo[1].highPass (sr, 30.0, 0.70710678);
        lo[2].peak (sr, 50.0, 0.9, 12.0);
        lo[3].peak (sr, 450.0, 0.8, -2.0);
        auto& hi = p.ultraHi[c];
        // The corner stays at or below 0.4 of the sample rate: 4500 Hz at 48 kHz, but 3200 Hz at 8
        // kHz.
        hi[0].highShelf (sr, std::max (5.0, std::min (0.4 * sr, 4500.0)), 8.0, 0.9);
        hi[1].peak (sr, 650.0, 0.7, -2.0);
        for (auto& s : lo)
            s.reset();
        for (auto& s : hi)
            s.reset();
    }
    p.ultraLoAmount = p.ultraHiAmount = 0.0f;
}

} // namespace vorn
