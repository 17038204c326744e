/*
 * Two envelopes of the clean input are weighed against a threshold just above the learnt noise
 * floor, and the result steers how far the output leans towards its low-passed copy. That same
 * blend amount feeds back into the learning, because the trackers are told the input is at rest
 * once taming is nearly complete. prepare() has to run first, since it designs the filters and
 * starts the trackers.
 */
#include "HissTamer.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{
inline bool measured (float dB) noexcept
{
    return dB > -150.0f;
}
} // namespace

void HissTamer::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    for (auto& s : smooth)
    {
        s.lowPass (rate, std::min (1200.0, 0.49 * rate), 0.70710678);
        s.reset();
    }
    for (auto& s : detect)
    {
        s.highPass (rate, std::min (1500.0, 0.49 * rate), 0.70710678);
        s.reset();
    }
    inputFloor.prepareToPlay (rate);
    bandFloor.prepareToPlay (rate);
    env1 = env10 = 0.0f;
    amount = 0.0f;
    hold = 0.0f;
    bandPower = inPower = 0.0f;
}

float HissTamer::thresholdDb() const noexcept
{
    const float F = inputFloor.estimate, G = bandFloor.estimate, S = inputFloor.confirmed;
    // Steady noise that lies mostly above 1500 Hz is hiss: the threshold may sit higher.
    const bool hiss = measured (F) && measured (G) && measured (S) && F >= S - 3.0f && G >= F - 8.0f;
    // A floor of -80 dB gives a threshold of -70. A floor of -50 gives -50 through the lower
    // ceiling, or -40 when it counts as hiss.
    return std::min (hiss ? kMaxHissDb : kMaxFloorDb, F) + 10.0f;
}

void HissTamer::process (const float* in, float* x, int n, bool off) noexcept
{
    if (off)
    {
        amount = 0.0f;
        hold = 0.0f;
        return;
    }

    const bool floorKnown = measured (inputFloor.estimate);
    const float T = thresholdDb();
    auto e = [this] (double t) { return (float) std::exp (-1.0 / (t * rate)); };
    const float c1 = e (0.001), c10 = e (0.01), cUp = e (0.15), cDown = e (0.0003), c50 = e (0.05);
    const float holdLen = (float) (0.15 * rate);

    for (int i = 0; i < n; ++i)
    {
        const float v = in[i];
        const float p = v * v;
        env1 = c1 * env1 + (1.0f - c1) * p;
        env10 = c10 * env10 + (1.0f - c10) * p;
        // Filtered even while amount is zero, so the filter state already fits the signal when the
        // crossfade begins.
        const float s = (float) smooth[1].process ((double) (float) smooth[0].process ((double) x[i]));

        float J = 0.0f;
        if (floorKnown)
        {
            if (10.0f * std::log10 (env1 + 1.0e-20f) > T)
                hold = holdLen;
            // Depth grows over the 8 dB below the threshold: with T at -70, a 10 ms level of -74
            // gives 0.5 and -78 or less gives 1.
            if (hold > 0.0f)
                hold -= 1.0f;
            else
                J = std::clamp ((T - 10.0f * std::log10 (env10 + 1.0e-20f)) / 8.0f, 0.0f, 1.0f);
        }
        // Releases within a fraction of a millisecond, engages over about 150 ms.
        const float k = J < amount ? cDown : cUp;
        amount = k * amount + (1.0f - k) * J;
        if (amount < 1.0e-5f)
            amount = 0.0f;

        const float h = (float) detect[1].process (detect[0].process ((double) v));
        bandPower = c50 * bandPower + (1.0f - c50) * h * h;
        inPower = c50 * inPower + (1.0f - c50) * p;
        // 0.158 is -8 dB in power, the same share thresholdDb() asks of the two floors.
        const bool share = bandPower >= 0.158f * inPower;
        const bool settled = amount > 0.99f && share;
        inputFloor.push (v, settled, share);
        bandFloor.push (h, settled, share);

        if (amount > 0.0f)
            x[i] += amount * (s - x[i]);
    }
}

} // namespace vorn::dsp
