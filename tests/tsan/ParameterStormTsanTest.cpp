// The parameter storm under ThreadSanitizer, as the application runs it: the audio thread plays
// the storm (a host's automation changes parameters there too) while the message thread does
// what its timers do: bring the chains in line with the settings, run the dual-cab analysis, the
// news poll and the fault reset. VORN_STORM_SEEDS sets how many seeds play.

#include "support/ParameterStorm.h"
#include "support/RuntimeDirScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

TEST (ParameterStormTsan, AudioThreadAndTimersShareNothingUnguarded)
{
    const int seeds = vorntest::storm::seedCount (1);
    for (int seed = 1; seed <= seeds; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        RuntimeDirScope scope;
        vorn::VornProcessor p (false);
        p.prepareToPlay (vorntest::storm::kRate, vorntest::storm::kBlock);

        std::atomic<bool> done { false };
        vorntest::storm::Report r;
        std::thread audio ([&]
        {
            vorntest::storm::Storm storm (p, (unsigned) (2000 + seed), false);
            r = storm.run (8, {}, false);
            done = true;
        });
        int ticks = 0;
        while (! done.load())
        {
            p.syncNonRealtimeState();
            if (p.chainB != nullptr)
                p.chainB->syncNonRealtimeState();
            p.timerCallback();
            p.audioThreadNews->timerCallback();
            p.handleUpdateNowIfNeeded();
            ++ticks;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        audio.join();
        EXPECT_TRUE (r.ok()) << r.summary();
        EXPECT_GT (ticks, 10);
    }
}
