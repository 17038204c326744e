/*
 * Reduces the header and status strip to the values that decide how they look, then works out
 * which canvas rectangles differ between two such looks. `of` fills a look through the painter's
 * own helpers, so it holds what is drawn rather than the raw inputs. `changedAreas` compares two
 * looks field by field and collects the rectangles given by the static area functions, which must
 * stay in step with where the painter draws.
 */
#include "HeaderReadouts.h"

namespace vorn::ui
{

HeaderReadouts HeaderReadouts::of (const HeaderPainter::Values& v)
{
    using HP = HeaderPainter;
    HeaderReadouts r;
    r.gateBar = HP::gateBarHeight (v.gateGain, v.gateOn);
    // With no bar the colour is pinned to 0, so a gain that moves while nothing is drawn does not
    // count as a change.
    r.gateColour = r.gateBar > 0.0f ? HP::gateColour (HP::gateClosing (v.gateGain)).getARGB() : 0;

    const float shown = HP::shownLoad (v.cpuLoad);
    r.cpuText = v.noAudio ? juce::String ("NO AUDIO") : HP::percentText (shown);
    r.cpuColour = HP::cpuColour (shown, v.noAudio).getARGB();
    r.cpuShown = v.noAudio ? 0.0f : shown;

    r.inLeds = HP::ledsLit (v.inputPeak);
    r.outLeds = HP::ledsLit (v.outputPeak);

    r.latencyText = HP::latencyText (v);
    const auto segments = HP::rigSegments (v);
    // The newline after each segment keeps the boundaries in the comparison: "AB", "C" and "A",
    // "BC" give different lines.
    if (segments.isEmpty())
        r.rigLine = HP::helpLine();
    else
        for (const auto& s : segments)
            r.rigLine << s.text << '\n';
    r.summary = HP::statusText (v);

    // While the toast is hidden `toastArea` stays empty, which `changedAreas` uses to skip it.
    r.toastShowing = HP::toastShowing (v);
    if (r.toastShowing)
        r.toastArea = HP::toastArea (v).expanded (2);
    return r;
}

juce::RectangleList<int> HeaderReadouts::changedAreas (const HeaderReadouts& before, int canvasH) const
{
    juce::RectangleList<int> areas;
    if (gateBar != before.gateBar || gateColour != before.gateColour)
        areas.add (gateArea());
    const bool cpu = cpuText != before.cpuText || cpuColour != before.cpuColour || cpuShown != before.cpuShown;
    if (cpu)
        areas.add (headerCpuArea());
    if (inLeds != before.inLeds)
        areas.add (meterArea (false));
    if (outLeds != before.outLeds)
        areas.add (meterArea (true));
    // The load appears in the header and again in the strip, so a CPU change marks both areas.
    if (cpu || latencyText != before.latencyText)
        areas.add (stripReadoutArea (canvasH));
    if (rigLine != before.rigLine || summary != before.summary)
        areas.add (stripTextArea (canvasH));
    if (toastShowing != before.toastShowing || toastArea != before.toastArea)
    {
        // Both the old and the new box are added, so a toast that moved, shrank or went away is
        // also erased where it was.
        areas.add (toastBand (canvasH));
        for (const auto& box : { toastArea, before.toastArea })
            if (! box.isEmpty())
                areas.add (box);
    }
    return areas;
}

juce::Rectangle<int> HeaderReadouts::gateArea()
{
    return { 201, 15, 8, 42 };
}

juce::Rectangle<int> HeaderReadouts::headerCpuArea()
{
    return { 447, 17, 56, 42 };
}

juce::Rectangle<int> HeaderReadouts::meterArea (bool output)
{
    const int x = (int) (output ? HeaderPainter::kOutMeterX : HeaderPainter::kInMeterX);
    return { x - 1, (int) HeaderPainter::kMeterY - 1, (int) HeaderPainter::kMeterW + 2, (int) HeaderPainter::kMeterH + 2 };
}

juce::Rectangle<int> HeaderReadouts::stripReadoutArea (int canvasH)
{
    // Starts where `stripTextArea` ends: 1086 + 194 = 1280, the full width, with no overlap. On a
    // canvas 800 high both cover y 784 to 800.
    return { 1086, canvasH - 16, 194, 16 };
}

juce::Rectangle<int> HeaderReadouts::stripTextArea (int canvasH)
{
    return { 0, canvasH - 16, 1086, 16 };
}

juce::Rectangle<int> HeaderReadouts::toastBand (int canvasH)
{
    // The toast's box near the bottom ends 50 units up and is at most 56 high; the band covers
    // its outline too, and stops at the status strip.
    return juce::Rectangle<int>::leftTopRightBottom (0, canvasH - 116, 1280, canvasH - 16);
}

} // namespace vorn::ui
