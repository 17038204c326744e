// Speed of the fast models against the kit's generic WaveNet or LSTM on the same captures, one
// core, 48 kHz, blocks of 64 and 128 samples; the label names the kernels the fast models use
// (the "Fast256" rows keep 256-bit vectors on a processor with 512-bit ones). "xRealTime" is
// seconds of audio per second of computing; "xGeneric" (fast models only) is how many times
// faster than the generic model on the same capture, input and block, timed in the same run by
// the thread's CPU time; "esrDb" is the fast model's error-to-signal ratio against the generic
// model over that input. VORN_SIMD=avx2 (or generic) measures a lower tier on the same machine;
// the tier and the processor head the output.
//
// The "Lane" rows are captures of channel counts no fixed kernel takes, on the model whose sizes
// are taken at load: "macsPerSec" is its multiply-adds per second (every weight is one per
// sample), "vsStandard" that rate as a fraction of the standard 16/8 capture's fixed kernel,
// both timed in the same run, interleaved; "xGeneric" is how many times faster than the kit's
// generic WaveNet on the same capture.

#include "ThreadCpuClock.h"
#include "SimdTierContext.h"
#include "capture/FastPaths.h"
#include "capture/LaneWaveNet.h"
#include "capture/SimdSupport.h"
#include "nam/GetDsp.h"
#include "nam/LSTM.h"
#include "nam/WaveNet.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
[[maybe_unused]] const bool kTierNamed = vornbench::addSimdTierContext();

using json = nlohmann::json;
constexpr double kRate = 48000.0;

json readCapture (const char* file)
{
    std::ifstream in (std::filesystem::path (VORN_TESTDATA_DIR) / "nam" / "models" / file);
    return json::parse (in);
}

/** A two-array Tanh WaveNet of the given widths and dilation lists with random weights (head
    bias on in the second array, as the trainer writes them). */
json randomA1Capture (int c0, int c1, const std::vector<int>& dilations0, const std::vector<int>& dilations1)
{
    auto array = [&] (int input, int channels, int head, const std::vector<int>& dilations, bool bias)
    {
        return json { { "input_size", input }, { "condition_size", 1 }, { "head_size", head }, { "channels", channels },
                      { "kernel_size", 3 }, { "dilations", dilations }, { "activation", "Tanh" }, { "gated", false },
                      { "head_bias", bias } };
    };
    const size_t a = (size_t) c0, b = (size_t) c1, l0 = dilations0.size(), l1 = dilations1.size();
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.1f, 0.1f);
    std::vector<float> weights (a + l0 * (4 * a * a + 3 * a) + 2 * a * b + l1 * (4 * b * b + 3 * b) + b + 2);
    for (auto& w : weights)
        w = dist (rng);
    return json { { "architecture", "WaveNet" }, { "sample_rate", 48000 },
                  { "config", { { "layers", { array (1, c0, c1, dilations0, false), array (c0, c1, 1, dilations1, true) } },
                                { "head", nullptr }, { "head_scale", 0.02 } } },
                  { "weights", weights } };
}

std::vector<int> doublings (int first, int last)
{
    std::vector<int> d;
    for (int v = first; v <= last; v *= 2)
        d.push_back (v);
    return d;
}

/** The dilations of the small captures: 1 .. 64, then 128, 256, 512, 1 .. 512. */
json smallCapture (int c0, int c1)
{
    std::vector<int> second = doublings (128, 512);
    for (int d : doublings (1, 512))
        second.push_back (d);
    return randomA1Capture (c0, c1, doublings (1, 64), second);
}

/** An LSTM of the given size with random weights. */
json randomLstmCapture (int hidden, int layers)
{
    const nam::lstm::Shape shape { 1, hidden, layers };
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
    std::vector<float> weights ((size_t) shape.weightCount());
    for (auto& w : weights)
        w = dist (rng);
    return json { { "architecture", "LSTM" }, { "sample_rate", 48000 },
                  { "config", { { "input_size", 1 }, { "hidden_size", hidden }, { "num_layers", layers } } },
                  { "weights", weights } };
}

