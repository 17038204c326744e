// What an open window costs the message thread while the player does nothing: the editor on the
// desktop (run it under xvfb-run), every timer running as in the application, no audio device.
// For each page the window first settles, then the message thread's CPU time over 10 s is taken
// as a share of one core. Goals: 2 % at rest; 4 % with the meters moving (a stand-in for the
// audio thread publishes levels, CPU load and blocks as a 128-sample callback at 48 kHz would).
// "pct" is the message thread's share, "x_goal" = goal / pct (above 1 meets it) and
// "process_pct" the whole process's share over the same 10 s (the processor's loader threads
// included; the application's goal for it is 3 %). The context names the processor and the
// capture kernels' instruction tier.
//   xvfb-run -a build/bench/IdleWindowBench

#include "GalleryBenchMain.h"
#include "../SimdTierContext.h"
#include "ui/editor/VornEditor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace juce
{
// The message loop's own step (juce_events): dispatches one event, waiting for one when none is due.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
[[maybe_unused]] const bool kTierNamed = vornbench::addSimdTierContext();
constexpr int kSettleMs = 2000;
constexpr int kMeasureMs = 10000;

double processCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1.0e3 * (double) t.tv_sec + 1.0e-6 * (double) t.tv_nsec;
}

/** Publishes what a running audio callback publishes: a plucked note every 1.2 s on the input,
    louder on the output, a wandering CPU load and the block counter, 375 blocks a second. */
class PlayingStandIn
{
public:
    explicit PlayingStandIn (vorn::VornProcessor& p) : processor (p), thread ([this] { run(); }) {}
    ~PlayingStandIn()
    {
        stop = true;
        thread.join();
        processor.inputPeak = 0.0f;
        processor.outputPeak = 0.0f;
        processor.cpuLoad = 0.0f;
    }

private:
    void run()
    {
        constexpr double blockSeconds = 128.0 / 48000.0;
        float in = 0.0f, out = 0.0f;
        for (long block = 0; ! stop; ++block)
        {
            const double t = std::fmod ((double) block * blockSeconds, 1.2);
            const float note = 0.6f * (float) std::exp (-3.0 * t);
            in = std::max (0.9f * in, note);
            out = std::max (0.9f * out, std::min (1.0f, 1.4f * note));
            processor.inputPeak = in;
            processor.outputPeak = out;
            processor.cpuLoad = 0.18f + 0.04f * (float) std::sin ((double) block * 0.01);
            processor.processedBlocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (2667));
        }
    }

    vorn::VornProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** Runs the message loop for `ms` as the application's loop runs: waiting for the next event
    instead of the 1 ms polling of runDispatchLoopUntil, which would be most of what is measured. */
void pump (int ms)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);   // the editor's 33 ms timer wakes it
}

void IdleWindow (benchmark::State& state)
{
    const int page = (int) state.range (0);
    const bool playing = state.range (1) == 1;
    auto& processor = *gallerybench::host()->processor;

    vorn::VornEditor editor (processor);
    const auto size = vorn::VornEditor::startSizeFor (nullptr);
    editor.setSize (size.x, size.y);
    editor.addToDesktop (0);
    editor.setVisible (true);
    editor.showPage (page);
    std::unique_ptr<PlayingStandIn> standIn;
    if (playing)
        standIn = std::make_unique<PlayingStandIn> (processor);
    pump (kSettleMs);

    const double goal = playing ? 4.0 : 2.0;
    double pct = 0.0, processPct = 0.0;
    for (auto _ : state)
    {
        const double thread0 = vornbench::threadCpuMs(), process0 = processCpuMs();
        const double wall0 = juce::Time::getMillisecondCounterHiRes();
        pump (kMeasureMs);
        const double wall = juce::Time::getMillisecondCounterHiRes() - wall0;
        pct = 100.0 * (vornbench::threadCpuMs() - thread0) / wall;
        processPct = 100.0 * (processCpuMs() - process0) / wall;
    }
    standIn.reset();
    state.counters["pct"] = pct;
    state.counters["x_goal"] = goal / std::max (pct, 1.0e-6);
    state.counters["process_pct"] = processPct;
    const auto* tab = editor.tabs[page];
    state.SetLabel ((tab != nullptr ? tab->getButtonText() : juce::String (page)).toStdString()
                    + (playing ? ", meters moving (goal 4 %)" : ", at rest (goal 2 %)"));
}
} // namespace

BENCHMARK (IdleWindow)
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 0, 1 } })
    ->ArgNames ({ "page", "playing" })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // As in the application, JUCE keeps its X error handlers (a virtual screen without a window
    // manager lacks some of the atoms a window asks about) only for a standalone application,
    // which it recognises by this factory being set.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    return gallerybench::runBenchmarks (argc, argv);
}
