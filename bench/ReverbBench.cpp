// Cost of the reverb engine alone as a multiple of real time at 48 kHz in stereo blocks of 128
// (the "xRealTime" counter: seconds of audio per second of CPU), on a played guitar DI.
// Algorithms at their default settings; "Judging" keeps the onset admission judging through its
// twin (short bursts after the gate has closed, each abandoned); "Ir" convolves a stereo IR of as many
// seconds as its first argument (20 s is the longest a reverb IR may be) in blocks of its second,
// and also times every block on the thread's CPU clock: "meanUs" and "worstUs" per block, and
// "worstOfPeriod", the worst block as a share of the block's period (a quarter leaves the rest of
// the rig three quarters of it). "IrLoad" times one engine's load of such a response recorded at
// 48 or 44.1 kHz (trim, resampling, normalisation and the convolution's build), on the thread
// that loads it.

#include "ThreadCpuClock.h"
#include "dsp/reverb/SpaceLab.h"
#include "tests/support/SignalSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

struct Rig
{
    explicit Rig (int algo, int blockSize = kBlock)
        : block_ (blockSize), left ((size_t) blockSize), right ((size_t) blockSize)
    {
        settings.algo = algo;
        lab.prepare (kRate, blockSize);
        input = vorntest::pluckedDi (kRate, 4.0);
    }

    void block (const float* src)
    {
        std::copy (src, src + block_, left.begin());
        for (int i = 0; i < block_; ++i)
            right[(size_t) i] = 0.8f * src[i];
        float* ch[2] { left.data(), right.data() };
        lab.process (ch, 2, block_, settings);
    }

    const int block_;
    vorn::dsp::SpaceLab lab;
    vorn::dsp::ReverbSettings settings;
    std::vector<float> input, left, right;
};

void setRealTimeCounter (benchmark::State& state, int blockSize = kBlock)
{
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * blockSize / kRate,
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

/** A stereo response of `length` samples: noise decaying by 60 dB over the whole length, so the
    load's -80 dB trim keeps all of it. */
juce::AudioBuffer<float> decayingNoise (int length)
{
    juce::AudioBuffer<float> ir (2, length);
    const float decay = 6.9f / (float) length;
    for (int c = 0; c < 2; ++c)
    {
        const auto noise = vorntest::whiteNoise ((size_t) length, 11 + (unsigned) c, 1.0f);
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, noise[(size_t) i] * std::exp (-decay * (float) i));
    }
    return ir;
}

void BM_ReverbIr (benchmark::State& state)
{
    const int blockSize = (int) state.range (1);
    Rig rig (4, blockSize);
    const int length = (int) ((double) state.range (0) * kRate);
    rig.lab.irSlot.load (decayingNoise (length), kRate);
    rig.lab.irLoaded = true;
    // Past the crossfade to the response, so that every timed block runs one convolution.
    for (int i = 0; i < (int) kRate / blockSize; ++i)
        rig.block (rig.input.data());

    size_t pos = 0;
    double worst = 0.0, total = 0.0;
    long blocks = 0;
    for (auto _ : state)
    {
        const double start = vornbench::threadCpuMs();
        rig.block (rig.input.data() + pos);
        const double took = vornbench::threadCpuMs() - start;
        benchmark::DoNotOptimize (rig.left.data());
        worst = std::max (worst, took);
        total += took;
        ++blocks;
        pos = pos + 2 * (size_t) blockSize <= rig.input.size() ? pos + (size_t) blockSize : 0;
    }
    setRealTimeCounter (state, blockSize);
    const double periodMs = 1.0e3 * blockSize / kRate;
    state.counters["meanUs"] = 1.0e3 * total / (double) std::max (blocks, 1L);
    state.counters["worstUs"] = 1.0e3 * worst;
    state.counters["worstOfPeriod"] = worst / periodMs;
    state.counters["irLoaded"] = rig.lab.irSlot.getCurrentIrSize() == length ? 1.0 : 0.0;
}
BENCHMARK (BM_ReverbIr)
    ->ArgNames ({ "seconds", "block" })
    ->ArgsProduct ({ { 3, 5, 10, 20 }, { 64, 128 } })
    ->Unit (benchmark::kMicrosecond);
void BM_ReverbIrLoad (benchmark::State& state)
{
    const double fileRate = (double) state.range (1);
    const auto ir = decayingNoise ((int) ((double) state.range (0) * fileRate));
    vorn::dsp::ReverbIrSlot slot;
    slot.prepare (kRate);
    for (auto _ : state)
        slot.load (ir, fileRate);
}
BENCHMARK (BM_ReverbIrLoad)
    ->ArgNames ({ "seconds", "fileRate" })
    ->ArgsProduct ({ { 20 }, { 48000, 44100 } })
    ->Unit (benchmark::kMillisecond);
} // namespace
