// Reading JSON that comes from outside (the settings file, capture catalogues, level tables,
// capture metadata, the update manifest) against the goal of under one second for any file,
// refused or read ("msPerRead"; "goalMultiple" is how many times the goal the mean leaves;
// "read" is 1 when the text was read, 0 when refused). Members: one object of n members (read up
// to the bound per object, refused past it; JUCE's objects cost the square of their members).
// Nested: n open brackets after a key, as a damaged settings file of 1 MB holds them.
// Escapes: one string value of n escaped line ends, doubled from row to row ("nsPerEscape" stays
// flat when the reader is linear in them); 2 MB of them stand for a capture's hostile gear type.

#include "store/SafeParse.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace
{
using vorn::SafeParse;

template <typename Fn>
void timed (benchmark::State& state, Fn&& readOnce)
{
    double seconds = 0.0;
    bool read = false;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        read = readOnce();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    const double ms = 1000.0 * seconds / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    state.counters["msPerRead"] = ms;
    state.counters["goalMultiple"] = 1000.0 / std::max (ms, 1.0e-9);
    state.counters["read"] = read ? 1.0 : 0.0;
}

void BM_Members (benchmark::State& state)
{
    // Built as std::string: appending to a juce::String measures all of it each time.
    std::string built ("{");
    for (int i = 0; i < (int) state.range (0); ++i)
        built += (i > 0 ? ",\"key" : "\"key") + std::to_string (i) + "\":" + std::to_string (i);
    const juce::String text (built + "}");
    timed (state, [&] { return ! SafeParse::parseJson (text).isVoid(); });
}
BENCHMARK (BM_Members)->Arg (1000)->Arg (SafeParse::kMaxJsonMembersPerObject)->Arg (100000)->Arg (1000000)
    ->Unit (benchmark::kMillisecond);

void BM_Nested (benchmark::State& state)
{
    const auto text = "{\"a\":" + juce::String::repeatedString ("[", (int) state.range (0));
    timed (state, [&] { return ! SafeParse::parseJson (text).isVoid(); });
}
BENCHMARK (BM_Nested)->Arg (1000000)->Unit (benchmark::kMillisecond);

void BM_Escapes (benchmark::State& state)
{
    std::string built ("{\"gear_type\": \"");
    for (int i = 0; i < (int) state.range (0); ++i)
        built += "\\n";
    const juce::String text (built + "\"}");
    timed (state, [&] { return ! SafeParse::parseJson (text).isVoid(); });
    state.counters["nsPerEscape"] = 1.0e6 * state.counters["msPerRead"] / (double) state.range (0);
}
BENCHMARK (BM_Escapes)->RangeMultiplier (2)->Range (250000, 1000000)->Unit (benchmark::kMillisecond);
} // namespace