json captureFor (int which)
{
    switch (which)
    {
        case 0: return readCapture ("wavenet_a1_standard.nam");
        case 1: return readCapture ("A2.nam")["config"]["submodels"][1]["model"];  // the 8-channel model that plays
        case 2:
        {
            // The 24/12-channel, 22-layer shape: no public capture has it.
            std::vector<int> d;
            for (int i = 0; i < 22; ++i)
                d.push_back (1 << (i % 12));
            return randomA1Capture (24, 12, d, d);
        }
        case 3: return smallCapture (4, 2);
        case 4: return smallCapture (8, 4);
        case 5: return smallCapture (12, 6);
        case 6: return randomLstmCapture (8, 1);
        case 7: return randomLstmCapture (16, 1);
        case 8: return randomLstmCapture (8, 2);
        case 10: return readCapture ("A2.nam")["config"]["submodels"][0]["model"];  // the 3-channel lite model
        default: return randomLstmCapture (32, 1);
    }
}

/** Which kernels the fast model of a capture runs on, as chosen when it was built. */
const char* kernelVariant (int which)
{
    if (! nam::wavenet::simd_kernels_enabled())
        return "scalar kernels";
    if (which == 10)
        return "AVX2 (multiply, then add)";
    if (! nam::wavenet::avx512_kernels_enabled())
        return "AVX2/FMA";
    if (which == 0 || which == 5)
        return "AVX-512 (16-lane rows) + AVX2/FMA (8-lane rows)";
    return "AVX-512";
}

std::unique_ptr<nam::DSP> buildModel (const json& capture, bool fast)
{
    return nam::create_dsp (capture, fast ? nam::wavenet::fast_paths::loadOptions (false) : nam::DspLoadOptions { false });
}

/** A guitar-like input: decaying 110 Hz tones, so activations see realistic values. */
std::vector<float> guitarInput (size_t n)
{
    std::vector<float> input (n);
    for (size_t i = 0; i < n; ++i)
        input[i] = 0.3f * std::exp (-(float) (i % 24000) / 12000.0f) * std::sin (2.0f * 3.14159265f * 110.0f * (float) i / (float) kRate);
    return input;
}

/** Plays the input through the model, a block at a time, for as long as the benchmark runs;
    the thread CPU seconds per sample. */
double runningSecondsPerSample (benchmark::State& state, nam::DSP& model, const std::vector<float>& input, int block)
{
    std::vector<float> output ((size_t) block);
    size_t pos = 0;
    const double startMs = vornbench::threadCpuMs();
    for (auto _ : state)
    {
        float* in = const_cast<float*> (input.data() + pos);
        float* out = output.data();
        model.process (&in, &out, block);
        benchmark::DoNotOptimize (output.data());
        pos = (pos + (size_t) block) % input.size();
    }
    return 1.0e-3 * (vornbench::threadCpuMs() - startMs) / ((double) state.iterations() * block);
}

/** Seconds per sample of a model over about one second of audio. */
double secondsPerSample (nam::DSP& model, const std::vector<float>& input, int block)
{
    std::vector<float> out ((size_t) block);
    const double startMs = vornbench::threadCpuMs();
    size_t done = 0;
    for (size_t pos = 0; pos + (size_t) block <= input.size(); pos += (size_t) block, done += (size_t) block)
    {
        float* in = const_cast<float*> (input.data() + pos);
        float* o = out.data();
        model.process (&in, &o, block);
        benchmark::DoNotOptimize (out.data());
    }
    return 1.0e-3 * (vornbench::threadCpuMs() - startMs) / (double) done;
}

/** The model's output for the whole input in blocks, from a reset. */
std::vector<float> render (nam::DSP& model, const std::vector<float>& input, int block)
{
    model.ResetAndPrewarm (kRate, block);
    std::vector<float> out (input.size());
    for (size_t pos = 0; pos + (size_t) block <= input.size(); pos += (size_t) block)
    {
        float* in = const_cast<float*> (input.data() + pos);
        float* o = out.data() + pos;
        model.process (&in, &o, block);
    }
    return out;
}

/** Error-to-signal ratio of out against ref, in dB. */
double esrDb (const std::vector<float>& out, const std::vector<float>& ref)
{
    double error = 0.0, signal = 0.0;
    for (size_t i = 0; i < ref.size(); ++i)
    {
        error += ((double) out[i] - ref[i]) * ((double) out[i] - ref[i]);
        signal += (double) ref[i] * ref[i];
    }
    return 10.0 * std::log10 (std::max (error, 1.0e-300) / std::max (signal, 1.0e-300));
}

