/*
 * Measures how many decibels the held envelope lies below a reference and turns that fall into two
 * smoothed gains, one for the lows and one for the whole signal. Each sample passes through
 * envelope, pick detection, fall, gain targets and filter in that order, and all of this state
 * carries over between blocks. prepare() must run first: process() leaves the block alone while
 * the history is empty.
 */
#include "PalmTight.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

void PalmTight::prepare (double rate)
{
    sampleRate = rate;
    env = peak = minEnv = slow = fast = ref = 0.0f;
    hold = onsetCtr = 0;
    gainFull = gainLow = 1.0f;
    const int length = (int) (0.02 * rate);
    // At least one entry, so the ring index is valid at very low rates.
    history.assign ((size_t) (length < 2 ? 1 : length), 0.0f);
    historyIndex = 0;
    lows.lowPass (rate, std::min (300.0, 0.49 * rate), 0.5);
    lows.reset();
}

void PalmTight::process (float* x, int n, float strength) noexcept
{
    // Only NaN differs from itself.
    if (! (strength == strength) || history.empty())
        return;
    const float P = strength <= 0.0f ? 4.0f : strength;
    const double fs = sampleRate;
    auto e = [fs] (double t) { return (float) std::exp (-1.0 / (t * fs)); };
    const float cEnv = e (0.008), cRef = e (0.15), cAtt = e (0.004), cFast = e (0.0005), cRel = e (0.06),
                cSlow = e (0.03);
    const int holdLen = (int) (0.025 * fs);
    const int onsetLen = (int) (0.01 * fs);
    const int ringLength = (int) history.size();
    constexpr float tiny = 1.0e-14f;
    constexpr float kThreeDb = 1.9952624f;

    for (int i = 0; i < n; ++i)
    {
        const float v = x[i];
        const float p = v * v;
        env = cEnv * env + (1.0f - cEnv) * p;
        // A maximum is held for 25 ms, so ripple between the cycles of a low note does not count
        // as a fall.
        if (env >= peak)
        {
            peak = env;
            hold = holdLen;
        }
        else if (hold <= 0)
            peak = env;
        else
            --hold;

        minEnv = std::min (minEnv, env);
        slow = cSlow * slow + (1.0f - cSlow) * env;
        fast = cFast * fast + (1.0f - cFast) * p;

        // A pick attack sets a new reference; otherwise the reference decays slowly but never
        // below the held envelope.
        float u;
        // The jump must stand out from the lowest envelope since the last pick and from the 30 ms
        // average; the constant keeps near-silence from triggering.
        if (fast > 2.0f * minEnv + 1.0e-12f && fast > 3.0f * slow && env > 2.0f * slow)
        {
            u = 10.0f * std::log10 ((env + tiny) / (peak + tiny));
            ref = env;
            minEnv = env;
            onsetCtr = onsetLen;
        }
        else
        {
            ref = std::max (cRef * ref, peak);
            u = 10.0f * std::log10 ((ref + tiny) / (peak + tiny));
        }

        // How far the held envelope fell over the last 20 ms.
        const float old = history[(size_t) historyIndex];
        // The slot is read before it is overwritten, so old is the value from one full ring
        // earlier.
        history[(size_t) historyIndex] = peak;
        historyIndex = historyIndex + 1 == ringLength ? 0 : historyIndex + 1;
        const float drop = 10.0f * std::log10 ((old + tiny) / (peak + tiny));
        float c = cRel;
        if (onsetCtr <= 0 && drop < 2.0f)
        {
            // A held, slowly decaying note: at most the 3 dB knee.
            ref = std::min (ref, kThreeDb * peak);
            const float r = 10.0f * std::log10 ((ref + tiny) / (peak + tiny));
            // With ref capped, r is at most about 3 dB, so u stays at the lower knee and neither
            // band is cut.
            u = std::min (3.0f + 0.5f * std::max (drop, 0.0f) * (r - 3.0f), r);
            c = cRef;
        }

        const float tFull = std::pow (10.0f, -std::min (P * std::max (u - 12.0f, 0.0f), 18.0f) / 20.0f);
        // At strength 4, a fall of 6 dB cuts the lows by 12 dB and the rest by nothing; at 15 dB
        // the full cut is 12 dB and the lows stop at 18 dB.
        const float tLow = std::pow (10.0f, -std::min (P * std::max (u - 3.0f, 0.0f), 18.0f) / 20.0f);
        if (onsetCtr > 0)
        {
            c = cFast;
            --onsetCtr;
        }
        // Gains drop with a 4 ms time constant and rise with c, which depends on the case chosen
        // above.
        const float kFull = tFull > gainFull ? c : cAtt;
        gainFull = kFull * gainFull + (1.0f - kFull) * tFull;
        const float kLow = tLow > gainLow ? c : cAtt;
        gainLow = kLow * gainLow + (1.0f - kLow) * tLow;

        // Runs even when nothing is cut, so the filter state is current when a cut begins.
        const float y = (float) lows.process ((double) v);
        const float m = std::min (gainFull, gainLow);
        if (gainFull < 1.0f || m < 1.0f)
            x[i] = gainFull * v - (gainFull - m) * y; // lows at m, the rest at gainFull
    }
}

} // namespace vorn::dsp
