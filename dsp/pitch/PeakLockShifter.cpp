/*
 * Moves sound through per-channel input and output rings and, once per hop, rebuilds the latest
 * frame with its spectral peaks moved to new frequencies. `configure` must come first, since it
 * sizes the tables that `transform` and `frame` index. `process` feeds the rings and calls `frame`
 * for each channel, which analyses, shifts and overlap-adds. The channels share one write
 * position, hop count and set of work arrays; only rings and phase memories are kept per channel.
 */
#include "PeakLockShifter.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{

// Brings a phase into -pi up to but not including pi by removing whole turns: 3.5 becomes 3.5 -
// 6.283 = -2.783.
inline float wrap (float p) noexcept { return p - 2.0f * kPiF * std::floor ((p + kPiF) / (2.0f * kPiF)); }
} // namespace

void PeakLockShifter::configure (int channels, int blockSamples, int intervalSamples, double sampleRate)
{
    rate = sampleRate;
    int order = 0;
    size = 1;
    while (size < std::max (blockSamples, 64))
    {
        size <<= 1;
        ++order;
    }
    // Doubling the overlap until the hop fits the interval: a frame of 1024 with interval 100
    // tries 256, 128, then settles on 64. The cap of 64 with the minimum frame of 64 keeps the hop
    // at one sample or more.
    int overlap = 4;
    while (overlap < 64 && size / overlap > std::max (intervalSamples, 1))
        overlap *= 2;
    hop = size / overlap;
    bins = size / 2 + 1;

    window.resize ((size_t) size);
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (kTwoPi * i / size));
    for (auto* v : { &magnitude, &phase, &trueFreq, &newPhase })
        v->assign ((size_t) bins, 0.0f);
    work.assign ((size_t) size, {});
    spectrum.assign ((size_t) bins, {});
    peaks.clear();
    peaks.reserve ((size_t) bins);
    twiddle.resize ((size_t) size / 2);
    for (int k = 0; k < size / 2; ++k)
        twiddle[(size_t) k] = std::polar (1.0f, (float) (-kTwoPi * k / size));
    reversed.resize ((size_t) size);
    for (int n = 0; n < size; ++n)
    {
        int r = 0;
        for (int b = 0; b < order; ++b)
            r |= ((n >> b) & 1) << (order - 1 - b);
        reversed[(size_t) n] = r;
    }
    channelState.assign ((size_t) std::max (channels, 0), {});
    for (auto& c : channelState)
    {
        c.in.assign ((size_t) size, 0.0f);
        c.out.assign ((size_t) size, 0.0f);
        c.lastPhase.assign ((size_t) bins, 0.0f);
        c.synthPhase.assign ((size_t) bins, 0.0f);
    }
    // Any map set earlier is dropped here, so callers assign theirs after configuring.
    frequencyMap = nullptr;
    reset();
}

void PeakLockShifter::setTransposeFactor (float newFactor, float tonalityRatio) noexcept
{
    // Zero, negative and NaN factors all fail this test and become 1, no transposition.
    factor = newFactor > 0.0f ? newFactor : 1.0f;
    tonalityLimit = tonalityRatio;
}

void PeakLockShifter::reset() noexcept
{
    for (auto& c : channelState)
    {
        std::fill (c.in.begin(), c.in.end(), 0.0f);
        std::fill (c.out.begin(), c.out.end(), 0.0f);
        std::fill (c.lastPhase.begin(), c.lastPhase.end(), 0.0f);
        std::fill (c.synthPhase.begin(), c.synthPhase.end(), 0.0f);
    }
    writeIndex = hopCount = 0;
}

// In-place radix-2 FFT: bit-reversed reordering, then butterflies of doubling width. Neither
// direction is scaled, so a forward and inverse pair multiplies by `size`, which `frame` divides
// out.
void PeakLockShifter::transform (std::complex<float>* data, bool inverse) const noexcept
{
    for (int n = 0; n < size; ++n)
        if (reversed[(size_t) n] > n)
            std::swap (data[n], data[reversed[(size_t) n]]);
    for (int half = 1; half < size; half *= 2)
    {
        // The table holds one half turn at the finest step; shorter stages skip through it by this
        // stride.
        const int stride = size / (2 * half);
        for (int start = 0; start < size; start += 2 * half)
            for (int j = 0; j < half; ++j)
            {
                auto w = twiddle[(size_t) (j * stride)];
                if (inverse)
                    w = std::conj (w);
                const auto t = w * data[start + j + half];
                const auto u = data[start + j];
                data[start + j] = u + t;
                data[start + j + half] = u - t;
            }
    }
}

void PeakLockShifter::process (const float* const* inputs, int inputCount, float* const* outputs, int outputCount) noexcept
{
    const int n = std::min (inputCount, outputCount);
    const int mask = size - 1;
    for (int i = 0; i < n; ++i)
    {
        for (size_t ch = 0; ch < channelState.size(); ++ch)
        {
            auto& c = channelState[ch];
            c.in[(size_t) writeIndex] = inputs[ch][i];
            // The input was stored first, so a channel may be processed in place. This slot has
            // collected all its overlapping frames by now, and it is zeroed so the next lap of the
            // ring adds onto silence.
            outputs[ch][i] = c.out[(size_t) writeIndex];
            c.out[(size_t) writeIndex] = 0.0f;
        }
        writeIndex = (writeIndex + 1) & mask;
        if (++hopCount >= hop)
        {
            hopCount = 0;
            for (auto& c : channelState)
                frame (c);
        }
    }
    for (size_t ch = 0; ch < channelState.size(); ++ch)
        for (int i = n; i < outputCount; ++i)
            outputs[ch][i] = 0.0f;
}

