/*
 * Routes each block to one of three chorus voicings, and to two of them while a change is being
 * blended. `process` detects the change, re-prepares the incoming voicing so that it starts from
 * empty lines, and tracks progress in fadeDone and fade. `switchOn` sets the voicing ahead of
 * `process`, which then sees no change and starts no blend.
 */
#include "OrbitVoices.h"

#include <algorithm>

namespace vorn::dsp
{

void OrbitVoices::prepare (double sampleRate, int maxBlock)
{
    sr = sampleRate;
    orbit.prepare (sr);
    bbd.prepare (sr);
    dim.prepare (sr);
    fade = 1.0f;
    for (auto& s : scratch)
        s.assign ((size_t) std::max (1, maxBlock), 0.0f);
}

void OrbitVoices::restart() noexcept
{
    for (int v = 0; v < 3; ++v)
        prepareVoice (v);
    previous = current;
    fade = 1.0f;
    fadeDone = 0;
}

void OrbitVoices::prepareVoice (int v) noexcept
{
    // At the rate already prepared the lines keep their length, so this allocates nothing.
    if (v == 0)
        orbit.prepare (sr);
    else if (v == 1)
        bbd.prepare (sr);
    else
        dim.prepare (sr);
}

void OrbitVoices::runVoice (int v, float* const* ch, int nch, int n, float rate, float depth, float mix) noexcept
{
    if (v == 0)
        orbit.processStereo (ch, nch, n, rate, depth, mix);
    else if (v == 1)
        bbd.processStereo (ch, nch, n, rate, depth, mix);
    else
        dim.processStereo (ch, nch, n, rate, depth, mix);
}

// A voicing that was already selected keeps its LFO and smoother state; the recent input is
// written on after what its lines hold.
void OrbitVoices::switchOn (int voice, const float* recentInput, int count) noexcept
{
    const int v = std::clamp (voice, 0, 2);
    if (v != current)
    {
        current = previous = v;
        fade = 1.0f;
        prepareVoice (v);
    }

    if (v == 0)
        orbit.prime (recentInput, count);
    else if (v == 1)
        bbd.prime (recentInput, count);
    else
        dim.prime (recentInput, count);
}

void OrbitVoices::process (int voice, float* const* ch, int nch, int n, float rate, float depth, float mix) noexcept
{
    const int v = std::clamp (voice, 0, 2);
    if (v != current)
    {
        previous = current;
        current = v;
        fade = 0.0f;
        fadeDone = 0;
        prepareVoice (current);
    }

    const int channels = std::clamp (nch, 1, 2);
    // A block too long for the copies drops the blend, and the new voicing takes over at once.
    if (fade < 1.0f && (int) scratch[0].size() >= n)
    {
        float* copy[2] = { scratch[0].data(), scratch[1].data() };
        // The outgoing voicing needs the dry input, and the incoming one overwrites ch in place,
        // so the copy comes first.
        for (int c = 0; c < channels; ++c)
            std::copy (ch[c], ch[c] + n, copy[c]);

        runVoice (previous, copy, channels, n, rate, depth, mix);
        runVoice (current, ch, channels, n, rate, depth, mix);

        // Positions are counted in samples so the blend ends exactly after 25 ms, however
        // the blocks divide it.
        const double fadeSamples = 0.025 * sr;
        for (int i = 0; i < n; ++i)
        {
            // At 48 kHz the blend is 1200 samples long: sample 300 has t = 0.25 and s = 0.156,
            // sample 600 has 0.5 for both, and sample 1200 reaches 1.
            const float t = (float) std::min (1.0, (double) (fadeDone + i + 1) / fadeSamples);
            const float s = t * t * (3.0f - 2.0f * t);
            for (int c = 0; c < channels; ++c)
                ch[c][i] = copy[c][i] + s * (ch[c][i] - copy[c][i]);
        }
        fadeDone += n;
        fade = (float) std::min (1.0, (double) fadeDone / fadeSamples);
        return;
    }

    fade = 1.0f;
    runVoice (current, ch, channels, n, rate, depth, mix);
}

} // namespace vorn::dsp
