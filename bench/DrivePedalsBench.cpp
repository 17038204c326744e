// Cost of the drive, fuzz and crusher units at 48 kHz in blocks of 128 on one core, as a
// multiple of real time (the "xRealTime" counter: seconds of audio per second of CPU). Goals:
// PULSAR and STARDUST (stereo) 100x, DUREVUDAVEV (MUFF, three stages) 50x, PLASMA (current
// voicing) 20x.

#include "dsp/pedals/Durevudavev.h"
#include "dsp/pedals/Plasma.h"
#include "dsp/pedals/Pulsar.h"
#include "dsp/pedals/Stardust.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

// A second of a plucked-string-like signal around -12 dBFS: two partials and a little noise.
std::vector<float> testSignal (unsigned seed)
{
    std::vector<float> v ((size_t) kRate);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-0.01f, 0.01f);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / kRate;
        const double env = std::exp (-3.0 * std::fmod (t, 0.5));
        v[i] = (float) (0.25 * env * (std::sin (2 * M_PI * 110 * t) + 0.5 * std::sin (2 * M_PI * 330 * t))) + noise (rng);
    }
    return v;
}

void setRealTimeCounter (benchmark::State& state)
{
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
}

// Copies the next block of the source into each channel buffer, wrapping at its end.
struct Feed
{
    std::vector<float> source;
    size_t pos = 0;
    explicit Feed (unsigned seed) : source (testSignal (seed)) {}
    void next (float* dst)
    {
        if (pos + kBlock > source.size())
            pos = 0;
        std::copy_n (source.begin() + (long) pos, kBlock, dst);
        pos += kBlock;
    }
};

void BM_PulsarStereo (benchmark::State& state)
{
    vorn::dsp::Pulsar left, right;
    left.prepare (kRate);
    right.prepare (kRate);
    left.setCompensate (true);
    right.setCompensate (true);
    Feed a (1), b (2);
    std::vector<float> l (kBlock), r (kBlock);
    for (auto _ : state)
    {
        a.next (l.data());
        b.next (r.data());
        left.process (l.data(), kBlock, 0.7f, 0.5f, 0.8f, 0.4f);
        right.process (r.data(), kBlock, 0.7f, 0.5f, 0.8f, 0.4f);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_PulsarStereo);

void BM_StardustStereo (benchmark::State& state)
{
    vorn::dsp::Stardust crusher;
    crusher.prepare (kRate);
    Feed a (1), b (2);
    std::vector<float> l (kBlock), r (kBlock);
    for (auto _ : state)
    {
        a.next (l.data());
        b.next (r.data());
        float* ch[] = { l.data(), r.data() };
        crusher.process (ch, 2, kBlock, 0.6f, 0.5f, true, 0.8f);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_StardustStereo);

// range(0): the circuit (2 is MUFF, the three-stage circuit of the goal).
void BM_Durevudavev (benchmark::State& state)
{
    const float circuit = (float) state.range (0);
    vorn::dsp::Durevudavev fuzz;
    fuzz.prepare (kRate);
    Feed a (1);
    std::vector<float> x (kBlock);
    for (auto _ : state)
    {
        a.next (x.data());
        fuzz.process (x.data(), kBlock, circuit, 0.8f, 0.5f, 0.5f, 0.38f, 0.3f, 0.2f);
        benchmark::DoNotOptimize (x.data());
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_Durevudavev)->DenseRange (0, 5);

// range(0): 1 the first voicing, 0 the current one (the goal's).
void BM_Plasma (benchmark::State& state)
{
    const bool first = state.range (0) != 0;
    vorn::dsp::Plasma fuzz;
    fuzz.prepare (kRate);
    Feed a (1);
    std::vector<float> x (kBlock);
    for (auto _ : state)
    {
        a.next (x.data());
        fuzz.process (x.data(), kBlock, 0.8f, 0.6f, 0.5f, 0.3f, true, first);
        benchmark::DoNotOptimize (x.data());
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_Plasma)->Arg (0)->Arg (1);
} // namespace
