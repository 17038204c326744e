// Speed of the capture kit's generic models at 48 kHz in blocks of 64 samples, reported as
// multiples of real time ("xRealTime": seconds of audio per second of computing).

#include "nam/GetDsp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

void runCapture (benchmark::State& state, const char* file)
{
    const auto path = std::filesystem::path (VORN_TESTDATA_DIR) / "nam" / "models" / file;
    auto model = nam::get_dsp (path, nam::DspLoadOptions { false });
    model->ResetAndPrewarm (kRate, kBlock);

    // A guitar-like input: a decaying 110 Hz tone, so activations see realistic values.
    std::vector<float> input (kBlock * 750), output (kBlock);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.3f * std::exp (-(float) (i % 24000) / 12000.0f) * std::sin (2.0f * 3.14159265f * 110.0f * (float) i / (float) kRate);

    size_t pos = 0;
    for (auto _ : state)
    {
        float* in = input.data() + pos;
        float* out = output.data();
        model->process (&in, &out, kBlock);
        benchmark::DoNotOptimize (output.data());
        pos = (pos + kBlock) % input.size();
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate, benchmark::Counter::kIsRate);
}

void BM_WaveNetStandard (benchmark::State& state) { runCapture (state, "wavenet_a1_standard.nam"); }
void BM_A2 (benchmark::State& state) { runCapture (state, "A2.nam"); }
void BM_Lstm (benchmark::State& state) { runCapture (state, "lstm.nam"); }

} // namespace

BENCHMARK (BM_WaveNetStandard)->MinTime (1.0);
BENCHMARK (BM_A2)->MinTime (1.0);
BENCHMARK (BM_Lstm)->MinTime (1.0);
