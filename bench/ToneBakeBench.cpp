// Time of one tone bake of a 300 ms IR at 48 kHz with every stage active: speaker load (two
// cabinets), speaker swap, distance, IR EQ and off-axis angle. Goal: under 50 ms per bake; it
// runs on a cabinet's tone thread and on loads, never on the audio thread.

#include "dsp/cab/CabSim.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
constexpr double kRate = 48000.0;

juce::AudioBuffer<float> decayingNoise (int n)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    juce::AudioBuffer<float> ir (1, n);
    for (int i = 0; i < n; ++i)
        ir.setSample (0, i, dist (rng) * std::exp (-(float) i / (0.05f * (float) kRate)));
    return ir;
}

void BM_BakeToneEveryStage (benchmark::State& state)
{
    const auto ir = decayingNoise ((int) (0.3 * kRate));
    vorn::dsp::MicTone t;
    t.ampTapOhms = 16;
    t.cabOhms = 8;
    t.otherCabOhms = 8;
    t.otherCabRow = 7;
    t.speaker = 1;          // swap the V30 IR to row 0
    t.distIn = 4.0f;
    t.lowCutHz = 80.0f;
    t.lowDb = 2.0f;
    t.midDb = -3.0f;
    t.highDb = 1.5f;
    t.highCutHz = 9000.0f;
    t.angleDeg = 30.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize (vorn::dsp::CabSim::bakeTone (ir, kRate, t));
    state.SetLabel ("goal: under 50 ms");
}
BENCHMARK (BM_BakeToneEveryStage)->Unit (benchmark::kMillisecond)->MinTime (2.0);
} // namespace
