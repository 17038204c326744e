#include "PartitionedConvolution.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vorn::dsp
{

namespace
{
// The crossfade from the old response to a new one, as JUCE's convolution makes it.
constexpr double kSwitchSeconds = 0.05;

// Split spectra are paddedBins to whole AVX vectors.
constexpr int kSpectrumLanes = 8;

int paddedBins (int n) { return (n + kSpectrumLanes - 1) / kSpectrumLanes * kSpectrumLanes; }

int fftOrderFor (int size)
{
    int order = 0;
    while ((1 << order) < size)
        ++order;
    return order;
}

using SpectrumMac = void (*) (const float*, const float*, const float*, const float*, float*, float*, int) noexcept;

// acc += x * h on split complex spectra of n bins (n a multiple of kSpectrumLanes).
void spectrumMacGeneric (const float* xr, const float* xi, const float* hr, const float* hi, float* ar, float* ai,
                 int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        ar[k] += xr[k] * hr[k] - xi[k] * hi[k];
        ai[k] += xr[k] * hi[k] + xi[k] * hr[k];
    }
}

[[gnu::target ("avx2,fma")]] void spectrumMacAvx2 (const float* xr, const float* xi, const float* hr, const float* hi,
                                            float* ar, float* ai, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        ar[k] += xr[k] * hr[k] - xi[k] * hi[k];
        ai[k] += xr[k] * hi[k] + xi[k] * hr[k];
    }
}

SpectrumMac chooseSpectrumMac()
{
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma") ? spectrumMacAvx2 : spectrumMacGeneric;
}

const SpectrumMac spectrumMac = chooseSpectrumMac();

