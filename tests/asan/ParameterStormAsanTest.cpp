// The parameter storm with the whole engine built under AddressSanitizer and
// UndefinedBehaviorSanitizer: any read or write outside what a unit owns, and any undefined
// arithmetic, ends the program with a report. VORN_STORM_SEEDS sets how many seeds play (each
// about 20 s of audio); the default keeps the run near half a minute.

#include "support/ParameterStorm.h"
#include "support/RuntimeDirScope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST (ParameterStormAsan, SeededStormsStayInBounds)
{
    const int seeds = vorntest::storm::seedCount (2);
    for (int seed = 1; seed <= seeds; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        RuntimeDirScope scope;
        vorn::VornProcessor p (false);
        vorntest::storm::Storm storm (p, (unsigned) (1000 + seed));
        const auto r = storm.run (16);
        EXPECT_TRUE (r.ok()) << r.summary();
    }
}