void PeakLockShifter::frame (Channel& c) noexcept
{
    const int mask = size - 1;
    // `writeIndex` has already advanced, so it points at the oldest sample and the frame is read
    // in time order.
    for (int i = 0; i < size; ++i)
        work[(size_t) i] = { c.in[(size_t) ((writeIndex + i) & mask)] * window[(size_t) i], 0.0f };
    transform (work.data(), false);

    const float expected = 2.0f * kPiF * (float) hop / (float) size;
    float largest = 0.0f;
    for (int k = 0; k < bins; ++k)
    {
        const float m = std::abs (work[(size_t) k]), ph = std::arg (work[(size_t) k]);
        magnitude[(size_t) k] = m;
        phase[(size_t) k] = ph;
        largest = std::max (largest, m);
        // What remains after the bin's expected advance is its offset from the bin centre. With
        // size 1024, hop 256 and 48 kHz, a remainder of 0.5 rad puts bin 10 about 15 Hz above its
        // 468.75 Hz centre.
        const float d = wrap (ph - c.lastPhase[(size_t) k] - expected * (float) k);
        c.lastPhase[(size_t) k] = ph;
        trueFreq[(size_t) k] = (2.0f * kPiF * (float) k / (float) size) + d / (float) hop;  // radians per sample
    }

    std::fill (spectrum.begin(), spectrum.end(), std::complex<float> {});
    std::fill (newPhase.begin(), newPhase.end(), 0.0f);
    peaks.clear();
    if (largest > 1.0e-9f)
        for (int k = 1; k + 1 < bins; ++k)
        {
            const float m = magnitude[(size_t) k];
            // Mixing >= with > yields one peak, the last bin, from a run of equal magnitudes.
            if (m > 1.0e-4f * largest && m >= magnitude[(size_t) k - 1] && m > magnitude[(size_t) k + 1])
                peaks.push_back (k);  // room reserved in configure
        }
    // Each peak carries the bins down to the troughs on either side, shifted by whole bins so
    // the window's shape (and so the level) survives.
    for (size_t j = 0; j < peaks.size(); ++j)
    {
        const int p = peaks[j];
        // Neighbouring regions meet halfway without sharing a bin: peaks at 10 and 21 split into
        // up to 15 and from 16.
        const int lower = j > 0 ? (peaks[j - 1] + p) / 2 + 1 : 0;
        const int upper = j + 1 < peaks.size() ? (p + peaks[j + 1]) / 2 : bins - 1;
        const float w = trueFreq[(size_t) p];
        const float hz = w * (float) rate / (2.0f * kPiF);
        const float ratio = frequencyMap ? (hz > 0.0f ? frequencyMap (hz) / hz : 1.0f) : factor;
        // The whole-bin part of the move: a peak at 10.3 bins with ratio 1.5 should rise 5.15 and
        // shifts by 5. The phase advance below uses the exact frequency and so supplies the
        // remaining fraction.
        const int shift = (int) std::lround (w * (float) size / (2.0f * kPiF) * (ratio - 1.0f));
        if (p + shift < 1 || p + shift >= bins)
            continue;
        const float q = c.synthPhase[(size_t) (p + shift)] + (float) hop * w * ratio;
        for (int k = lower; k <= upper; ++k)
        {
            const int d = k + shift;
            if (d < 1 || d >= bins)
                continue;
            // Each bin keeps its phase offset from the peak, which holds the partial's shape
            // together. Where shifted regions overlap, the spectrum sums them but the phase memory
            // keeps the later one.
            const float angle = phase[(size_t) k] - phase[(size_t) p] + q;
            spectrum[(size_t) d] += std::polar (magnitude[(size_t) k], angle);
            newPhase[(size_t) d] = wrap (angle);
        }
    }
    // Copied only after the last peak, because each peak reads the previous frame's phase at its
    // destination. Bins nobody wrote restart from zero.
    std::copy (newPhase.begin(), newPhase.end(), c.synthPhase.begin());

    for (int k = 0; k < bins; ++k)
    {
        // The upper half mirrors the lower as conjugates so the inverse comes out real.
        work[(size_t) k] = spectrum[(size_t) k];
        if (k > 0 && k < size / 2)
            work[(size_t) (size - k)] = std::conj (spectrum[(size_t) k]);
    }
    transform (work.data(), true);

    // Squared Hann windows at 4, 8 ... hops per frame sum to 3/8 of the overlap.
    const float scale = 1.0f / ((float) size * 0.375f * (float) (size / hop));
    for (int i = 0; i < size; ++i)
        c.out[(size_t) ((writeIndex + i) & mask)] += work[(size_t) i].real() * window[(size_t) i] * scale;
}

} // namespace vorn::dsp
