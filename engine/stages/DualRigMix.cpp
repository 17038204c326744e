#include "DualRigMix.h"

#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

namespace
{
constexpr float kSqrt2 = 1.41421356f;
constexpr float kQuarterPi = 0.78539816f;
constexpr float kWeightStep = 0.0005f;   // mono-bass weights: a time constant of 2000 samples

/** The longest delay a line of `size` samples can read with the cubic's four points. */
float maxDelay (int size) noexcept
{
    return (float) (size - 4);
}
} // namespace

float DualRigMix::readDelayed (const float* line, int mask, int written, float delay) noexcept
{
    if (delay <= 0.001f)
        return line[written];
    const int k = (int) delay;
    const float f = delay - (float) k;
    if (delay < 2.0f)
    {
        const float y0 = line[(written - k) & mask];
        const float y1 = line[(written - k - 1) & mask];
        return y0 + f * (y1 - y0);
    }
    const int p = written - k - (f > 0.0f ? 1 : 0);
    const float t = f > 0.0f ? 1.0f - f : 0.0f;
    const float ym1 = line[(p - 1) & mask], y0 = line[p & mask], y1 = line[(p + 1) & mask], y2 = line[(p + 2) & mask];
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
    return y0 + t * (c1 + t * (c2 + t * c3));
}

void DualRigMix::run (VornProcessor& a, float* const* io, int nCh, int nOut, int n) noexcept
{
    if (a.chainB == nullptr)
        return;
    auto& b = *a.chainB;

    // Chain B never runs its own gate, EQs, delay, reverb or harmoniser (chain A runs them once
    // on the mix) and always hears the input through chain A's calibration.
    for (size_t k = 0; k < 6; ++k)
        if (a.chainBForced[k] != nullptr)
            a.chainBForced[k]->store (0.0f);
    if (a.chainBForced[6] != nullptr)
        a.chainBForced[6]->store (a.raw (rp::inCal));

    // Chain B may swap models only while chain A is silent, or while B is not heard at all.
    b.swapWindowB = a.swapWindowA || a.dualAmount.getCurrentValue() <= 0.0f;

    float* channels[2] { a.chainBInput.getWritePointer (0), a.chainBInput.getWritePointer (1) };
    juce::AudioBuffer<float> bBuffer (channels, 2, n);   // refers to chainBInput, no copy
    juce::MidiBuffer noMidi;
    b.processBlock (bBuffer, noMidi);

    mixChains (a, io, nCh, nOut, n);
}

void DualRigMix::mixChains (VornProcessor& a, float* const* io, int nCh, int nOut, int n) noexcept
{
    if (a.chainB == nullptr)
        return;
    auto& b = *a.chainB;

    a.dualGainA.setTargetValue (std::pow (10.0f, a.raw (rp::aLevel) / 20.0f));
    a.dualGainB.setTargetValue (std::pow (10.0f, a.raw (rp::bLevel) / 20.0f));
    a.dualPanA.setTargetValue (a.raw (rp::aPan));
    a.dualPanB.setTargetValue (a.raw (rp::bPan));
    a.dualPhaseB.setTargetValue (a.raw (rp::bPhase) > 0.5f ? -1.0f : 1.0f);

    // Latency: the pair reports the slower chain, and the faster one waits for it.
    const int latA = a.ampLatency, latB = b.ampLatency;
    const int pair = std::max (latA, latB);
    a.ampLatencyPublished.store (pair);   // reported to the host from the message thread
    const float delayB = (float) std::max (0, latA - latB) + a.raw (rp::bDelay) * 0.001f * (float) a.sampleRate;
    a.dualDelayB.setTargetValue (std::min (delayB, maxDelay (a.dualLineBMask + 1)));
    a.dualDelayA.setTargetValue (std::min ((float) std::max (0, latB - latA), maxDelay (a.dualLineAMask + 1)));
    if (a.dualMixSnap)
    {
        // A dual rig just loaded mixes its chains as it does on a fresh processor: its levels,
        // pans and delays do not glide from the rig before (the delays' 0.8 s glide would comb
        // the two chains for most of a second).
        a.dualMixSnap = false;
        for (auto* ramp : { &a.dualGainA, &a.dualGainB, &a.dualPanA, &a.dualPanB, &a.dualPhaseB, &a.dualDelayA, &a.dualDelayB })
            ramp->setCurrentAndTargetValue (ramp->getTargetValue());
    }

    const bool bassMode = a.bassAmount.getTargetValue() > 0.0f || a.bassAmount.isSmoothing()
                       || a.bassAmount.getCurrentValue() > 0.0f;
    const bool mono = nOut < 2 || bassMode;
    const bool hardSplit = a.raw (rp::aPan) <= -0.99f && a.raw (rp::bPan) >= 0.99f;
    mix (a, io, nCh, nOut, n, mono, hardSplit);
}

