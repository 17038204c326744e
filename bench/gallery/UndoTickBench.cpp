// The undo history's 100 ms poll with the rig at rest: the rig watch finds nothing moved, so no
// value is read and no rig tree built. The second figure is a poll after one parameter change,
// which builds the whole rig tree and its text and compares them with the baseline. Goal: 50 us a
// poll; "x_goal" is how many times over the goal it runs (above 1 meets it).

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
    history.timerCallback();   // the watch's first look
    const bool afterChange = state.range (0) == 1;
    auto* param = processor.apvts.getParameter ("inGain");
    const float value = param->getValue();
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
    {
        if (afterChange)
            param->setValueNotifyingHost (value);   // the same value: a change as the watch sees it, none in the rig
        history.timerCallback();
    }
    gallerybench::reportAgainstGoal (state, start, 0.05);
    state.SetLabel (afterChange ? "after a parameter change: full look" : "at rest");
}
} // namespace

BENCHMARK (UndoQuietTick)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    return gallerybench::runBenchmarks (argc, argv);
}
