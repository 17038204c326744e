#include "engine/NamSlot.h"
#include "../support/FakeModels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using vorn::NamSlot;
using vorn::test::FakeModel;
using vorn::test::FakeSlimmableModel;
using vorn::test::ModelLog;

// One thread commits, clears, resizes and collects in a loop while another runs audio blocks,
// and a third re-prepares now and then. Run under ThreadSanitizer: no race, no crash, and every
// engine freed, none of them on the audio thread.
TEST (NamSlotStress, CommitAndClearWhileAudioRuns)
{
    const int baseline = vorn::test::fakeModelsAlive().load();
    std::vector<std::shared_ptr<ModelLog>> logs;
    std::thread::id audioThreadId;
    {
        NamSlot slot;
        slot.prepare (48000.0, 64);

        std::atomic<bool> stop { false };
        std::thread audio ([&]
        {
            std::vector<float> buf (64);
            float phase = 0.0f;
            long blocks = 0;
            while (! stop.load())
            {
                for (auto& s : buf)
                    s = 0.1f * std::sin (phase += 0.05f);
                slot.process (buf.data(), (int) buf.size(), (blocks++ % 3) != 0);
                (void) slot.liveLoaded.load();
                (void) slot.liveGain.load();
            }
        });
        audioThreadId = audio.get_id();

        for (int i = 0; i < 3000; ++i)
        {
            auto log = std::make_shared<ModelLog>();
            logs.push_back (log);
            NamSlot::Prepared p;
            p.engine = std::make_unique<NamSlot::Engine>();
            if (i % 2 == 0)
                p.engine->model = std::make_unique<FakeSlimmableModel> (log, 0.5f);
            else
                p.engine->model = std::make_unique<FakeModel> (log, 2.0f);
            if (i % 5 == 0)
                p.engine->twins.push_back (std::make_unique<FakeModel> (log, 2.0f));
            p.info.path = juce::String ("capture ") + juce::String (i);
            slot.configure (*p.engine);
            p.preparedRate = slot.hostRate;
            p.preparedBlock = slot.hostBlock;
            EXPECT_EQ (slot.commitPrepared (std::move (p)), "");

            if (i % 7 == 0)
                slot.clear();
            if (i % 11 == 0)
                slot.setLite (i % 22 == 0);
            if (i % 13 == 0)
                slot.collectGarbage();
            if (i % 97 == 0)
                slot.prepare (i % 194 == 0 ? 44100.0 : 48000.0, 64);
            (void) slot.getInfo();
        }

        stop = true;
        audio.join();
        slot.collectGarbage();
    } // the slot frees what is live, pending and retired

    EXPECT_EQ (vorn::test::fakeModelsAlive().load(), baseline);
    for (const auto& log : logs)
    {
        ASSERT_TRUE (log->destroyed);
        EXPECT_NE (log->destroyedOn, audioThreadId) << "an engine was freed on the audio thread";
    }
}
