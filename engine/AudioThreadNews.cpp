#include "AudioThreadNews.h"

#include "VornProcessor.h"

namespace vorn
{

void AudioThreadNews::timerCallback()
{
    auto& p = processor;
    const bool fault = p.faultFlag.load() || (p.chainB != nullptr && p.chainB->faultFlag.load());
    if (fault || p.midiFifo.getNumReady() > 0 || p.ampLatencyPublished.load() != p.getLatencySamples())
        p.triggerAsyncUpdate();
}

} // namespace vorn
