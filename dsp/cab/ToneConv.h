#pragma once

#include "PartitionedConvolution.h"
#include "ResponseLoader.h"
#include "dsp/core/WakeSignal.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace vorn::dsp
{

/** Convolves one mono signal with one impulse response and replaces that response without a
    click. Two convolutions take turns: the heard one (active) and a standby. A new response is
    loaded into the standby, which from then on runs on the same input; once the new response is
    in use there and has filled its output, the output crossfades to it over 40 ms and the two
    swap roles.

    Threads: `process` on the audio thread; `swapIn` and `loadActive` on the message or tone
    thread (one at a time: the cabinet's IR mutex serialises them); `prepare` while audio is
    stopped. The hand-over is lock-free: the atomic `state` plus the convolutions' own loading. */
class ToneConv
{
public:
    ToneConv();

    /** Prepares both convolutions for {rate, block size, 1 channel}; a swap in progress is
        completed at once. Message thread, audio stopped. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Starts a crossfaded swap to `ir` (first channel only) recorded at irSampleRate Hz.
        Returns false and leaves `ir` untouched while a swap is running. */
    bool swapIn (juce::AudioBuffer<float>&& ir, double irSampleRate);

    /** Direct load: replaces the heard response with the convolution's own 50 ms switch, for
        callers that must not wait for a running swap. A running swap is abandoned at a point
        where the roles can no longer change, so the response always lands in the convolution
        that stays heard. */
    void loadActive (juce::AudioBuffer<float>&& ir, double irSampleRate);

    /** One block of one channel, in place. Audio thread; allocation- and lock-free. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** For a block in which the caller does not run this convolver because nothing of it is
        heard (a silent mic, a user IR faded out): a running swap completes at once, as in
        `prepare`, instead of waiting for audio that may never come. Audio thread. */
    void skip() noexcept;

    /** True from a `skip` until the next `process` or `restart`: the convolver's history is
        stale. Audio thread. */
    bool isResting() const noexcept { return resting; }

    /** Clears a resting convolver and gives it the state it would have after playing the
        `length` samples of input that precede the coming block, so its next block sounds as if
        it had never rested.
        `ring` holds the input (size mask + 1, a power of two) with the coming block's first
        sample at index `end`. The heard convolution restarts; a swap in progress restarts its
        new one too. Audio thread; allocation- and lock-free. */
    void restart (const float* ring, int mask, int end, int length) noexcept;

    /** Clears the history of both convolutions. Audio thread. */
    void reset() noexcept;

    /** The longest response, in samples at the processing rate, that either convolution uses
        or has been handed: what a restart must replay to fill it. Any thread. */
    int longestResponse() const noexcept;

    /** True once the convolver has run for a quarter second since the last response handed to
        it: its loading thread has delivered that response and the convolution's own crossfade
        to it is over, so a rest and a replay bring back exactly what it would play. Audio
        thread. */
    bool settledSinceLoad() const noexcept { return loadsSeen == loads.load() && runSinceLoad >= settleAfterLoad; }

    // States: 0 idle, 1 waiting for the new response to be in use in the standby, 2 settling,
    // 3 crossfading. 4: a direct load abandoned the swap, the audio thread returns to idle at its
    // next block. 5: the audio thread is handing the roles over (between two stores).
    static constexpr int kIdle = 0, kWaiting = 1, kSettling = 2, kFading = 3, kAbandoned = 4,
                         kHandingOver = 5;

    // The pair's loads come from one thread at a time (the cabinet's IR mutex); one loading
    // thread builds both's responses and frees the engines their audio thread retires. Declared
    // after the pair: it stops before they go.
    PartitionedConvolution conv[2];
    ResponseLoader loader { conv[0], conv[1] };
    std::atomic<int> active { 0 };        // heard convolution; audio thread and prepare write
    std::atomic<int> activeShown { 0 };   // copy for other threads (the cab log)
    std::atomic<int> state { kIdle };
    std::atomic<int> irSize[2] {};        // response length each convolution uses; audio thread publishes
    std::atomic<bool> cancel { false };   // request to abandon the running swap (roles unchanged)
    std::atomic<bool> timedOut { false }; // the last swap's response never came into use within 2 s
    std::atomic<int> loadLength[2] {};    // length of the response last handed to each convolution, at the processing rate
    std::atomic<int> loads { 0 };         // responses handed to either convolution; loading threads count

    /** Raised by the audio thread whenever a swap ends, taken or not (set once, before any
        thread runs): whoever waits for an idle convolver waits on it instead of looking. */
    WakeSignal* swapEnded = nullptr;

private:
    // Audio-thread counters; swapIn writes them only while the state is idle.
    int sizeBefore = 0;
    int settleLeft = 0;
    int fadePos = 0;
    int fadeLen = 1;
    int timeoutLeft = 0;
    int settleLen = 0;
    double sampleRate = 48000.0;
    juce::AudioBuffer<float> wet;         // 1 x block: the standby's output
    bool resting = false;                 // audio thread: skipped since its last block
    int loadsSeen = 0;                    // audio thread: `loads` when it last ran
    int runSinceLoad = 0;                 // audio thread: samples run since it saw a new load
    int settleAfterLoad = 12000;          // a quarter second at the processing rate

    void publishSizes() noexcept;
    void ended() noexcept
    {
        if (swapEnded != nullptr)
            swapEnded->raise();
    }
    bool advance (int from, int to) noexcept { return state.compare_exchange_strong (from, to); }
};

} // namespace vorn::dsp
