#include "WarmthSaturator.h"

#include "engine/Params.h"
#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn
{

void WarmthSaturator::run (VornProcessor& proc, float* const* io, int nCh, int length) noexcept
{
    // A touch of even and odd harmonics that follows the rig's gain but never its level.
    if (proc.isChainB || ! proc.harmWarmth)
    {
        proc.warmthReady = false;
        return;
    }
    const bool frozen = proc.paramsFrozen;
    float db = frozen ? proc.frozenRigTrimDb : proc.rigTrimDb.load();
    if (proc.raw (rp::ampOn) <= 0.5f)
        db += 2.0f;
    if (frozen ? proc.frozenMatchOn : proc.matchOn.load())
        db += frozen ? proc.frozenMatchDb : proc.matchDb.load();
    const float target = db < -40.0f ? 0.01f : std::pow (10.0f, std::min (db, 40.0f) / 20.0f);

    float g0 = proc.warmthGain;
    if (! proc.warmthReady)
    {
        std::memset (proc.warmthState, 0, sizeof (proc.warmthState));
        proc.warmthReady = true;
        g0 = target;
    }
    const float g1 = g0 + (target - g0) * (1.0f - std::exp (-(float) length / (0.05f * (float) proc.sampleRate)));
    proc.warmthGain = g1;

    // The filter states live in locals for the loop: written through references into the
    // processor, every store to the output would make the compiler reload them.
    const float a = proc.warmthPre, c = proc.warmthHp, b = proc.warmthLp, hpGain = proc.warmthHpGain;
    for (int ch = 0; ch < std::min (nCh, 2); ++ch)
    {
        float* const state = proc.warmthState[ch];
        float xPrev = state[0], p = state[1], yPrev = state[2], hPrev = state[3], lPrev = state[4];
        float* const x = io[ch];
        for (int j = 0; j < length; ++j)
        {
            const float in = x[j];
            const float xf = (1.0f - a) * in + a * xPrev;
            const float g = g0 + (float) (j + 1) * (g1 - g0) / (float) length;
            const float u = juce::jlimit (-1.25f, 1.25f, g * xf);
            // (F(u) - F(p)) / (u - p) for F(u) = 0.16u^3 - 0.12u^4 + 0.032u^5 - (0.08/6)u^6,
            // written with the power sums S_k = sum u^i p^(k-i), so u == p needs no special case.
            const float s2 = u * u + u * p + p * p;
            const float s3 = u * s2 + p * p * p;
            const float s4 = u * s3 + p * p * p * p;
            const float s5 = u * s4 + p * p * p * p * p;
            const float y = 0.16f * s2 - 0.12f * s3 + 0.032f * s4 - (0.08f / 6.0f) * s5;
            const float h = c * hPrev + hpGain * (y - yPrev);
            const float l = (1.0f - b) * h + b * lPrev;
            x[j] = in + l / g;
            xPrev = xf;
            p = u;
            yPrev = y;
            hPrev = h;
            lPrev = l;
        }
        state[0] = xPrev;
        state[1] = p;
        state[2] = yPrev;
        state[3] = hPrev;
        state[4] = lPrev;
    }
}

} // namespace vorn
