// The cabinet page's costs. A warm repaint of the whole page at display scale 2, in the single
// view (one photograph, both microphones) and in the dual view (both cabinets with their
// reflections and glow), each frame with a microphone moved so that the stamp changes and the
// page refreshes: goal one 33 ms frame. The tick of a page whose state stands still (the stamp
// folded and compared, nothing refreshed or painted): goal 0.1 ms. The IR EQ view: the whole
// page with a handle dragged (goal 33 ms) and only the drawer strip that drag repaints (goal 8 ms). "x_goal" is how many times
// over the goal it runs (above 1 meets it). One core: the page's work runs on the calling thread.

#include "../ThreadCpuClock.h"
#include "GalleryBenchMain.h"
#include "ui/pages/cab/CabPage.h"

#include <benchmark/benchmark.h>

namespace
{
void set (vorn::VornProcessor& p, const char* id, float plain)
{
    if (auto* q = p.apvts.getParameter (id))
        q->setValueNotifyingHost (q->convertTo0to1 (plain));
}

void repaint (benchmark::State& state, bool dual)
{
    gallery::Scope scope;
    auto& p = *gallerybench::host()->processor;
    set (p, "cabBOn", dual ? 1.0f : 0.0f);
    set (p, "cabBm2On", 1.0f);
    vorn::ui::CabPage page (p, gallerybench::host()->services);
    page.setBounds (0, 0, 1280, 720);

    juce::Image image (juce::Image::ARGB, 2560, 1440, true);
    const auto frame = [&] (int n)
    {
        set (p, "mic2Pos", (float) (n % 100) / 100.0f);
        page.tick();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        page.paintEntireComponent (g, true);
    };
    frame (0);   // warm: the photographs, sprites and plates at this scale are made once
    int n = 1;
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        frame (n++);
    gallerybench::reportAgainstGoal (state, start, 33.0);
    set (p, "cabBOn", 0.0f);
}

void CabRepaintSingle (benchmark::State& state) { repaint (state, false); }
void CabRepaintDual (benchmark::State& state) { repaint (state, true); }

/** The IR EQ view at scale 2: the whole page warm (goal 33 ms), or only the strip a handle drag
    repaints, with the MID handle moved by a real drag every frame (goal 8 ms). */
void eqRepaint (benchmark::State& state, bool stripOnly)
{
    gallery::Scope scope;
    auto& p = *gallerybench::host()->processor;
    set (p, "cabBOn", 0.0f);
    set (p, "mic1EqOn", 1.0f);
    vorn::ui::CabPage page (p, gallerybench::host()->services);
    page.setBounds (0, 0, 1280, 720);
    page.setView (1);
    juce::Point<float> h;
    page.eqHandlePos (0, 2, h);
    page.eqMouseDown ({ h, 0, false, {} });

    juce::Image image (juce::Image::ARGB, 2560, 1440, true);
    const juce::Rectangle<int> strip (30, 482, 370, 222);
    const auto frame = [&] (int n)
    {
        page.eqMouseDrag ({ h + juce::Point<float> ((float) (n % 40), (float) (n % 24) - 12.0f), 0, false, {} });
        page.tick();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        if (stripOnly)
            g.reduceClipRegion (strip);
        page.paintEntireComponent (g, true);
    };
    frame (0);
    int n = 1;
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        frame (n++);
    gallerybench::reportAgainstGoal (state, start, stripOnly ? 8.0 : 33.0);
    page.eqMouseUp ({ h, 0, false, {} });
    for (const char* id : { "mic1EqFreq", "mic1EqMid" })
        if (auto* q = p.apvts.getParameter (id))
            q->setValueNotifyingHost (q->getDefaultValue());
}

void CabRepaintIrEq (benchmark::State& state) { eqRepaint (state, false); }
void CabEqHandleDragStrip (benchmark::State& state) { eqRepaint (state, true); }

void CabStillTick (benchmark::State& state)
{
    gallery::Scope scope;
    auto& p = *gallerybench::host()->processor;
    vorn::ui::CabPage page (p, gallerybench::host()->services);
    page.setBounds (0, 0, 1280, 720);
    for (int i = 0; i < 60; ++i)
        page.tick();   // the side view has landed, the stamp stands
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        page.tick();
    gallerybench::reportAgainstGoal (state, start, 0.1);
}
} // namespace

BENCHMARK (CabRepaintSingle)->Unit (benchmark::kMillisecond);
BENCHMARK (CabRepaintDual)->Unit (benchmark::kMillisecond);
BENCHMARK (CabRepaintIrEq)->Unit (benchmark::kMillisecond);
BENCHMARK (CabEqHandleDragStrip)->Unit (benchmark::kMillisecond);
BENCHMARK (CabStillTick)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    return gallerybench::runBenchmarks (argc, argv);
}
