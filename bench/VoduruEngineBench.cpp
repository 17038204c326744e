// Cost of the synth's guitar following as a multiple of real time ("xRealTime") at 48 kHz in
// blocks of 128, on a strummed six-string chord that rings for three seconds, with the
// continuous pitch on (its 2 ms analyses after each strike are the costliest stretch).
// "slowestBlockShare": the slowest block of a pass as a share of the block's 2.67 ms, the
// median over the passes. Blocks are timed in thread CPU time, so a busy machine preempting
// the benchmark does not pass for the engine's own cost.

#include "BenchChords.h"
#include "dsp/synth/VoduruEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

/** E major strummed low to high, 15 ms between strings, harmonics decaying as a plucked string. */
std::vector<float> strum()
{
    const int notes[] = { 40, 47, 52, 56, 59, 64 };
    const size_t n = (size_t) (3.0 * kRate);
    std::vector<double> mix (n, 0.0);
    for (int s = 0; s < 6; ++s)
    {
        const size_t start = (size_t) ((0.2 + 0.015 * s) * kRate);
        const double f0 = 440.0 * std::pow (2.0, (notes[s] - 69) / 12.0);
        for (int k = 1; k <= 30 && k * f0 < 0.5 * kRate; ++k)
        {
            const double amp = std::sin (0.2 * M_PI * k) / k / 6.0;
            const double tau = 1.0 / (1.0 + 0.4 * (k - 1));
            for (size_t i = start; i < n; ++i)
            {
                const double t = (double) (i - start) / kRate;
                mix[i] += amp * std::exp (-t / tau) * std::sin (2.0 * M_PI * k * f0 * t);
            }
        }
    }
    std::vector<float> out (n);
    for (size_t i = 0; i < n; ++i)
        out[i] = (float) (0.4 * mix[i]) + 1e-5f * (float) std::sin (0.37 * (double) i * (double) (i % 7 + 1));
    return out;
}
} // namespace

static void BM_VoduruEngineStrum (benchmark::State& state)
{
    static const std::vector<float> input = strum();
    vorn::dsp::voduru::Engine engine;
    engine.glideOn = true; // keeps the continuous pitch running
    engine.prepare (kRate);
    engine.setPatch (1);
    engine.sustain = 0.3f;
    std::vector<float> left (kBlock), right (kBlock);
    std::vector<double> slowest;
    long blocks = 0;
    for (auto _ : state)
    {
        engine.reset();
        double worst = 0.0;
        for (size_t pos = 0; pos + kBlock <= input.size(); pos += kBlock)
        {
            const double t0 = vornbench::threadSeconds();
            engine.process (input.data() + pos, left.data(), right.data(), kBlock);
            worst = std::max (worst, vornbench::threadSeconds() - t0);
            ++blocks;
        }
        benchmark::DoNotOptimize (left.data());
        slowest.push_back (worst);
    }
    std::sort (slowest.begin(), slowest.end());
    state.counters["xRealTime"] = benchmark::Counter ((double) blocks * kBlock / kRate, benchmark::Counter::kIsRate);
    state.counters["slowestBlockShare"] = slowest.empty() ? 0.0 : slowest[slowest.size() / 2] / (kBlock / kRate);
}
BENCHMARK (BM_VoduruEngineStrum)->Unit (benchmark::kMillisecond);
