// Measuring the loudness match of the start-up rig, the way a rig's match is measured: a fresh
// main processor prepared at 48 kHz / 128, then the played DI rendered through it and measured.
// The whole measurement of a rig (start-up, apply and this) has a goal of under 4 s on one core.
// Counters in ms per measurement: "startupMs" (construct and prepare), "diMs" (building the
// played DI), "renderMs" (6,000 blocks through the processor), "loudnessMs" (weighting, gating
// and peak), "teardownMs" (deleting the processor); "secondsPerMeasurement" is all of them.
// "lufs" and "peakDb" are what the start-up rig measured.

#include "BenchProcessor.h"
#include "engine/rig/RigLoudness.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
void BM_MeasureStartRig (benchmark::State& state)
{
    vornbench::processor(); // JUCE and the scratch folders the processors are built in
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };
    double startupMs = 0.0, diMs = 0.0, renderMs = 0.0, loudnessMs = 0.0, teardownMs = 0.0, totalMs = 0.0;
    std::int64_t measured = 0;
    double lastLoudness = 0.0, lastPeak = 0.0;
    for (auto _ : state)
    {
        const double t0 = now();
        auto p = std::make_unique<vorn::VornProcessor> (false);
        p->setPlayConfigDetails (2, 2, vorn::RigLoudness::kSampleRate, vorn::RigLoudness::kBlockSize);
        p->prepareToPlay (vorn::RigLoudness::kSampleRate, vorn::RigLoudness::kBlockSize);
        const double t1 = now();
        vorn::RigLoudness::Timings parts;
        double loudness = 0.0;
        float peak = 0.0f;
        benchmark::DoNotOptimize (vorn::RigLoudness::measure (*p, &loudness, &peak, &parts));
        const double t2 = now();
        p.reset();
        const double t3 = now();
        startupMs += t1 - t0;
        diMs += parts.diMs;
        renderMs += parts.renderMs;
        loudnessMs += parts.loudnessMs;
        teardownMs += t3 - t2;
        totalMs += t3 - t0;
        ++measured;
        lastLoudness = loudness;
        lastPeak = peak;
    }
    const double n = (double) std::max<std::int64_t> (measured, 1);
    state.counters["startupMs"] = startupMs / n;
    state.counters["diMs"] = diMs / n;
    state.counters["renderMs"] = renderMs / n;
    state.counters["loudnessMs"] = loudnessMs / n;
    state.counters["teardownMs"] = teardownMs / n;
    state.counters["secondsPerMeasurement"] = totalMs / n / 1000.0;
    state.counters["lufs"] = lastLoudness;
    state.counters["peakDb"] = lastPeak;
}
BENCHMARK (BM_MeasureStartRig)->Unit (benchmark::kSecond)->Iterations (3);
} // namespace