void DualRigMix::mix (VornProcessor& a, float* const* io, int nCh, int nOut, int n, bool mono, bool hardSplit) noexcept
{
    const float* bIn[2] { a.chainBInput.getReadPointer (0), a.chainBInput.getReadPointer (1) };
    float* lineAL = a.dualLineA[0].data();
    float* lineAR = a.dualLineA[1].data();
    float* lineBL = a.dualLineB[0].data();
    float* lineBR = a.dualLineB[1].data();
    const int maskA = a.dualLineAMask, maskB = a.dualLineBMask;
    const float maxA = maxDelay (maskA + 1), maxB = maxDelay (maskB + 1);
    int wA = a.dualLineAWrite, wB = a.dualLineBWrite;
    float split = a.dualSplit[0], louder = a.dualSplit[1];
    auto& low = a.dualCrossoverLow;
    auto& high = a.dualCrossoverHigh;

    // Pan laws change only while a pan glides.
    float panA = 2.0f, panB = 2.0f, cosA = 0.0f, sinA = 0.0f, cosB = 0.0f, sinB = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const float d = a.dualAmount.getNextValue();
        const float gA = a.dualGainA.getNextValue();
        const float gB = a.dualGainB.getNextValue() * a.dualPhaseB.getNextValue();
        const float pA = a.dualPanA.getNextValue();
        const float pB = a.dualPanB.getNextValue();
        const float delayA = std::min (a.dualDelayA.getNextValue(), maxA);
        const float delayB = std::min (a.dualDelayB.getNextValue(), maxB);

        lineBL[wB] = bIn[0][i];
        lineBR[wB] = bIn[1][i];
        lineAL[wA] = io[0][i];
        lineAR[wA] = nCh >= 2 ? io[1][i] : io[0][i];
        const float BL = readDelayed (lineBL, maskB, wB, delayB);
        const float BR = readDelayed (lineBR, maskB, wB, delayB);
        const float AL = readDelayed (lineAL, maskA, wA, delayA);
        const float AR = readDelayed (lineAR, maskA, wA, delayA);
        wA = (wA + 1) & maskA;
        wB = (wB + 1) & maskB;

        // A chain panned toward one side narrows, and fully to one side it is summed to mono.
        const float nA = std::min (1.0f, std::abs (pA)), nB = std::min (1.0f, std::abs (pB));
        const float mA = 0.5f * (AL + AR), mB = 0.5f * (BL + BR);
        const float aL = AL + nA * (mA - AL), aR = AR + nA * (mA - AR);
        const float bL = BL + nB * (mB - BL), bR = BR + nB * (mB - BR);

        if (pA != panA)
        {
            panA = pA;
            cosA = std::cos (kQuarterPi * (1.0f + pA));
            sinA = std::sin (kQuarterPi * (1.0f + pA));
        }
        if (pB != panB)
        {
            panB = pB;
            cosB = std::cos (kQuarterPi * (1.0f + pB));
            sinB = std::sin (kQuarterPi * (1.0f + pB));
        }
        float L = kSqrt2 * (gA * cosA * aL + gB * cosB * bL);
        float R = kSqrt2 * (gA * sinA * aR + gB * sinB * bR);

        if (! mono)
        {
            // Two rigs split hard left and right share one bass in the middle: the louder
            // chain's lows under 120 Hz go to both sides.
            const float splitTarget = hardSplit && std::abs (gA) > 0.01f && std::abs (gB) > 0.01f ? 1.0f : 0.0f;
            const float louderTarget = std::abs (gA) >= std::abs (gB) ? 1.0f : 0.0f;
            split += kWeightStep * (splitTarget - split);
            louder += kWeightStep * (louderTarget - louder);
            const float x = bL + louder * (aL - bL);
            const float y = (float) low[1].process (low[0].process (x));
            const float Lf = (float) high[1].process (high[0].process (L));
            const float Rf = (float) high[3].process (high[2].process (R));
            if (split > 0.0001f)
            {
                L += split * (Lf + kSqrt2 * gA * y - L);
                R += split * (Rf + kSqrt2 * gB * y - R);
            }
        }

        if (nOut < 2)
        {
            const float v = AL + d * (0.5f * (L + R) - AL);
            for (int c = 0; c < nCh; ++c)
                io[c][i] = v;
        }
        else
        {
            io[0][i] = AL + d * (L - AL);
            if (nCh >= 2)
                io[1][i] = AR + d * (R - AR);
        }
    }

    a.dualLineAWrite = wA;
    a.dualLineBWrite = wB;
    a.dualSplit = { split, louder };
}

} // namespace vorn
