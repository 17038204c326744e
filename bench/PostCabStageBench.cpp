// Cost of the guitar chain's post-cab section as a multiple of real time at 48 kHz, chunks of 128
// samples, stereo from the cabinet on (the "xRealTime" counter). Argument 0: everything off (the
// hand-over alone); 1: the FX loop with CRESCENT, ORBIT and CEPHEID; 2: the four post-cab units
// (MAGNETAR, MIRA, SPINAR, STARDUST); 3: all seven; 4: all seven with bass mode's low keep.

#include "engine/stages/PostCabStage.h"
#include "BenchProcessor.h"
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

void set (vorn::VornProcessor& p, const char* id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

void BM_PostCabStage (benchmark::State& state)
{
    const int setup = (int) state.range (0);
    auto& p = vornbench::processor();
    p.prepareToPlay (kRate, kBlock);
    const bool loop = setup == 1 || setup >= 3, post = setup >= 2;
    for (auto* id : { "fxLoop", "ecOn", "orOn", "cpOn" })
        set (p, id, loop ? 1.0f : 0.0f);
    for (auto* id : { "mgOn", "miOn", "sgOn", "sdOn" })
        set (p, id, post ? 1.0f : 0.0f);
    for (int f : { vorn::fadeLoopCrescent, vorn::fadeLoopOrbit, vorn::fadeLoopCepheid })
        p.unitFade[(size_t) f] = loop ? 1.0f : 0.0f;
    for (int f : { vorn::fadeMagnetar, vorn::fadeMira, vorn::fadeSpinar, vorn::fadeStardust })
        p.unitFade[(size_t) f] = post ? 1.0f : 0.0f;
    p.bassAmount.setCurrentAndTargetValue (setup == 4 ? 1.0f : 0.0f);

    std::vector<float> signal ((size_t) kRate);
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double t = (double) i / kRate;
        signal[i] = (float) (0.25 * std::exp (-3.0 * std::fmod (t, 0.5)) * std::sin (2 * M_PI * 110 * t));
    }
    std::vector<float> outL (kBlock), outR (kBlock);
    float* out[2] = { outL.data(), outR.data() };
    size_t pos = 0;
    for (auto _ : state)
    {
        if (pos + kBlock > signal.size())
            pos = 0;
        juce::FloatVectorOperations::copy (p.chainBuffer.getWritePointer (0), signal.data() + pos, kBlock);
        juce::FloatVectorOperations::copy (p.chainBuffer.getWritePointer (1), signal.data() + pos, kBlock);
        p.chainStereo = true;
        pos += kBlock;
        vorn::PostCabStage::run (p, out, 2, kBlock);
        benchmark::DoNotOptimize (outL.data());
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_PostCabStage)->DenseRange (0, 4)->ArgName ("setup");
