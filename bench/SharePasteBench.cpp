// Cost of reading a hostile share-code paste, against the goal of one second on one core and
// 300 MB (the "xSecondBudget" counter: how many such pastes fit in the one-second goal; "peakMB":
// the process's peak resident memory so far). The paste is about 340 KB: a DEFLATE stream of
// 255 MiB of one letter (no document), base64url, cut into pieces of 1,000 characters by spaces.
// Every run of pieces decodes, and each once inflated the stream again.

#include "store/Share.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace
{
juce::String hostilePaste()
{
    juce::MemoryBlock letters (1 << 20);
    letters.fillWith ('A');
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream z (packed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        for (int mebibytes = 0; mebibytes < 255; ++mebibytes)
            z.write (letters.getData(), letters.getSize());
    }
    const auto body = vorn::share::base64UrlEncode (packed.getData(), packed.getDataSize());
    juce::String paste ("VRN1-");
    for (int at = 0; at < body.length(); at += 1000)
        paste << body.substring (at, at + 1000) << " ";
    return paste;
}

void BM_HostileSharePaste (benchmark::State& state)
{
    static const auto paste = hostilePaste();
    for (auto _ : state)
    {
        auto result = vorn::share::fromText (paste);
        benchmark::DoNotOptimize (result);
    }
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    state.counters["pasteKB"] = paste.getNumBytesAsUTF8() / 1024.0;
    state.counters["peakMB"] = (double) usage.ru_maxrss / 1024.0;
    state.counters["xSecondBudget"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_HostileSharePaste)->Unit (benchmark::kMillisecond);
} // namespace
