#include "AudioThreadNews.h"

#include "VornProcessor.h"

namespace vorn
{

void AudioThreadNews::timerCallback()
{
    auto& p = processor;

    // The short period again from the first block after a pause (that block's news wait one
    // long period at most); the long one after half a second without blocks.
    const auto blocks = (std::int64_t) p.processedBlocks.load (std::memory_order_relaxed);
    if (blocks != lastBlocks)
    {
        lastBlocks = blocks;
        quietTicks = 0;
        if (isTimerRunning() && getTimerInterval() != kPeriodMs)
            startTimer (kPeriodMs);
    }
    else if (quietTicks < kQuietTicksBeforeIdle && ++quietTicks == kQuietTicksBeforeIdle && isTimerRunning())
    {
        startTimer (kIdlePeriodMs);
    }

    const bool fault = p.faultFlag.load() || (p.chainB != nullptr && p.chainB->faultFlag.load());
    if (fault || p.midiFifo.getNumReady() > 0 || p.ampLatencyPublished.load() != p.getLatencySamples())
        p.triggerAsyncUpdate();
}

} // namespace vorn
