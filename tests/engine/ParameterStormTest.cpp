// Seeded storms of random settings over every parameter of both chains while clean and broken
// input plays: the output stays finite and within its clamp, a legal setting never reaches the
// heals, the chain comes back after a burst of bad values, and the audio thread allocates nothing.

#include "support/ParameterStorm.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using vorn::VornProcessor;

TEST (ParameterStorm, RandomSettingsOfEveryParameterStayClean)
{
    // VORN_STORM_SEEDS plays more seeds (each about 12 s of audio).
    const char* env = std::getenv ("VORN_STORM_SEEDS");
    const unsigned seeds = env != nullptr ? (unsigned) std::max (1, std::atoi (env)) : 6;
    for (unsigned seed = 1; seed <= seeds; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        RuntimeDirScope scope;
        VornProcessor p (false);
        keepEventsInMemory (p);
        vorntest::storm::Storm storm (p, seed);
        const auto r = storm.run (12);
        EXPECT_TRUE (r.ok()) << r.summary();
        EXPECT_EQ (r.bursts, 3);
        std::printf ("seed %u: %.1f s of audio at %.1fx real time, %d heals\n", seed, r.seconds,
                     r.seconds / std::max (r.processSeconds, 1.0e-9), p.heals.load());
#ifdef VORN_STORM_COUNTS
        EXPECT_EQ (r.allocations, 0);
#endif
    }
}
