#pragma once

// A rig bar's window for tests: it records the toasts and the factory rigs it was asked to load,
// owns the name dialog, and answers no file chooser. Tests that need more derive from it.

#include "ui/rigbar/NameDialog.h"
#include "ui/rigbar/RigBar.h"

#include <functional>
#include <vector>

namespace vorntest
{

struct RecordingRigHost : vorn::ui::RigBar::Host
{
    juce::StringArray toasts;
    std::vector<int> factoryLoads;
    vorn::ui::NameDialog nameDialog;

    void loadFactoryRig (int index) override { factoryLoads.push_back (index); }
    void toast (const juce::String& text) override { toasts.add (text); }
    vorn::ui::NameDialog& dialog() override { return nameDialog; }
    void chooseSave (const juce::String&, const juce::File&, std::function<void (const juce::File&)>) override {}
    void chooseOpen (const juce::String&, const juce::String&, std::function<void (const juce::File&)>) override {}
};

} // namespace vorntest
