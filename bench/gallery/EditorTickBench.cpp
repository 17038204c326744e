// The editor's 33 ms frame at display scale 2: one timer tick (every duty but the pages' own
// refreshes) and the most repaint it can invalidate (the header row, the status strip's readouts
// and, with a toast up, its band; a tick repaints only the parts whose look changed), painted into
// an image of the canvas at twice its size. Goals: 1 ms for the tick, 4 ms for the repaint;
// "x_goal" is how many times over the goal it runs (above 1 meets it).

#include "../ThreadCpuClock.h"
#include "GalleryBenchMain.h"
#include "ui/editor/VornEditor.h"

#include <benchmark/benchmark.h>

namespace
{
/** An editor whose pages do nothing on a tick: what is measured is the window's own work. */
struct QuietEditor
{
    gallery::Scope scope;
    vorn::VornEditor editor { *gallerybench::host()->processor };
    QuietEditor()
    {
        editor.stopTimer();
        editor.setSize (2560, 1680);
        gallerybench::host()->processor->inputPeak = 0.5f;
        gallerybench::host()->processor->outputPeak = 0.9f;
        gallerybench::host()->processor->cpuLoad = 0.3f;
    }
};

void EditorTick (benchmark::State& state)
{
    QuietEditor q;
    q.editor.timerCallback();
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
    {
        gallerybench::host()->processor->processedBlocks.fetch_add (1);
        q.editor.timerCallback();
    }
    gallerybench::reportAgainstGoal (state, start, 1.0);
}

void EditorTickRepaint (benchmark::State& state)
{
    QuietEditor q;
    if (state.range (0) == 1)
        q.editor.toast ("RIG: TWIN CLEAN  -  a clean amp with a wide stereo spread");
    auto& root = *q.editor.root;
    const juce::Rectangle<int> regions[] = { { 0, 0, 1280, 64 }, { 1086, 824, 194, 16 }, { 0, 744, 1280, 80 } };
    const int count = state.range (0) == 1 ? 3 : 2;
    juce::Image image (juce::Image::ARGB, 2560, 1680, true);
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (2.0f));
            g.reduceClipRegion (regions[i]);
            root.paintEntireComponent (g, true);
        }
    }
    gallerybench::reportAgainstGoal (state, start, 4.0);
    state.SetLabel (count == 3 ? "with a toast" : "header and status");
}
} // namespace

BENCHMARK (EditorTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (EditorTickRepaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return gallerybench::runBenchmarks (argc, argv);
}
