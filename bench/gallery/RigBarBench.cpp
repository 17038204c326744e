// The rig bar's arrows with 200 saved rigs on one core: a step through a setlist of six (three
// factory rigs, three user rigs, each step reading the settings file and the rigs folder and
// loading the rig), and a step through every rig without a setlist (the folder's 200 rig files
// parsed for their names, then the next user rig loaded). Goal: one 33 ms frame. The window's
// factory rig load is left out (a host that only counts it): it is the processor's, not the bar's.
// The bar's repaint with that setlist and the current rig as the default is measured too.
// "x_goal" is how many times over the goal it runs (above 1 meets it).

#include "GalleryBenchMain.h"
#include "store/RigStore.h"
#include "ui/rigbar/NameDialog.h"
#include "ui/rigbar/RigBar.h"

#include <benchmark/benchmark.h>

namespace
{
struct CountingHost : vorn::ui::RigBar::Host
{
    int factoryLoads = 0;
    vorn::ui::NameDialog nameDialog;
    void loadFactoryRig (int) override { ++factoryLoads; }
    void toast (const juce::String&) override {}
    vorn::ui::NameDialog& dialog() override { return nameDialog; }
    void chooseSave (const juce::String&, const juce::File&, std::function<void (const juce::File&)>) override {}
    void chooseOpen (const juce::String&, const juce::String&, std::function<void (const juce::File&)>) override {}
};

/** 200 user rigs "Rig 1" .. "Rig 200" in a fresh user data root inside the bench's scratch folder. */
void makeUserRigs (vorn::VornProcessor& p)
{
    static bool made = false;
    if (made)
        return;
    const auto root = gallerybench::host()->scratch.getChildFile ("user");
    ::setenv ("VORN_USER_DIR", root.getFullPathName().toRawUTF8(), 1);
    for (int i = 1; i <= 200; ++i)
    {
        const juce::String name ("Rig " + juce::String (i));
        vorn::RigStore::save (vorn::RigStore::rigsDir(), name, ".vornrig", p.makeRigTree (name), true);
    }
    made = true;
}

void RigBarStep (benchmark::State& state)
{
    auto& p = *gallerybench::host()->processor;
    makeUserRigs (p);
    const bool withSetlist = state.range (0) != 0;
    vorn::RigStore::setUiSetting ("setlist", withSetlist ? "1|CHUGS\n2|Rig 7\n1|BLUES CRUNCH\n2|Rig 150\n1|CLEAN SPARKLE\n2|Rig 99"
                                                         : "");
    CountingHost windowHost;
    vorn::ui::RigBar bar (p, windowHost);
    bar.stopTimer();
    bar.loadUser ("Rig 1");
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        bar.step (+1);
    gallerybench::reportAgainstGoal (state, start, 33.0);
    state.counters["factory_loads"] = windowHost.factoryLoads;
}

/** What a step costs before it loads: the setlist read (0) or the list of every rig (1), each
    listing the rigs folder. */
void RigBarLists (benchmark::State& state)
{
    auto& p = *gallerybench::host()->processor;
    makeUserRigs (p);
    vorn::RigStore::setUiSetting ("setlist", "1|CHUGS\n2|Rig 7\n1|BLUES CRUNCH\n2|Rig 150\n1|CLEAN SPARKLE\n2|Rig 99");
    CountingHost windowHost;
    vorn::ui::RigBar bar (p, windowHost);
    bar.stopTimer();
    const bool full = state.range (0) != 0;
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        benchmark::DoNotOptimize (full ? vorn::ui::RigBar::fullList().size() : bar.setlist().size());
    gallerybench::reportAgainstGoal (state, start, 33.0);
}

/** The user rig load alone, the other part of a step. */
void RigBarLoadUser (benchmark::State& state)
{
    auto& p = *gallerybench::host()->processor;
    makeUserRigs (p);
    CountingHost windowHost;
    vorn::ui::RigBar bar (p, windowHost);
    bar.stopTimer();
    int i = 0;
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        bar.loadUser ("Rig " + juce::String (1 + (i++ % 200)));
    gallerybench::reportAgainstGoal (state, start, 33.0);
}

/** One repaint of the bar at scale 2 with the current rig in the setlist and set as the default:
    the paint reads the setlist (listing the 200 rig files, since it holds user rigs) and the
    default rig name from the settings file every time. */
void RigBarRepaint (benchmark::State& state)
{
    auto& p = *gallerybench::host()->processor;
    makeUserRigs (p);
    vorn::RigStore::setUiSetting ("setlist", "1|CHUGS\n2|Rig 7\n1|BLUES CRUNCH\n2|Rig 150\n1|CLEAN SPARKLE\n2|Rig 99");
    CountingHost windowHost;
    vorn::ui::RigBar bar (p, windowHost);
    bar.stopTimer();
    bar.setBounds (0, 0, 396, 64);
    bar.loadUser ("Rig 150");
    vorn::RigStore::setUiSetting ("defaultRig", "Rig 150");
    juce::Image image (juce::Image::ARGB, 792, 128, true);
    const auto frame = [&]
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        bar.paintEntireComponent (g, true);
    };
    frame();   // warm: the well image is decoded once
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        frame();
    gallerybench::reportAgainstGoal (state, start, 33.0);
    vorn::RigStore::setUiSetting ("defaultRig", juce::var());
}
} // namespace

BENCHMARK (RigBarRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (RigBarLists)->ArgName ("full")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (RigBarLoadUser)->Unit (benchmark::kMillisecond);
BENCHMARK (RigBarStep)->ArgName ("setlist")->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv) { return gallerybench::runBenchmarks (argc, argv); }
