/*
 * Prepares a room response off the audio thread and swaps it in with a crossfade. `load` keeps the
 * trimmed response, builds an engine from it and parks that in `pending`; `process` picks it up as
 * `incoming` and fades it over `heard`, and `promote` then makes it the heard one and pushes the
 * old engine on `retired`. `load` and `prepare` empty that stack, so the audio thread has nothing
 * to delete.
 */
#include "ReverbIrSlot.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{
namespace
{
// Samples quieter than -80 dB at either end of a response carry nothing audible.
constexpr float kTrimThreshold = 1.0e-4f;

/** The response without its silent ends on every channel; an all-silent one becomes one zero. */
juce::AudioBuffer<float> trimmed (const juce::AudioBuffer<float>& ir)
{
    const int channels = std::min (2, ir.getNumChannels());
    const int n = ir.getNumSamples();
    // The range found so far shortens the next channel's scan, and one common start keeps the
    // channels aligned. If the first is loud from 100 to 900, the second is searched only below
    // 100 and above 900.
    int first = n, last = -1;
    for (int c = 0; c < channels; ++c)
    {
        const float* x = ir.getReadPointer (c);
        for (int i = 0; i < first; ++i)
            if (std::abs (x[i]) >= kTrimThreshold)
            {
                first = i;
                break;
            }
        for (int i = n - 1; i > last; --i)
            if (std::abs (x[i]) >= kTrimThreshold)
            {
                last = i;
                break;
            }
    }
    juce::AudioBuffer<float> out (std::max (1, channels), last < first ? 1 : last - first + 1);
    out.clear();
    if (last >= first)
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, 0, ir, c, first, out.getNumSamples());
    return out;
}

