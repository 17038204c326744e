// Measuring the loudness match of the start-up rig the way a stored rig's match is measured: a
// fresh processor's rig tree given to VornProcessor::measureRigMatchDb, which builds a private
// processor, applies the rig, waits for its captures and cabinet tones, plays the DI and deletes
// it. The whole measurement has a goal of under 4 s on one core (run it under `taskset -c 0`).
// Counters in ms per measurement: "startupMs" (building and preparing the private processor),
// "applyMs" (the rig applied and the match readied), "waitMs" (the multi-capture amp's captures),
// "settleMs" (silence until the cabinets rest, the restart and its fade-in), "diMs" (building
// the played DI), "renderMs" (the DI through the processor), "loudnessMs" (weighting, gating and
// peak), "teardownMs" (deleting the private processor); "secondsPerMeasurement" is the wall time
// of the whole call. "lufs" and "peakDb" are what the start-up rig measured.

#include "BenchProcessor.h"
#include "engine/rig/RigMeasurement.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_MeasureStartRig (benchmark::State& state)
{
    vornbench::processor(); // JUCE and the scratch folders the processors are built in
    static const auto rig = [] {
        vorn::VornProcessor fresh (false);
        return fresh.makeRigTree ("BLUES CRUNCH");
    }();
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };
    vorn::RigMeasurement::Timings sum;
    double totalMs = 0.0, lastLoudness = 0.0;
    float lastPeak = 0.0f;
    std::int64_t measured = 0;
    for (auto _ : state)
    {
        const double t0 = now();
        vorn::RigMeasurement::Timings parts;
        benchmark::DoNotOptimize (vorn::RigMeasurement::measure (rig, &lastLoudness, &lastPeak, &parts));
        totalMs += now() - t0;
        sum.startupMs += parts.startupMs;
        sum.applyMs += parts.applyMs;
        sum.waitMs += parts.waitMs;
        sum.settleMs += parts.settleMs;
        sum.diMs += parts.diMs;
        sum.renderMs += parts.renderMs;
        sum.loudnessMs += parts.loudnessMs;
        sum.teardownMs += parts.teardownMs;
        ++measured;
    }
    const double n = (double) std::max<std::int64_t> (measured, 1);
    state.counters["startupMs"] = sum.startupMs / n;
    state.counters["applyMs"] = sum.applyMs / n;
    state.counters["waitMs"] = sum.waitMs / n;
    state.counters["settleMs"] = sum.settleMs / n;
    state.counters["diMs"] = sum.diMs / n;
    state.counters["renderMs"] = sum.renderMs / n;
    state.counters["loudnessMs"] = sum.loudnessMs / n;
    state.counters["teardownMs"] = sum.teardownMs / n;
    state.counters["secondsPerMeasurement"] = totalMs / n / 1000.0;
    state.counters["lufs"] = lastLoudness;
    state.counters["peakDb"] = lastPeak;
}
BENCHMARK (BM_MeasureStartRig)->Unit (benchmark::kSecond)->Iterations (3);
} // namespace
