// Cost of the whole-guitar transposer at -12 (the formant path running) and at +12, at 48 kHz in
// blocks of 128 on one core, as a multiple of real time (the "xRealTime" counter: seconds of
// audio per second of CPU). Goal: 30x at -12.

#include "dsp/pitch/Transpose.h"
#include "engine/stages/TransposeStage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

// Four seconds of plucked notes and chords around -12 dBFS with a little noise.
std::vector<float> testSignal()
{
    std::vector<float> v ((size_t) (4 * kRate));
    std::mt19937 rng (13);
    std::uniform_real_distribution<float> noise (-0.003f, 0.003f);
    const double notes[] { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / kRate;
        const int k = (int) (t / 0.5);
        const double local = std::fmod (t, 0.5);
        const double env = std::exp (-4.0 * local);
        double s = 0.0;
        for (int voice = 0; voice < (k % 2 == 0 ? 1 : 3); ++voice)
        {
            const double f = notes[(size_t) (k + 2 * voice) % 6];
            s += std::sin (2 * M_PI * f * local) + 0.4 * std::sin (4 * M_PI * f * local) + 0.2 * std::sin (6 * M_PI * f * local);
        }
        v[i] = (float) (0.15 * env * s) + noise (rng);
    }
    return v;
}

void run (benchmark::State& state, float semitones)
{
    const auto source = testSignal();
    auto unit = std::make_unique<vorn::dsp::Transpose>();
    unit->prepare (kRate);
    std::vector<float> x (kBlock);
    size_t pos = 0;
    for (auto _ : state)
    {
        if (pos + kBlock > source.size())
            pos = 0;
        std::copy_n (source.begin() + (long) pos, kBlock, x.begin());
        pos += kBlock;
        vorn::TransposeStage::shift (*unit, x.data(), kBlock, semitones);
        benchmark::DoNotOptimize (x.data());
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
}

void BM_TransposeOctaveDown (benchmark::State& state) { run (state, -12.0f); }
BENCHMARK (BM_TransposeOctaveDown);

void BM_TransposeOctaveUp (benchmark::State& state) { run (state, 12.0f); }
BENCHMARK (BM_TransposeOctaveUp);
} // namespace
