// Cost of the VODOVE octave pedal (grid sub with drive, tone and growl, octave up and direct)
// and the ZAZOZUVE pitch pedal at -1 OCT, at 48 kHz in blocks of 128 on one core, as a multiple
// of real time (the "xRealTime" counter: seconds of audio per second of CPU). Goals: VODOVE 40x,
// ZAZOZUVE 100x.

#include "dsp/pedals/Vodove.h"
#include "dsp/pitch/Whammy.h"
#include "engine/stages/VodoveStage.h"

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

// Two seconds of plucked notes around -12 dBFS: a decaying fundamental with two partials,
// a new note every half second, a little noise.
std::vector<float> testSignal()
{
    std::vector<float> v ((size_t) (2 * kRate));
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-0.005f, 0.005f);
    const double notes[] { 82.41, 110.0, 146.83, 196.0 };
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / kRate;
        const double f = notes[(size_t) (t / 0.5) % 4];
        const double local = std::fmod (t, 0.5);
        const double env = std::exp (-4.0 * local);
        v[i] = (float) (0.25 * env * (std::sin (2 * M_PI * f * local) + 0.4 * std::sin (4 * M_PI * f * local)
                                      + 0.2 * std::sin (6 * M_PI * f * local))) + noise (rng);
    }
    return v;
}

void setRealTimeCounter (benchmark::State& state)
{
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
}

void BM_VodoveDriveAndGrowl (benchmark::State& state)
{
    const auto source = testSignal();
    auto unit = std::make_unique<vorn::dsp::Vodove>();
    unit->prepare (kRate);
    unit->trackMix = 1.0f;
    unit->drive = 0.6f;
    unit->tone = 900.0f;
    unit->growl = 0.6f;
    std::vector<float> x (kBlock);
    size_t pos = 0;
    for (auto _ : state)
    {
        if (pos + kBlock > source.size())
            pos = 0;
        std::copy_n (source.begin() + (long) pos, kBlock, x.begin());
        pos += kBlock;
        vorn::VodoveStage::runUnit (*unit, x.data(), kBlock, 0.8f, 0.5f, 0.7f);
        benchmark::DoNotOptimize (x.data());
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_VodoveDriveAndGrowl);

void BM_ZazozuveOctaveDown (benchmark::State& state)
{
    const auto source = testSignal();
    auto unit = std::make_unique<vorn::dsp::Whammy>();
    unit->prepare (kRate);
    std::vector<float> x (kBlock);
    size_t pos = 0;
    for (auto _ : state)
    {
        if (pos + kBlock > source.size())
            pos = 0;
        std::copy_n (source.begin() + (long) pos, kBlock, x.begin());
        pos += kBlock;
        unit->process (x.data(), kBlock, 2, 1.0f, false);
        benchmark::DoNotOptimize (x.data());
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_ZazozuveOctaveDown);
} // namespace
