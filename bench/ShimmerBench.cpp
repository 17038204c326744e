// Cost of the reverb with its shimmer as a multiple of real time at 48 kHz in stereo blocks of
// 128 (the "xRealTime" counter), HALL at its defaults with the shimmer on at full amount, on a
// played guitar DI. Style 0 VIOLIN, 6 CLASSIC FB, 9 AIR; the older engine's string tank (its style
// 0). Goals: AIR and VIOLIN 20x, CLASSIC FB and the string tank 8x.

#include "dsp/reverb/Legacy174SpaceLab.h"
#include "dsp/reverb/SpaceLab.h"
#include "tests/support/SignalSupport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

template <typename Engine, typename Settings>
void runShimmer (benchmark::State& state)
{
    Engine lab;
    lab.prepare (kRate, kBlock);
    Settings s;
    s.shimOn = true;
    s.shimmer = 1.0f;
    s.shimStyle = (int) state.range (0);
    const auto input = vorntest::pluckedDi (kRate, 4.0);
    std::vector<float> left (kBlock), right (kBlock);
    size_t pos = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            left[(size_t) i] = input[pos + (size_t) i];
            right[(size_t) i] = 0.8f * input[pos + (size_t) i];
        }
        float* ch[2] { left.data(), right.data() };
        lab.process (ch, 2, kBlock, s);
        benchmark::DoNotOptimize (left.data());
        pos = pos + 2 * kBlock <= input.size() ? pos + kBlock : 0;
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
}

void BM_ShimmerStyle (benchmark::State& state)
{
    runShimmer<vorn::dsp::SpaceLab, vorn::dsp::ReverbSettings> (state);
}
BENCHMARK (BM_ShimmerStyle)->ArgName ("style")->Arg (0)->Arg (6)->Arg (9)->Unit (benchmark::kMicrosecond);

void BM_ShimmerOlderEngine (benchmark::State& state)
{
    runShimmer<vorn::dsp::legacy174::SpaceLab, vorn::dsp::legacy174::ReverbSettings> (state);
}
BENCHMARK (BM_ShimmerOlderEngine)->ArgName ("style")->Arg (0)->Arg (6)->Unit (benchmark::kMicrosecond);
} // namespace
