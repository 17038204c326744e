// Cost of the whole engine object with the synth playing, at 48 kHz in host blocks of 128: a
// four-note chord struck every 2 s for 6 s into the start-up rig (delay and reverb off), the
// synth off, after the cabinet or before the amp. "xRealTime": seconds of audio per second of CPU.
// "slowestBlockShare": the slowest block of a pass as a share of the block's 2.67 ms, median
// over five passes; "steadySlowestBlockShare": block by block the least time over the passes,
// the slowest of those (a busy machine only ever adds time to a block). Thread CPU time.

#include "BenchChords.h"
#include "BenchProcessor.h"
#include "dsp/synth/VoduruPatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

void set (vorn::VornProcessor& p, const char* id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}
} // namespace

static void BM_VoduruChain (benchmark::State& state)
{
    static const std::vector<float> input = vornbench::strummedChords (kRate, false);
    const int patch = (int) state.range (0);
    auto& p = vornbench::processor();
    set (p, "tlOn", 0.0f);
    set (p, "slOn", 0.0f);
    set (p, "auOn", patch >= 0 ? 1.0f : 0.0f);
    set (p, "auVoice", (float) std::max (patch, 0));
    set (p, "auPre", state.range (1) != 0 ? 1.0f : 0.0f);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    std::vector<double> slowest;
    std::vector<double> leastPerBlock (input.size() / kBlock, 1e9);
    long blocks = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        p.prepareToPlay (kRate, kBlock);
        state.ResumeTiming();
        double worst = 0.0;
        for (size_t pos = 0; pos + kBlock <= input.size(); pos += kBlock)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input.data() + pos, kBlock);
            const double t0 = vornbench::threadSeconds();
            p.processBlock (buffer, midi);
            const double seconds = vornbench::threadSeconds() - t0;
            worst = std::max (worst, seconds);
            auto& least = leastPerBlock[pos / kBlock];
            least = std::min (least, seconds);
            ++blocks;
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        slowest.push_back (worst);
    }
    std::sort (slowest.begin(), slowest.end());
    state.SetLabel (patch < 0 ? std::string ("synth off")
                              : std::string (vorn::dsp::voduru::factoryPatches()[(size_t) patch].name)
                                    + (state.range (1) != 0 ? " PRE" : " POST"));
    state.counters["xRealTime"] = benchmark::Counter ((double) blocks * kBlock / kRate, benchmark::Counter::kIsRate);
    state.counters["slowestBlockShare"] = slowest[slowest.size() / 2] / (kBlock / kRate);
    state.counters["steadySlowestBlockShare"] = *std::max_element (leastPerBlock.begin(), leastPerBlock.end()) / (kBlock / kRate);
}
// The chain with the synth off; TIDE SWELL, SPACE VOICE (the costliest patch) and SOLO VIOLIN
// after the cabinet; TIDE SWELL before the amp.
BENCHMARK (BM_VoduruChain)->Args ({ -1, 0 })->Args ({ 10, 0 })->Args ({ 11, 0 })->Args ({ 13, 0 })->Args ({ 10, 1 })
    ->Unit (benchmark::kMillisecond)->Iterations (5);
