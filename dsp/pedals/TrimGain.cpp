/*
 * Scales audio in place by a gain that closes part of the distance to its target each chunk, with
 * targets picked from bits of a correction word.
 */
#include "TrimGain.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

void TrimGain::apply (float* const* ch, int nch, int n, float target, double sampleRate) noexcept
{
    apply (gain, ch, nch, n, target, sampleRate);
}

void TrimGain::apply (float& state, float* const* ch, int nch, int n, float target, double sampleRate) noexcept
{
    if (n <= 0 || (state == 1.0f && target == 1.0f))
        return;

    const float from = state;
    // A 480-sample chunk at 48 kHz covers 480/1440, a third of the remaining distance; the min
    // lands chunks of 30 ms or more on the target.
    float to = state + (target - state) * std::min (1.0f, (float) n / (float) (0.03 * sampleRate));
    // The snap ends the ever smaller steps, so the early return can see exactly 1.
    if (std::abs (to - target) <= 0.00001f)
        to = target;
    state = to;

    const float step = (to - from) / (float) n;
    for (int c = 0; c < nch; ++c)
        for (int i = 0; i < n; ++i)
            ch[c][i] *= from + step * (float) (i + 1);
}

float TrimGain::cepheidTarget (uint32_t corrections, bool chorusOn) noexcept
{
    if ((corrections & 2u) == 0)
        return 1.0f;
    // -6.5 dB with the chorus on, -2.9 dB with it off.
    return chorusOn ? (float) std::pow (10.0, -0.325) : (float) std::pow (10.0, -0.145);
}

float TrimGain::orbitTarget (uint32_t corrections, int voice) noexcept
{
    return (corrections & 8u) != 0 && voice == 0 ? (float) std::pow (10.0, -0.01) : 1.0f;
}

float TrimGain::crescentTarget (uint32_t corrections, bool blockOn) noexcept
{
    return (corrections & 16u) != 0 && ! blockOn ? (float) std::pow (10.0, 0.055) : 1.0f;
}

} // namespace vorn::dsp
