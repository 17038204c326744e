// What the application costs at rest after it started with a player's session and no audio device
// (a device set to "<< none >>", a JACK server that is not running): the session holds two user
// IRs on cab A and each mic's IR EQ moved, so the restore hands the cabinet new responses and
// tones whose swaps wait for audio that never comes; then the player moves an IR EQ fader once
// more. The editor is on the desktop (run it under xvfb-run) with every timer running, as in the
// application. After the rig settled, over 10 s:
//   "process_pct"  the whole process's CPU time as a share of one core (goal under 3 %);
//   "x_goal"       3 / process_pct (above 1 meets it);
//   "tone_wakes"   how often the cabinets' tone threads ("VORN cab tone") left a wait (goal 0:
//                  asleep while nothing changes), from the kernel's count of their voluntary
//                  context switches;
//   "tone_cpu_ms"  their CPU time together (in the kernel's 10 ms ticks);
//   "tone_threads" how many such threads the process has.
//   xvfb-run -a build/bench/IdleSessionBench

#include "GalleryBenchMain.h"
#include "../IrFileFixture.h"
#include "../SimdTierContext.h"
#include "ui/editor/VornEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace juce
{
// The message loop's own step (juce_events): dispatches one event, waiting for one when none is due.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
[[maybe_unused]] const bool kTierNamed = vornbench::addSimdTierContext();
// Long enough for the tone threads' first passes, which wait up to 3 s for swaps without audio.
constexpr int kSettleMs = 6000;
constexpr int kMeasureMs = 10000;
constexpr double kGoalPct = 3.0;

double processCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1.0e3 * (double) t.tv_sec + 1.0e-6 * (double) t.tv_nsec;
}

/** Runs the message loop for `ms` as the application's loop runs, waiting for the next event. */
void pump (int ms)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** The tone threads' voluntary context switches and CPU time summed, and how many threads there are. */
struct ToneThreadSwitches
{
    long switches = 0;
    double cpuMs = 0.0;
    int threads = 0;
};

/** A task's user and system time in ms, from fields 14 and 15 of its stat line. */
double taskCpuMs (const juce::File& task)
{
    const auto stat = task.getChildFile ("stat").loadFileAsString();
    juce::StringArray fields;
    fields.addTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
    fields.removeEmptyStrings();
    // After the name: state is field 3, so utime (14) and stime (15) are entries 11 and 12.
    if (fields.size() < 13)
        return 0.0;
    return 1000.0 * (double) (fields[11].getLargeIntValue() + fields[12].getLargeIntValue()) / (double) sysconf (_SC_CLK_TCK);
}

ToneThreadSwitches toneThreadSwitches()
{
    ToneThreadSwitches total;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getChildFile ("comm").loadFileAsString().trim() != "VORN cab tone")
            continue;
        ++total.threads;
        total.cpuMs += taskCpuMs (task);
        std::ifstream status (task.getChildFile ("status").getFullPathName().toStdString());
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                total.switches += std::stol (line.substr (line.find (':') + 1));
    }
    return total;
}

void IdleSession (benchmark::State& state)
{
    auto& processor = *gallerybench::host()->processor;
    const auto dir = juce::File::createTempFile ("vorn-idle-session");
    dir.createDirectory();

    // The player's session: two IRs of their own on cab A, saved as the application saves on quit.
    juce::MemoryBlock chunk;
    {
        benchir::IrFile left (11, 48000.0), right (12, 48000.0);
        const auto a = dir.getChildFile ("Player Left.wav"), b = dir.getChildFile ("Player Right.wav");
        left.file.getFile().copyFileTo (a);
        right.file.getFile().copyFileTo (b);
        const auto error = processor.loadIr (0, a) + processor.loadIr (1, b);
        if (error.isNotEmpty())
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        // Each mic with its IR EQ moved, so the restore asks the tone threads for bakes.
        for (const auto& [id, db] : { std::pair { "mic1EqLow", 4.0f }, std::pair { "mic2EqLow", -3.0f } })
            if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter (id)))
                param->setValueNotifyingHost (param->convertTo0to1 (db));
        processor.getStateInformation (chunk);
    }

    // The next start: the session restored before any device, and never a device after it.
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    vorn::VornEditor editor (processor);
    const auto size = vorn::VornEditor::startSizeFor (nullptr);
    editor.setSize (size.x, size.y);
    editor.addToDesktop (0);
    editor.setVisible (true);
    pump (kSettleMs);

    // The player moves mic 1's IR EQ once more, with no device, and leaves the rig alone.
    if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter ("mic1EqLow")))
        param->setValueNotifyingHost (param->convertTo0to1 (6.0f));
    pump (kSettleMs);

    double processPct = 0.0;
    ToneThreadSwitches before, after;
    for (auto _ : state)
    {
        before = toneThreadSwitches();
        const double process0 = processCpuMs();
        const double wall0 = juce::Time::getMillisecondCounterHiRes();
        pump (kMeasureMs);
        const double wall = juce::Time::getMillisecondCounterHiRes() - wall0;
        processPct = 100.0 * (processCpuMs() - process0) / wall;
        after = toneThreadSwitches();
    }
    state.counters["process_pct"] = processPct;
    state.counters["x_goal"] = kGoalPct / std::max (processPct, 1.0e-6);
    state.counters["tone_wakes"] = (double) (after.switches - before.switches);
    state.counters["tone_threads"] = after.threads;
    state.counters["tone_cpu_ms"] = after.cpuMs - before.cpuMs;
    state.SetLabel ("restored session with two user IRs, no device (goal 3 %, no tone wake-ups)");
    dir.deleteRecursively();
}
} // namespace

BENCHMARK (IdleSession)->Iterations (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // As in the application, JUCE keeps its X error handlers only for a standalone application,
    // which it recognises by this factory being set.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    return gallerybench::runBenchmarks (argc, argv);
}
