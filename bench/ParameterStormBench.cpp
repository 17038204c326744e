// The parameter storm's cost, as multiples of real time at 48 kHz in blocks of 256 (the
// "xRealTime" counter: seconds of audio per second spent in processBlock): every parameter of
// both chains set at random every half second and a dozen of them moved every 21 ms, over
// plucks, noise, square waves, DC, silence and bursts of bad values. The goal is at least 1x on
// one core over the whole storm; each iteration plays one seed (about 13.5 s of audio).

#define VORN_STORM_NO_COUNTER 1
#include "BenchProcessor.h"
#include "tests/support/ParameterStorm.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_ParameterStorm (benchmark::State& state)
{
    auto& p = vornbench::processor();
    unsigned seed = 1;
    double audio = 0.0, busy = 0.0;
    for (auto _ : state)
    {
        vorntest::storm::Storm storm (p, seed++);
        const auto r = storm.run (12);
        audio += r.seconds;
        busy += r.processSeconds;
        state.SetIterationTime (r.processSeconds);
    }
    state.counters["xRealTime"] = audio / std::max (busy, 1.0e-9);
}
BENCHMARK (BM_ParameterStorm)->UseManualTime()->Iterations (8)->Unit (benchmark::kSecond);
} // namespace