// JUCE's own resampling of a response to the processing rate, so that responses recorded at
// another rate play exactly as before.
juce::AudioBuffer<float> atProcessingRate (const juce::AudioBuffer<float>& ir, double from, double to)
{
    if (from == to)
        return ir;
    const double ratio = from / to;
    juce::AudioBuffer<float> original (ir);
    juce::MemoryAudioSource memory (original, false);
    juce::ResamplingAudioSource resampler (&memory, false, ir.getNumChannels());
    const int size = juce::roundToInt (std::max (1.0, ir.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (size, from);
    juce::AudioBuffer<float> result (ir.getNumChannels(), size);
    resampler.getNextAudioBlock ({ &result, 0, result.getNumSamples() });
    return result;
}
} // namespace

/** One response cut into partitions of `size` samples, transformed at 2 x size, with the input
    spectra of as many past frames (a ring) and the frame being filled. */
struct PartitionSection
{
    int size = 0;         // partition and frame length
    int bins = 0;         // size + 1
    int stride = 0;       // bins padded to whole vectors
    int parts = 0;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> irRe, irIm;      // parts x stride
    std::vector<float> inRe, inIm;      // parts x stride: input spectra, newest at `newest`
    std::vector<float> accRe, accIm;    // older partitions' sum for the frame being filled
    std::vector<float> work;            // 4 x size: transform buffer
    std::vector<float> frame;           // size: input of the frame being filled
    std::vector<float> overlap;         // size: second half of the last full frame's output
    std::vector<float> ready;           // size: the tail's output for the current frame
    int filled = 0;
    int newest = 0;

    void build (const float* h, int length, int partSize)
    {
        size = partSize;
        bins = size + 1;
        stride = paddedBins (bins);
        parts = std::max (1, (length + size - 1) / size);
        fft = std::make_unique<juce::dsp::FFT> (fftOrderFor (2 * size));
        irRe.assign ((size_t) (parts * stride), 0.0f);
        irIm.assign ((size_t) (parts * stride), 0.0f);
        work.assign ((size_t) (4 * size), 0.0f);
        for (int p = 0; p < parts; ++p)
        {
            std::fill (work.begin(), work.end(), 0.0f);
            const int from = p * size;
            const int n = std::max (0, std::min (size, length - from));
            std::copy (h + from, h + from + n, work.begin());
            fft->performRealOnlyForwardTransform (work.data(), true);
            for (int k = 0; k < bins; ++k)
            {
                irRe[(size_t) (p * stride + k)] = work[(size_t) (2 * k)];
                irIm[(size_t) (p * stride + k)] = work[(size_t) (2 * k + 1)];
            }
        }
        inRe.assign (irRe.size(), 0.0f);
        inIm.assign (irIm.size(), 0.0f);
        accRe.assign ((size_t) stride, 0.0f);
        accIm.assign ((size_t) stride, 0.0f);
        frame.assign ((size_t) size, 0.0f);
        overlap.assign ((size_t) size, 0.0f);
        ready.assign ((size_t) size, 0.0f);
        clear();
    }

    void clear() noexcept
    {
        std::fill (inRe.begin(), inRe.end(), 0.0f);
        std::fill (inIm.begin(), inIm.end(), 0.0f);
        std::fill (accRe.begin(), accRe.end(), 0.0f);
        std::fill (accIm.begin(), accIm.end(), 0.0f);
        std::fill (frame.begin(), frame.end(), 0.0f);
        std::fill (overlap.begin(), overlap.end(), 0.0f);
        std::fill (ready.begin(), ready.end(), 0.0f);
        filled = 0;
        newest = 0;
    }

    /** The frame's spectrum (zero-paddedBins to 2 x size) into the slot `newest`. */
    void transformFrame() noexcept
    {
        // The transform reads 2 x size samples; the rest of `work` is its scratch.
        std::copy (frame.begin(), frame.end(), work.begin());
        std::fill (work.begin() + size, work.begin() + 2 * size, 0.0f);
        fft->performRealOnlyForwardTransform (work.data(), true);
        float* re = inRe.data() + newest * stride;
        float* im = inIm.data() + newest * stride;
        for (int k = 0; k < bins; ++k)
        {
            re[k] = work[(size_t) (2 * k)];
            im[k] = work[(size_t) (2 * k + 1)];
        }
    }

    /** acc = sum over partitions p >= first of the input `p` frames back times partition p. */
    void sumOlder (int first) noexcept
    {
        std::fill (accRe.begin(), accRe.end(), 0.0f);
        std::fill (accIm.begin(), accIm.end(), 0.0f);
        for (int p = first; p < parts; ++p)
        {
            const int slot = (newest - p + parts) % parts;
            spectrumMac (inRe.data() + slot * stride, inIm.data() + slot * stride, irRe.data() + p * stride,
                 irIm.data() + p * stride, accRe.data(), accIm.data(), stride);
        }
    }

    /** Back to time: `work` holds the 2 x size output of acc plus the newest frame times the
        first partition (when `withNewest`). */
    void inverse (bool withNewest) noexcept
    {
        const float* re = inRe.data() + newest * stride;
        const float* im = inIm.data() + newest * stride;
        for (int k = 0; k < bins; ++k)
        {
            float yr = accRe[(size_t) k], yi = accIm[(size_t) k];
            if (withNewest)
            {
                yr += re[k] * irRe[(size_t) k] - im[k] * irIm[(size_t) k];
                yi += re[k] * irIm[(size_t) k] + im[k] * irRe[(size_t) k];
            }
            work[(size_t) (2 * k)] = yr;
            work[(size_t) (2 * k + 1)] = yi;
        }
        fft->performRealOnlyInverseTransform (work.data());
    }

    void advance() noexcept
    {
        newest = (newest + 1) % parts;
        std::fill (frame.begin(), frame.end(), 0.0f);
        filled = 0;
    }

    /** The head: adds to out[0, n) the response's first `parts` x size samples applied to in,
        with no latency; n at most size - filled. */
    void runHead (const float* in, float* out, int n) noexcept
    {
        if (filled == 0)
            sumOlder (1);
        std::copy (in, in + n, frame.begin() + filled);
        transformFrame();
        inverse (true);
        for (int i = 0; i < n; ++i)
            out[i] = work[(size_t) (filled + i)] + overlap[(size_t) (filled + i)];
        filled += n;
        if (filled == size)
        {
            std::copy (work.begin() + size, work.begin() + 2 * size, overlap.begin());
            advance();
        }
    }

    /** The state after running over the input that ends at `end` in the ring (size mask + 1)
        with frames ending there, the `length` samples before `end` being all the input there
        was: the last `parts` frames' spectra, transformed directly, and their outputs from one
        sum each (the head needs the last frame's, the tail the last two). */
    void restartFrom (const float* ring, int mask, int end, int length, bool isTail) noexcept
    {
        clear();
        const int frames = isTail ? parts + 1 : parts;
        for (int j = frames; j >= 1; --j)
        {
            // Frame j back covers end - j * size .. end - (j - 1) * size.
            for (int i = 0; i < size; ++i)
            {
                const int back = j * size - i; // samples before end
                frame[(size_t) i] = back <= length ? ring[(end - back) & mask] : 0.0f;
            }
            transformFrame();
            if (j <= (isTail ? 2 : 1))
            {
                sumOlder (0);
                inverse (false);
                if (isTail && j == 1)
                    for (int i = 0; i < size; ++i)
                        ready[(size_t) i] = work[(size_t) i] + overlap[(size_t) i];
                std::copy (work.begin() + size, work.begin() + 2 * size, overlap.begin());
            }
            advance();
        }
    }

    /** The tail, `size` samples late: out[0, n) = what the frames before the one being filled
        produce now; a frame that fills is transformed and all partitions summed at once. n at
        most size - filled. */
    void runTail (const float* in, float* out, int n) noexcept
    {
        std::copy (ready.begin() + filled, ready.begin() + filled + n, out);
        std::copy (in, in + n, frame.begin() + filled);
        filled += n;
        if (filled == size)
        {
            transformFrame();
            sumOlder (0);
            inverse (false);
            for (int i = 0; i < size; ++i)
                ready[(size_t) i] = work[(size_t) i] + overlap[(size_t) i];
            std::copy (work.begin() + size, work.begin() + 2 * size, overlap.begin());
            advance();
        }
    }
};

struct PartitionedConvolution::Engine
{
    int irSize = 0;
    int heardSize = 0; // irSize less the silence at its end: what the partitions hold
    bool hasTail = false;
    PartitionSection head, tail;
    std::vector<float> tailOut; // head size: the tail's share of a chunk

    /** The response h of `length` samples for blocks of at most blockSize. Allocates. */
    Engine (const float* h, int length, int blockSize)
    {
        irSize = length;
        // Silence at the end (the tone convolver pads a response whose length is close to the
        // one before) must not change the layout: the padding depends on the response before,
        // and another layout rounds differently, so the same response would not play the same
        // samples after every predecessor.
        while (length > 1 && h[length - 1] == 0.0f)
            --length;
        heardSize = length;
        const int block = juce::nextPowerOfTwo (std::max (blockSize, 1));
        const int split = tailPartition (block);
        // Up to 32 blocks, uniform partitions of the block are cheaper than a tail's large
        // transforms (measured at blocks of 128 on 46 ms responses).
        hasTail = length > std::max (split, 32 * block);
        head.build (h, hasTail ? split : length, block);
        if (hasTail)
        {
            tail.build (h + split, length - split, split);
            tailOut.assign ((size_t) block, 0.0f);
        }
    }

    void clear() noexcept
    {
        head.clear();
        if (hasTail)
            tail.clear();
    }

    /** As if it had run over the `length` samples of input before `end` in the ring, from
        silence. */
    void restartFrom (const float* ring, int mask, int end, int length) noexcept
    {
        // Input older than the response adds nothing to what follows; taking exactly the
        // response's length keeps a restart independent of how much input the caller kept.
        length = std::min (length, heardSize);
        head.restartFrom (ring, mask, end, length, false);
        if (hasTail)
            tail.restartFrom (ring, mask, end, length, true);
    }

    /** out[0, n) = the response applied to in[0, n); in and out may be the same. */
    void process (const float* in, float* out, int n) noexcept
    {
        for (int done = 0; done < n;)
        {
            const int k = std::min (n - done, head.size - head.filled);
            if (hasTail)
            {
                // The tail takes its input before the head writes over it.
                tail.runTail (in + done, tailOut.data(), k);
                head.runHead (in + done, out + done, k);
                for (int i = 0; i < k; ++i)
                    out[done + i] += tailOut[(size_t) i];
            }
            else
            {
                head.runHead (in + done, out + done, k);
            }
            done += k;
        }
    }
};

namespace
{
/** The response as JUCE's convolution plays it at `rate`: resampled, with the gain of the
    rate ratio. Allocates. */
PartitionedConvolution::Engine* buildEngine (const juce::AudioBuffer<float>& ir, double irRate,
                                            const juce::dsp::ProcessSpec& spec)
{
    auto atRate = atProcessingRate (ir, irRate, spec.sampleRate);
    atRate.applyGain ((float) (irRate / spec.sampleRate));
    return new PartitionedConvolution::Engine (atRate.getReadPointer (0), atRate.getNumSamples(),
                                               (int) spec.maximumBlockSize);
}
} // namespace

int PartitionedConvolution::tailPartition (int blockSize) noexcept
{
    return std::max (1024, 8 * juce::nextPowerOfTwo (std::max (blockSize, 1)));
}

PartitionedConvolution::PartitionedConvolution()
{
    response.setSize (1, 1);
    response.setSample (0, 0, 1.0f);
}

PartitionedConvolution::~PartitionedConvolution()
{
    delete current;
    delete previous;
    delete pending.exchange (nullptr);
    freeRetired();
}

void PartitionedConvolution::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    const std::lock_guard<std::mutex> hold (lock);
    ++generation;
    spec = newSpec;
    spec.maximumBlockSize = std::max<juce::uint32> (spec.maximumBlockSize, 1);
    auto* engine = buildEngine (response, responseRate, spec);
    built = requested;
    delete pending.exchange (nullptr);
    delete current;
    delete previous;
    previous = nullptr;
    current = engine;
    fading = false;
    fadeLength = std::max (1, (int) std::floor (kSwitchSeconds * spec.sampleRate));
    fadeLeft = 0;
    scratchSize = (int) spec.maximumBlockSize;
    fadeScratch.allocate ((size_t) scratchSize, true);
    freeRetired();
}

