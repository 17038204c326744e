// The rig browser's opening with 200 saved rigs and a setlist, on one core: rebuilding the tree
// (every rig file parsed for its name), laying out the root column, then the first paint at
// display scale 2 with the USER column open. Goal: one 33 ms frame. "x_goal" is how many times
// over the goal it runs (above 1 meets it).

#include "../ThreadCpuClock.h"
#include "GalleryBenchMain.h"
#include "store/RigStore.h"
#include "ui/rigbar/NameDialog.h"
#include "ui/rigbar/PresetMenu.h"
#include "ui/rigbar/RigBar.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
struct QuietHost : vorn::ui::RigBar::Host
{
    vorn::ui::NameDialog nameDialog;
    void loadFactoryRig (int) override {}
    void toast (const juce::String&) override {}
    vorn::ui::NameDialog& dialog() override { return nameDialog; }
    void chooseSave (const juce::String&, const juce::File&, std::function<void (const juce::File&)>) override {}
    void chooseOpen (const juce::String&, const juce::String&, std::function<void (const juce::File&)>) override {}
};

/** A user data root of its own holding 200 saved rigs, each a full rig tree of the processor. */
struct TwoHundredRigs
{
    TwoHundredRigs()
    {
        ::setenv ("VORN_USER_DIR", folder.getFullPathName().toRawUTF8(), 1);
        const auto rig = gallerybench::host()->processor->makeRigTree ("Bench");
        for (int i = 1; i <= 200; ++i)
            vorn::RigStore::save (vorn::RigStore::rigsDir(), "Bench Rig " + juce::String (i), ".vornrig", rig, false);
    }
    ~TwoHundredRigs()
    {
        ::unsetenv ("VORN_USER_DIR");
        folder.deleteRecursively();
    }
    juce::File folder = juce::File::createTempFile ("vorn-bench-rigs");
};

void RigBrowserOpen (benchmark::State& state)
{
    gallery::Scope scope;
    TwoHundredRigs rigs;
    QuietHost host;
    vorn::ui::RigBar bar (*gallerybench::host()->processor, host);
    bar.setBounds (732, 0, 396, 64);
    bar.identityKind = 2;
    bar.identityName = "Bench Rig 120";
    vorn::ui::PresetMenu menu (&bar);
    std::vector<vorn::ui::PresetMenu::SetlistEntry> setlist { { 2, -1, "Bench Rig 3" }, { 2, -1, "Bench Rig 120" }, { 1, 0, {} } };
    menu.calls.setlist = [&setlist] { return setlist; };
    const bool paint = state.range (0) != 0;
    juce::Image image (juce::Image::ARGB, 2560, 1680, true);
    const auto open = [&]
    {
        menu.close();
        menu.open (840);
        if (paint)
        {
            menu.hoverAt (0, 1);   // USER
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (2.0f));
            menu.paintEntireComponent (g, true);
        }
    };
    open();
    const double start = vornbench::threadCpuMs();
    for (auto _ : state)
        open();
    gallerybench::reportAgainstGoal (state, start, 33.0);
    state.counters["user_rows"] = (double) menu.root.children[1].children.size();
}
} // namespace

BENCHMARK (RigBrowserOpen)->ArgName ("paint")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv) { return gallerybench::runBenchmarks (argc, argv); }
