// Cost of the built-in amp voicings, as a multiple of real time at 48 kHz in blocks of 128
// (the "xRealTime" counter: seconds of audio processed per second of CPU). The oversampled
// cases run the amp at 4 x 48 kHz on 512-sample blocks, as the chain does with 4x amp
// oversampling, and count against the 48 kHz audio they stand for.

#include "dsp/amp/BuiltInAmp.h"
#include "dsp/amp/CaptureToneStack.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double kHostRate = 48000.0;
constexpr int kHostBlock = 128;

// A second of a plucked-string-like test signal around -12 dBFS: two partials and a little noise.
std::vector<float> testSignal (double rate)
{
    std::vector<float> v ((size_t) rate);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-0.01f, 0.01f);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / rate;
        const double env = std::exp (-3.0 * std::fmod (t, 0.5));
        v[i] = (float) (0.25 * env * (std::sin (2 * M_PI * 110 * t) + 0.5 * std::sin (2 * M_PI * 330 * t))) + noise (rng);
    }
    return v;
}

vorn::dsp::AmpSettings settingsFor (int model)
{
    vorn::dsp::AmpSettings s;
    s.model = model;
    s.gain = 7.0f;
    s.treble = 6.0f;
    s.presence = 5.5f;
    s.bright = true;
    return s;
}

void setRealTimeCounter (benchmark::State& state)
{
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kHostBlock / kHostRate,
                                                      benchmark::Counter::kIsRate);
}

// range(0): model; range(1): oversampling factor 1 or 4.
void BM_BuiltInAmp (benchmark::State& state)
{
    const int model = (int) state.range (0);
    const int factor = (int) state.range (1);
    const double rate = kHostRate * factor;
    const int block = kHostBlock * factor;

    vorn::dsp::BuiltInAmp amp;
    amp.prepare (rate);
    amp.loadRatio = 1.4f;
    amp.loadExponent = model == 0 ? 0.25f : 0.5f;
    const auto settings = settingsFor (model);

    const auto source = testSignal (rate);
    std::vector<float> buffer ((size_t) block);
    size_t pos = 0;

    for (auto _ : state)
    {
        if (pos + (size_t) block > source.size())
            pos = 0;
        std::copy (source.begin() + (long) pos, source.begin() + (long) (pos + (size_t) block), buffer.begin());
        amp.process (buffer.data(), block, settings);
        benchmark::DoNotOptimize (buffer.data());
        pos += (size_t) block;
    }
    setRealTimeCounter (state);
}

// Silence long after a note: with the states flushed at the end of each block the cost stays
// that of ordinary audio even with flush-to-zero off.
void BM_BuiltInAmpSilenceAfterNote (benchmark::State& state)
{
    vorn::dsp::BuiltInAmp amp;
    amp.prepare (kHostRate);
    const auto settings = settingsFor ((int) state.range (0));

    auto note = testSignal (kHostRate);
    for (size_t i = 0; i < note.size(); i += kHostBlock)
        amp.process (note.data() + i, kHostBlock, settings);

    std::vector<float> buffer (kHostBlock);
    for (int i = 0; i < (int) (20 * kHostRate) / kHostBlock; ++i)
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        amp.process (buffer.data(), kHostBlock, settings);
    }

    for (auto _ : state)
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        amp.process (buffer.data(), kHostBlock, settings);
        benchmark::DoNotOptimize (buffer.data());
    }
    setRealTimeCounter (state);
}

// The tone stack after capture amps while a knob glides (a redesign every 32 samples).
void BM_CaptureToneStackGliding (benchmark::State& state)
{
    vorn::dsp::CaptureToneStack stack;
    stack.prepare (kHostRate);
    auto settings = settingsFor (3);
    const auto source = testSignal (kHostRate);
    std::vector<float> buffer (kHostBlock);
    size_t pos = 0;
    int step = 0;

    for (auto _ : state)
    {
        if (pos + kHostBlock > source.size())
            pos = 0;
        std::copy (source.begin() + (long) pos, source.begin() + (long) pos + kHostBlock, buffer.begin());
        settings.bass = (step++ / 8) % 2 == 0 ? 2.0f : 8.0f; // a new target every 8 blocks
        stack.process (buffer.data(), kHostBlock, settings);
        benchmark::DoNotOptimize (buffer.data());
        pos += kHostBlock;
    }
    setRealTimeCounter (state);
}
} // namespace

BENCHMARK (BM_BuiltInAmp)->ArgNames ({ "model", "oversample" })
    ->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 2, 1 })
    ->Args ({ 0, 4 })->Args ({ 1, 4 })->Args ({ 2, 4 });
BENCHMARK (BM_BuiltInAmpSilenceAfterNote)->ArgName ("model")->Arg (0)->Arg (1)->Arg (2);
BENCHMARK (BM_CaptureToneStackGliding);
