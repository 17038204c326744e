// Applying a factory rig to the processor, as a MIDI program change does while the player plays:
// every rig of the table in turn, so each apply moves real parameters and wakes the processor's
// listeners. The goal is under 5 ms per rig on one core ("msPerRig"; "worstMs" is the slowest
// rig; "goalMultiple" is how many times the goal the mean leaves).

#include "ThreadCpuClock.h"
#include "BenchProcessor.h"
#include "engine/factory/RigApply.h"
#include "engine/factory/RigPresets.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
void BM_ApplyEveryFactoryRig (benchmark::State& state)
{
    auto& p = vornbench::processor();
    const int rigs = (int) vorn::rigPresets().size();
    double busyMs = 0.0, worstMs = 0.0;
    std::int64_t applied = 0;
    for (auto _ : state)
    {
        for (int n = 0; n < rigs; ++n)
        {
            const double start = vornbench::threadCpuMs();
            vorn::applyRig (p.apvts, n, false);
            const double ms = vornbench::threadCpuMs() - start;
            busyMs += ms;
            worstMs = std::max (worstMs, ms);
            ++applied;
        }
    }
    const double mean = busyMs / (double) std::max<std::int64_t> (applied, 1);
    state.counters["msPerRig"] = mean;
    state.counters["worstMs"] = worstMs;
    state.counters["goalMultiple"] = 5.0 / std::max (mean, 1.0e-9);
}
BENCHMARK (BM_ApplyEveryFactoryRig)->Unit (benchmark::kMillisecond);
} // namespace