void run (benchmark::State& state, int which, bool fast, bool wide = true)
{
    nam::wavenet::set_avx512_kernels_enabled (wide);
    const int block = (int) state.range (0);
    const json capture = captureFor (which);
    auto model = buildModel (capture, fast);
    model->ResetAndPrewarm (kRate, block);
    const auto input = guitarInput ((size_t) block * 750);
    const double fastPerSample = runningSecondsPerSample (state, *model, input, block);
    state.SetLabel (fast ? kernelVariant (which) : "generic model");
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * block / kRate, benchmark::Counter::kIsRate);

    if (fast)
    {
        auto generic = buildModel (capture, false);
        generic->ResetAndPrewarm (kRate, block);
        state.counters["xGeneric"] = secondsPerSample (*generic, input, block) / fastPerSample;
        state.counters["esrDb"] = esrDb (render (*model, input, block), render (*generic, input, block));
    }
}

void BM_Standard_Fast (benchmark::State& s) { run (s, 0, true); }
void BM_Standard_Generic (benchmark::State& s) { run (s, 0, false); }
void BM_A2_Fast (benchmark::State& s) { run (s, 1, true); }
void BM_A2_Generic (benchmark::State& s) { run (s, 1, false); }
void BM_A2Lite_Fast (benchmark::State& s) { run (s, 10, true); }
void BM_A2Lite_Generic (benchmark::State& s) { run (s, 10, false); }
void BM_Xl24x12x22_Fast (benchmark::State& s) { run (s, 2, true); }
void BM_Xl24x12x22_Generic (benchmark::State& s) { run (s, 2, false); }
void BM_Standard_Fast256 (benchmark::State& s) { run (s, 0, true, false); }
void BM_Xl24x12x22_Fast256 (benchmark::State& s) { run (s, 2, true, false); }
void BM_Lite_Fast256 (benchmark::State& s) { run (s, 5, true, false); }
void BM_Nano_Fast256 (benchmark::State& s) { run (s, 3, true, false); }
void BM_Feather_Fast256 (benchmark::State& s) { run (s, 4, true, false); }
void BM_A2_Fast256 (benchmark::State& s) { run (s, 1, true, false); }
void BM_Lstm1x16_Fast256 (benchmark::State& s) { run (s, 7, true, false); }
void BM_Lstm1x32_Fast256 (benchmark::State& s) { run (s, 9, true, false); }
void BM_Nano_Fast (benchmark::State& s) { run (s, 3, true); }
void BM_Nano_Generic (benchmark::State& s) { run (s, 3, false); }
void BM_Feather_Fast (benchmark::State& s) { run (s, 4, true); }
void BM_Feather_Generic (benchmark::State& s) { run (s, 4, false); }
void BM_Lite_Fast (benchmark::State& s) { run (s, 5, true); }
void BM_Lite_Generic (benchmark::State& s) { run (s, 5, false); }
void BM_Lstm1x8_Fast (benchmark::State& s) { run (s, 6, true); }
void BM_Lstm1x8_Generic (benchmark::State& s) { run (s, 6, false); }
void BM_Lstm1x16_Fast (benchmark::State& s) { run (s, 7, true); }
void BM_Lstm1x16_Generic (benchmark::State& s) { run (s, 7, false); }
void BM_Lstm2x8_Fast (benchmark::State& s) { run (s, 8, true); }
void BM_Lstm2x8_Generic (benchmark::State& s) { run (s, 8, false); }
void BM_Lstm1x32_Fast (benchmark::State& s) { run (s, 9, true); }
void BM_Lstm1x32_Generic (benchmark::State& s) { run (s, 9, false); }

//==============================================================================
// LSTMs against the standard WaveNet kernel. Each row also times the standard 16/8 capture's
// fast model in the same run (five interleaved rounds of about a second of audio each, the best
// round of each model kept, so the machine's load shifts both alike) and prints
// "macsVsStandard": the LSTM's multiply-adds per second as a fraction of the standard's.
// Multiply-adds per sample are counted the same way for both: every entry of a weight matrix
// or convolution kernel once, biases and start states not at all. For a WaveNet layer array of
// C channels, kernel K, head size h and input size n that is n C (input rechannel) plus per
// layer K C C (dilated convolution; 2 C rows when gated), the condition mix-in and the 1x1
// (C C), then C h for the head rechannel; for an LSTM layer of H cells and n inputs 4H (n + H),
// then H for the head. "cyclesPerSample" is the LSTM's CPU time per sample in core clock
// cycles, the clock measured on a chain of dependent integer adds (one a cycle).

std::uint64_t waveNetMultiplyAdds (const json& capture)
{
    std::uint64_t total = 0;
    for (const auto& a : capture["config"]["layers"])
    {
        const std::uint64_t c = a["channels"].get<std::uint64_t>(), k = a["kernel_size"].get<std::uint64_t>();
        const std::uint64_t rows = a.value ("gated", false) ? 2 * c : c;
        const std::uint64_t layers = a["dilations"].size();
        total += a["input_size"].get<std::uint64_t>() * c + c * a["head_size"].get<std::uint64_t>();
        total += layers * (k * c * rows + a["condition_size"].get<std::uint64_t>() * rows + c * c);
    }
    return total;
}

