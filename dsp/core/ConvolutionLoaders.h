#pragma once

#include <cstdint>

namespace juce
{
class Thread;
}

namespace vorn::dsp
{

/** JUCE's convolution loader threads ("Convolution background loader", one per message queue)
    look for work every 10 ms for as long as they live: with a convolver per cabinet path, chain
    B's and the reverb's, that is well over a thousand wake-ups a second in a window at rest.

    Their sleep is taken over at link time (every executable linking our JUCE library is linked
    with `--wrap` on juce::Thread::sleep): on a loader thread it becomes a wait on the thread's
    own event, which wake() signals and JUCE's stopThread signals too, with a long idle timeout;
    every other thread sleeps as before. So whoever posts work to a loader (an impulse response
    load) calls wake() straight after, and the loader picks it up at once. Engines the audio
    thread retires wait for the next wake or the idle timeout before they are freed.

    wake() takes a lock and is never called on the audio thread. */
class ConvolutionLoaders
{
public:
    /** Wakes every loader thread that waits, so work posted before this call runs now. Any
        thread but the audio thread. */
    static void wake();

    /** How long a loader waits without a wake before it looks again (ms). */
    static constexpr int idleWaitMs = 500;

    /** Loader threads waiting right now; whether this one is. For tests. */
    static int waiting();
    static bool isWaiting (const juce::Thread& thread);
};

} // namespace vorn::dsp
