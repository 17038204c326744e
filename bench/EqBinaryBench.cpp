// Speed of the post-stage equalisers and the BINARY doubler on one core, stereo, 48 kHz, blocks
// of 128 samples, as the chain runs them. "xRealTime" is seconds of audio per second of
// computing; the goal for each is 20.

#include "dsp/modulation/Binary.h"
#include "dsp/eq/GraphicEQ.h"
#include "dsp/eq/TenEq.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr float kBandHz[9] = { 65.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f };

struct Stereo
{
    std::vector<float> l, r;
    size_t pos = 0;

    Stereo() : l (1 << 16), r (1 << 16)
    {
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = dist (rng);
            r[i] = dist (rng);
        }
    }

    // The next block of the looped input, copied so every block processes fresh audio.
    void next (float* a, float* b)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            a[i] = l[pos + (size_t) i];
            b[i] = r[pos + (size_t) i];
        }
        pos = (pos + kBlock) % l.size();
    }
};

void setRealTimeCounter (benchmark::State& state)
{
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate, benchmark::Counter::kIsRate);
}

// Graphic EQ with every band away from 0 dB and both cuts in, settled.
void BM_GraphicEqSettled (benchmark::State& state)
{
    vorn::dsp::GraphicEQ eq;
    eq.prepare (kRate);
    const float gains[9] = { 3, -4, 5, -6, 7, -8, 9, -10, 11 };
    Stereo input;
    float a[kBlock], b[kBlock];
    float* ch[2] = { a, b };
    for (int i = 0; i < 1000; ++i)
    {
        eq.setTargets (gains, 90.0f, 9000.0f, kBandHz);
        input.next (a, b);
        eq.process (ch, 2, kBlock);
    }
    for (auto _ : state)
    {
        eq.setTargets (gains, 90.0f, 9000.0f, kBandHz);
        input.next (a, b);
        eq.process (ch, 2, kBlock);
        benchmark::DoNotOptimize (a[0]);
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_GraphicEqSettled);

// Graphic EQ that never settles: every band and both cuts are sent across their ranges every
// 20 blocks (53 ms), before the last glide has landed. Argument: samples between exact designs
// (1 is the strict design every sample, for comparison).
void BM_GraphicEqGliding (benchmark::State& state)
{
    vorn::dsp::GraphicEQ eq;
    eq.prepare (kRate);
    eq.setDesignInterval ((int) state.range (0));
    const float up[9] = { 12, -12, 12, -12, 12, -12, 12, -12, 12 };
    const float down[9] = { -12, 12, -12, 12, -12, 12, -12, 12, -12 };
    Stereo input;
    float a[kBlock], b[kBlock];
    float* ch[2] = { a, b };
    int block = 0;
    for (auto _ : state)
    {
        const bool flip = (block++ / 20) % 2 == 0;
        eq.setTargets (flip ? up : down, flip ? 300.0f : 25.0f, flip ? 2000.0f : 19000.0f, kBandHz);
        input.next (a, b);
        eq.process (ch, 2, kBlock);
        benchmark::DoNotOptimize (a[0]);
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_GraphicEqGliding)->Arg (vorn::dsp::GraphicEQ::kDefaultDesignInterval)->Arg (1);

// TEN in parametric mode with all ten bands dynamic and both cuts on.
void BM_TenEqDynamic (benchmark::State& state)
{
    vorn::dsp::TenEq eq;
    eq.prepare (kRate);
    Stereo input;
    float a[kBlock], b[kBlock];
    float* ch[2] = { a, b };
    for (auto _ : state)
    {
        eq.setOn (true);
        eq.setParametric (true);
        for (int i = 0; i < 10; ++i)
            eq.setBand (i, vorn::dsp::TenEq::kGraphicHz[i], i % 2 == 0 ? 9.0f : -9.0f, 2.0f, true, -30.0f);
        eq.setShelves (true, true);
        eq.setHighPass (true, 80.0f);
        eq.setLowPass (true, 9000.0f);
        eq.setOutputDb (0.0f);
        input.next (a, b);
        eq.process (ch, 2, kBlock);
        benchmark::DoNotOptimize (a[0]);
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_TenEqDynamic);

// Each doubler engine: 0 CLASSIC, 1 the current engine, 2 its legacy-effects variant.
void BM_BinaryEngine (benchmark::State& state)
{
    vorn::dsp::BinaryVersion version;
    version.engine = state.range (0) == 0 ? 1 : 2;
    version.legacyEffects = state.range (0) == 2;
    vorn::dsp::Binary doubler;
    doubler.prepare (kRate, kBlock, version);
    const vorn::dsp::Binary::Controls controls;
    Stereo input;
    float a[kBlock], b[kBlock];
    float* ch[2] = { a, b };
    for (auto _ : state)
    {
        input.next (a, b);
        doubler.process (ch, 2, kBlock, controls, version);
        benchmark::DoNotOptimize (a[0]);
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_BinaryEngine)->Arg (0)->Arg (1)->Arg (2);

} // namespace
