// The pedal board page's costs, with four capture pedals loaded. A warm repaint of the whole page
// (photographs, prints, captions, capture displays): goal one 16 ms lift-animation tick at scale 1
// and one 33 ms editor frame at scale 2. Building a page (its controls; the prepared photographs
// are shared after the first page of the process, whose cost is reported as first_page_ms):
// goal 250 ms. The state stamp, which the editor
// asks for every 33 ms, is reported on its own. "x_goal" is how many times over the goal it runs
// (above 1 meets it). One core: the page's work runs on the calling thread only.

#include "PageFrameBench.h"
#include "ui/UiClock.h"
#include "ui/pages/prefx/PreFxPage.h"
#include "ui/pages/prefx/PreFxPageLiftTimer.h"

#include <benchmark/benchmark.h>

namespace
{
/** The shared processor, with a capture loaded in each of the four pedal slots. */
vorn::VornProcessor& withFourCaptures()
{
    auto& p = *gallerybench::host()->processor;
    const auto model = juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/wavenet.nam");
    for (int k = 0; k < 4; ++k)
        if (! p.frontSlots[(size_t) (vorn::VornProcessor::firstPedalSlot + k)].loaded.load())
            p.loadPedalCapture (k, model);
    return p;
}

/** The page over the processor with four captures, laid out as the editor shows it. */
struct Board
{
    gallery::Scope scope;
    vorn::ui::PreFxPage page { withFourCaptures(), gallerybench::host()->services };

    Board()
    {
        page.setBounds (0, 0, 1280, 720);
        page.refresh();
    }
};

void repaint (benchmark::State& state, float scale, double goalMs)
{
    Board board;
    // The first frame rescales the slate once per pixel size.
    gallerybench::repaintFrames (state, board.page, scale, goalMs, [] (int) {});
}

void PreFxRepaintScale1 (benchmark::State& state) { repaint (state, 1.0f, 16.0); }
void PreFxRepaintScale2 (benchmark::State& state) { repaint (state, 2.0f, 33.0); }

/** One frame of a held lift: the animation timer's tick on the stepped clock, the board's layout
    and a repaint with the lifted pedal drawn over the controls. The lift's snapshot of the pedal,
    taken once at the press, is reported as lift_snapshot_ms. */
void liftFrame (benchmark::State& state, float scale, double goalMs)
{
    Board board;
    auto& page = board.page;
    vorn::ui::UiClock::stopAt (1000.0);
    const double snapStart = vornbench::threadCpuMs();
    page.startLift (0, { 100.0f, 150.0f });
    const double snapshotMs = vornbench::threadCpuMs() - snapStart;
    gallerybench::repaintFrames (state, page, scale, goalMs, [&page] (int) {
        vorn::ui::UiClock::step (16.0);
        page.liftTimer->timerCallback();
        page.layoutBoard();
    });
    state.counters["lift_snapshot_ms"] = snapshotMs;
    vorn::ui::UiClock::release();
}

void PreFxLiftFrameScale1 (benchmark::State& state) { liftFrame (state, 1.0f, 16.0); }
void PreFxLiftFrameScale2 (benchmark::State& state) { liftFrame (state, 2.0f, 33.0); }

void PreFxConstruct (benchmark::State& state)
{
    gallery::Scope scope;
    auto& p = withFourCaptures();
    // The first page of the process also prepares the photographs; reported on its own.
    static const double firstMs = [&p] {
        const double cold = vornbench::threadCpuMs();
        { vorn::ui::PreFxPage first (p, gallerybench::host()->services); }
        return vornbench::threadCpuMs() - cold;
    }();
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        vorn::ui::PreFxPage page (p, gallerybench::host()->services);
    gallerybench::reportAgainstGoal (state, start, 250.0);
    state.counters["first_page_ms"] = firstMs;
}

void PreFxStateStamp (benchmark::State& state)
{
    gallery::Scope scope;
    auto& p = withFourCaptures();
    vorn::ui::PreFxPage page (p, gallerybench::host()->services);
    juce::int64 sink = 0;
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        sink ^= page.stateStamp();
    benchmark::DoNotOptimize (sink);
    gallerybench::reportAgainstGoal (state, start, 33.0);
}
} // namespace

BENCHMARK (PreFxRepaintScale1)->Unit (benchmark::kMillisecond);
BENCHMARK (PreFxRepaintScale2)->Unit (benchmark::kMillisecond);
BENCHMARK (PreFxLiftFrameScale1)->Unit (benchmark::kMillisecond);
BENCHMARK (PreFxLiftFrameScale2)->Unit (benchmark::kMillisecond);
BENCHMARK (PreFxConstruct)->Unit (benchmark::kMillisecond);
BENCHMARK (PreFxStateStamp)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    return gallerybench::runBenchmarks (argc, argv);
}
