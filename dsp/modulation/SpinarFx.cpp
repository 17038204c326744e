/*
 * Wraps the rotary core for mono or stereo buffers. Each piece of up to 256 samples is copied dry,
 * run through the core in place, then rebuilt from its mid and scaled side and blended with the
 * dry copy. A mono buffer borrows a scratch right channel and a width target of 0, which folds the
 * core's two sides into their mid.
 */
#include "SpinarFx.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

void SpinarFx::prepare (double sampleRate)
{
    spinar.prepare (sampleRate);
    widthSmooth = mixSmooth = -1.0f;
    sr = (float) sampleRate;
}

void SpinarFx::process (float* const* ch, int nch, int n, bool fast, float drive, float balance, float width,
                        float mix) noexcept
{
    const bool stereo = nch >= 2;
    const float widthTarget = stereo ? width : 0.0f;
    // widthSmooth alone marks both smoothers as unset: gliding between targets of 0..1 never takes
    // it below 0.
    if (widthSmooth < 0.0f)
    {
        widthSmooth = widthTarget;
        mixSmooth = mix;
    }
    // 25 ms time constant, 1200 samples at 48 kHz.
    const float a = 1.0f - std::exp (-1.0f / (0.025f * sr));
    constexpr float wetGain = 1.53108752f;  // +3.7 dB

    for (int at = 0; at < n; at += kPiece)
    {
        const int m = std::min (kPiece, n - at);
        float* l = ch[0] + at;
        float* r = stereo ? ch[1] + at : monoRight;
        std::copy (l, l + m, dry[0]);
        if (stereo)
            std::copy (r, r + m, dry[1]);
        else
            std::copy (l, l + m, monoRight);

        spinar.process (l, r, m, fast, drive, balance);

        for (int i = 0; i < m; ++i)
        {
            widthSmooth += a * (widthTarget - widthSmooth);
            mixSmooth += a * (mix - mixSmooth);
            const float wL = wetGain * l[i], wR = wetGain * r[i];
            const float mid = 0.5f * (wL + wR);
            const float side = widthSmooth * 0.5f * (wL - wR);
            l[i] = dry[0][i] + mixSmooth * (mid + side - dry[0][i]);
            if (stereo)
                r[i] = dry[1][i] + mixSmooth * (mid - side - dry[1][i]);
        }
    }
}

} // namespace vorn::dsp
