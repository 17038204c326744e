// The gain-ladder amp on the audio thread: nothing allocated, no lock waited for.

#include "support/AllocationCounter.h"
#include "support/RizuvirurTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace rizuvirur_amp_realtime_test
{
using vorn::test::LadderFixture;

TEST (RizuvirurAmpRealtime, EveryPathRunsWithoutAllocating)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    LadderFixture f (128);
    f.installBank (2, { 0.5f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f });
    f.installBank (3, { 0.5f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f });
    f.adoptAndSettle();

    // New captures queued for the swap window, as the loader leaves them.
    f.installBank (3, { 0.7f, 0.0f, 1.2f, 2.2f, 3.2f, 4.2f });
    auto block = f.tone();
    std::vector<float> longBlock (128 * 5, 0.1f);

    testalloc::Scope scope;
    float gain = 0.0f;
    for (int i = 0; i < 400; ++i)
    {
        // A sweep through every rung (attenuation, blends, snaps), the CRUNCH voicing, warm-keeping
        // after the knob leaves a capture, a bank change, each trim kind and the swap window.
        const bool swap = i == 200;
        f.amp.applyPending (swap);
        f.amp.anyPending();
        f.amp.legacyTrims = i % 150 == 0;
        f.amp.trimCurve = i % 100 != 0;
        gain = i < 300 ? (float) i / 30.0f : 10.0f - (float) (i - 300) / 10.0f;
        f.amp.process (block.data(), (int) block.size(), LadderFixture::knob (gain), i < 250 ? 2 : 3, swap);
    }
    f.amp.process (longBlock.data(), (int) longBlock.size(), LadderFixture::knob (5.0f), 3, true);
    f.amp.resolveBank (2, 1);
    EXPECT_EQ (scope.allocations(), 0);
    EXPECT_FALSE (f.amp.anyPending());
#endif
}

TEST (RizuvirurAmpRealtime, ABusySlotIsSkippedNotWaitedFor)
{
    LadderFixture f (128);
    f.installBank (0, { 0.5f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f });
    f.adoptAndSettle();

    // A slimmable capture queued in g050 whose size change stalls inside the slot's lock: the
    // message thread's lite switch holds that lock until the test lets go.
    vorn::test::Latch entered, release;
    {
        vorn::NamSlot::Prepared p;
        auto& slot = f.amp.slots[0][3];
        p.engine = std::make_unique<vorn::NamSlot::Engine>();
        auto model = std::make_unique<vorn::test::FakeSlimmableModel> (f.log, 2.0f);
        auto* stalling = model.get();
        p.engine->model = std::move (model);
        slot.configure (*p.engine);
        p.preparedRate = slot.hostRate;
        p.preparedBlock = slot.hostBlock;
        stalling->entered = &entered;
        stalling->release = &release;
        ASSERT_TRUE (slot.commitPrepared (std::move (p)).isEmpty());
    }
    std::thread messageThread ([&] { f.amp.slots[0][3].setLite (true); });
    entered.wait();

    auto audio = std::async (std::launch::async, [&]
    {
        auto block = f.tone();
        for (int i = 0; i < 50; ++i)
        {
            f.amp.applyPending (true);
            f.amp.process (block.data(), (int) block.size(), LadderFixture::knob (4.5f), 0, true);
        }
        return f.amp.anyPending();
    });
    const bool finished = audio.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
    release.open();
    messageThread.join();
    ASSERT_TRUE (finished) << "the audio side waited for a slot's lock";
    EXPECT_TRUE (audio.get()) << "the busy slot's model stays queued";

    f.amp.applyPending (true);
    EXPECT_FALSE (f.amp.anyPending()) << "adopted once the lock is free";
}
} // namespace rizuvirur_amp_realtime_test
