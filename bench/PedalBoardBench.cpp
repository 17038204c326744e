// Cost of the board's gate, compressor, Palm Tight and hiss tamer at 48 kHz in blocks of 128 on
// one core, as a multiple of real time (the "xRealTime" counter: seconds of audio per second of
// CPU). Goal: 50x for each (HORIZON with sustain 0.5, NEUTRON in classic mode).

#include "dsp/pedals/HissTamer.h"
#include "dsp/pedals/Horizon.h"
#include "dsp/pedals/Neutron.h"
#include "dsp/pedals/PalmTight.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

// A second of plucked notes around -12 dBFS with their decays, over faint hiss.
std::vector<float> testSignal()
{
    std::vector<float> v ((size_t) kRate);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-0.0005f, 0.0005f);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / kRate;
        const double env = std::exp (-8.0 * std::fmod (t, 0.25));
        v[i] = (float) (0.25 * env * (std::sin (2 * M_PI * 110 * t) + 0.5 * std::sin (2 * M_PI * 330 * t))) + noise (rng);
    }
    return v;
}

void setRealTimeCounter (benchmark::State& state)
{
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
}

/** Runs `process (float* block)` over the test signal block by block. */
template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    const auto source = testSignal();
    std::vector<float> block (kBlock);
    size_t pos = 0;
    for (auto _ : state)
    {
        if (pos + kBlock > source.size())
            pos = 0;
        std::copy_n (source.begin() + (long) pos, kBlock, block.begin());
        process (block.data(), source.data() + pos);
        pos += kBlock;
        benchmark::DoNotOptimize (block.data());
    }
    setRealTimeCounter (state);
}

void BM_Horizon (benchmark::State& state)
{
    vorn::dsp::Horizon unit;
    unit.prepareToPlay (kRate);
    runBlocks (state, [&] (float* x, const float*) { unit.process (x, kBlock, 0.4f, 0.45f, 0.5f, false); });
}

void BM_NeutronClassic (benchmark::State& state)
{
    vorn::dsp::Neutron unit;
    unit.classic = true;
    unit.prepareToPlay (kRate);
    runBlocks (state, [&] (float* x, const float*) { unit.process (x, kBlock, 0.6f, 0.35f, 0.5f, 1.0f); });
}

void BM_PalmTight (benchmark::State& state)
{
    vorn::dsp::PalmTight unit;
    unit.prepare (kRate);
    runBlocks (state, [&] (float* x, const float*) { unit.process (x, kBlock, 4.0f); });
}

void BM_HissTamer (benchmark::State& state)
{
    vorn::dsp::HissTamer unit;
    unit.prepare (kRate);
    runBlocks (state, [&] (float* x, const float* in) { unit.process (in, x, kBlock, false); });
}
} // namespace

BENCHMARK (BM_Horizon);
BENCHMARK (BM_NeutronClassic);
BENCHMARK (BM_PalmTight);
BENCHMARK (BM_HissTamer);
