#pragma once

#include <atomic>
#include <vector>

namespace vorn::dsp
{

/** The practice looper: records the chain's output into a loop, plays it back under the guitar,
    overdubs onto it with one level of undo, and plays a loop the page loaded into its store.

    The page writes `command` and `loadRequest` and reads the published atomics; the audio
    thread takes the command once per chunk (exchange with 0). The practice page names some
    fields otherwise: `undoReady` is undoAvailable, `lengthSec` lengthSeconds, `phase` position,
    `pendingLoad` loadRequest, `lastRunMs` heartbeat, `layer` the loop store.

    prepare() allocates; process() runs on the audio thread and allocates nothing, locks nothing. */
class Looper
{
public:
    enum State : int { empty = 0, recording = 1, playing = 2, overdub = 3, stopped = 4 };
    enum Command : int { none = 0, rec = 1, play = 2, undo = 3, clear = 4 };

    /** Two channels of the loop. */
    struct Store
    {
        std::vector<float> left, right;
    };

    /** Sizes both stores for `seconds` at rate and empties the looper, but only when it has no
        capacity yet or the rate moved by more than 1 Hz: a loop survives a same-rate
        preparation. Allocates (preparing thread). */
    void prepare (double rate, double seconds = 60.0);

    /** One chunk: takes the command, records or plays into io (nCh 1 or 2) at levelDb. */
    void process (float* const* io, int nCh, int n, float levelDb) noexcept;

    /** Copies the current loop's first min(length, maxLength) samples per channel into left and
        right and returns that count. Safe on the message thread while an overdub writes the loop:
        the loop, its length and every sample are read as relaxed atomics (the audio thread
        writes them so), so the copy never waits on the audio thread and never tears a sample;
        it may hold part of the pass being overdubbed. */
    int copyLoop (float* left, float* right, int maxLength) const noexcept;
    /** The loop's length in samples, read as copyLoop reads it (any thread). */
    int loopLength() const noexcept;

    std::atomic<int> command { none };          // page -> audio thread
    std::atomic<int> state { empty };           // audio thread -> page
    std::atomic<float> position { 0.0f };       // play position, fraction of the loop
    std::atomic<float> lengthSeconds { 0.0f };  // grows while recording
    std::atomic<bool> undoAvailable { false };  // the undo store holds the loop from before the last overdub
    double rate = 0.0;
    int capacity = 0;                           // samples per channel; the looper runs only above 0
    int length = 0, playPos = 0, copyIndex = 0; // length: the audio thread stores it as a relaxed atomic
    bool copying = false;
    Store* loop = &stores[0];                   // stored as a relaxed atomic by the audio thread
    Store* undoStore = &stores[1];
    float gain = 0.0f;
    /** Length (samples) of a loop the page has written into the loop store while EMPTY; -1 none.
        Lengths above the capacity are taken as the capacity. */
    std::atomic<int> loadRequest { -1 };
    std::atomic<int> heartbeat { 0 };           // millisecond counter at the last chunk

private:
    void finishRecording() noexcept;
    Store stores[2];
};

} // namespace vorn::dsp
