// The EQ page's TEN PARAMETRIC view repainted warm at display scale 2 while a band's dot is
// dragged (its gain moves every frame, so every frame refreshes the stamp and redraws the
// response curve from 273 evaluations of up to twelve designed sections): goal one 33 ms frame.
// "x_goal" is how many times over the goal it runs (above 1 meets it). One core: the page's work
// runs on the calling thread only.

#include "PageFrameBench.h"
#include "ui/pages/eq/EqPage.h"

#include <benchmark/benchmark.h>

namespace
{
using gallerybench::setPlain;

void TenParametricRepaint (benchmark::State& state)
{
    gallery::Scope scope;
    auto& p = *gallerybench::host()->processor;
    vorn::ui::EqPage page (p, gallerybench::host()->services);
    page.setBounds (0, 0, 1280, 720);
    page.setTenView (true);
    page.applyTenFactory (3);
    setPlain (p, "teqMode", 1.0f);
    setPlain (p, "teqHpfOn", 1.0f);
    setPlain (p, "teqLpfOn", 1.0f);
    page.tenSelBand = 4;
    page.tenEditBand = 4;
    page.tenEditPart = 3;

    gallerybench::repaintFrames (state, page, 2.0f, 33.0, [&] (int n) {
        setPlain (p, "teqG5", -12.0f + 0.1f * (float) (n % 240));
        page.tick();
    });
}
} // namespace

BENCHMARK (TenParametricRepaint)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return gallerybench::runBenchmarks (argc, argv);
}
