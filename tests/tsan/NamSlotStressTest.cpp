#include "engine/NamSlot.h"
#include "support/FakeModels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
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

namespace
{
/** Puts out NaN now and then, and keeps doing so until it is reset. */
class FlakyModel : public FakeModel
{
public:
    using FakeModel::FakeModel;
    void process (float** in, float** out, int n) override
    {
        FakeModel::process (in, out, n);
        if (++calls % 37 == 0 && ! poisoned)
        {
            poisoned = true;
            ++poisonings();
        }
        if (poisoned)
            for (int i = 0; i < n; ++i)
                out[0][i] = std::numeric_limits<float>::quiet_NaN();
    }
    void Reset (double rate, int block) override
    {
        if (poisoned)
            ++recoveries();
        poisoned = false;
        FakeModel::Reset (rate, block);
    }
    static std::atomic<int>& poisonings() { static std::atomic<int> n { 0 }; return n; }
    static std::atomic<int>& recoveries() { static std::atomic<int> n { 0 }; return n; }
    long calls = 0;
    bool poisoned = false;
};
} // namespace

// A loader commits while the device restarts at other rates and blocks, the audio side meets
// non-finite output, and another thread resets the faulted captures: no race, no NaN out of
// the slot, every engine freed off the audio thread.
TEST (NamSlotStress, CommitsRacingRestartsWithFaultingCaptures)
{
    const int baseline = vorn::test::fakeModelsAlive().load();
    std::vector<std::shared_ptr<ModelLog>> logs;
    std::thread::id audioThreadId;
    std::atomic<long> nonFinite { 0 }, audioBlocks { 0 };
    {
        NamSlot slot;
        slot.prepare (48000.0, 64);

        std::atomic<bool> stop { false }, loaderDone { false };
        std::thread audio ([&]
        {
            std::vector<float> buf (128);
            float phase = 0.0f;
            while (! stop.load())
            {
                const int n = slot.hostBlock.load() >= 128 ? 128 : 64;
                for (int i = 0; i < n; ++i)
                    buf[(size_t) i] = 0.1f * std::sin (phase += 0.05f);
                slot.process (buf.data(), n, true);
                ++audioBlocks;
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (buf[(size_t) i]))
                        ++nonFinite;
            }
        });
        audioThreadId = audio.get_id();

        for (int i = 0; i < 400; ++i)
            logs.push_back (std::make_shared<ModelLog>());
        std::thread loader ([&]
        {
            for (auto& log : logs)
            {
                NamSlot::Prepared p;
                p.engine = std::make_unique<NamSlot::Engine>();
                p.engine->model = std::make_unique<FlakyModel> (log, 1.0f);
                slot.configure (*p.engine);
                p.preparedRate = p.engine->configuredRate;
                p.preparedBlock = p.engine->configuredBlock;
                (void) slot.commitPrepared (std::move (p));
                // Let each capture play long enough to fault now and then.
                const long until = audioBlocks.load() + 60;
                while (audioBlocks.load() < until)
                    std::this_thread::yield();
            }
            loaderDone = true;
        });

        // The device restarts every 100 audio blocks or so, at any point of a commit. Paced by
        // the audio thread rather than by this loop, whose speed depends on the machine's load:
        // restarting on every few turns of an idle machine's loop leaves no capture playing long
        // enough to fault.
        int restarts = 0;
        long nextRestart = 0;
        while (! loaderDone.load())
        {
            slot.collectGarbage();
            const long blocks = audioBlocks.load();
            if (blocks >= nextRestart)
            {
                slot.prepare (restarts % 2 == 0 ? 44100.0 : 48000.0, restarts % 3 == 0 ? 128 : 64);
                ++restarts;
                nextRestart = blocks + 100;
            }
            std::this_thread::yield();
        }
        EXPECT_GT (restarts, 100) << "the device restarted while captures were committed";

        loader.join();
        stop = true;
        audio.join();
        slot.collectGarbage();
    }

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (FlakyModel::poisonings().load(), 20) << "the fault path ran";
    EXPECT_GT (FlakyModel::recoveries().load(), 0) << "faulted captures were reset";
    EXPECT_EQ (vorn::test::fakeModelsAlive().load(), baseline);
    for (const auto& log : logs)
    {
        ASSERT_TRUE (log->destroyed);
        EXPECT_NE (log->destroyedOn, audioThreadId) << "an engine was freed on the audio thread";
    }
}
