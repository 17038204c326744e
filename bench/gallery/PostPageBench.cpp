// The post-effects page's cost: a warm repaint of the whole rack at display scale 2 with every
// module on, presets on both LCDs and the reverb frozen (the frozen glow pulses, so every frame
// refreshes and repaints). Goal: one 33 ms frame. "x_goal" is how many times over the goal it
// runs (above 1 meets it). One core: the page's work runs on the calling thread only.

#include "PageFrameBench.h"
#include "ui/UiClock.h"
#include "ui/pages/post/PostPage.h"

#include <benchmark/benchmark.h>

namespace
{
using gallerybench::setPlain;

void PostRackRepaint (benchmark::State& state)
{
    gallery::Scope scope;
    auto& p = *gallerybench::host()->processor;
    vorn::ui::UiClock::Stepped clock;
    for (const char* id : { "dbOn", "tlOn", "slOn", "vlOn", "slShimOn", "slFreeze", "tlSync", "tlPingPong" })
        setPlain (p, id, 1.0f);
    vorn::ui::PostPage page (p, gallerybench::host()->services);
    page.setBounds (0, 0, 1280, 720);
    page.tlPresetIndex = 3;
    page.slPresetIndex = 9;

    // The first frame makes the art's renders at this scale once.
    gallerybench::repaintFrames (state, page, 2.0f, 33.0, [&] (int) {
        clock.step (60.0);
        page.tick();
    });

    for (const char* id : { "slFreeze", "tlSync" })
        setPlain (p, id, 0.0f);
}
} // namespace

BENCHMARK (PostRackRepaint)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv) { return gallerybench::runBenchmarks (argc, argv); }
