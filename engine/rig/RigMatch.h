#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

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

    /** What a measurement running on the pool may ask of the job that runs it. */
    struct Job
    {
        /** True once the job is asked to stop (its processor is going): give up at the next block. */
        std::function<bool()> shouldStop;
        /** Runs a step on the message thread and waits for it. False, with the step not run, when
            the job is asked to stop first or no message loop is left to run it; a step already
            running is always waited for (it is short, and the message thread is then busy with
            it, not with destroying the processor). */
        std::function<bool (const std::function<void()>& step)> onMessageThread;
    };

    /** Measures a rig tree's match trim in dB on the pool thread; nothing when it gave up. */
    using Measure = std::function<std::optional<float> (const juce::ValueTree& rig, const Job& job)>;

    /** A measurement as the player is told of it: the trim and the integrated loudness (LUFS). */
    struct Found
    {
        float trimDb = 0.0f;
        double loudness = 0.0;
    };
    /** Measures a rig tree's trim and loudness on the pool thread; nothing when it gave up. */
    using MeasureFound = std::function<std::optional<Found> (const juce::ValueTree& rig, const Job& job)>;

    /** The real measurement (RigMeasurement) split between the threads: the private processor is
        made, prepared, given the rig and restarted on the message thread, which owns its
        parameter state; it is settled and rendered here, checking the job's stop request between
        blocks; it is deleted on the message thread through a posted call, never waited for, since
        that thread may be the one destroying the live processor and waiting for this job. */
    static std::optional<float> measureInSteps (const juce::ValueTree& rig, const Job& job);
    /** measureInSteps, keeping the measured loudness too. */
    static std::optional<Found> measureFoundInSteps (const juce::ValueTree& rig, const Job& job);

    /** Queues a measurement of `rig` (a copy is kept) on the processor's pool, made on first use.
        `onDone` then runs on the message thread with what was found, only while the processor
        lives; it is not called when the measurement gave up. Message thread. */
    static void measureInBackground (VornProcessor& processor, const juce::ValueTree& rig, MeasureFound measure,
                                     std::function<void (const Found&)> onDone);

    /** True when the state holds a trim above 0 measured with the older DI ("matchV" absent or 1). */
    static bool isStale (const juce::ValueTree& state);

    /** Main processor only: when its match is stale, queues a re-measurement of `rig` (a copy is
        kept) on its pool, made on first use. Returns true when a job was queued. Message thread. */
    static bool remeasureStaleMatch (VornProcessor& processor, const juce::ValueTree& rig,
                                     Measure measure = measureInSteps);

    /** The message-thread end of a re-measurement: nothing once the processor is gone; else
        "matchV" = 2, and the measured trim m replaces the stored s when it is lower and the stored
        trim is still s (within 1e-4). */
    static void complete (const std::shared_ptr<std::atomic<bool>>& alive, VornProcessor* processor, float stored,
                          float measured);
};

} // namespace vorn
