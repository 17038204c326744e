#pragma once

// What the interface benchmarks share: the milliseconds a call took against its goal, and a main
// that runs them inside JUCE's lifetime with one gallery host (processor and editor services).

#include "../ThreadCpuClock.h"
#include "tests/gallery/GalleryHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace gallerybench
{
/** The host the benchmarks draw with; set by main for as long as they run. */
inline gallery::Host*& host()
{
    static gallery::Host* shared = nullptr;
    return shared;
}

/** "ms_each" from the thread's CPU time in the loop since startMs, and "x_goal" = goalMs / ms_each
    (above 1 meets the goal). */
inline void reportAgainstGoal (benchmark::State& state, double startMs, double goalMs)
{
    const double ms = (vornbench::threadCpuMs() - startMs)
                      / (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["ms_each"] = ms;
    state.counters["x_goal"] = goalMs / ms;
}

inline int runBenchmarks (int argc, char** argv)
{
    // A window's automatic update check stays off the network.
    ::setenv ("VORN_OFFLINE", "1", 1);
    juce::ScopedJuceInitialiser_GUI juceInit;
    gallery::Host shared;
    host() = &shared;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    host() = nullptr;
    return 0;
}
} // namespace gallerybench
