// Reading a dropped capture's gear type on the message thread (every capture dropped outside the
// amp and pre-effects pages, named on the command line or handed over), against the goal of
// under one second ("msPerRead"; "goalMultiple" is how many times the goal the mean leaves):
// a gear type of 2 MB of escaped line ends, and 22,000,000 empty arrays (66 MB) before the metadata.

#include "ui/editor/FileDropRouter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace
{
juce::File writeCapture (const char* name, const std::string& text)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    file.replaceWithText (juce::String::fromUTF8 (text.data(), (int) text.size()), false, false, nullptr);
    return file;
}

void timedGearType (benchmark::State& state, const juce::File& file)
{
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (vorn::ui::FileDropRouter::gearTypeOf (file));
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    const double ms = 1000.0 * seconds / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    state.counters["msPerRead"] = ms;
    state.counters["goalMultiple"] = 1000.0 / std::max (ms, 1.0e-9);
    file.deleteFile();
}

void BM_EscapedGearType (benchmark::State& state)
{
    std::string text (R"({"metadata": {"gear_type": ")");
    for (int i = 0; i < (1 << 20); ++i)
        text += "\\n";
    timedGearType (state, writeCapture ("vorn-gear-escapes.nam", text + R"("}})"));
}
BENCHMARK (BM_EscapedGearType)->Unit (benchmark::kMillisecond);

void BM_EmptyArraysBeforeMetadata (benchmark::State& state)
{
    std::string text (R"({"weights": [)");
    text.reserve (66000100);
    for (int i = 0; i < 22000000; ++i)
        text += i == 0 ? "[]" : ",[]";
    timedGearType (state, writeCapture ("vorn-gear-arrays.nam", text + R"(], "metadata": {"gear_type": "pedal"}})"));
}
BENCHMARK (BM_EmptyArraysBeforeMetadata)->Unit (benchmark::kMillisecond);
} // namespace
