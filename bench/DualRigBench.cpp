// Cost of the dual rig, as multiples of real time at 48 kHz in host blocks of 128 (the
// "xRealTime" counter: seconds of audio processed per second of CPU): the A/B mix alone (two
// chains' results in, hard split with the shared bass, B delayed by 5 ms), and the whole
// processor with chain B playing beside chain A at the default parameters.

#include "engine/DualRigMix.h"
#include "engine/VornProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

/** One processor for the run, built once (it loads eight captures), with the private scratch
    folder and the log folder in a temporary place rather than the user's. */
vorn::VornProcessor& processor()
{
    static juce::ScopedJuceInitialiser_GUI juce;
    struct Scratch
    {
        Scratch()
        {
            dir.createDirectory();
            ::setenv ("XDG_RUNTIME_DIR", dir.getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_STATE_HOME", dir.getFullPathName().toRawUTF8(), 1);
        }
        ~Scratch() { dir.deleteRecursively(); }
        const juce::File dir = juce::File::createTempFile ("vorn-bench");
    };
    static Scratch scratch;
    static auto p = std::make_unique<vorn::VornProcessor> (false);
    return *p;
}

std::vector<float> testSignal()
{
    std::vector<float> v ((size_t) kRate);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / kRate;
        const double env = std::exp (-3.0 * std::fmod (t, 0.5));
        v[i] = (float) (0.25 * env * (std::sin (2 * M_PI * 110 * t) + 0.5 * std::sin (2 * M_PI * 330 * t)));
    }
    return v;
}

void setPlain (vorn::VornProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void BM_DualMixAlone (benchmark::State& state)
{
    auto& p = processor();
    setPlain (p, "bDelay", 5.0f);
    p.prepareToPlay (kRate, kBlock);
    p.dualAmount.setCurrentAndTargetValue (1.0f);
    const auto signal = testSignal();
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
    auto& p = processor();
    setPlain (p, "dualOn", state.range (0) != 0 ? 1.0f : 0.0f);
    p.prepareToPlay (kRate, kBlock);
    const auto signal = testSignal();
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
