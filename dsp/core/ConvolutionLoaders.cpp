#include "ConvolutionLoaders.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace vorn::dsp
{

namespace
{
/** The loaders inside their wait, and the wake count. A loader is listed only while it waits,
    so a listed thread is running and its object alive. */
struct Registry
{
    std::mutex lock;
    std::vector<const juce::Thread*> waiting;
    std::uint64_t wakes = 0;
};

Registry& registry()
{
    // Never destroyed: a loader of a convolver that outlives main (a process-wide engine, say)
    // still waits and wakes while the static destructors run at exit.
    static auto* instance = new Registry();
    return *instance;
}

bool isLoader (const juce::Thread& thread)
{
    return thread.getThreadName() == "Convolution background loader";
}

// The wake count a loader saw when its last wait ended, that is before it looked at its queue
// again; a wake after that may carry work the look missed. Loader threads only.
thread_local bool loaderSeen = false;
thread_local std::uint64_t wakesSeen = 0;

void waitAsLoader (const juce::Thread& self)
{
    auto& r = registry();
    {
        const std::lock_guard<std::mutex> hold (r.lock);
        if (! loaderSeen || r.wakes != wakesSeen || self.threadShouldExit())
        {
            // A first look, or work posted since the last one: look again at once.
            loaderSeen = true;
            wakesSeen = r.wakes;
            return;
        }
        r.waiting.push_back (&self);
    }

    // A wake between the unlock and the wait still ends it: the thread's event stays signalled.
    self.wait (ConvolutionLoaders::idleWaitMs);

    const std::lock_guard<std::mutex> hold (r.lock);
    r.waiting.erase (std::find (r.waiting.begin(), r.waiting.end(), &self));
    wakesSeen = r.wakes;
}
} // namespace

void ConvolutionLoaders::wake()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> hold (r.lock);
    ++r.wakes;
    for (auto* thread : r.waiting)
        thread->notify();
}

int ConvolutionLoaders::waiting()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> hold (r.lock);
    return (int) r.waiting.size();
}

bool ConvolutionLoaders::isWaiting (const juce::Thread& thread)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> hold (r.lock);
    return std::find (r.waiting.begin(), r.waiting.end(), &thread) != r.waiting.end();
}

} // namespace vorn::dsp

// juce::Thread::sleep (int), as the linker's --wrap names it for calls made from other units
// (the one that matters is the loader's loop in JUCE's DSP unit). The real one is JUCE's own.
extern "C" void __real__ZN4juce6Thread5sleepEi (int milliseconds);

extern "C" void __wrap__ZN4juce6Thread5sleepEi (int milliseconds)
{
    if (auto* self = juce::Thread::getCurrentThread(); self != nullptr && vorn::dsp::isLoader (*self))
        vorn::dsp::waitAsLoader (*self);
    else
        __real__ZN4juce6Thread5sleepEi (milliseconds);
}
