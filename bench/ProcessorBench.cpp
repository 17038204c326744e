// Cost of the whole engine object per host block, as a multiple of real time at 48 kHz (the
// "xRealTime" counter: seconds of audio processed per second of CPU), with the parameters at
// their start-up values, in host blocks of 128 and 64 samples. Chain A only: chain B runs
// inside chain A's chunks once the dual rig mix is in the chain. The second figure of each
// block size switches the amp off: the difference is what the start-up amp (the RIVAVOVORA
// capture) costs, which is most of the whole. BM_ProcessorFullRig is a full rig: the pedal board,
// both cabinets (cab B on a 300 ms user IR, two mics), TIME LAB, the reverb with its shimmer and
// the harmoniser, all on (goal: 3x real time; chain A alone, 12x). With VORN_BENCH_SHARES set,
// BM_ProcessorFullRigWithout runs the full rig once without each of its units in turn: the
// stages' shares of the rig.

#include "BenchProcessor.h"
#include "IrFileFixture.h"
#include "SimdTierContext.h"
#include "engine/VornProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{
[[maybe_unused]] const bool kTierNamed = vornbench::addSimdTierContext();
constexpr double kRate = 48000.0;

/** The plucked signal, one host block after another, through the processor. */
struct PluckFeed
{
    explicit PluckFeed (int blockSize) : block (blockSize), buffer (2, blockSize) {}

    void next (vorn::VornProcessor& p)
    {
        if (pos + (size_t) block > signal.size())
            pos = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal.data() + pos, block);
        pos += (size_t) block;
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const int block;
    const std::vector<float> signal = vornbench::pluckSignal (kRate);
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    size_t pos = 0;
};

void BM_ProcessorChainA (benchmark::State& state)
{
    const int block = (int) state.range (0);
    auto& p = vornbench::processor();
    auto* amp = p.apvts.getParameter ("ampOn");
    amp->setValueNotifyingHost (state.range (1) != 0 ? 1.0f : 0.0f);
    p.prepareToPlay (kRate, block);
    PluckFeed feed (block);
    for (auto _ : state)
        feed.next (p);
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * block / kRate,
                                                      benchmark::Counter::kIsRate);
}

/** The chain with its post stages all off (post 0) or all on and doing something (post 1): the
    graphic EQ with bands and cuts in, both peak bands, the TEN EQ with two dynamic bands, the
    doubler and the reverb. */
void BM_ProcessorPostStages (benchmark::State& state)
{
    const int block = 128;
    auto& p = vornbench::processor();
    const bool on = state.range (0) != 0;
    const std::pair<const char*, float> settings[] = {
        { "ampOn", 1.0f }, { "eqOn", on ? 1.0f : 0.0f }, { "eq2", 3.0f }, { "eq7", -4.0f }, { "eqHpf", 90.0f },
        { "pkOn", on ? 1.0f : 0.0f }, { "pk1Gain", 5.0f }, { "pk2Gain", -3.0f },
        { "teqOn", on ? 1.0f : 0.0f }, { "teqG3", -5.0f }, { "teqDyn3", 1.0f }, { "teqG8", 4.0f }, { "teqDyn8", 1.0f },
        { "dbOn", on ? 1.0f : 0.0f }, { "slOn", on ? 1.0f : 0.0f },
    };
    for (auto [id, value] : settings)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
    p.prepareToPlay (kRate, block);
    PluckFeed feed (block);
    for (auto _ : state)
        feed.next (p);
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * block / kRate,
                                                      benchmark::Counter::kIsRate);
}

// The units of the full rig, by their switches.
constexpr const char* kFullRigUnits[] = {
    "gateOn", "hzOn", "ncOn", "puOn", "quOn", "orOn", "cpOn", "ecOn", "mgOn", "fzOn", "cabOn", "cabStereo", "cabBOn",
    "cabBIrOn", "cabBm1On", "cabBm2On", "cabBm2IrOn", "tlOn", "slOn", "slShimOn", "vlOn",
};

/** The full rig on the shared processor, with the unit whose switch is `without` off (none when
    it is null), run until its loads, bakes and unit fades have come into use. */
void startFullRig (vorn::VornProcessor& p, PluckFeed& feed, const char* without)
{
    const auto set = [&p] (const char* id, float value)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    };
    set ("ampOn", 1.0f);
    for (const char* id : kFullRigUnits)
        set (id, without != nullptr && std::strcmp (id, without) == 0 ? 0.0f : 1.0f);
    static const benchir::IrFile irs[2] { { 5, kRate }, { 6, kRate } };
    for (int m = 0; m < 2; ++m)
        p.cabB.cab.loadIr (m, irs[m].file.getFile());
    p.prepareToPlay (kRate, feed.block);
    for (int i = 0; i < 1500; ++i)
    {
        feed.next (p);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
}

void BM_ProcessorFullRig (benchmark::State& state)
{
    auto& p = vornbench::processor();
    PluckFeed feed (128);
    startFullRig (p, feed, nullptr);
    for (auto _ : state)
        feed.next (p);
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * feed.block / kRate,
                                                      benchmark::Counter::kIsRate);
}

/** The full rig with one unit switched off (the amp's capture: "ampOn"), named in the label: the
    time it saves against BM_ProcessorFullRig is that unit's share of the rig. Registered only
    when VORN_BENCH_SHARES is set (it takes about a minute). */
void BM_ProcessorFullRigWithout (benchmark::State& state)
{
    const char* unit = state.range (0) < (int64_t) std::size (kFullRigUnits) ? kFullRigUnits[state.range (0)] : "ampOn";
    auto& p = vornbench::processor();
    PluckFeed feed (128);
    startFullRig (p, feed, nullptr);
    auto* param = p.apvts.getParameter (unit);
    param->setValueNotifyingHost (0.0f);
    for (int i = 0; i < 1500; ++i)
    {
        feed.next (p);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    for (auto _ : state)
        feed.next (p);
    state.SetLabel (unit);
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * feed.block / kRate,
                                                      benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_ProcessorChainA)->ArgNames ({ "block", "amp" })->Args ({ 128, 1 })->Args ({ 128, 0 })->Args ({ 64, 1 })->Args ({ 64, 0 });
// After the plain chain: it leaves its settings on the shared processor.
BENCHMARK (BM_ProcessorPostStages)->ArgNames ({ "post" })->Arg (0)->Arg (1);
// Last: they switch the whole rig on.
BENCHMARK (BM_ProcessorFullRig);
[[maybe_unused]] const bool kSharesRegistered = std::getenv ("VORN_BENCH_SHARES") != nullptr
    && benchmark::RegisterBenchmark ("BM_ProcessorFullRigWithout", BM_ProcessorFullRigWithout)
           ->DenseRange (0, (int) std::size (kFullRigUnits)) != nullptr;
