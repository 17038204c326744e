// The state sync that follows every parameter change, with nothing changed: both chains'
// rig extras, orders, cabinet tones and capture settings published again. The goal is under
// 0.2 ms per sync on one core ("msPerSync").

#include "ThreadCpuClock.h"
#include "BenchProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_StateSyncUnchanged (benchmark::State& state)
{
    auto& p = vornbench::processor();
    p.prepareToPlay (48000.0, 256);
    p.syncNonRealtimeState();
    double busyMs = 0.0;
    for (auto _ : state)
    {
        const double start = vornbench::threadCpuMs();
        p.syncNonRealtimeState();
        busyMs += vornbench::threadCpuMs() - start;
    }
    state.counters["msPerSync"] = busyMs / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
}
BENCHMARK (BM_StateSyncUnchanged)->Unit (benchmark::kMicrosecond);
} // namespace