std::uint64_t lstmMultiplyAdds (int hidden, int layers)
{
    const std::uint64_t h = (std::uint64_t) hidden;
    std::uint64_t total = h;
    for (int l = 0; l < layers; ++l)
        total += 4 * h * ((l == 0 ? 1 : h) + h);
    return total;
}

/** Core clock cycles per nanosecond of thread CPU time. */
double coreGhz()
{
    static const double ghz = []
    {
        constexpr long kRounds = 20000000;  // eight dependent adds each
        std::uint64_t x = 0;
        const double startMs = vornbench::threadCpuMs();
        for (long i = 0; i < kRounds; ++i)
            asm volatile ("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                          : "+r"(x));
        return 8.0 * (double) kRounds / (1.0e6 * (vornbench::threadCpuMs() - startMs));
    }();
    return ghz;
}

void runLstm (benchmark::State& state, int hidden, int layers)
{
    const int block = (int) state.range (0);
    const json capture = randomLstmCapture (hidden, layers);
    const json standard = readCapture ("wavenet_a1_standard.nam");
    auto model = buildModel (capture, true);
    auto reference = buildModel (standard, true);
    model->ResetAndPrewarm (kRate, block);
    reference->ResetAndPrewarm (kRate, block);
    const auto input = guitarInput ((size_t) block * 750);
    const double perSample = runningSecondsPerSample (state, *model, input, block);

    double best = 1.0e9, bestStandard = 1.0e9;
    for (int round = 0; round < 5; ++round)
    {
        best = std::min (best, secondsPerSample (*model, input, block));
        bestStandard = std::min (bestStandard, secondsPerSample (*reference, input, block));
    }
    const double rate = (double) lstmMultiplyAdds (hidden, layers) / best;
    const double standardRate = (double) waveNetMultiplyAdds (standard) / bestStandard;

    state.SetLabel (kernelVariant (6));
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * block / kRate, benchmark::Counter::kIsRate);
    state.counters["macsVsStandard"] = rate / standardRate;
    state.counters["standardXRealTime"] = 1.0 / (bestStandard * kRate);
    state.counters["cyclesPerSample"] = perSample * 1.0e9 * coreGhz();
    auto generic = buildModel (capture, false);
    state.counters["esrDb"] = esrDb (render (*model, input, block), render (*generic, input, block));
}

void BM_LstmVsStandard_1x24 (benchmark::State& s) { runLstm (s, 24, 1); }
void BM_LstmVsStandard_2x12 (benchmark::State& s) { runLstm (s, 12, 2); }
void BM_LstmVsStandard_1x40 (benchmark::State& s) { runLstm (s, 40, 1); }
void BM_LstmVsStandard_3x8 (benchmark::State& s) { runLstm (s, 8, 3); }
void BM_LstmVsStandard_1x4 (benchmark::State& s) { runLstm (s, 4, 1); }

//==============================================================================
// Captures of the channel counts real players' 10+10 captures use (and a 7+13 one of 10/5), on
// the lane model, against the standard capture's fixed kernel.

/** Seconds per sample of a model over one pass of the input, the least of `rounds` passes. */
double bestSecondsPerSample (nam::DSP& model, const std::vector<float>& input, int block, int rounds)
{
    double best = 1.0e30;
    for (int r = 0; r < rounds; ++r)
        best = std::min (best, secondsPerSample (model, input, block));
    return best;
}

