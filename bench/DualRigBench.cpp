// Cost of the dual rig, as multiples of real time at 48 kHz in host blocks of 128 (the
// "xRealTime" counter: seconds of audio processed per second of CPU): the A/B mix alone (two
// chains' results in, hard split with the shared bass, B delayed by 5 ms), and the whole
// processor with chain B playing beside chain A at the default parameters.

#include "engine/stages/DualRigMix.h"
#include "BenchProcessor.h"
#include "SimdTierContext.h"
#include "engine/VornProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
[[maybe_unused]] const bool kTierNamed = vornbench::addSimdTierContext();
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

void setPlain (vorn::VornProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void BM_DualMixAlone (benchmark::State& state)
{
    auto& p = vornbench::processor();
    setPlain (p, "bDelay", 5.0f);
    p.prepareToPlay (kRate, kBlock);
    p.dualAmount.setCurrentAndTargetValue (1.0f);
    const auto signal = vornbench::pluckSignal (kRate);
    juce::AudioBuffer<float> io (2, kBlock);
    size_t pos = 0;
    for (auto _ : state)
    {
        if (pos + kBlock > signal.size())
            pos = 0;
        for (int c = 0; c < 2; ++c)
        {
            io.copyFrom (c, 0, signal.data() + pos, kBlock);
            p.chainBInput.copyFrom (c, 0, signal.data() + pos, kBlock, -0.5f);
        }
        pos += kBlock;
        vorn::DualRigMix::mixChains (p, io.getArrayOfWritePointers(), 2, 2, kBlock);
        benchmark::DoNotOptimize (io.getReadPointer (0));
    }
    setPlain (p, "bDelay", 0.0f);
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
}

void BM_ProcessorWithChainB (benchmark::State& state)
{
    auto& p = vornbench::processor();
    setPlain (p, "dualOn", state.range (0) != 0 ? 1.0f : 0.0f);
    p.prepareToPlay (kRate, kBlock);
    const auto signal = vornbench::pluckSignal (kRate);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    size_t pos = 0;
    for (auto _ : state)
    {
        if (pos + kBlock > signal.size())
            pos = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal.data() + pos, kBlock);
        pos += kBlock;
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_DualMixAlone)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessorWithChainB)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);
