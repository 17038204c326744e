// A background re-measure of the rig's loudness match while the live processor plays and is then
// destroyed: the private processor is built and applied on the message thread, settled and
// rendered on the pool, and the job stops at the live processor's destruction; nothing shared
// unguarded between the three threads.

#include "engine/VornProcessor.h"
#include "engine/rig/RigMatch.h"
#include "support/RuntimeDirScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (RigMatchTsan, RemeasureBesideTheAudioThreadUntilTheProcessorGoes)
{
    RuntimeDirScope scope;
    for (int pumpMs : { 50, 3000 })
    {
        auto p = std::make_unique<vorn::VornProcessor> (false);
        p->prepareToPlay (48000.0, 128);
        p->apvts.state.setProperty ("matchDb", 3.0, nullptr);
        p->apvts.state.setProperty ("matchV", 1, nullptr);

        std::atomic<bool> done { false };
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            while (! done.load())
            {
                buffer.clear();
                p->processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });

        ASSERT_TRUE (vorn::RigMatch::remeasureStaleMatch (*p, p->makeRigTree ("stale")));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (pumpMs);
        done = true;
        audio.join();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        p.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 15000.0) << pumpMs;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200); // the private processor's deletion
    }
}