void runLane (benchmark::State& state, int c0, int c1, const std::vector<int>& dilations0, const std::vector<int>& dilations1)
{
    nam::wavenet::set_avx512_kernels_enabled (true);
    const int block = (int) state.range (0);
    const json capture = randomA1Capture (c0, c1, dilations0, dilations1);
    auto model = buildModel (capture, true);
    const auto* lane = dynamic_cast<const nam::wavenet::lane_fast::LaneWaveNet*> (model.get());
    if (lane == nullptr)
    {
        state.SkipWithError ("not on the lane model");
        return;
    }
    model->ResetAndPrewarm (kRate, block);
    const auto input = guitarInput ((size_t) block * 750);
    double lanePerSample = runningSecondsPerSample (state, *model, input, block);

    // The standard capture's fixed kernel, timed in turns with this model so that a busy machine
    // weighs on both alike; the least time of each counts.
    auto standard = buildModel (captureFor (0), true);
    standard->ResetAndPrewarm (kRate, block);
    double standardPerSample = 1.0e30;
    for (int round = 0; round < 15; ++round)
    {
        standardPerSample = std::min (standardPerSample, bestSecondsPerSample (*standard, input, block, 1));
        lanePerSample = std::min (lanePerSample, bestSecondsPerSample (*model, input, block, 1));
    }

    const double laneMacs = (double) capture["weights"].size(), standardMacs = (double) captureFor (0)["weights"].size();
    state.SetLabel (std::string (nam::wavenet::simd_tier_name (lane->tier())) + " lanes, " + std::to_string (c0) + "/"
                    + std::to_string (c1) + ", " + std::to_string (dilations0.size()) + "+" + std::to_string (dilations1.size())
                    + " layers");
    state.counters["xRealTime"] = 1.0 / (lanePerSample * kRate);
    state.counters["macsPerSec"] = laneMacs / lanePerSample;
    state.counters["vsStandard"] = (laneMacs / lanePerSample) / (standardMacs / standardPerSample);
    state.counters["standardX"] = 1.0 / (standardPerSample * kRate);

    // Random weights: the output must stay finite and within full scale, and match the generic model.
    const auto out = render (*model, input, block);
    double level = 0.0;
    for (float v : out)
        level += (double) v * v;
    level = std::sqrt (level / (double) out.size());
    if (! std::isfinite (level) || level > 1.0)
        state.SkipWithError ("random weights made an unstable network");
    state.counters["outRms"] = level;
    auto generic = buildModel (capture, false);
    state.counters["esrDb"] = esrDb (out, render (*generic, input, block));
    generic->ResetAndPrewarm (kRate, block);
    state.counters["xGeneric"] = secondsPerSample (*generic, input, block) / lanePerSample;
}

const std::vector<int> kTenLayers = doublings (1, 512);

void BM_Lane20x8_10plus10 (benchmark::State& s) { runLane (s, 20, 8, kTenLayers, kTenLayers); }
void BM_Lane24x8_10plus10 (benchmark::State& s) { runLane (s, 24, 8, kTenLayers, kTenLayers); }
void BM_Lane32x12_10plus10 (benchmark::State& s) { runLane (s, 32, 12, kTenLayers, kTenLayers); }
void BM_Lane10x5_7plus13 (benchmark::State& s)
{
    std::vector<int> second = doublings (128, 512);
    for (int d : doublings (1, 512))
        second.push_back (d);
    runLane (s, 10, 5, doublings (1, 64), second);
}

} // namespace

BENCHMARK (BM_Lane20x8_10plus10)->Arg (64)->MinTime (1.0);
BENCHMARK (BM_Lane24x8_10plus10)->Arg (64)->MinTime (1.0);
BENCHMARK (BM_Lane32x12_10plus10)->Arg (64)->MinTime (1.0);
BENCHMARK (BM_Lane10x5_7plus13)->Arg (64)->MinTime (1.0);

BENCHMARK (BM_Standard_Fast)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Standard_Generic)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_A2_Fast)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_A2_Generic)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_A2Lite_Fast)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_A2Lite_Generic)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Xl24x12x22_Fast)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Xl24x12x22_Generic)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Nano_Fast)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Nano_Generic)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Feather_Fast)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Feather_Generic)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Lite_Fast)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Lite_Generic)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Lstm1x8_Fast)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Lstm1x8_Generic)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Lstm1x16_Fast)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Lstm1x16_Generic)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Lstm2x8_Fast)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Lstm2x8_Generic)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Lstm1x32_Fast)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Lstm1x32_Generic)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Standard_Fast256)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Xl24x12x22_Fast256)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Lite_Fast256)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Nano_Fast256)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Feather_Fast256)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_A2_Fast256)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Lstm1x16_Fast256)->Arg (64)->Arg (128)->MinTime (1.0);
BENCHMARK (BM_Lstm1x32_Fast256)->Arg (64)->Arg (128)->MinTime (1.0);

BENCHMARK (BM_LstmVsStandard_1x24)->Arg (64)->MinTime (1.0);
BENCHMARK (BM_LstmVsStandard_2x12)->Arg (64)->MinTime (1.0);
BENCHMARK (BM_LstmVsStandard_1x40)->Arg (64)->MinTime (1.0);
BENCHMARK (BM_LstmVsStandard_3x8)->Arg (64)->MinTime (1.0);
BENCHMARK (BM_LstmVsStandard_1x4)->Arg (64)->MinTime (1.0);
