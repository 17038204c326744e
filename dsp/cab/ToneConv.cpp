#include "ToneConv.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace vorn::dsp
{

namespace
{
// Crossfade from the old to the new response.
constexpr double kFadeSeconds = 0.04;

// A new response counts as in use once the standby reports its length; it then needs its own
// duration (at most 0.15 s) plus 0.06 s, which covers the convolution's internal 50 ms switch,
// before its output is complete.
constexpr double kSettleCapSeconds = 0.15;
constexpr double kSettleExtraSeconds = 0.06;

// A convolver may rest this long after a load: the loading thread has built the response and
// the convolution's own 50 ms switch to it is over.
constexpr double kRestAfterLoadSeconds = 0.25;

// A response that never comes into use ends the swap after this much processed audio.
constexpr double kTimeoutSeconds = 2.0;

// Lengths this close to the standby's current one would not show their arrival in the reported
// size; such responses are padded with silence first.
constexpr int kSameSizeSlack = 7;
} // namespace

ToneConv::ToneConv() = default;

void ToneConv::prepare (const juce::dsp::ProcessSpec& spec)
{
    conv[0].prepare (spec);
    conv[1].prepare (spec);
    sampleRate = spec.sampleRate;
    wet.setSize (1, (int) spec.maximumBlockSize, false, false, true);

    const int s = state.load();
    if (s == kWaiting || s == kSettling || s == kFading)
        active.store (1 - active.load());

    cancel.store (false);
    timedOut.store (false);
    activeShown.store (active.load());
    state.store (kIdle);
    resting = false;
    settleAfterLoad = (int) (kRestAfterLoadSeconds * spec.sampleRate);
    loadsSeen = loads.load() - 1; // what preparing built must be taken into use first
    runSinceLoad = 0;
    publishSizes();
}

int ToneConv::longestResponse() const noexcept
{
    int longest = 0;
    for (int c = 0; c < 2; ++c)
        longest = std::max ({ longest, irSize[c].load(), loadLength[c].load() });
    return longest;
}

void ToneConv::reset() noexcept
{
    conv[0].reset();
    conv[1].reset();
}

void ToneConv::restart (const float* ring, int mask, int end, int length) noexcept
{
    resting = false;
    const int s = state.load();
    const bool swapping = s == kWaiting || s == kSettling || s == kFading;
    const int a = active.load();
    for (int c = 0; c < 2; ++c)
        if (c == a || swapping)
            conv[c].restart (ring, mask, end, length);
}

void ToneConv::publishSizes() noexcept
{
    irSize[0].store (conv[0].getCurrentIRSize());
    irSize[1].store (conv[1].getCurrentIRSize());
}

bool ToneConv::swapIn (juce::AudioBuffer<float>&& ir, double irSampleRate)
{
    if (state.load() != kIdle)
        return false;

    const int standby = 1 - active.load();
    sizeBefore = irSize[standby].load();

    const double rate = std::max (irSampleRate, 1.0);
    const double ratio = sampleRate / rate;
    if (std::abs (std::lround (ratio * ir.getNumSamples()) - (long) sizeBefore) <= kSameSizeSlack)
    {
        const int pad = (int) std::ceil (16.0 / ratio) + 1;
        ir.setSize (1, ir.getNumSamples() + pad, true, true, false);
    }

    const int n = ir.getNumSamples();
    settleLen = (int) ((std::min ((double) n / rate, kSettleCapSeconds) + kSettleExtraSeconds) * sampleRate);
    loadLength[standby].store ((int) std::ceil (ratio * n) + 1);
    loads.fetch_add (1);

    conv[standby].loadImpulseResponse (std::move (ir), irSampleRate);
    loader.wake();

    timeoutLeft = (int) (kTimeoutSeconds * sampleRate);
    cancel.store (false);
    state.store (kWaiting); // last: publishes the counters above to the audio thread
    return true;
}

void ToneConv::loadActive (juce::AudioBuffer<float>&& ir, double irSampleRate)
{
    // While a swap runs the audio thread may hand the roles over at the end of any block. Claim
    // the swap first (abandoned, roles unchanged) unless the hand-over already began; once the
    // state is idle or abandoned the heard convolution cannot change, since new swaps start only
    // under the same serialisation as this call.
    for (;;)
    {
        int s = state.load();
        if (s == kIdle || s == kAbandoned)
            break;
        if (s == kHandingOver)
        {
            std::this_thread::yield();
            continue;
        }
        if (state.compare_exchange_weak (s, kAbandoned))
            break;
    }

    const int a = active.load();
    loadLength[a].store ((int) std::ceil (sampleRate / std::max (irSampleRate, 1.0) * ir.getNumSamples()) + 1);
    loads.fetch_add (1);
    conv[a].loadImpulseResponse (std::move (ir), irSampleRate);
    loader.wake();
}

void ToneConv::skip() noexcept
{
    resting = true;
    int s = state.load();
    if (s == kIdle)
        return;
    if (cancel.exchange (false) || s == kAbandoned)
    {
        state.store (kIdle);
        ended();
        return;
    }
    if ((s == kWaiting || s == kSettling || s == kFading) && advance (s, kHandingOver))
    {
        const int standby = 1 - active.load();
        active.store (standby);
        activeShown.store (standby);
        state.store (kIdle);
        ended();
    }
}

void ToneConv::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const int n = (int) block.getNumSamples();
    const int a = active.load();
    resting = false;
    const int handed = loads.load();
    if (handed != loadsSeen)
    {
        loadsSeen = handed;
        runSinceLoad = 0;
    }
    else if (runSinceLoad < settleAfterLoad)
        runSinceLoad += n;

    int s = state.load();
    if (s != kIdle)
    {
        if (cancel.exchange (false) || s == kAbandoned)
        {
            state.store (kIdle);
            s = kIdle;
            ended();
        }
    }

    if (s == kIdle)
    {
        conv[a].process (context);
        irSize[a].store (conv[a].getCurrentIRSize());
        return;
    }

    if (wet.getNumSamples() < n)
    {
        conv[a].process (context);
        return;
    }

    const int standby = 1 - a;
    float* out = block.getChannelPointer (0);
    float* w = wet.getWritePointer (0);
    std::copy (out, out + n, w);

    {
        float* chans[] = { w };
        juce::dsp::AudioBlock<float> wetBlock (chans, 1, (size_t) n);
        conv[standby].process (juce::dsp::ProcessContextReplacing<float> (wetBlock));
    }
    conv[a].process (context);
    publishSizes();

    // Every change below is a compare-and-swap: a direct load may have abandoned the swap
    // meanwhile, and then the roles must stay as they are.
    switch (s)
    {
        case kWaiting:
            if (irSize[standby].load() == sizeBefore)
            {
                timeoutLeft -= n;
                if (timeoutLeft <= 0 && advance (kWaiting, kIdle))
                {
                    timedOut.store (true);
                    ended();
                }
            }
            else
            {
                settleLeft = settleLen;
                advance (kWaiting, kSettling);
            }
            break;

        case kSettling:
            settleLeft -= n;
            if (settleLeft <= 0)
            {
                fadePos = 0;
                fadeLen = std::max (1, (int) (kFadeSeconds * sampleRate));
                advance (kSettling, kFading);
            }
            break;

        case kFading:
        {
            for (int i = 0; i < n; ++i)
            {
                const float t = std::min ((float) (fadePos + i) / (float) fadeLen, 1.0f);
                out[i] = out[i] + t * (w[i] - out[i]);
            }
            fadePos += n;
            if (fadePos >= fadeLen && advance (kFading, kHandingOver))
            {
                active.store (standby);
                activeShown.store (standby);
                state.store (kIdle);
                ended();
            }
            break;
        }

        default:
            break;
    }
}

} // namespace vorn::dsp
