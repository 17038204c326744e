#pragma once

// What the page repaint benchmarks share: a parameter set by its plain value, and the timed loop
// of whole-page repaints at a display scale against a frame goal.

#include "GalleryBenchMain.h"

namespace gallerybench
{
inline void setPlain (vorn::VornProcessor& p, const char* id, float plain)
{
    auto* q = p.apvts.getParameter (id);
    q->setValueNotifyingHost (q->convertTo0to1 (plain));
}

/** Per iteration `beforeFrame (n)` (n counts the frames from 0) and a repaint of the whole page
    at `scale` into one image; the first frame warms the page's art at that scale and is not
    timed. Reports "ms_each" and "x_goal" against `goalMs`. */
template <typename BeforeFrame>
void repaintFrames (benchmark::State& state, juce::Component& page, float scale, double goalMs, BeforeFrame&& beforeFrame)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) page.getWidth() * scale),
                       juce::roundToInt ((float) page.getHeight() * scale), true);
    int n = 0;
    const auto frame = [&] {
        beforeFrame (n++);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        page.paintEntireComponent (g, true);
    };
    frame();
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        frame();
    reportAgainstGoal (state, start, goalMs);
}
} // namespace gallerybench
