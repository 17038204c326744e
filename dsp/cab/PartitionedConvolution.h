#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace vorn::dsp
{

/** Zero-latency convolution of one mono signal with one impulse response, in uniform
    partitions of the block for the response's first `tailPartition` samples and partitions of
    that size for the rest (computed when one of them has filled). The spectra are multiplied
    and summed in split form, on AVX2/FMA where the processor has it.

    Loading keeps JUCE's convolution contract, which the tone convolver's swap relies on: a
    response handed in is resampled to the processing rate (with the gain of the rate ratio) and
    partitioned by the loading thread (`serviceLoads`); the audio thread takes it into use at the
    start of its next block, from which block `getCurrentIRSize` reports it, and crossfades from
    the old response over 50 ms. A response arriving during that crossfade waits for its end. A
    fresh convolution plays a unit impulse recorded at 44.1 kHz.

    Threads: `process`, `reset`, `getCurrentIRSize` on the audio thread; `loadImpulseResponse`
    on any other thread; `serviceLoads` on the loading thread; `prepare` while audio is
    stopped. Engines go to the audio thread through the atomic `pending` and come back through
    the atomic `retired` slots, which the loading thread empties. */
class PartitionedConvolution
{
public:
    PartitionedConvolution();
    ~PartitionedConvolution();
    PartitionedConvolution (const PartitionedConvolution&) = delete;
    PartitionedConvolution& operator= (const PartitionedConvolution&) = delete;

    /** Sizes for {rate, block size} (first channel only) and builds the last response handed in
        at once, heard from the next block without a crossfade. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Hands over a response (first channel) recorded at irSampleRate Hz; the loading thread
        builds it. Returns at once. Not on the audio thread. */
    void loadImpulseResponse (juce::AudioBuffer<float>&& ir, double irSampleRate);

    /** One block of the first channel, in place; any length. Allocation- and lock-free. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** Clears the history and ends a running crossfade. Audio thread. */
    void reset() noexcept;

    /** Clears the history as `reset` does, then takes the state it would have after playing
        the `length` samples of input before index `end` of `ring` (size mask + 1, a power of
        two): the input's spectra are taken directly, about one transform per partition, so a
        long response restarts in a fraction of what playing the input costs. Audio thread;
        allocation- and lock-free. */
    void restart (const float* ring, int mask, int end, int length) noexcept;

    /** Length of the response in use at the processing rate; 0 before prepare. Audio thread. */
    int getCurrentIRSize() const noexcept;

    /** Loading thread: builds the response last handed in if it is not built yet, and frees the
        engines the audio thread has retired. */
    void serviceLoads();

    /** Samples the tail partitions hold at a processing block of `blockSize`. */
    static int tailPartition (int blockSize) noexcept;

    struct Engine;

private:
    static constexpr int kRetiredSlots = 16;

    // Message and loading threads, under `lock`: the response last handed in and the spec.
    std::mutex lock;
    juce::AudioBuffer<float> response;
    double responseRate = 44100.0;
    juce::dsp::ProcessSpec spec { 0.0, 0, 1 };
    int requested = 0;   // responses handed in
    int built = 0;       // of them, the last one built (or superseded by prepare)
    int generation = 0;  // raised by prepare: builds for an older spec are dropped

    std::atomic<Engine*> pending { nullptr };  // loading thread writes, audio thread takes
    std::atomic<Engine*> retired[kRetiredSlots] {}; // audio thread fills, loading thread frees

    // Audio thread (and prepare).
    Engine* current = nullptr;
    Engine* previous = nullptr; // faded out; kept until a retired slot takes it
    bool fading = false;
    int fadeLeft = 0;
    int fadeLength = 1;
    juce::HeapBlock<float> fadeScratch;
    int scratchSize = 0;

    void retire (Engine*& engine) noexcept;
    void freeRetired();
};

} // namespace vorn::dsp
