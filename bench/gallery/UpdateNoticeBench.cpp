// The update notice's repaints at display scale 2, as the window makes them: the pill's place on
// the top bar (the canvas under it and the pill, plain and hovered), and the whole canvas with
// the What's new card over it (5 and 10 lines). Goal 4 ms each; "x_goal" is how many times over
// the goal it runs (above 1 meets it).

#include "../ThreadCpuClock.h"
#include "GalleryBenchMain.h"
#include "ui/UpdateCheck.h"
#include "ui/editor/VornEditor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
/** An editor with 9.0.0 on offer, its timer stopped. */
struct NoticeEditor
{
    gallery::Scope scope;
    vorn::VornEditor editor { *gallerybench::host()->processor };
    NoticeEditor()
    {
        editor.stopTimer();
        editor.setSize (2560, 1680);
        vorn::update::Manifest m;
        m.latest = "9.0.0";
        m.url = "https://vorn.app/download";
        vorn::update::apply (m, true);
        editor.refreshUpdateUi();
    }
};

void paintRegion (juce::Component& root, juce::Image& image, juce::Rectangle<int> region)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    g.reduceClipRegion (region);
    root.paintEntireComponent (g, true);
}

void PillRepaint (benchmark::State& state)
{
    NoticeEditor n;
    auto& pill = n.editor.updateNotice->pill;
    pill.hover = state.range (0) == 1;
    juce::Image image (juce::Image::ARGB, 2560, 1680, true);
    paintRegion (*n.editor.root, image, pill.getBounds());
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        paintRegion (*n.editor.root, image, pill.getBounds());
    gallerybench::reportAgainstGoal (state, start, 4.0);
    state.SetLabel (pill.hover ? "hovered" : "plain");
}

/** Arg 0: lines (5 or 10). Arg 1 = 0: the repaint the open card makes when its lines change
    (the card's place, with the canvas beneath and the dimming); 1: the frame in which it opens
    (the whole canvas, dimmed, and the card). */
void CardRepaint (benchmark::State& state)
{
    NoticeEditor n;
    auto& card = n.editor.updateNotice->card;
    card.open (state.range (0) == 5 ? "1.60" : "1.76.51");
    const bool opening = state.range (1) == 1;
    const auto region = opening ? n.editor.root->getLocalBounds() : card.cardBounds().expanded (2, 5);
    juce::Image image (juce::Image::ARGB, 2560, 1680, true);
    paintRegion (*n.editor.root, image, region);
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        paintRegion (*n.editor.root, image, region);
    gallerybench::reportAgainstGoal (state, start, 4.0);
    state.SetLabel (std::to_string (card.lines.size()) + (opening ? " lines, opening (whole canvas)" : " lines, new lines"));
}
} // namespace

BENCHMARK (PillRepaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (CardRepaint)->Args ({ 5, 0 })->Args ({ 10, 0 })->Args ({ 5, 1 })->Args ({ 10, 1 })->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The settings the window writes go to a scratch folder.
    const auto scratch = juce::File::createTempFile ("vorn-update-bench");
    ::setenv ("VORN_USER_DIR", scratch.getFullPathName().toRawUTF8(), 1);
    const int result = gallerybench::runBenchmarks (argc, argv);
    scratch.deleteRecursively();
    return result;
}
