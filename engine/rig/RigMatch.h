#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vorn
{
class VornProcessor;

/** Re-measuring the loudness match of a rig stored with an older played DI: the measurement runs on
    the processor's one-thread pool, the result reaches the processor only through a call posted to
    the message thread that first checks the processor's alive flag. A re-measurement marks the
    state as measured ("matchV" 2) and may lower the stored trim, never raise it. */
class RigMatch
{
public:
    RigMatch() = delete;

    /** Measures a rig tree's match trim in dB; runs on the pool thread. */
    using Measure = std::function<float (const juce::ValueTree& rig)>;

    /** True when the state holds a trim above 0 measured with the older DI ("matchV" absent or 1). */
    static bool isStale (const juce::ValueTree& state);

    /** Main processor only: when its match is stale, queues a re-measurement of `rig` (a copy is
        kept) on its pool, made on first use. Returns true when a job was queued. Message thread. */
    static bool remeasureStaleMatch (VornProcessor& processor, const juce::ValueTree& rig, Measure measure);

    /** The message-thread end of a re-measurement: nothing once the processor is gone; else
        "matchV" = 2, and the measured trim m replaces the stored s when it is lower and the stored
        trim is still s (within 1e-4). */
    static void complete (const std::shared_ptr<std::atomic<bool>>& alive, VornProcessor* processor, float stored,
                          float measured);
};

} // namespace vorn
