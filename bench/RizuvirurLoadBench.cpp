// Where the time of loading the RIZUVIRUR bank goes, for a device at 48 kHz with blocks of 128.
//
// BM_Bank: the whole loader (level tables, private copies, 25 captures) from a cold process, as
// the processor's loader thread runs it (the captures' saturation depths come from KnownProbes). "cpuS" is the CPU of the whole process in seconds (the
// loader's helpers included), "threadCpuS" the calling thread's, "wallS" the wall time; on a
// loaded machine only the CPU figures are the load's own.
//
// BM_OneCapture_Parts: one capture (BLAST 1 g050) taken apart into the steps a slot takes to load
// it, each in milliseconds of thread CPU ("..Ms") and wall ("..WallMs"): reading and parsing the
// file, building the model, its first warm-up, the saturation probe (the hiss limiter's), the
// oversampling twin, and the whole NamSlot::load for comparison.

#include "ThreadCpuClock.h"
#include "VornArt.h"
#include "capture/FastPaths.h"
#include "engine/CaptureProbes.h"
#include "engine/RizuvirurAmp.h"
#include "engine/RizuvirurLoader.h"
#include "nam/GetDsp.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <memory>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

double processCpuS()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

double wallMs()
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** A private folder for the bench's copies, removed at the end. */
struct TempFolder
{
    juce::File dir = juce::File::createTempFile ("rizuvirur-load-bench");
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};

void BM_Bank (benchmark::State& state)
{
    for (auto _ : state)
    {
        TempFolder temp;
        auto amp = std::make_unique<vorn::RizuvirurAmp>();
        amp->prepare (kRate, kBlock);
        vorn::RizuvirurLoadPlaces places;
        places.copies = temp.dir;
        std::atomic<bool> stop { false };

        const double cpu0 = processCpuS(), thread0 = vornbench::threadCpuMs(), wall0 = wallMs();
        const auto result = vorn::loadRizuvirurModels (*amp, places, stop);
        state.counters["cpuS"] = processCpuS() - cpu0;
        state.counters["threadCpuS"] = (vornbench::threadCpuMs() - thread0) / 1000.0;
        state.counters["wallS"] = (wallMs() - wall0) / 1000.0;
        state.counters["models"] = amp->loadedCount.load();
        benchmark::DoNotOptimize (result.loadedNow);
    }
}

/** Thread CPU and wall of one step, in ms, added to the named counters. */
template <typename Step>
void timed (benchmark::State& state, const char* name, Step&& step)
{
    const double cpu0 = vornbench::threadCpuMs(), wall0 = wallMs();
    step();
    state.counters[std::string (name) + "Ms"] = vornbench::threadCpuMs() - cpu0;
    state.counters[std::string (name) + "WallMs"] = wallMs() - wall0;
}

void BM_OneCapture_Parts (benchmark::State& state)
{
    const char* const file = "rizuvirur_blast1_g050.nam";
    int size = 0;
    const char* data = nullptr;
    for (int i = 0; i < VornArt::namedResourceListSize && data == nullptr; ++i)
        if (juce::String (VornArt::originalFilenames[i]) == file)
            data = VornArt::getNamedResource (VornArt::namedResourceList[i], size);
    if (data == nullptr)
    {
        state.SkipWithError ("capture not embedded");
        return;
    }
    TempFolder temp;
    const auto copy = temp.dir.getChildFile (file);
    copy.replaceWithData (data, (size_t) size);

    for (auto _ : state)
    {
        nlohmann::json root;
        std::unique_ptr<nam::DSP> model, twin;
        float sat[9] = {};
        timed (state, "parse", [&] { root = nlohmann::json::parse (copy.loadFileAsString().toStdString()); });
        const auto options = nam::wavenet::fast_paths::loadOptions (false);
        timed (state, "build", [&] { model = nam::create_dsp (root, options); });
        timed (state, "warm", [&] { model->ResetAndPrewarm (kRate, kBlock); });
        timed (state, "satProbe", [&] { vorn::measureSaturationDb (*model, kRate, kBlock, sat); });
        timed (state, "twin", [&] { twin = nam::create_dsp (root, options); twin->ResetAndPrewarm (kRate, kBlock); });

        // The whole load of a slot, probe included (the probe results of a capture are kept for
        // the process, and those of the built-in captures in KnownProbes, so a fresh copy of the
        // text, with one byte of white space more, is loaded).
        const auto fresh = temp.dir.getChildFile ("fresh.nam");
        fresh.replaceWithText (copy.loadFileAsString() + " ");
        vorn::NamSlot slot;
        slot.maxTwins = 1;
        slot.hissLimit = true;
        slot.prepare (kRate, kBlock);
        timed (state, "slotLoad", [&] { benchmark::DoNotOptimize (slot.load (fresh)); });
        benchmark::DoNotOptimize (sat[0]);
    }
}

} // namespace

// The bank first: later runs in the process would find the probe results kept.
BENCHMARK (BM_Bank)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_OneCapture_Parts)->Iterations (1)->Unit (benchmark::kMillisecond);
