// The amp page's costs against the editor's frame. A warm repaint of the whole page (face art,
// knobs, levers, legends) at display scale 2, per face (argument: ampModel 0..4, 5 = RIZUVIRUR):
// goal one 33 ms frame. The dual view's two pages, each drawn at half size, in one frame: goal
// 33 ms. A still page's tick (the state stamp, no refresh): goal 0.1 ms. "x_goal" is how many
// times over the goal it runs (above 1 meets it). One core: all work runs on the calling thread.
// The CAPTURE face with a folder, the full-rig question and the input line, warm, at scale 2:
// goal one 33 ms frame. One step of the capture folder's arrows (the load, the refresh): reported
// against the same frame.

#include "../ThreadCpuClock.h"
#include "GalleryBenchMain.h"
#include "ui/pages/amp/AmpPage.h"

#include <benchmark/benchmark.h>

namespace
{
void setPlain (vorn::VornProcessor& p, const char* id, float plain)
{
    auto* q = p.apvts.getParameter (id);
    q->setValueNotifyingHost (q->convertTo0to1 (plain));
}

/** ampModel for faces 0..4, RIZUVIRUR over RIVAVOVORA for 5. */
void showFace (vorn::VornProcessor& p, int face)
{
    setPlain (p, "ampModel", (float) juce::jmin (face, 4));
    setPlain (p, "anOn", face == 5 ? 1.0f : 0.0f);
    if (face == 5)
        setPlain (p, "ampModel", 2.0f);
}

void AmpRepaintAtScale2 (benchmark::State& state)
{
    gallery::Scope scope;
    auto& p = *gallerybench::host()->processor;
    showFace (p, (int) state.range (0));
    vorn::ui::AmpPage page (p, gallerybench::host()->services);
    page.setBounds (0, 0, 1280, 720);
    page.tick();

    juce::Image image (juce::Image::ARGB, 2560, 1440, true);
    const auto frame = [&] {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        page.paintEntireComponent (g, true);
    };
    frame();   // warm: images decoded, sprites resampled at this scale
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        frame();
    gallerybench::reportAgainstGoal (state, start, 33.0);
    showFace (p, 0);
}

void AmpDualViewHalfScale (benchmark::State& state)
{
    gallery::Scope scope;
    auto& a = *gallerybench::host()->processor;
    auto& b = *a.chainB;
    setPlain (a, "ampModel", 1.0f);
    setPlain (b, "ampModel", 4.0f);
    vorn::ui::AmpPage pageA (a, gallerybench::host()->services), pageB (b, gallerybench::host()->services);
    for (auto* page : { &pageA, &pageB })
    {
        page->setBounds (0, 0, 1280, 720);
        page->setTransform (juce::AffineTransform::scale (0.5f));   // the labels' legibility rules follow it
        page->tick();
    }

    // The editor at display scale 2: each half-size page covers 1280 x 720 pixels.
    juce::Image image (juce::Image::ARGB, 2560, 1440, true);
    const auto frame = [&] {
        juce::Graphics g (image);
        for (int i = 0; i < 2; ++i)
        {
            const juce::Graphics::ScopedSaveState save (g);
            g.addTransform (juce::AffineTransform::scale (1.0f).translated (1280.0f * (float) i, 0.0f));
            (i == 0 ? pageA : pageB).paintEntireComponent (g, true);
        }
    };
    frame();
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        frame();
    gallerybench::reportAgainstGoal (state, start, 33.0);
    setPlain (a, "ampModel", 0.0f);
    setPlain (b, "ampModel", 0.0f);
}

/** A scratch folder of three small captures; in folder order the last is a guessed full rig. */
juce::File captureFolder()
{
    static const juce::File folder = [] {
        const auto dir = juce::File::createTempFile ("amp-bench-folder");
        dir.createDirectory();
        const auto data = juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/page");
        for (const char* name : { "Clean Amp.nam", "Stack Amp+Cab.nam", "Slim.nam" })
            data.getChildFile (name).copyFileTo (dir.getChildFile (name));
        return dir;
    }();
    return folder;
}

void AmpCaptureFaceRepaintAtScale2 (benchmark::State& state)
{
    gallery::Scope scope;
    auto& p = *gallerybench::host()->processor;
    setPlain (p, "ampModel", 3.0f);
    setPlain (p, "cabAuto", 1.0f);
    setPlain (p, "cabOn", 1.0f);
    vorn::ui::AmpPage page (p, gallerybench::host()->services);
    page.setBounds (0, 0, 1280, 720);
    page.handleFileDrop (captureFolder(), {});
    page.stepCaptureFolder (1);
    page.stepCaptureFolder (1);   // the guessed full rig: the question shows
    page.tick();
    if (page.nameplate().question.text.isEmpty() || page.nameplate().input.text.isEmpty())
        state.SkipWithError ("the question or the input line is missing");

    juce::Image image (juce::Image::ARGB, 2560, 1440, true);
    const auto frame = [&] {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        page.paintEntireComponent (g, true);
    };
    frame();
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        frame();
    gallerybench::reportAgainstGoal (state, start, 33.0);
    p.clearAmpCapture();
    setPlain (p, "ampModel", 0.0f);
}

void AmpCaptureFolderStep (benchmark::State& state)
{
    gallery::Scope scope;
    auto& p = *gallerybench::host()->processor;
    setPlain (p, "ampModel", 3.0f);
    vorn::ui::AmpPage page (p, gallerybench::host()->services);
    page.setBounds (0, 0, 1280, 720);
    page.handleFileDrop (captureFolder(), {});
    page.tick();
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        page.stepCaptureFolder (1);
    gallerybench::reportAgainstGoal (state, start, 33.0);
    p.clearAmpCapture();
    setPlain (p, "ampModel", 0.0f);
}

void AmpStillTick (benchmark::State& state)
{
    gallery::Scope scope;
    auto& p = *gallerybench::host()->processor;
    setPlain (p, "ampModel", 2.0f);
    vorn::ui::AmpPage page (p, gallerybench::host()->services);
    page.setBounds (0, 0, 1280, 720);
    page.tick();   // the first tick refreshes; every later one finds the stamp unchanged
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        page.tick();
    gallerybench::reportAgainstGoal (state, start, 0.1);
}
} // namespace

BENCHMARK (AmpRepaintAtScale2)->DenseRange (0, 5)->Unit (benchmark::kMillisecond);
BENCHMARK (AmpDualViewHalfScale)->Unit (benchmark::kMillisecond);
BENCHMARK (AmpStillTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (AmpCaptureFaceRepaintAtScale2)->Unit (benchmark::kMillisecond);
BENCHMARK (AmpCaptureFolderStep)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return gallerybench::runBenchmarks (argc, argv);
}
