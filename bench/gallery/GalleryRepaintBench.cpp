// Repainting a full 1280 x 840 gallery page at display scale 2 (2560 x 1680 pixels) on the
// message thread, against one 33 ms editor frame: "x_frame_budget" is how many such repaints
// fit in one frame (above 1 keeps up). A warm repaint reuses every decoded and resampled image;
// the first paint at a new size also resamples the sprite knobs and re-renders the panels.

#include "../ThreadCpuClock.h"
#include "tests/gallery/GalleryHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace
{
gallery::Host* host = nullptr;

void paintAt (juce::Component& page, juce::Image& image, float scale)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    page.paintEntireComponent (g, true);
}

/** Frames of 33 ms per repaint, from the wall time of the loop (one thread does all painting). */
void reportBudget (benchmark::State& state, const juce::String& page, double startMs)
{
    const double perPaintMs = (vornbench::threadCpuMs() - startMs) / (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["ms_per_paint"] = perPaintMs;
    state.counters["x_frame_budget"] = 33.0 / perPaintMs;
    state.SetLabel (page.toStdString());
}

void WarmRepaintAtScale2 (benchmark::State& state)
{
    gallery::Scope scope;
    const auto name = gallery::pageNames()[(int) state.range (0)];
    auto page = gallery::makePage (name, host->context);
    juce::Image image (juce::Image::ARGB, 2 * gallery::kWidth, 2 * gallery::kHeight, true);
    paintAt (*page, image, 2.0f);   // warm: images decoded and resampled once
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        paintAt (*page, image, 2.0f);
    reportBudget (state, name, start);
}

void FirstPaintAtANewSize (benchmark::State& state)
{
    gallery::Scope scope;
    const auto name = gallery::pageNames()[(int) state.range (0)];
    auto page = gallery::makePage (name, host->context);
    int step = 0;
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
    {
        // A window size never drawn before: every resampled sprite and panel render is new.
        const float scale = 1.5f + 0.004f * (float) (++step % 200) + 0.0001f * (float) (step / 200);
        juce::Image image (juce::Image::ARGB, (int) std::ceil (gallery::kWidth * scale), (int) std::ceil (gallery::kHeight * scale),
                           true);
        paintAt (*page, image, scale);
    }
    reportBudget (state, name, start);
}
} // namespace

BENCHMARK (WarmRepaintAtScale2)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (FirstPaintAtANewSize)->DenseRange (0, 4)->Unit (benchmark::kMillisecond)->Iterations (8);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    gallery::Host shared;
    host = &shared;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
