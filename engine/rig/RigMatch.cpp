#include "RigMatch.h"
#include "engine/VornProcessor.h"

#include <cmath>

namespace vorn
{
namespace
{
class RemeasureJob : public juce::ThreadPoolJob
{
public:
    RemeasureJob (juce::ValueTree rigCopy, std::shared_ptr<std::atomic<bool>> aliveFlag, VornProcessor* p, float stored,
                  RigMatch::Measure measureFn)
        : juce::ThreadPoolJob ("rig match"), rig (std::move (rigCopy)), alive (std::move (aliveFlag)), processor (p),
          storedDb (stored), measure (std::move (measureFn))
    {
    }

    JobStatus runJob() override
    {
        const float measured = measure (rig);
        if (! alive->load())
            return jobHasFinished;

        // The processor is touched only on the message thread, after the flag says it still lives.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::MessageManager::callAsync ([flag = alive, p = processor, s = storedDb, measured] {
                RigMatch::complete (flag, p, s, measured);
            });
        return jobHasFinished;
    }

private:
    juce::ValueTree rig;
    std::shared_ptr<std::atomic<bool>> alive;
    VornProcessor* processor;
    float storedDb;
    RigMatch::Measure measure;
};
} // namespace

bool RigMatch::isStale (const juce::ValueTree& state)
{
    return (double) state.getProperty ("matchDb", 0.0) > 0.0 && (int) state.getProperty ("matchV", 1) <= 1;
}

bool RigMatch::remeasureStaleMatch (VornProcessor& processor, const juce::ValueTree& rig, Measure measure)
{
    if (processor.isChainB || ! isStale (processor.apvts.state) || ! measure)
        return false;

    if (processor.matchPool == nullptr)
        processor.matchPool = std::make_unique<juce::ThreadPool> (1);
    processor.matchPool->addJob (new RemeasureJob (rig.createCopy(), processor.alive, &processor,
                                                   processor.getRigMatchDb(), std::move (measure)),
                                 true);
    return true;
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
