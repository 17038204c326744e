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

    const float a = proc.warmthPre, c = proc.warmthHp, b = proc.warmthLp;
    for (int ch = 0; ch < std::min (nCh, 2); ++ch)
    {
        float& xPrev = proc.warmthState[ch][0];
        float& p = proc.warmthState[ch][1];
        float& yPrev = proc.warmthState[ch][2];
        float& hPrev = proc.warmthState[ch][3];
        float& lPrev = proc.warmthState[ch][4];
        for (int j = 0; j < length; ++j)
        {
            const float in = io[ch][j];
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
            const float h = c * hPrev + proc.warmthHpGain * (y - yPrev);
            const float l = (1.0f - b) * h + b * lPrev;
            io[ch][j] = in + l / g;
            xPrev = xf;
            p = u;
            yPrev = y;
            hPrev = h;
            lPrev = l;
        }
    }
}

} // namespace vorn
