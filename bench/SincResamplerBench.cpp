#include "dsp/core/SincResampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Streaming 44.1 kHz host audio to a 48 kHz capture, as the capture slot does on the audio
// thread, in host blocks of the given size. Items are input samples.
static void BM_SincResampler44100To48000 (benchmark::State& state)
{
    const int block = (int) state.range (0);
    vorn::dsp::SincResampler resampler;
    resampler.prepare (44100.0, 48000.0, block);

    std::vector<float> input ((size_t) block), output ((size_t) block * 2 + 16);
    for (int i = 0; i < block; ++i)
        input[(size_t) i] = (float) (0.5 * std::sin (0.0625 * i));

    for (auto _ : state)
    {
        const int made = resampler.process (input.data(), block, output.data(), (int) output.size());
        benchmark::DoNotOptimize (made);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (BM_SincResampler44100To48000)->Arg (64)->Arg (512)->Arg (4096);