void PartitionedConvolution::loadImpulseResponse (juce::AudioBuffer<float>&& ir, double irSampleRate)
{
    const std::lock_guard<std::mutex> hold (lock);
    if (ir.getNumChannels() > 1)
        ir.setSize (1, ir.getNumSamples(), true, false, false);
    response = std::move (ir);
    responseRate = irSampleRate;
    ++requested;
}

void PartitionedConvolution::serviceLoads()
{
    for (;;)
    {
        juce::AudioBuffer<float> ir;
        double irRate = 0.0;
        juce::dsp::ProcessSpec at {};
        int wanted = 0, gen = 0;
        {
            const std::lock_guard<std::mutex> hold (lock);
            if (built == requested || spec.sampleRate <= 0.0)
                break;
            ir = response;
            irRate = responseRate;
            at = spec;
            wanted = requested;
            gen = generation;
        }
        auto* engine = buildEngine (ir, irRate, at);
        const std::lock_guard<std::mutex> hold (lock);
        if (gen != generation)
        {
            delete engine;
            continue;
        }
        built = wanted;
        // A response the audio thread has not taken yet is superseded.
        delete pending.exchange (engine);
    }
    freeRetired();
}

void PartitionedConvolution::freeRetired()
{
    for (auto& slot : retired)
        delete slot.exchange (nullptr);
}

