#include "AudioThreadNews.h"

#include "VornProcessor.h"

namespace vorn
{

void AudioThreadNews::timerCallback()
{
    auto& p = processor;
    if (p.midiFifo.getNumReady() > 0 || p.ampLatencyPublished.load() != p.getLatencySamples())
        p.triggerAsyncUpdate();
}

} // namespace vorn
