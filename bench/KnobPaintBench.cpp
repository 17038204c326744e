// Cost of painting knobs, as a share of the editor's 33 ms frame (the "xFrameBudget" counter:
// how many such paints fit in one frame's time). A page of 48 knobs of every face at display
// scale 2 repainted warm (images decoded and resampled already; argument -1 all six faces, 0..5
// one face's row: default, arc, Vuduri sprite, LED ring, white strip, photo knob), and the first paint of a
// Vuduri sprite knob at a size not seen before, which resamples its two 564-pixel layers.

#include "ui/KnobSprites.h"
#include "ui/VornLookAndFeel.h"

#include "VornArt.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
constexpr double kFrameSeconds = 0.033;

void initialiseJuce()
{
    static juce::ScopedJuceInitialiser_GUI init;
}

void setFrameCounter (benchmark::State& state)
{
    state.counters["xFrameBudget"] = benchmark::Counter ((double) state.iterations() * kFrameSeconds, benchmark::Counter::kIsRate);
}

/** Six rows of eight knobs, one face per row, in 1280 x 840 design units. */
std::vector<std::unique_ptr<juce::Slider>> knobPage()
{
    const std::vector<std::vector<std::pair<const char*, juce::var>>> faces = {
        {},
        { { "style", "arc" } },
        { { "style", "arc" }, { "sprite", true }, { "knurl", true }, { "skirt", 22.0 } },
        { { "style", "amp" } },
        { { "style", "amp" }, { "whiteStrip", true } },
        { { "style", "amp" }, { "hw", 1 }, { "betel46", true } },
    };
    std::vector<std::unique_ptr<juce::Slider>> knobs;
    for (size_t row = 0; row < faces.size(); ++row)
        for (int col = 0; col < 8; ++col)
        {
            auto s = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            for (const auto& [name, value] : faces[row])
                s->getProperties().set (name, value);
            s->setBounds (40 + col * 150, 20 + (int) row * 135, 110, 110);
            knobs.push_back (std::move (s));
        }
    return knobs;
}

void BM_KnobPageWarmAtScale2 (benchmark::State& state)
{
    initialiseJuce();
    vorn::ui::VornLookAndFeel lnf;
    auto knobs = knobPage();
    if (state.range (0) >= 0)   // one face only
        knobs.erase (std::remove_if (knobs.begin(), knobs.end(), [&, i = 0] (auto&) mutable { return (i++ / 8) != state.range (0); }), knobs.end());
    juce::Image canvas (juce::Image::ARGB, 2560, 1680, true);
    const auto paintAll = [&] {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.fillAll (juce::Colours::black);
        int i = 0;
        for (const auto& k : knobs)
        {
            const juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (k->getPosition());
            lnf.drawRotarySlider (g, 0, 0, k->getWidth(), k->getHeight(), (float) (i++ % 9) / 8.0f, -2.35619f, 2.35619f, *k);
        }
    };
    paintAll();   // first paint: decoding and resampling
    for (auto _ : state)
        paintAll();
    setFrameCounter (state);
}
BENCHMARK (BM_KnobPageWarmAtScale2)->Arg (-1)->DenseRange (0, 5)->Unit (benchmark::kMillisecond);

void BM_SpriteKnobFirstPaintAtNewSize (benchmark::State& state)
{
    initialiseJuce();
    const auto base = juce::ImageCache::getFromMemory (VornArt::vuduri1510_base_0_png, VornArt::vuduri1510_base_0_pngSize);
    const auto pointer = juce::ImageCache::getFromMemory (VornArt::vuduri1510_ptr_0_png, VornArt::vuduri1510_ptr_0_pngSize);
    const int n = (int) state.range (0);
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto freshBase = base.createCopy(), freshPointer = pointer.createCopy();   // never cached before
        state.ResumeTiming();
        benchmark::DoNotOptimize (vorn::ui::vuduriSized (freshBase, n, n));
        benchmark::DoNotOptimize (vorn::ui::vuduriSized (freshPointer, n, n));
    }
    setFrameCounter (state);
}
// A 22-unit skirt at scale 1 and 2: 59 and 118 pixels (the pedal board's knobs).
BENCHMARK (BM_SpriteKnobFirstPaintAtNewSize)->Arg (59)->Arg (118)->Unit (benchmark::kMillisecond);
}
