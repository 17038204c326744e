// The practice page's costs. A warm repaint of the whole page at display scale 2 while the looper
// and the player run (their published positions move every frame, so every frame refreshes and
// repaints): goal one 33 ms frame. loadTrack of a 15-minute 44.1 kHz stereo WAV with the
// processor at 48 kHz (decode, convert, hand over): goal 5 s. "x_goal" is how many times over the
// goal it runs (above 1 meets it). One core: the page's work runs on the calling thread only.

#include "../ThreadCpuClock.h"
#include "GalleryBenchMain.h"
#include "ui/pages/PracticePage.h"

#include <benchmark/benchmark.h>

namespace
{
void PracticeRepaint (benchmark::State& state)
{
    gallery::Scope scope;
    auto& p = *gallerybench::host()->processor;
    vorn::ui::PracticePage page (p, gallerybench::host()->services);
    page.setBounds (0, 0, 1280, 720);
    page.songName = "Blue Horizon Solo";
    p.looper.state = vorn::dsp::Looper::playing;
    p.looper.lengthSeconds = 8.0f;
    p.player.lengthSeconds = 245.0f;
    p.player.playing = true;
    p.player.loopA = 60.0f;
    p.player.loopB = 92.5f;

    juce::Image image (juce::Image::ARGB, 2560, 1440, true);
    const auto frame = [&] (int n)
    {
        p.looper.position = (float) (n % 400) / 400.0f;
        p.player.positionSeconds = 60.0f + 0.1f * (float) (n % 325);
        page.tick();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        page.paintEntireComponent (g, true);
    };
    frame (0);   // warm: the art's renders at this scale are made once
    int n = 1;
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        frame (n++);
    gallerybench::reportAgainstGoal (state, start, 33.0);

    p.looper.state = vorn::dsp::Looper::empty;
    p.player.playing = false;
    p.player.lengthSeconds = 0.0f;
}

void PracticeLoadTrack (benchmark::State& state)
{
    juce::TemporaryFile temp (".wav");
    const auto file = temp.getFile();
    {
        // Fifteen minutes of two detuned sines, written in one-second blocks.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
        juce::AudioBuffer<float> second (2, 44100);
        for (int s = 0; s < 15 * 60; ++s)
        {
            for (int i = 0; i < 44100; ++i)
            {
                const double t = s + i / 44100.0;
                second.setSample (0, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)));
                second.setSample (1, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 221.0 * t)));
            }
            writer->writeFromAudioSampleBuffer (second, 0, 44100);
        }
    }

    auto& p = *gallerybench::host()->processor;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    vorn::ui::PracticePage page (p, gallerybench::host()->services);
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        page.loadTrack (file);
    gallerybench::reportAgainstGoal (state, start, 5000.0);
    state.counters["track_s"] = p.player.lengthSeconds.load();
    p.player.setTrack (nullptr);
}
} // namespace

BENCHMARK (PracticeRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (PracticeLoadTrack)->Iterations (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return gallerybench::runBenchmarks (argc, argv);
}