void PartitionedConvolution::retire (Engine*& engine) noexcept
{
    if (engine == nullptr)
        return;
    for (auto& slot : retired)
    {
        Engine* empty = nullptr;
        if (slot.compare_exchange_strong (empty, engine))
        {
            engine = nullptr;
            return;
        }
    }
    // All slots are taken until the loading thread's next round: keep it meanwhile.
}

int PartitionedConvolution::getCurrentIRSize() const noexcept
{
    return current != nullptr ? current->irSize : 0;
}

void PartitionedConvolution::reset() noexcept
{
    fading = false;
    retire (previous);
    if (current != nullptr)
        current->clear();
}

void PartitionedConvolution::restart (const float* ring, int mask, int end, int length) noexcept
{
    fading = false;
    retire (previous);
    if (current != nullptr)
        current->restartFrom (ring, mask, end, length);
}

void PartitionedConvolution::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (current == nullptr)
        return;
    auto& block = context.getOutputBlock();
    float* io = block.getChannelPointer (0);
    const int n = (int) block.getNumSamples();

    if (! fading)
    {
        retire (previous);
        if (previous == nullptr && pending.load (std::memory_order_relaxed) != nullptr)
        {
            previous = current;
            current = pending.exchange (nullptr);
            fading = true;
            fadeLeft = fadeLength;
        }
    }

    if (fading && n > scratchSize)
    {
        // A block longer than prepared for has no room for the old response's output.
        fading = false;
        retire (previous);
    }
    if (! fading)
    {
        current->process (io, io, n);
        return;
    }

    // Linear crossfade from the old response to the new one over fadeLength samples.
    float* old = fadeScratch.get();
    previous->process (io, old, n);
    current->process (io, io, n);
    for (int i = 0; i < n; ++i)
    {
        const float w = fadeLeft > 0 ? (float) (fadeLeft - 1) / (float) fadeLength : 0.0f;
        io[i] = old[i] * w + io[i] * (1.0f - w);
        if (fadeLeft > 0)
            --fadeLeft;
    }
    if (fadeLeft == 0)
    {
        fading = false;
        retire (previous);
    }
}

} // namespace vorn::dsp
