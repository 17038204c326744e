// Cost of one cabinet as a multiple of real time at 48 kHz in blocks of 128 (the "xRealTime"
// counter: seconds of audio processed per second of CPU): both mics on with 300 ms user IRs,
// stereo output. At rest each mic runs its user convolution only (the built-in one, weighted by
// zero, rests and replays the last input when it is heard again); during a swap the user
// convolvers run their standby too. The convolutions are nearly all of the cost: compare
// BM_ToneConvAtRest, one convolver alone, and BM_ToneConvRestart, the one block in which a
// resting convolver with a response of range(0) ms replays its input and plays again.

#include "dsp/cab/CabSim.h"

#include "IrFileFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

std::vector<float> decayingNoise (int n, unsigned seed) { return benchir::decayingNoise (n, seed, kRate); }

/** A 300 ms IR written to a private temporary file, removed afterwards. */
struct IrFile : benchir::IrFile
{
    explicit IrFile (unsigned seed) : benchir::IrFile (seed, kRate) {}
};

struct Rig
{
    Rig()
    {
        cab.prepare (kRate, kBlock);
        cab.loadIr (0, a.file.getFile());
        cab.loadIr (1, b.file.getFile());
        input = decayingNoise ((int) kRate, 7);
        for (auto& x : input)
            x *= 0.3f;
        // Let the loads come into use before timing.
        for (int i = 0; i < 400; ++i)
        {
            block (0);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    void block (size_t pos)
    {
        std::copy (input.begin() + (long) pos, input.begin() + (long) pos + kBlock, left.begin());
        cab.process (left.data(), kBlock, micOn, levelDb, position, irOn, 0.5f, right.data(), true, &extras);
    }

    IrFile a { 1 }, b { 2 };
    vorn::dsp::CabSim cab;
    std::vector<float> input, left = std::vector<float> (kBlock), right = std::vector<float> (kBlock);
    bool micOn[2] { true, true };
    float levelDb[2] { 0.0f, -3.0f };
    float position[2] { 0.3f, 0.6f };
    bool irOn[2] { true, true };
    vorn::dsp::CabSim::MicExtras extras;
};

void setRealTimeCounter (benchmark::State& state)
{
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
}

void BM_CabSimAtRest (benchmark::State& state)
{
    Rig rig;
    size_t pos = 0;
    for (auto _ : state)
    {
        rig.block (pos);
        benchmark::DoNotOptimize (rig.left.data());
        pos = (pos + kBlock + kBlock <= rig.input.size()) ? pos + kBlock : 0;
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_CabSimAtRest)->Unit (benchmark::kMicrosecond);

// Both user convolvers are kept swapping: a new swap starts as soon as the last one ended.
void BM_CabSimDuringSwap (benchmark::State& state)
{
    Rig rig;
    size_t pos = 0;
    long swapping = 0, blocks = 0;
    for (auto _ : state)
    {
        for (int m = 0; m < 2; ++m)
            if (rig.cab.toneConv[2 + m].state.load() == 0)
            {
                state.PauseTiming();
                rig.cab.applyUser (m, true);
                state.ResumeTiming();
            }
        rig.block (pos);
        benchmark::DoNotOptimize (rig.left.data());
        pos = (pos + kBlock + kBlock <= rig.input.size()) ? pos + kBlock : 0;
        swapping += rig.cab.toneConv[2].state.load() >= 2 ? 1 : 0;
        ++blocks;
    }
    setRealTimeCounter (state);
    state.counters["bothRunning"] = (double) swapping / (double) std::max (blocks, 1L);
}
BENCHMARK (BM_CabSimDuringSwap)->Unit (benchmark::kMicrosecond);

// One tone convolver at rest with a response of range(0) ms: the unit the cabinet is made of
// (four of them at rest, six during a user swap).
void BM_ToneConvAtRest (benchmark::State& state)
{
    vorn::dsp::ToneConv conv;
    conv.prepare ({ kRate, (juce::uint32) kBlock, 1 });
    const auto ir = decayingNoise ((int) (state.range (0) * 0.001 * kRate), 3);
    juce::AudioBuffer<float> b (1, (int) ir.size());
    b.copyFrom (0, 0, ir.data(), (int) ir.size());
    conv.loadActive (std::move (b), kRate);
    conv.prepare ({ kRate, (juce::uint32) kBlock, 1 }); // takes the response into use now

    const auto input = decayingNoise (kBlock, 4);
    std::vector<float> buffer (kBlock);
    float* chans[] = { buffer.data() };
    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), buffer.begin());
        juce::dsp::AudioBlock<float> block (chans, 1, (size_t) kBlock);
        conv.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.data());
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_ToneConvAtRest)->Arg (46)->Arg (300)->Unit (benchmark::kMicrosecond);

void BM_ToneConvRestart (benchmark::State& state)
{
    vorn::dsp::ToneConv conv;
    conv.prepare ({ kRate, (juce::uint32) kBlock, 1 });
    const auto ir = decayingNoise ((int) (state.range (0) * 0.001 * kRate), 3);
    juce::AudioBuffer<float> b (1, (int) ir.size());
    b.copyFrom (0, 0, ir.data(), (int) ir.size());
    conv.loadActive (std::move (b), kRate);
    conv.prepare ({ kRate, (juce::uint32) kBlock, 1 });

    const auto ring = decayingNoise (8192, 5);
    const int length = conv.longestResponse();
    std::vector<float> buffer (kBlock);
    float* chans[] = { buffer.data() };
    for (auto _ : state)
    {
        conv.skip();
        conv.restart (ring.data(), 8191, 4096, length);
        std::copy (ring.begin() + 4096, ring.begin() + 4096 + kBlock, buffer.begin());
        juce::dsp::AudioBlock<float> block (chans, 1, (size_t) kBlock);
        conv.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.data());
    }
    state.counters["replayed"] = (double) length;
}
BENCHMARK (BM_ToneConvRestart)->Arg (46)->Arg (300)->Unit (benchmark::kMicrosecond);
} // namespace