/** The response at another rate, through JUCE's interpolating resampler. */
juce::AudioBuffer<float> resampled (const juce::AudioBuffer<float>& ir, double fromRate, double toRate)
{
    if (fromRate == toRate || fromRate <= 0.0)
        return ir;
    // Input samples per output sample: from 96000 to 48000 Hz it is 2, and 1000 samples become
    // 500.
    const double ratio = fromRate / toRate;
    // The memory source is told not to copy, so this buffer has to outlive it.
    juce::AudioBuffer<float> source = ir;
    juce::MemoryAudioSource memory (source, false);
    juce::ResamplingAudioSource resampler (&memory, false, ir.getNumChannels());
    const int size = juce::roundToInt (std::max (1.0, ir.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (size, fromRate);
    juce::AudioBuffer<float> out (ir.getNumChannels(), size);
    resampler.getNextAudioBlock ({ &out, 0, size });
    return out;
}

/** Scales the response so that its louder channel has an energy of 1/64: a long hall and a
    short room then sound at a like level. */
void normalise (juce::AudioBuffer<float>& ir)
{
    double most = 0.0;
    for (int c = 0; c < ir.getNumChannels(); ++c)
    {
        double sum = 0.0;
        const float* x = ir.getReadPointer (c);
        for (int i = 0; i < ir.getNumSamples(); ++i)
            sum += (double) x[i] * x[i];
        most = std::max (most, sum);
    }
    // One gain for both channels keeps their balance. An energy of 4 gives 0.125 / 2 = 0.0625, and
    // 4 * 0.0625 * 0.0625 is 1/64. The floor leaves a silent response as it is and avoids a
    // division by zero.
    if (most >= 1.0e-8)
        ir.applyGain ((float) (0.125 / std::sqrt (most)));
}
} // namespace

ReverbIrSlot::~ReverbIrSlot()
{
    delete pending.exchange (nullptr);
    delete incoming;
    delete heard;
    freeRetired();
}

ReverbIrSlot::Engine* ReverbIrSlot::build (const juce::AudioBuffer<float>& response, double fromRate, double toRate)
{
    auto ir = resampled (response, fromRate, toRate);
    // Resampling changes the number of samples and with it the energy sum, so the level is set
    // afterwards.
    normalise (ir);
    auto* e = new Engine;
    e->conv.setResponse (ir);
    return e;
}

void ReverbIrSlot::freeRetired()
{
    // Takes the whole stack in one exchange, so the audio thread can go on pushing to an empty
    // one. The acquire pairs with the release in `retire` and makes the `next` links visible.
    for (auto* e = retired.exchange (nullptr, std::memory_order_acquire); e != nullptr;)
    {
        auto* next = e->next;
        delete e;
        e = next;
    }
}

void ReverbIrSlot::retire (Engine* e) noexcept
{
    if (e == nullptr)
        return;
    auto* top = retired.load (std::memory_order_relaxed);
    do
        e->next = top;
    while (! retired.compare_exchange_weak (top, e, std::memory_order_release, std::memory_order_relaxed));
}

void ReverbIrSlot::prepare (double sampleRate)
{
    const std::lock_guard<std::mutex> lock (loadLock);
    freeRetired();
    // No block runs: whatever is on its way becomes the heard response now.
    if (auto* p = pending.exchange (nullptr, std::memory_order_acquire))
    {
        delete incoming;
        incoming = p;
    }
    if (incoming != nullptr)
    {
        delete heard;
        heard = incoming;
        incoming = nullptr;
    }
    const bool newRate = sampleRate != rate;
    rate = sampleRate;
    fadeLen = std::max (1, (int) std::lround (fadeSeconds * rate));
    // Building from the response at its own rate keeps repeated rate changes from piling up
    // resampling losses. `kept` is the latest load, so it may replace whatever was heard.
    if (newRate && kept.getNumSamples() > 0)
    {
        delete heard;
        heard = build (kept, keptRate, rate);
    }
    if (heard != nullptr)
        heard->conv.reset();
    heardLength.store (heard != nullptr ? heard->conv.getResponseLength() : 0, std::memory_order_release);
}

void ReverbIrSlot::load (juce::AudioBuffer<float> ir, double irRate)
{
    const std::lock_guard<std::mutex> lock (loadLock);
    freeRetired();
    kept = trimmed (ir);
    keptRate = irRate;
    // The engine is complete before the exchange publishes it, and the lock keeps `prepare` from
    // changing `rate` meanwhile.
    auto* e = build (kept, keptRate, rate);
    // A response the audio thread never took is dropped for the newer one.
    delete pending.exchange (e, std::memory_order_acq_rel);
}

void ReverbIrSlot::reset() noexcept
{
    if (heard != nullptr)
        heard->conv.reset();
}

void ReverbIrSlot::promote() noexcept
{
    retire (heard);
    heard = incoming;
    incoming = nullptr;
    heardLength.store (heard->conv.getResponseLength(), std::memory_order_release);
}

void ReverbIrSlot::process (float* left, float* right, int numSamples) noexcept
{
    // A newer response waits in `pending` while a fade is under way, so at most two engines run at
    // once.
    if (incoming == nullptr)
        if (auto* p = pending.exchange (nullptr, std::memory_order_acq_rel))
        {
            incoming = p;
            fadePos = 0;
        }

    int done = 0;
    constexpr int kChunk = 256;
    while (incoming != nullptr && done < numSamples)
    {
        const int n = std::min ({ kChunk, numSamples - done, fadeLen - fadePos });
        float dryL[kChunk], dryR[kChunk], newL[kChunk], newR[kChunk];
        float* l = left + done;
        float* r = right + done;
        // Both engines need the same input, and the heard one writes its output over it.
        std::copy (l, l + n, dryL);
        std::copy (r, r + n, dryR);
        if (heard != nullptr)
            heard->conv.process (dryL, dryR, l, r, n);
        else
        {
            std::fill (l, l + n, 0.0f);
            std::fill (r, r + n, 0.0f);
        }
        incoming->conv.process (dryL, dryR, newL, newR, n);
        const float step = 1.0f / (float) fadeLen;
        for (int i = 0; i < n; ++i)
        {
            // Rises from 1 / fadeLen to 1 at the last sample, so the gain does not jump when
            // `promote` hands over. At 48 kHz a long block takes the 960 samples in chunks of 256,
            // 256, 256 and 192.
            const float g = (float) (fadePos + i + 1) * step;
            l[i] += g * (newL[i] - l[i]);
            r[i] += g * (newR[i] - r[i]);
        }
        fadePos += n;
        done += n;
        if (fadePos >= fadeLen)
            promote();
    }

    if (done >= numSamples)
        return;
    if (heard != nullptr)
        heard->conv.process (left + done, right + done, left + done, right + done, numSamples - done);
    else
    {
        std::fill (left + done, left + numSamples, 0.0f);
        std::fill (right + done, right + numSamples, 0.0f);
    }
}

} // namespace vorn::dsp
