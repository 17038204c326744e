// Listing a player's IR folder, as every IR arrow click on the cab page, every library menu and
// every folder choice does, against the goal of under one second: a folder of 100,000 IRs in
// 100 sub-folders (the scan's entry bound), named as exports name them ("IR 12 - 57 cap 3.wav"),
// so the natural sort compares digits inside names ("msPerList"; "listed" is how many it keeps;
// "msWalkAlone" is the folder walk without the sort).

#include "store/ContentFolders.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using vorn::ContentFolders;

void BM_UserIrFolder (benchmark::State& state)
{
    const auto root = juce::File::createTempFile ("vorn-ir-folder");
    const int total = (int) state.range (0);
    for (int i = 0; i < total; ++i)
        root.getChildFile ("Pack " + juce::String (i % 100)).getChildFile ("IR " + juce::String (i) + " - 57 cap "
                                                                          + juce::String (i % 7) + ".wav")
            .create();

    double seconds = 0.0, walkSeconds = 0.0;
    int listed = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        ContentFolders::scan (root, ContentFolders::irs, true);
        walkSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        listed = ContentFolders::userIrs (root).size();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    state.counters["msWalkAlone"] = 1000.0 * walkSeconds / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    const double ms = 1000.0 * seconds / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    state.counters["msPerList"] = ms;
    state.counters["goalMultiple"] = 1000.0 / std::max (ms, 1.0e-9);
    state.counters["listed"] = listed;
    root.deleteRecursively();
}
BENCHMARK (BM_UserIrFolder)->Arg (10000)->Arg (99900)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
