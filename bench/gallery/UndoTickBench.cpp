// The undo history's 100 ms poll while nothing changes: the parameter values of both chains read
// and compared with the baseline. Every tenth quiet poll also builds the whole rig tree and its
// text (a file or pedal order changes no value), so the second figure is the mean over ten polls
// with that full look among them. Goal: 50 us a poll; "x_goal" is how many times over the goal it
// runs (above 1 meets it).

#include "../ThreadCpuClock.h"
#include "GalleryBenchMain.h"
#include "ui/UndoHistory.h"

#include <benchmark/benchmark.h>

namespace
{
void UndoQuietTick (benchmark::State& state)
{
    auto& processor = *gallerybench::host()->processor;
    vorn::ui::UndoHistory history (processor);
    history.baseline = history.capture();
    const bool withFullLook = state.range (0) == 1;
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
    {
        if (! withFullLook)
            history.quietTicks = 0;   // never reaches the tenth
        history.timerCallback();
    }
    gallerybench::reportAgainstGoal (state, start, 0.05);
    state.SetLabel (withFullLook ? "mean of ten, one full look" : "values only");
}
} // namespace

BENCHMARK (UndoQuietTick)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    return gallerybench::runBenchmarks (argc, argv);
}
