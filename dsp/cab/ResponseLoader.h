#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vorn::dsp
{

class PartitionedConvolution;

/** The loading thread of a pair of convolutions: builds the responses handed to them when woken,
    and frees the engines their audio thread retired at least every half second. It sleeps on a
    condition variable in between, so a convolver at rest costs no wake-ups. The thread stops
    (after its current build) when the loader is destroyed, which must come before the
    convolutions'. */
class ResponseLoader
{
public:
    ResponseLoader (PartitionedConvolution& first, PartitionedConvolution& second);
    ~ResponseLoader();
    ResponseLoader (const ResponseLoader&) = delete;
    ResponseLoader& operator= (const ResponseLoader&) = delete;

    /** Has the thread look at its convolutions now. Locks: never on the audio thread. */
    void wake();

    /** How long the thread sleeps without a wake before it frees retired engines (ms). */
    static constexpr int idleWaitMs = 500;

private:
    PartitionedConvolution* convs[2];
    std::mutex lock;
    std::condition_variable woken;
    bool wakePending = false; // under lock
    bool stopping = false;    // under lock
    std::thread thread;       // last: starts once the rest is set

    void run();
};

} // namespace vorn::dsp
