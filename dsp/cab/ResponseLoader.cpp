/*
 * Runs one background thread that services both convolutions in turn, when a wake sets its flag or
 * the idle wait runs out.
 */
#include "ResponseLoader.h"

#include "PartitionedConvolution.h"

#include <chrono>

namespace vorn::dsp
{

ResponseLoader::ResponseLoader (PartitionedConvolution& first, PartitionedConvolution& second)
    : convs { &first, &second }, thread ([this] { run(); })
{
}

ResponseLoader::~ResponseLoader()
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        stopping = true;
    }
    woken.notify_one();
    thread.join();
}

void ResponseLoader::wake()
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        wakePending = true;
    }
    woken.notify_one();
}

void ResponseLoader::run()
{
    std::unique_lock<std::mutex> hold (lock);
    while (! stopping)
    {
        woken.wait_for (hold, std::chrono::milliseconds (idleWaitMs), [this] { return wakePending || stopping; });
        if (stopping)
            break;
        wakePending = false;
        // Building happens unlocked, so a wake need not wait for it; one arriving meanwhile leaves
        // wakePending set and the next wait returns at once.
        hold.unlock();
        for (auto* conv : convs)
            conv->serviceLoads();
        hold.lock();
    }
}

} // namespace vorn::dsp
