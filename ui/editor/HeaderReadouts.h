#pragma once

#include "ui/editor/HeaderPainter.h"

#include <juce_graphics/juce_graphics.h>

namespace vorn::ui
{

/** What the canvas's moving parts look like at one moment: the gate bar, both CPU readouts,
    the two LED meters, the latency text, the status strip's rig line and chain summary, and
    whether the toast is up. The editor's timer takes one each tick and repaints only the areas
    whose look differs from the last one, so a window at rest draws nothing. Message thread. */
class HeaderReadouts
{
public:
    /** The look `v` paints. */
    static HeaderReadouts of (const HeaderPainter::Values& v);

    /** Canvas areas (design units) whose drawing differs between `before` and this look, on a
        canvas `canvasH` high; empty when nothing visible changed. */
    juce::RectangleList<int> changedAreas (const HeaderReadouts& before, int canvasH) const;

    /** Where each moving part is drawn (with a pixel of margin for antialiased edges). */
    static juce::Rectangle<int> gateArea();
    static juce::Rectangle<int> headerCpuArea();
    static juce::Rectangle<int> meterArea (bool output);
    static juce::Rectangle<int> stripReadoutArea (int canvasH);   // CPU and latency, right end
    static juce::Rectangle<int> stripTextArea (int canvasH);      // rig line and chain summary
    static juce::Rectangle<int> toastBand (int canvasH);   // the box's place near the bottom

    // Header row.
    float gateBar = 0.0f;            // design units; 0 without a bar
    juce::uint32 gateColour = 0;
    juce::String cpuText;            // "NO AUDIO" or the percentage
    juce::uint32 cpuColour = 0;
    float cpuShown = 0.0f;           // the bars' share; 0 without bars
    int inLeds = 0, outLeds = 0;

    // Status strip.
    juce::String latencyText;        // the strip's LAT, as drawn
    juce::String rigLine, summary;

    // Over the children.
    bool toastShowing = false;
    juce::Rectangle<int> toastArea;  // the box with its outline while it shows
};

} // namespace vorn::ui
