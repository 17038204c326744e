// Saving and restoring a heavy session, as a host does when the project is saved or opened: a
// 2 MB amp capture, two 1 s cabinet IRs at 48 kHz, and chain B holding the same capture and IRs,
// so every save compresses and every restore inflates, parses and loads each file twice. The
// goals are under 0.3 s per save and 0.5 s per restore on one core ("msPerSave", "msPerRestore";
// "goalMultiple" is how many times the goal the mean leaves; "chunkMB" is the session's size).

#include "ThreadCpuClock.h"
#include "BenchProcessor.h"
#include "IrFileFixture.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
/** The largest test capture grown to about 2 MB: its JSON gets a leading metadata member of
    random digits, which compress about as badly as the weights themselves. */
juce::File heavyCapture (const juce::File& dir)
{
    const auto source = juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/A2.nam").loadFileAsString();
    std::mt19937 rng (7);
    juce::String digits;
    const int padding = 2 * 1024 * 1024 - source.getNumBytesAsUTF8();
    digits.preallocateBytes ((size_t) padding + 1);
    for (int i = 0; i < padding; ++i)
        digits << (char) ('0' + rng() % 10);
    const auto file = dir.getChildFile ("Bench Amp.nam");
    file.replaceWithText ("{\"bench_padding\": \"" + digits + "\"," + source.fromFirstOccurrenceOf ("{", false, false));
    return file;
}

/** The shared processor with the heavy session's files on both chains, its player folder in a
    temporary place, set up once per run. */
struct HeavySession
{
    HeavySession()
    {
        dir.createDirectory();
        ::setenv ("VORN_USER_DIR", dir.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        auto& p = vornbench::processor();
        capture = heavyCapture (dir);
        for (auto* chain : { &p, p.chainB.get() })
        {
            error << chain->loadAmpCapture (capture, true);
            for (int mic = 0; mic < 2; ++mic)
                error << chain->loadIr (mic, irs[(size_t) mic].file.getFile());
        }
        // The player's own rig: a factory rig that has not been edited keeps only its own files.
        p.apvts.state.setProperty ("rigKind", "user", nullptr);
        p.getStateInformation (chunk);
    }
    ~HeavySession() { dir.deleteRecursively(); }

    const juce::File dir = juce::File::createTempFile ("vorn-session-bench");
    std::array<benchir::IrFile, 2> irs { benchir::IrFile (1, 48000.0, 1.0), benchir::IrFile (2, 48000.0, 1.0) };
    juce::File capture;
    juce::String error;
    juce::MemoryBlock chunk;
};

HeavySession& session()
{
    static auto* s = new HeavySession();
    return *s;
}

void report (benchmark::State& state, double busyMs, double goalMs, const char* name)
{
    const double mean = busyMs / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    state.counters[name] = mean;
    state.counters["goalMultiple"] = goalMs / std::max (mean, 1.0e-9);
    state.counters["chunkMB"] = (double) session().chunk.getSize() / (1024.0 * 1024.0);
    state.counters["captureMB"] = (double) session().capture.getSize() / (1024.0 * 1024.0);
}

void BM_SessionSave (benchmark::State& state)
{
    auto& s = session();
    if (s.error.isNotEmpty())
        return state.SkipWithError (s.error.toRawUTF8());
    auto& p = vornbench::processor();
    juce::MemoryBlock chunk;
    double busyMs = 0.0;
    for (auto _ : state)
    {
        const double start = vornbench::threadCpuMs();
        p.getStateInformation (chunk);
        busyMs += vornbench::threadCpuMs() - start;
    }
    report (state, busyMs, 300.0, "msPerSave");
}
BENCHMARK (BM_SessionSave)->Unit (benchmark::kMillisecond)->Iterations (8);

void BM_SessionRestore (benchmark::State& state)
{
    auto& s = session();
    if (s.error.isNotEmpty())
        return state.SkipWithError (s.error.toRawUTF8());
    auto& p = vornbench::processor();
    double busyMs = 0.0;
    for (auto _ : state)
    {
        const double start = vornbench::threadCpuMs();
        p.setStateInformation (s.chunk.getData(), (int) s.chunk.getSize());
        busyMs += vornbench::threadCpuMs() - start;
    }
    if (p.ampCapturePath != s.capture.getFullPathName() || p.chainB->irPaths[1] != s.irs[1].file.getFile().getFullPathName())
        state.SkipWithError ("the restore lost a file");
    report (state, busyMs, 500.0, "msPerRestore");
}
BENCHMARK (BM_SessionRestore)->Unit (benchmark::kMillisecond)->Iterations (8);

/** A restore whose capture this process has not loaded before, as when a host opens a project:
    one digit of the capture's padding changes before each restore (untimed), so chain A runs the
    capture's probes and chain B takes their figures. */
void BM_SessionRestoreUnseenCapture (benchmark::State& state)
{
    auto& s = session();
    if (s.error.isNotEmpty())
        return state.SkipWithError (s.error.toRawUTF8());
    auto& p = vornbench::processor();
    juce::MemoryBlock text;
    if (! s.capture.loadFileAsData (text))
        return state.SkipWithError ("the capture did not read");
    const size_t firstDigit = juce::String ("{\"bench_padding\": \"").length();
    size_t at = firstDigit;
    double busyMs = 0.0;
    for (auto _ : state)
    {
        auto& digit = static_cast<char*> (text.getData())[at++];
        digit = (char) ('0' + (digit - '0' + 1) % 10);
        if (! s.capture.replaceWithData (text.getData(), text.getSize()))
            return state.SkipWithError ("the capture did not write");
        const double start = vornbench::threadCpuMs();
        p.setStateInformation (s.chunk.getData(), (int) s.chunk.getSize());
        busyMs += vornbench::threadCpuMs() - start;
    }
    if (p.ampCapturePath != s.capture.getFullPathName())
        state.SkipWithError ("the restore lost the capture");
    report (state, busyMs, 500.0, "msPerRestore");
}
BENCHMARK (BM_SessionRestoreUnseenCapture)->Unit (benchmark::kMillisecond)->Iterations (4);
} // namespace
