// Cost of the reverb engine alone as a multiple of real time at 48 kHz in stereo blocks of 128
// (the "xRealTime" counter: seconds of audio per second of CPU), on a played guitar DI.
// Algorithms at their default settings; "Judging" keeps the onset admission judging through its
// twin (short bursts after the gate has closed, each abandoned); "Ir" convolves a stereo IR of as many
// seconds as its argument (20 s is the longest a reverb IR may be).

#include "dsp/reverb/SpaceLab.h"
#include "dsp/core/ConvolutionLoaders.h"
#include "tests/support/SignalSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

struct Rig
{
    explicit Rig (int algo)
    {
        settings.algo = algo;
        lab.prepare (kRate, kBlock);
        input = vorntest::pluckedDi (kRate, 4.0);
    }

    void block (const float* src)
    {
        std::copy (src, src + kBlock, left.begin());
        for (int i = 0; i < kBlock; ++i)
            right[(size_t) i] = 0.8f * src[i];
        float* ch[2] { left.data(), right.data() };
        lab.process (ch, 2, kBlock, settings);
    }

    vorn::dsp::SpaceLab lab;
    vorn::dsp::ReverbSettings settings;
    std::vector<float> input, left = std::vector<float> (kBlock), right = std::vector<float> (kBlock);
};

void setRealTimeCounter (benchmark::State& state)
{
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
}

void BM_ReverbAlgorithm (benchmark::State& state)
{
    Rig rig ((int) state.range (0));
    size_t pos = 0;
    for (auto _ : state)
    {
        rig.block (rig.input.data() + pos);
        benchmark::DoNotOptimize (rig.left.data());
        pos = pos + 2 * kBlock <= rig.input.size() ? pos + kBlock : 0;
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_ReverbAlgorithm)->ArgName ("algo")->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);

void BM_ReverbJudging (benchmark::State& state)
{
    Rig rig (0);
    // Play, then pause until the gate closes.
    for (size_t pos = 0; pos + kBlock <= (size_t) (0.5 * kRate); pos += kBlock)
        rig.block (rig.input.data() + pos);
    const std::vector<float> silence (kBlock, 0.0f);
    for (int b = 0; b < (int) (0.6 * kRate) / kBlock; ++b)
        rig.block (silence.data());

    // Bursts of 31 blocks (under the 100 ms that admits), each followed by 4 silent blocks.
    size_t pos = 0;
    long judged = 0, blocks = 0, step = 0;
    for (auto _ : state)
    {
        const bool sounding = step++ % 35 < 31;
        rig.block (sounding ? rig.input.data() + 2 * kBlock + pos : silence.data());
        benchmark::DoNotOptimize (rig.left.data());
        pos = pos + 4 * kBlock <= rig.input.size() ? pos + kBlock : 0;
        judged += sounding ? 1 : 0;
        ++blocks;
    }
    setRealTimeCounter (state);
    state.counters["judgedShare"] = (double) judged / (double) std::max (blocks, 1L);
}
BENCHMARK (BM_ReverbJudging)->Unit (benchmark::kMicrosecond);

void BM_ReverbIr (benchmark::State& state)
{
    Rig rig (4);
    const int length = (int) ((double) state.range (0) * kRate);
    juce::AudioBuffer<float> ir (2, length);
    for (int c = 0; c < 2; ++c)
    {
        const auto noise = vorntest::whiteNoise ((size_t) length, 11 + (unsigned) c, 1.0f);
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, noise[(size_t) i] * std::exp (-(float) i / (0.6f * (float) kRate)));
    }
    rig.lab.convolution.loadImpulseResponse (std::move (ir), kRate, juce::dsp::Convolution::Stereo::yes,
                                             juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);
    vorn::dsp::ConvolutionLoaders::wake();
    rig.lab.irLoaded = true;
    for (int i = 0; i < 2000 && rig.lab.convolution.getCurrentIRSize() != length; ++i)
    {
        rig.block (rig.input.data());
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    size_t pos = 0;
    for (auto _ : state)
    {
        rig.block (rig.input.data() + pos);
        benchmark::DoNotOptimize (rig.left.data());
        pos = pos + 2 * kBlock <= rig.input.size() ? pos + kBlock : 0;
    }
    setRealTimeCounter (state);
    state.counters["irLoaded"] = rig.lab.convolution.getCurrentIRSize() == length ? 1.0 : 0.0;
}
BENCHMARK (BM_ReverbIr)->ArgName ("seconds")->Arg (3)->Arg (5)->Arg (10)->Arg (20)->Unit (benchmark::kMicrosecond);
} // namespace
