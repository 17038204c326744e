/*
 * Turns each input sample into three modulated taps per channel and mixes them with the dry
 * signal. Knob values reach the loop through one-pole smoothers, the sweep phases and the delay
 * width follow from those, and the summed taps pass a tanh and two band filters before `OrbitMix`
 * weighs dry against wet. `prepare` must run first: it leaves depth1 and width negative, which
 * makes the next `processStereo` adopt its settings at once. `prime` can come between the two, as
 * it touches just the lines and their input filters.
 */
#include "Orbit.h"
#include "LfoMath.h"
#include "dsp/core/MathConstants.h"
#include "dsp/core/PairSinCos.h"
#include "dsp/core/PairTanh.h"

#include <algorithm>

namespace vorn::dsp
{
namespace
{
constexpr float kBaseMs[3] = { 7.0f, 5.3f, 8.8f };
constexpr float kWeight[3] = { 0.72f, 0.5f, 0.5f };

} // namespace

void Orbit::prepare (double sampleRate)
{
    sr = sampleRate;
    // The longest read is 8.8 ms base + 0.2 ms drift + 3.5 ms width = 12.5 ms, well inside 30 ms.
    // A read beyond the ring's length would wrap onto newer samples.
    const int length = (int) (0.03 * sr) + 12;
    lineL.setSize (length);
    lineR.setSize (length);

    for (auto* s : { &inLowL, &inLowR })
        s->lowPass (sr, 9000.0, 0.7071);
    for (auto* s : { &wetLowL, &wetLowR })
        s->lowPass (sr, 6800.0, 0.6);
    for (auto* s : { &wetHighL, &wetHighR })
        s->highPass (sr, 180.0, 0.7071);
    sideHigh.highPass (sr, 250.0, 0.7071);
    for (auto* s : { &inLowL, &inLowR, &wetLowL, &wetLowR, &wetHighL, &wetHighR, &sideHigh })
        s->reset();

    phases[0] = 0.0;
    phases[1] = 1.0 / 3.0;
    phases[2] = 2.0 / 3.0;
    depth1 = -1.0f;
    width = -1.0f;
    rateSmooth = 0.0f;
    for (int j = 0; j < 3; ++j)
        drift[j] = driftTarget[j] = driftStage1[j] = 0.0f;
    driftCountdown = 0;
    randomState = 202374881u;
}

void Orbit::prime (const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        lineL.write ((float) inLowL.process (samples[i]));
        lineR.write ((float) inLowR.process (samples[i]));
    }
}

void Orbit::processStereo (float* const* ch, int nch, int n, float rate, float depth, float mix) noexcept
{
    const float hz = rate < 0.0f ? 0.08f : 0.08f * std::pow (80.0f, std::min (1.0f, rate));
    const float increment = hz / (float) sr;

    const float aDepth = follow (0.04, sr);
    const float aMix = follow (0.02, sr);
    const float aRate = follow (0.08, sr);
    const float aDrift = follow (1.2, sr);
    const int driftPeriod = (int) (0.7 * sr);
    const float slew = (float) (2.2 / sr);
    const double samplesPerMs = sr * 0.001;

    if (depth1 < 0.0f)
    {
        depth1 = depth2 = depth;
        mixSmooth = mix;
        rateSmooth = increment;
    }
    if (n <= 0)
        return;

    const bool stereo = nch >= 2;
    float* left = ch[0];
    float* right = stereo ? ch[1] : nullptr;

    for (int i = 0; i < n; ++i)
    {
        depth1 += aDepth * (depth - depth1);
        depth2 += aDepth * (depth1 - depth2);
        mixSmooth += aMix * (mix - mixSmooth);
        rateSmooth += aRate * (increment - rateSmooth);

        if (driftCountdown >= 2)
        {
            --driftCountdown;
        }
        else
        {
            for (int j = 0; j < 3; ++j)
            {
                randomState = 1664525u * randomState + 1013904223u;
                // The top 24 bits run from 0 to 16777215, so dividing by 2^23 and taking off 1
                // gives a target from -1 to just below 1; the two smoothers below keep drift in
                // that range.
                driftTarget[j] = (float) (randomState >> 8) * (1.0f / 8388608.0f) - 1.0f;
            }
            driftCountdown = driftPeriod;
        }

        for (int j = 0; j < 3; ++j)
        {
            driftStage1[j] += aDrift * (driftTarget[j] - driftStage1[j]);
            drift[j] += aDrift * (driftStage1[j] - drift[j]);
        }

        // The width shrinks above ~0.43 Hz so the delay never moves faster than ~9.5 ms/s.
        const float rHz = rateSmooth * (float) sr;
        // A sine's peak speed is 2 pi times rate times width: at 1 Hz the cap is 9.5 / 6.28 = 1.51
        // ms, and at the top rate of 6.4 Hz about 0.24 ms.
        const float target = (0.03f + 0.97f * std::max (depth2, 0.0f))
                           * std::min (3.5f, 9.5f / ((float) kTwoPi * std::max (rHz, 0.05f)));
        if (width < 0.0f)
            width = target;
        else
            width += std::clamp (target - width, -slew, slew);

        const float L = left[i];
        const float R = stereo ? right[i] : L;
        lineL.write ((float) inLowL.process (L));
        lineR.write ((float) inLowR.process (R));

        // The three voices' sweeps are independent of one another: their sines and cosines two
        // at a time.
        double angle[3];
        for (int j = 0; j < 3; ++j)
        {
            // Drift moves each voice's rate by up to 5 %, so the spacing set in `prepare` wanders.
            // The step is far below 1, so one subtraction is enough to wrap.
            phases[j] += (double) (rateSmooth * (1.0f + 0.05f * drift[j]));
            if (phases[j] >= 1.0)
                phases[j] -= 1.0;
            angle[j] = kTwoPi * phases[j];
        }
        double sine[4], cosine[4];
        PairSinCos::run (angle[0], angle[1], sine[0], cosine[0], sine[1], cosine[1]);
        PairSinCos::run (angle[2], 0.0, sine[2], cosine[2], sine[3], cosine[3]);

        float accL = 0.0f, accR = 0.0f;
        for (int j = 0; j < 3; ++j)
        {
            const float base = kBaseMs[j] + 0.2f * drift[j];
            accL += kWeight[j] * lineL.read ((double) (base + width * (float) sine[j]) * samplesPerMs);
            if (stereo)
                accR += kWeight[j] * lineR.read ((double) (base + width * (float) cosine[j]) * samplesPerMs);
        }

        const OrbitMix law (mixSmooth);
        const float m = mixSmooth;
        float softL, softR;
        // 1.5 in and 2/3 out leave quiet signals at unity gain while the wet sum is held within
        // +-2/3.
        PairTanh::run (1.5f * accL, 1.5f * accR, softL, softR);
        const float wL = (float) wetHighL.process ((float) wetLowL.process ((2.0f / 3.0f) * softL));
        if (! stereo)
        {
            left[i] = law.norm * (law.dry * L + m * wL);
            continue;
        }

        const float wR = (float) wetHighR.process ((float) wetLowR.process ((2.0f / 3.0f) * softR));
        const float mid = 0.5f * (wL + wR);
        // The high-pass acts on the difference alone, which cancels in left + right, so the mono
        // sum of the wet signal is unchanged by it.
        const float side = (float) sideHigh.process (0.5f * (wL - wR));
        left[i] = law.norm * (law.dry * L + m * (mid + side));
        right[i] = law.norm * (law.dry * R + m * (mid - side));
    }
}

} // namespace vorn::dsp
