// The DUAL CAB header's PHASE button.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** The DUAL CAB header's PHASE button: its own LED and state text ("IN PHASE", "OUT OF PHASE");
    the button text only names it. Message thread only. */
class PhaseBtn : public juce::Button
{
public:
    PhaseBtn();
    ~PhaseBtn() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

} // namespace vorn::ui
