// The input setup overlay's cost on one core: a warm repaint of the whole 1280 x 840 panel at
// display scale 2 (dimming, card, both option boxes, the list's visible rows, the meter and a
// status box), after one meter tick, as its 33 ms timer asks while the player plays. Goal: one
// 33 ms frame. "x_goal" is how many times over the goal it runs (above 1 meets it).

#include "../ThreadCpuClock.h"
#include "GalleryBenchMain.h"
#include "ui/panels/InterfaceSetupPanel.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
void InterfaceSetupRepaint (benchmark::State& state)
{
    gallery::Scope scope;
    auto& p = *gallerybench::host()->processor;
    p.setInputSetup (0, {}, 0.0f, false);
    p.inputPeak.store (std::pow (10.0f, -8.0f / 20.0f));
    vorn::ui::InterfaceSetupPanel panel (p);
    panel.stopTimer();
    panel.setBounds (0, 0, 1280, 840);
    panel.deviceNameSource = [] { return juce::String ("Scarlett 2i2 USB"); };
    panel.refresh();
    panel.applyInterface (0);   // a status box with its LED
    juce::Image image (juce::Image::ARGB, 2560, 1680, true);
    const auto frame = [&]
    {
        panel.timerCallback();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        panel.paintEntireComponent (g, true);
    };
    frame();   // warm: fonts and glyphs cached once
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        frame();
    gallerybench::reportAgainstGoal (state, start, 33.0);
}
} // namespace

BENCHMARK (InterfaceSetupRepaint)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv) { return gallerybench::runBenchmarks (argc, argv); }
