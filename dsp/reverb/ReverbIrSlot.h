#pragma once

#include "ReverbConvolver.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <mutex>

namespace vorn::dsp
{

/** The reverb's room response and the hand-over of a new one to the audio thread.

    A load trims the response's silent ends (below -80 dB), resamples it to the engine's rate,
    normalises it to a common loudness and builds its convolution, all on the loading thread;
    the audio thread then crossfades from the heard response to the new one over 20 ms and
    retires the old engine, which the next load (or prepare, or the destructor) frees.

    Threads: `load` on any thread but the audio thread; `prepare` while no block runs (the two
    are serialised by a mutex the audio thread never takes); `process` and `reset` on the audio
    thread. The hand-over is lock-free: `pending` carries a new engine to the audio thread and
    `retired`, a lock-free stack, carries old ones back. */
class ReverbIrSlot
{
public:
    ReverbIrSlot() = default;
    ~ReverbIrSlot();

    ReverbIrSlot (const ReverbIrSlot&) = delete;
    ReverbIrSlot& operator= (const ReverbIrSlot&) = delete;

    /** Sets the engine's rate (Hz) and clears the audio state; a response kept from an earlier
        load is built again for a new rate and heard at once, as is one still being handed over.
        No block runs meanwhile; allocates. */
    void prepare (double sampleRate);

    /** Takes `ir` (one or two channels recorded at irRate Hz; one channel feeds both sides) as
        the next response. Returns once the audio thread can pick it up. Never the audio thread. */
    void load (juce::AudioBuffer<float> ir, double irRate);

    /** Clears the heard response's input history and pending output. Audio thread. */
    void reset() noexcept;

    /** One stereo block in place, any length. Audio thread; no allocation, lock or wait. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** The heard response's length at the engine's rate (samples): 0 until the first load
        has come in. Any thread. */
    int getCurrentIrSize() const noexcept { return heardLength.load (std::memory_order_acquire); }

    /** The crossfade from one response to the next (seconds). */
    static constexpr double fadeSeconds = 0.02;

private:
    struct Engine
    {
        ReverbConvolver conv;
        Engine* next = nullptr;   // link in the retired stack
    };

    static Engine* build (const juce::AudioBuffer<float>& response, double fromRate, double toRate);
    void retire (Engine* e) noexcept;
    void freeRetired();
    void promote() noexcept;

    std::mutex loadLock;                      // load and prepare; never the audio thread
    juce::AudioBuffer<float> kept;            // the trimmed response at its own rate
    double keptRate = 0.0;
    double rate = 48000.0;

    Engine* heard = nullptr;                  // audio thread; prepare while no block runs
    Engine* incoming = nullptr;               // audio thread: the engine fading in
    int fadePos = 0, fadeLen = 960;
    std::atomic<Engine*> pending { nullptr }; // written by load, taken by the audio thread
    std::atomic<Engine*> retired { nullptr }; // pushed by the audio thread, freed by load/prepare
    std::atomic<int> heardLength { 0 };       // written by the audio thread and prepare
};

} // namespace vorn::dsp
