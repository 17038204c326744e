#include "RigMatch.h"
#include "RigMeasurement.h"
#include "engine/VornProcessor.h"
#include "engine/rig/VarNumber.h"

#include <cmath>

namespace vorn
{
namespace
{
/** True when no message loop will run a posted call any more (none made, or it was told to quit). */
bool messageLoopGone()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->hasStopMessageBeenSent();
}

/** A step handed to the message thread. Whichever side comes first claims it: the message
    thread to run it, or the waiting job to withdraw it; a withdrawn step is never touched again,
    so it may refer to the job's own frame. */
struct PostedStep
{
    enum Phase : int { queued, running, done, withdrawn };

    const std::function<void()>* step = nullptr;
    std::atomic<int> phase { queued };   // message thread: queued -> running -> done; job: queued -> withdrawn
    juce::WaitableEvent finished;
};

bool runOnMessageThread (const std::function<void()>& step, const std::function<bool()>& shouldStop)
{
    if (messageLoopGone())
        return false;
    auto posted = std::make_shared<PostedStep>();
    posted->step = &step;
    const bool queued = juce::MessageManager::callAsync ([posted] {
        int expected = PostedStep::queued;
        if (! posted->phase.compare_exchange_strong (expected, PostedStep::running))
            return;
        (*posted->step)();
        posted->phase = PostedStep::done;
        posted->finished.signal();
    });
    if (! queued)
        return false;

    // The message thread may be the one destroying the processor, waiting for this job: while
    // the step is still queued, a stop request withdraws it instead of waiting for it.
    for (;;)
    {
        if (posted->finished.wait (5))
            return true;
        if (shouldStop() || messageLoopGone())
        {
            int expected = PostedStep::queued;
            if (posted->phase.compare_exchange_strong (expected, PostedStep::withdrawn))
                return false;
        }
    }
}

/** Hands the private processor back to the message thread, which made it, without waiting. */
void deleteOnMessageThread (std::unique_ptr<RigMeasurement> measurement)
{
    if (measurement == nullptr)
        return;
    auto holder = std::make_shared<std::unique_ptr<RigMeasurement>> (std::move (measurement));
    if (! messageLoopGone() && juce::MessageManager::callAsync ([holder] { holder->reset(); }))
        return;
    holder->reset(); // no message loop left: nothing else will ever touch the processor
}

class MeasureJob : public juce::ThreadPoolJob
{
public:
    MeasureJob (juce::ValueTree rigCopy, std::shared_ptr<std::atomic<bool>> aliveFlag, RigMatch::MeasureFound measureFn,
                std::function<void (const RigMatch::Found&)> onDoneFn)
        : juce::ThreadPoolJob ("rig match"), rig (std::move (rigCopy)), alive (std::move (aliveFlag)),
          measure (std::move (measureFn)), onDone (std::move (onDoneFn))
    {
    }

    JobStatus runJob() override
    {
        RigMatch::Job job;
        job.shouldStop = [this] { return shouldExit(); };
        job.onMessageThread = [this] (const std::function<void()>& step) {
            return runOnMessageThread (step, [this] { return shouldExit(); });
        };
        const auto measured = measure (rig, job);
        if (! measured.has_value() || ! alive->load())
            return jobHasFinished;

        // The processor's side is touched only on the message thread, after the flag says it
        // still lives. The completion moves there whole, so nothing it holds dies on this thread.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::MessageManager::callAsync ([flag = alive, done = std::move (onDone), found = *measured] {
                if (flag->load() && done)
                    done (found);
            });
        return jobHasFinished;
    }

private:
    juce::ValueTree rig;
    std::shared_ptr<std::atomic<bool>> alive;
    RigMatch::MeasureFound measure;
    std::function<void (const RigMatch::Found&)> onDone;
};
} // namespace

std::optional<float> RigMatch::measureInSteps (const juce::ValueTree& rig, const Job& job)
{
    if (const auto found = measureFoundInSteps (rig, job))
        return found->trimDb;
    return std::nullopt;
}

std::optional<RigMatch::Found> RigMatch::measureFoundInSteps (const juce::ValueTree& rig, const Job& job)
{
    std::unique_ptr<RigMeasurement> m;
    if (! job.onMessageThread ([&] { m = std::make_unique<RigMeasurement> (rig); }))
        return std::nullopt;

    // A restart that asked for more baking settles again; the third try renders whatever rests.
    bool going = true, rests = false;
    for (int attempt = 0; attempt < 3 && going && ! rests; ++attempt)
        going = m->settle (job.shouldStop) && job.onMessageThread ([&] { rests = m->restart(); });

    std::optional<Found> found;
    if (going && m->render (job.shouldStop))
        found = Found { RigLoudness::roundToHundredth (m->trimDb), m->loudness };
    deleteOnMessageThread (std::move (m));
    return found;
}

bool RigMatch::isStale (const juce::ValueTree& state)
{
    return doubleOr (state.getProperty ("matchDb"), 0.0) > 0.0 && (int) state.getProperty ("matchV", 1) <= 1;
}

bool RigMatch::remeasureStaleMatch (VornProcessor& processor, const juce::ValueTree& rig, Measure measure)
{
    if (processor.isChainB || ! isStale (processor.apvts.state) || ! measure)
        return false;

    MeasureFound asFound = [trimOnly = std::move (measure)] (const juce::ValueTree& r, const Job& job) -> std::optional<Found> {
        if (const auto trim = trimOnly (r, job))
            return Found { *trim, 0.0 };
        return std::nullopt;
    };
    measureInBackground (processor, rig, std::move (asFound),
                         [flag = processor.alive, p = &processor, stored = processor.getRigMatchDb()] (const Found& found) {
                             complete (flag, p, stored, found.trimDb);
                         });
    return true;
}

void RigMatch::measureInBackground (VornProcessor& processor, const juce::ValueTree& rig, MeasureFound measure,
                                    std::function<void (const Found&)> onDone)
{
    if (processor.matchPool == nullptr)
        processor.matchPool = std::make_unique<juce::ThreadPool> (1);
    processor.matchPool->addJob (new MeasureJob (rig.createCopy(), processor.alive, std::move (measure), std::move (onDone)),
                                 true);
}

void RigMatch::complete (const std::shared_ptr<std::atomic<bool>>& alive, VornProcessor* processor, float stored,
                         float measured)
{
    if (alive == nullptr || ! alive->load() || processor == nullptr)
        return;
    processor->apvts.state.setProperty ("matchV", 2, nullptr);
    if (stored > measured && std::abs (processor->getRigMatchDb() - stored) <= 1.0e-4f)
        processor->setRigMatchDb (measured);
}

} // namespace vorn
