// How long a capture slot takes to load a capture, and where the time goes: NamSlot::prepareLoad
// for the amp-capture slot (drive-compensation and saturation probes, three oversampling twins),
// host 48 kHz. The amp page loads on the message thread, so the wall time is how long a step
// through a folder holds the window; the probes run on up to four threads, so give the bench
// four cores (taskset -c a-d) for the wall figures, and read "cpu" for the work itself.
//
// Each iteration loads a fresh text of the capture (one more byte of white space), so no kept
// model or kept probe result serves it. The counters are milliseconds per load: the wall time of
// each step, "read" (file and the built-in captures' table), "parse", "build" (the kit's model),
// "check" (first warm-up and the invalid-audio probe), "satProbe" (warm-up and saturation probe),
// "twins", "driveProbe" (the wait for the drive probe's thread when it has one), "configure",
// "total"; and "cpu", the CPU time of all the process's threads during the load.
//
// Captures: the standard 16/8-channel 10+10-layer WaveNet of the test data, and 10+10-layer
// WaveNets of uncommon widths (20/8, 32/12) with random weights made here, which the fixed-shape
// fast models do not take. The tier (VORN_SIMD) and the processor head the output.

#include "SimdTierContext.h"
#include "engine/NamSlot.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
[[maybe_unused]] const bool kTierNamed = vornbench::addSimdTierContext();

using json = nlohmann::json;
constexpr double kRate = 48000.0;

std::string readText (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/** A 10+10-layer Tanh WaveNet of the given widths (dilations 1 .. 512 in both arrays) with small
    random weights, as a trainer writes it: head bias in the second array only. */
std::string randomCapture (int c0, int c1)
{
    std::vector<int> dilations;
    for (int d = 1; d <= 512; d *= 2)
        dilations.push_back (d);
    auto array = [&] (int input, int channels, int head, bool bias)
    {
        return json { { "input_size", input }, { "condition_size", 1 }, { "head_size", head }, { "channels", channels },
                      { "kernel_size", 3 }, { "dilations", dilations }, { "activation", "Tanh" }, { "gated", false },
                      { "head_bias", bias } };
    };
    const size_t a = (size_t) c0, b = (size_t) c1, l = dilations.size();
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.1f, 0.1f);
    std::vector<float> weights (a + l * (4 * a * a + 3 * a) + 2 * a * b + l * (4 * b * b + 3 * b) + b + 2);
    for (auto& w : weights)
        w = dist (rng);
    const json capture { { "version", "0.5.4" }, { "architecture", "WaveNet" }, { "sample_rate", 48000 },
                         { "config", { { "layers", { array (1, c0, c1, false), array (c0, c1, 1, true) } },
                                       { "head", nullptr }, { "head_scale", 0.02 } } },
                         { "weights", weights } };
    return capture.dump();
}

std::string captureText (int which)
{
    switch (which)
    {
        case 0: return readText (std::filesystem::path (VORN_TESTDATA_DIR) / "nam" / "models" / "wavenet_a1_standard.nam");
        case 1: return randomCapture (20, 8);
        default: return randomCapture (32, 12);
    }
}

double processCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1.0e3 * (double) t.tv_sec + 1.0e-6 * (double) t.tv_nsec;
}

/** A private folder for the bench's capture files, removed at the end. */
struct TempFolder
{
    juce::File dir = juce::File::createTempFile ("capture-load-bench");
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};

/** Arguments: capture (0 standard 16/8, 1 20/8, 2 32/12), host block. */
void BM_PrepareLoad (benchmark::State& state)
{
    const auto text = captureText ((int) state.range (0));
    const int block = (int) state.range (1);
    TempFolder temp;

    vorn::NamSlot slot; // set up as the amp-capture slot
    slot.driveCompProbe = true;
    slot.hissLimit = true;
    slot.prepare (kRate, block);
    vorn::NamSlot::LoadTimes times, sum;
    slot.loadTimes = &times;

    std::string padding;
    double cpu = 0.0;
    int loads = 0;
    for (auto _ : state)
    {
        padding += ' ';
        const auto file = temp.dir.getChildFile ("capture" + juce::String (loads) + ".nam");
        file.replaceWithText (juce::String::fromUTF8 ((text + padding).c_str()));

        const double cpu0 = processCpuMs();
        auto prepared = slot.prepareLoad (file);
        cpu += processCpuMs() - cpu0;
        state.SetIterationTime (times.total / 1000.0);
        if (prepared.error.isNotEmpty())
        {
            state.SkipWithError (prepared.error.toRawUTF8());
            return;
        }
        sum.read += times.read;
        sum.parse += times.parse;
        sum.build += times.build;
        sum.check += times.check;
        sum.driveProbe += times.driveProbe;
        sum.satProbe += times.satProbe;
        sum.twins += times.twins;
        sum.configure += times.configure;
        sum.total += times.total;
        ++loads;
        file.deleteFile();
    }
    const double n = std::max (1, loads);
    state.counters["read"] = sum.read / n;
    state.counters["parse"] = sum.parse / n;
    state.counters["build"] = sum.build / n;
    state.counters["check"] = sum.check / n;
    state.counters["driveProbe"] = sum.driveProbe / n;
    state.counters["satProbe"] = sum.satProbe / n;
    state.counters["twins"] = sum.twins / n;
    state.counters["configure"] = sum.configure / n;
    state.counters["total"] = sum.total / n;
    state.counters["cpu"] = cpu / n;
}

} // namespace

BENCHMARK (BM_PrepareLoad)
    ->ArgNames ({ "capture", "block" })
    ->Args ({ 0, 64 })
    ->Args ({ 0, 256 })
    ->Args ({ 1, 64 })
    ->Args ({ 2, 64 })
    ->Args ({ 2, 256 })
    ->Iterations (5)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
