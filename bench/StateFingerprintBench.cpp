// The edit fingerprint the rig bar takes on every refresh: both chains' rig parameters, the main
// files and the tempo, hashed. The goal is under 50 us per fingerprint on one core ("usPerPrint").

#include "ThreadCpuClock.h"
#include "BenchProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_StateFingerprint (benchmark::State& state)
{
    auto& p = vornbench::processor();
    double busyMs = 0.0;
    for (auto _ : state)
    {
        const double start = vornbench::threadCpuMs();
        benchmark::DoNotOptimize (p.stateFingerprint());
        busyMs += vornbench::threadCpuMs() - start;
    }
    state.counters["usPerPrint"] = 1000.0 * busyMs / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
}
BENCHMARK (BM_StateFingerprint)->Unit (benchmark::kMicrosecond);
} // namespace
