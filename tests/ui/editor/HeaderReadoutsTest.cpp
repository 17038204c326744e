// The header's moving parts as the editor's timer compares them: a change repaints areas that
// cover every pixel it changes, and a change nobody can see repaints nothing.

#include "ui/editor/HeaderReadouts.h"

#include <gtest/gtest.h>

#include <functional>

namespace header_readouts_test
{
using HP = vorn::ui::HeaderPainter;
using vorn::ui::HeaderReadouts;

namespace
{
HP::Values resting()
{
    HP::Values v;
    v.summaryA = "VADUDA";
    v.bpm = 120.0;
    v.sampleRate = 48000.0;
    v.latencySamples = 64;
    v.gateOn = 1.0f;
    v.gateGain = 1.0f;
    v.cpuLoad = 0.2f;
    v.inputPeak = 0.01f;
    v.outputPeak = 0.02f;
    v.hasLatencyLabel = true;
    v.toastText = "RIG: TWIN CLEAN";
    // The toast shows while nowMs is below toastUntilMs: at 2000 it still shows and nothing
    // changes, at 3500 it is past 3000 and its pixels go.
    v.nowMs = 1000.0;
    v.toastUntilMs = 3000.0;
    return v;
}

/** The whole canvas as the editor paints it, at design size. */
juce::Image paintCanvas (const HP::Values& v)
{
    // The last argument clears the image to transparent, so leftover memory cannot show up as a
    // difference. None of the cases alters canvasH, so the two pictures of a comparison share one
    // size.
    juce::Image image (juce::Image::ARGB, 1280, v.canvasH, true);
    juce::Graphics g (image);
    HP::paintUnder (g, v);
    HP::paintOver (g, v);
    return image;
}

/** How many pixels differ between two pictures, and how many of those lie outside `areas`. */
struct Difference
{
    int pixels = 0, outside = 0;
    juce::Point<int> firstOutside;
};

// Walks the size of `a` and reads `b` at the same places, so `b` must be at least as large.
Difference compare (const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>& areas)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    Difference d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
            {
                ++d.pixels;
                // The post-increment runs only for a changed pixel outside the areas and yields 0
                // just once, so firstOutside keeps the first one in row order while `outside` goes
                // on counting.
                if (! areas.containsPoint ({ x, y }) && d.outside++ == 0)
                    d.firstOutside = { x, y };
            }
    return d;
}
} // namespace

TEST (HeaderReadouts, EachChangeRepaintsEveryPixelItChangesAndNoChangeRepaintsNothing)
{
    struct Case
    {
        const char* what;
        std::function<void (HP::Values&)> change;
        bool visible;
    };
    // In the cases marked false a value moves but the picture must stay, such as an input peak
    // going from 0.01 to 0.011. They require empty areas, so repainting on every change of value
    // would fail them.
    const Case cases[] = {
        { "gate closing", [] (HP::Values& v) { v.gateGain = 0.3f; }, true },
        { "gate switched off while open", [] (HP::Values& v) { v.gateOn = 0.0f; }, false },
        { "gate barely closing", [] (HP::Values& v) { v.gateGain = 0.99f; }, false },
        { "CPU load", [] (HP::Values& v) { v.cpuLoad = 0.7f; }, true },
        { "audio stops", [] (HP::Values& v) { v.noAudio = true; }, true },
        { "input level", [] (HP::Values& v) { v.inputPeak = 0.5f; }, true },
        { "output level", [] (HP::Values& v) { v.outputPeak = 1.0f; }, true },
        { "levels within one LED", [] (HP::Values& v) { v.inputPeak = 0.011f; v.outputPeak = 0.021f; }, false },
        { "latency", [] (HP::Values& v) { v.latencySamples = 192; }, true },
        { "tempo", [] (HP::Values& v) { v.bpm = 96.0; }, true },
        { "artist rig", [] (HP::Values& v) { v.rigKind = "artist"; v.rigArtist = "Someone"; v.rigName = "Lead"; }, true },
        { "toast expires", [] (HP::Values& v) { v.nowMs = 3500.0; }, true },
        { "rig browser opens over the toast", [] (HP::Values& v) { v.presetMenuVisible = true; }, true },
        { "time passes", [] (HP::Values& v) { v.nowMs = 2000.0; }, false },
    };

    const auto before = resting();
    const auto beforeImage = paintCanvas (before);
    const auto beforeLook = HeaderReadouts::of (before);
    EXPECT_TRUE (beforeLook.changedAreas (beforeLook, before.canvasH).isEmpty());

    for (const auto& c : cases)
    {
        // A fresh copy for each case, so changes do not add up from one case to the next.
        auto after = before;
        c.change (after);
        const auto areas = HeaderReadouts::of (after).changedAreas (beforeLook, after.canvasH);
        const auto d = compare (beforeImage, paintCanvas (after), areas);

        // Painting settles whether the change can be seen, then the areas must agree. The last
        // check asks for coverage only: areas may be larger than the change, but no changed pixel
        // may lie outside them.
        EXPECT_EQ (d.pixels > 0, c.visible) << c.what << ": the test's change is not what it says";
        EXPECT_EQ (! areas.isEmpty(), c.visible) << c.what;
        EXPECT_EQ (d.outside, 0) << c.what << ": changed pixels outside the repainted areas, the first at "
                                 << d.firstOutside.toString();
    }
}

} // namespace header_readouts_test
