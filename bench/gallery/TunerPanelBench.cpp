// The tuner's costs on one core, on a steady A 440 in the input ring. One analysis (pitch
// detection and note tracking) at 48 kHz and at 192 kHz: goal 2 ms, as it runs 30 times a second
// on the message thread. A warm repaint of the whole panel at display scale 2 in each view: goal
// one 33 ms frame. "x_goal" is how many times over the goal it runs (above 1 meets it).

#include "../ThreadCpuClock.h"
#include "GalleryBenchMain.h"
#include "ui/panels/TunerPanel.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
void fillRing (vorn::VornProcessor& p, double rate)
{
    const int size = (int) p.tunerRing.size();
    for (int age = 1; age <= size; ++age)
        p.tunerRing[(size_t) (size - age)].store (
            0.3f * (float) std::sin (-2.0 * juce::MathConstants<double>::pi * 440.0 * age / rate));
    p.tunerRingWrite.store (0);
}

void TunerAnalyse (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    auto& p = *gallerybench::host()->processor;
    fillRing (p, rate);
    vorn::ui::TunerPanel panel (p);
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        panel.analyseNow (rate);
    gallerybench::reportAgainstGoal (state, start, 2.0);
    state.counters["note"] = panel.note;
}

void TunerRepaint (benchmark::State& state)
{
    gallery::Scope scope;
    auto& p = *gallerybench::host()->processor;
    fillRing (p, 48000.0);
    vorn::ui::TunerPanel panel (p);
    panel.setChromatic (state.range (0) != 0);
    juce::Image image (juce::Image::ARGB, 1520, 600, true);
    const auto frame = [&]
    {
        panel.analyseNow (48000.0);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        panel.paintEntireComponent (g, true);
    };
    frame();   // warm: the plate is decoded once
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        frame();
    gallerybench::reportAgainstGoal (state, start, 33.0);
}
} // namespace

BENCHMARK (TunerAnalyse)->Arg (48000)->Arg (192000)->Unit (benchmark::kMillisecond);
BENCHMARK (TunerRepaint)->ArgName ("chromatic")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv) { return gallerybench::runBenchmarks (argc, argv); }
