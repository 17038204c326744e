// The state sync that follows every parameter change, with nothing changed: both chains'
// rig extras, orders, cabinet tones and capture settings published again. The goal is under
// 0.2 ms per sync on one core ("msPerSync").

#include "BenchProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_StateSyncUnchanged (benchmark::State& state)
{
    auto& p = vornbench::processor();
    p.prepareToPlay (48000.0, 256);
    p.syncNonRealtimeState();
    for (auto _ : state)
        p.syncNonRealtimeState();
    state.counters["msPerSync"] = benchmark::Counter ((double) state.iterations() / 1000.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_StateSyncUnchanged)->Unit (benchmark::kMicrosecond);
} // namespace
