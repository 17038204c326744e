// The dual cab in the processor at 48 kHz, host blocks of 128: cab A and cab B, two mics each
// with 300 ms user IRs and baked tones, stereo, blended, with the output analysis (amp off, so
// the figure is the cabinet's). "xRealTime" is seconds of audio per second of CPU; the goal for
// the cabinet stage with both cabinets is 10x real time. The second figure has cab B off, to
// show what cab B adds. BM_ForcedComparison times one forced comparison of the two cabinets'
// responses (four baked mics) on the message thread; goal: under 150 ms.

#include "engine/VornProcessor.h"

#include "IrFileFixture.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

struct Rig
{
    Rig()
    {
        scratch.createDirectory();
        ::setenv ("XDG_RUNTIME_DIR", scratch.getFullPathName().toRawUTF8(), 1);
        p = std::make_unique<vorn::VornProcessor> (false);
        for (auto [id, value] : { std::pair<const char*, float> { "ampOn", 0.0f }, { "gateOn", 0.0f },
                                  { "cabOn", 1.0f }, { "cabStereo", 1.0f }, { "mic1On", 1.0f }, { "mic2On", 1.0f },
                                  { "mic1IrOn", 1.0f }, { "mic2IrOn", 1.0f }, { "cabBOn", 1.0f },
                                  { "cabBm1On", 1.0f }, { "cabBm2On", 1.0f }, { "cabBIrOn", 1.0f },
                                  { "cabBm2IrOn", 1.0f }, { "cabBBlend", 0.5f } })
            set (id, value);
        p->prepareToPlay (kRate, kBlock);

        vorn::dsp::MicTone tone;
        tone.ampTapOhms = 8;
        tone.otherCabOhms = 8;
        tone.speaker = 1;
        tone.distIn = 3.0f;
        tone.angleDeg = 20.0f;
        for (int m = 0; m < 2; ++m)
        {
            p->loadIr (m, files[m].file.getFile());
            p->cabB.cab.loadIr (m, files[2 + m].file.getFile());
            p->cabA.setTone (m, tone);
            p->cabB.cab.setTone (m, tone);
        }
        signal.resize ((size_t) kRate);
        for (size_t i = 0; i < signal.size(); ++i)
        {
            const double t = (double) i / kRate;
            signal[i] = (float) (0.25 * std::exp (-3.0 * std::fmod (t, 0.5)) * std::sin (2 * M_PI * 110 * t));
        }
        // Let the loads and bakes come into use before timing.
        for (int i = 0; i < 1500; ++i)
        {
            block();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        p->updateDualCabAnalysis (true);
    }

    ~Rig()
    {
        p.reset();
        scratch.deleteRecursively();
    }

    void set (const char* id, float plainValue)
    {
        auto* param = p->apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    void block()
    {
        if (pos + (size_t) kBlock > signal.size())
            pos = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal.data() + pos, kBlock);
        pos += (size_t) kBlock;
        p->processBlock (buffer, midi);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File scratch = juce::File::createTempFile ("vorn-bench");
    benchir::IrFile files[4] { { 1, kRate }, { 2, kRate }, { 3, kRate }, { 4, kRate } };
    std::unique_ptr<vorn::VornProcessor> p;
    std::vector<float> signal;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;
    size_t pos = 0;
};

Rig& rig()
{
    static Rig r;
    return r;
}

void BM_CabAAndBTwoMicsStereo (benchmark::State& state)
{
    auto& r = rig();
    r.set ("cabBOn", state.range (0) != 0 ? 1.0f : 0.0f);
    for (int i = 0; i < 100; ++i)
        r.block();
    for (auto _ : state)
    {
        r.block();
        benchmark::DoNotOptimize (r.buffer.getReadPointer (0));
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK (BM_CabAAndBTwoMicsStereo)->ArgName ("cabB")->Arg (1)->Arg (0);

void BM_ForcedComparison (benchmark::State& state)
{
    auto& r = rig();
    r.set ("cabBOn", 1.0f);
    for (auto _ : state)
        r.p->updateDualCabAnalysis (true);
    vorn::dsp::DualCab::Analysis a;
    r.p->cabB.readAnalysis (a);
    state.counters["valid"] = a.valid ? 1.0 : 0.0;
}
BENCHMARK (BM_ForcedComparison)->Unit (benchmark::kMillisecond);
} // namespace
