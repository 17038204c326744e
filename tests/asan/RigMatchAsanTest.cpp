// A rig's loudness re-measurement outlived by the processor that asked for it, under
// AddressSanitizer: the job runs on the processor's pool and reaches the processor only through a
// call posted to the message thread that first checks the alive flag. The processor dies while
// the measurement runs, or after its result was posted and before the message thread takes it;
// either way nothing may be written and nothing of the dead processor touched. The core library
// is not instrumented here, so freed memory is filled (ASAN_OPTIONS max_free_fill_size, set by
// the test's CTest entry): a read of the dead processor from uninstrumented code then crashes
// instead of passing unseen.

#include "support/RuntimeDirScope.h"
#include "engine/rig/RigMatch.h"
#include "engine/VornProcessor.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

struct Outlived
{
    juce::ValueTree state;                          // shares the dead processor's state tree
    std::shared_ptr<std::atomic<bool>> alive;
};

/** Makes a processor with a stale trim of 4 dB, queues a measurement of 1 dB, lets `whileAlive`
    run, destroys the processor and runs the message loop. */
template <typename Measure, typename WhileAlive>
Outlived outlive (Measure measure, WhileAlive whileAlive)
{
    auto p = std::make_unique<vorn::VornProcessor> (false);
    p->setRigMatchDb (4.0f);
    p->apvts.state.removeProperty ("matchV", nullptr);
    EXPECT_TRUE (vorn::RigMatch::remeasureStaleMatch (*p, juce::ValueTree ("VORN_RIG"), measure));
    whileAlive (*p);
    Outlived left { p->apvts.state, p->alive };
    p.reset();
    pump (100);   // a posted completion runs now, after the processor is gone
    return left;
}
} // namespace

TEST (RigMatchAsan, ProcessorDestroyedDuringOrAfterASlowMeasurementGetsNothing)
{
    RuntimeDirScope runtime;

    // Dies while the measurement still runs: the destructor waits for it, no call is posted.
    std::atomic<bool> started { false };
    auto during = outlive (
        [&] (const juce::ValueTree&, const vorn::RigMatch::Job&) {
            started = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            return 1.0f;
        },
        [&] (vorn::VornProcessor&) {
            while (! started.load())
                std::this_thread::yield();
        });

    // Dies after the result was posted, before the message thread took it.
    std::atomic<bool> measured { false };
    auto after = outlive (
        [&] (const juce::ValueTree&, const vorn::RigMatch::Job&) {
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            measured = true;
            return 1.0f;
        },
        [&] (vorn::VornProcessor& p) {
            while (! measured.load())
                std::this_thread::yield();
            while (p.matchPool->getNumJobs() > 0)   // the job posts, then finishes
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        });

    for (auto* left : { &during, &after })
    {
        EXPECT_FALSE (left->alive->load());
        EXPECT_FALSE (left->state.hasProperty ("matchV"));
        EXPECT_FLOAT_EQ ((float) left->state["matchDb"], 4.0f);
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
